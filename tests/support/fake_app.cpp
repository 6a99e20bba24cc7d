/*
 * Gives tests a window and an application whose effects stay in memory and in a throwaway folder.
 * Calls and events are appended to vectors under a mutex, and the accessors copy them out under
 * the same mutex, so a test may read while another thread appends. The folder members and the
 * window map are read without a lock, so set them up before other threads use the object.
 */
#include "support/fake_app.h"

#include <cstdlib>
#include <string>

namespace quarn::testing {

TempDir::TempDir() {
  // mkdtemp overwrites the six trailing X characters in place, so it needs this writable string
  // and not a temporary.
  std::string pattern = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
  m_path = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable again first.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A folder is yielded before the iterator opens it, so the rights arrive in time for the
    // descent. Links are left out because permissions() follows them and would change a target
    // outside the temporary folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(m_path, ignored);
}

Status FakeWindow::navigate(const std::string& url) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back("navigate " + url);
  return {};
}

Status FakeWindow::set_focus() {
  std::lock_guard lock(m_mutex);
  m_calls.emplace_back("focus");
  return {};
}

void FakeWindow::retry_service(std::function<void(Status)> done) {
  {
    // The lock ends before `done` runs, so the callback may call this window again without a
    // deadlock.
    std::lock_guard lock(m_mutex);
    m_calls.emplace_back("retry service");
  }
  done({});
}

std::vector<std::string> FakeWindow::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

FakeApp::FakeApp()
    : app_cache(m_root.path() / "cache"),
      app_state(m_root.path() / "state"),
      downloads(m_root.path() / "Downloads"),
      trash(m_root.path() / "Trash") {}

Result<std::filesystem::path> FakeApp::resolve_directory(BaseDirectory directory) const {
  const auto& folder = directory == BaseDirectory::AppCache   ? app_cache
                       : directory == BaseDirectory::AppState ? app_state
                                                              : downloads;
  if (!folder) return fail("unknown path");
  return *folder;
}

Status FakeApp::move_to_trash(const std::filesystem::path& path) const {
  std::error_code error;
  std::filesystem::create_directories(trash, error);
  // rename replaces a file of the same name and does not copy between file systems; such a move
  // comes back as a failure.
  if (!error) std::filesystem::rename(path, trash / path.filename(), error);
  if (error) return fail(error.message());
  return {};
}

std::shared_ptr<Window> FakeApp::get_window(std::string_view label) const {
  auto found = windows.find(std::string(label));
  return found == windows.end() ? nullptr : found->second;
}

Status FakeApp::emit(const std::string& event, const std::string& json_payload) const {
  RecordedEvent recorded{event, json_payload};
  // The hook runs unlocked and before the event is stored, so it may call events(), which does not
  // list this event yet.
  if (on_emit) on_emit(recorded);
  std::lock_guard lock(m_mutex);
  m_events.push_back(std::move(recorded));
  return {};
}

std::vector<RecordedEvent> FakeApp::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

}  // namespace quarn::testing
