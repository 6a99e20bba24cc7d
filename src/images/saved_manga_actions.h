#pragma once
// What the offline library does with one saved manga: list its pages for the reader, move its
// folder to the desktop's trash, or open it in the file manager. Both take the folder as the library listed it and act only on a
// folder right inside Downloads/Quarn, never on anything a path could be made to point at.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/app.h"
#include "common/result.h"

namespace quarn::images {

// `path` itself, when it names a folder (not a link) directly inside Downloads/Quarn, written
// without "." or ".." parts; otherwise "Not a downloaded manga folder".
Result<std::filesystem::path> saved_manga_folder(const App& app, std::string_view path);

// The folder's page files in page order (see saved_page_files), for the reader: the library lists
// only how many there are.
Result<std::vector<std::string>> list_downloaded_pages(const App& app, std::string_view path);

// Moves the folder to the trash and forgets its download record.
Status trash_downloaded_manga(const App& app, std::string_view path);

// Opens the folder in the desktop's file manager.
Status show_downloaded_manga(const App& app, std::string_view path);

}  // namespace quarn::images
