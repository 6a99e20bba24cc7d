/*
 * Lists the pages of one saved manga, trashes its folder or opens it, starting from a path given
 * as text. Each action first puts the text through saved_manga_folder and works only with the
 * folder that returns, so a refused path ends the call before anything is done.
 */
#include "images/saved_manga_actions.h"

#include <system_error>

#include "images/cache_commands.h"
#include "images/download_records.h"
#include "images/downloaded_manga.h"

namespace quarn::images {

namespace fs = std::filesystem;

Result<fs::path> saved_manga_folder(const App& app, std::string_view path) {
  auto root = downloaded_manga_folder(app);
  if (!root) return root.take_error();
  const fs::path folder(path);
  // A path with a slash at its end has an empty filename and is refused below.
  const auto name = folder.filename();
  // Compared as written: "Quarn/x/../../Documents" or "Quarn/./x" never reach the file system.
  const bool inside = folder.is_absolute() && folder.lexically_normal() == folder && !name.empty() && name != "." &&
                      name != ".." && folder.parent_path() == *root;
  std::error_code error;
  // symlink_status looks at the entry itself, so a link to a folder counts as a link and is
  // refused, as is a name that does not exist.
  if (!inside || fs::symlink_status(folder, error).type() != fs::file_type::directory || error)
    return fail("Not a downloaded manga folder");
  return folder;
}

Result<std::vector<std::string>> list_downloaded_pages(const App& app, std::string_view path) {
  auto folder = saved_manga_folder(app, path);
  if (!folder) return folder.take_error();
  return saved_page_files(*folder);
}

Status trash_downloaded_manga(const App& app, std::string_view path) {
  auto folder = saved_manga_folder(app, path);
  if (!folder) return folder.take_error();
  // Trashing comes first: if it fails, the folder stays and so does its record.
  if (auto trashed = app.move_to_trash(*folder); !trashed) return trashed;
  // The folder is gone either way; a record left behind only matters if it comes back.
  (void)forget_download_record(app, folder->filename().native());
  return {};
}

Status show_downloaded_manga(const App& app, std::string_view path) {
  auto folder = saved_manga_folder(app, path);
  if (!folder) return folder.take_error();
  return open_folder(*folder);
}

}  // namespace quarn::images
