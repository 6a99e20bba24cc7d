#include "gtk/website_data_folders.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "common/system_error.h"

namespace quarn::gtk {

namespace {

constexpr std::string_view kEngineFolder = "webkit";

Status as_status(const std::error_code& error) {
  if (error) return fail(system_error_text(error.value()));
  return {};
}

// Across file systems a rename cannot work: the folder is copied whole under a name of its own
// beside `to`, renamed into place, and only then is `from` removed.
Status copy_then_remove(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::path staging = to;
  staging += ".moving";
  std::error_code error;
  std::filesystem::remove_all(staging, error);  // what a move cut short left behind
  if (error) return as_status(error);
  std::filesystem::copy(from, staging,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
  if (!error) std::filesystem::rename(staging, to, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    return as_status(error);
  }
  // The data is in its new place; an old copy that cannot be removed is only left over.
  std::filesystem::remove_all(from, error);
  return {};
}

}  // namespace

WebsiteDataFolders website_data_folders(const std::filesystem::path& data_home, const std::filesystem::path& cache_home,
                                        std::string_view identifier) {
  return {data_home / identifier / kEngineFolder, cache_home / identifier / kEngineFolder};
}

WebsiteDataFolders old_website_data_folders(const std::filesystem::path& data_home,
                                            const std::filesystem::path& cache_home, std::string_view executable) {
  return {data_home / executable, cache_home / executable};
}

Status move_folder_once(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  if (!std::filesystem::is_directory(from, error)) return {};
  if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
    // An empty folder holds nothing to keep (rename replaces it); anything else is newer data.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(to, error)) ||
        !std::filesystem::is_empty(to, error) || error)
      return {};
  }
  std::filesystem::create_directories(to.parent_path(), error);
  if (error) return as_status(error);
  std::filesystem::rename(from, to, error);
  if (error.value() == EXDEV) return copy_then_remove(from, to);
  return as_status(error);
}

}  // namespace quarn::gtk
