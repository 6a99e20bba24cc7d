#pragma once
// An application handle backed by temporary folders, recording events and window calls.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/app.h"
#include "config/build_settings.h"

namespace quarn::testing {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

class FakeWindow : public Window {
 public:
  Status navigate(const std::string& url) override;
  Status set_focus() override;
  // Answers at once that the service is back.
  void retry_service(std::function<void(Status)> done) override;
  [[nodiscard]] std::vector<std::string> calls() const;  // "navigate <url>", "focus", "retry service"

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

struct RecordedEvent {
  std::string name;
  std::string payload;
};

class FakeApp : public App {
  // First, so that it exists before the folders below are made from it.
  TempDir m_root;

 public:
  // Folders default to "cache", "state" and "Downloads" inside a temporary folder; nullopt means
  // "unknown path".
  FakeApp();
  std::optional<std::filesystem::path> app_cache;
  std::optional<std::filesystem::path> app_state;
  std::optional<std::filesystem::path> downloads;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows;

  [[nodiscard]] Result<std::filesystem::path> resolve_directory(BaseDirectory directory) const override;
  [[nodiscard]] std::shared_ptr<Window> get_window(std::string_view label) const override;
  Status emit(const std::string& event, const std::string& json_payload) const override;
  [[nodiscard]] std::string package_version() const override { return config::kVersion; }
  // Moves the path into `trash`, keeping its name.
  [[nodiscard]] Status move_to_trash(const std::filesystem::path& path) const override;
  std::filesystem::path trash;

  [[nodiscard]] std::vector<RecordedEvent> events() const;
  // Called inside emit, before it returns: lets a test look at the disk at that moment.
  std::function<void(const RecordedEvent&)> on_emit;

 private:
  mutable std::mutex m_mutex;
  mutable std::vector<RecordedEvent> m_events;
};

}  // namespace quarn::testing
