/*
 * Looks a caller up by address, opaqueness and top flag in a short list ordered by last use, and
 * builds it only on a miss. The returned reference points into that list, so use it before the
 * next call, which may overwrite it.
 */
#include "gtk/caller_pages.h"

#include <algorithm>

#include "gtk/program_page.h"

namespace quarn::gtk {

namespace {

constexpr const char* kOpaqueOrigin = "null";

access::CallerPage caller_of(const std::string& frame_url, bool opaque_origin, bool top) {
  if (opaque_origin) return access::CallerPage::opaque();
  if (is_program_page_url(frame_url)) return top ? access::CallerPage::local() : access::CallerPage::opaque();
  return access::CallerPage::remote(frame_url);
}

}  // namespace

const access::CallerPage& CallerPages::of(const std::string& frame_url, const std::string& frame_origin, bool top) {
  const bool opaque_origin = frame_origin == kOpaqueOrigin;
  const auto found = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& kept) {
    return kept.top == top && kept.opaque_origin == opaque_origin && kept.frame_url == frame_url;
  });
  if (found != m_kept.end()) {
    // With A, B, C kept and C found, the order becomes C, A, B.
    std::rotate(m_kept.begin(), found, found + 1);
  } else {
    if (m_kept.size() == kKept) m_kept.pop_back();
    m_kept.insert(m_kept.begin(), Kept{frame_url, opaque_origin, top, caller_of(frame_url, opaque_origin, top)});
  }
  return m_kept.front().caller;
}

}  // namespace quarn::gtk
