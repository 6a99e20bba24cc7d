#pragma once
// One owner for each reference to a GObject, a boxed value or another reference-counted GLib or
// WebKit value: a copy takes a reference of its own, and every reference is dropped by its owner.
#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace quarn::gtk {

// One assignment operator, taking its argument by value, serves both copies and moves.
template <class T, T* (*Ref)(T*), void (*Unref)(T*)>
class Owned {  // NOLINT(cppcoreguidelines-special-member-functions)
 public:
  Owned() = default;
  // Takes over a reference the caller owns.
  explicit Owned(T* owned) : m_value(owned) {}
  // Takes a reference of its own to a borrowed value.
  static Owned ref(T* borrowed) { return Owned(borrowed != nullptr ? Ref(borrowed) : nullptr); }
  Owned(const Owned& other) : m_value(other.m_value != nullptr ? Ref(other.m_value) : nullptr) {}
  Owned(Owned&& other) noexcept : m_value(std::exchange(other.m_value, nullptr)) {}
  Owned& operator=(Owned other) noexcept {
    std::swap(m_value, other.m_value);
    return *this;
  }
  ~Owned() {
    if (m_value != nullptr) Unref(m_value);
  }
  [[nodiscard]] T* get() const { return m_value; }
  explicit operator bool() const { return m_value != nullptr; }

 private:
  T* m_value = nullptr;
};

namespace owned_detail {
template <class T>
T* object_ref(T* object) {
  return static_cast<T*>(g_object_ref(object));
}
template <class T>
void object_unref(T* object) {
  g_object_unref(object);
}
}  // namespace owned_detail

template <class T>
using GObjectPtr = Owned<T, &owned_detail::object_ref<T>, &owned_detail::object_unref<T>>;
using BytesPtr = Owned<GBytes, &g_bytes_ref, &g_bytes_unref>;
using UserScriptPtr = Owned<WebKitUserScript, &webkit_user_script_ref, &webkit_user_script_unref>;
using ContentFilterPtr =
    Owned<WebKitUserContentFilter, &webkit_user_content_filter_ref, &webkit_user_content_filter_unref>;
using ScriptMessageReplyPtr =
    Owned<WebKitScriptMessageReply, &webkit_script_message_reply_ref, &webkit_script_message_reply_unref>;

}  // namespace quarn::gtk
