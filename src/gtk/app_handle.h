/*
 * Implements App over one shared Backend: directories and the version come from its context,
 * windows from its locked set of labels, and events leave through its outbox.
 */
#pragma once
#include <memory>

#include "common/app.h"
#include "gtk/backend.h"

namespace quarn::gtk {

// The thread-safe application handle of the GTK backend.
class BackendAppHandle : public App {
 public:
  explicit BackendAppHandle(Backend& backend) : m_backend(backend) {}
  [[nodiscard]] Result<std::filesystem::path> resolve_directory(BaseDirectory directory) const override;
  [[nodiscard]] std::shared_ptr<Window> get_window(std::string_view label) const override;
  [[nodiscard]] Status emit(const std::string& event, const std::string& json_payload) const override;
  [[nodiscard]] std::string package_version() const override;
  [[nodiscard]] Status move_to_trash(const std::filesystem::path& path) const override;

 private:
  // Borrowed, not owned: the backend must outlive this handle.
  Backend& m_backend;
};

}  // namespace quarn::gtk
