#pragma once
// The library of saved manga: what download_manga left in Downloads/Quarn, read back for the
// program's offline page.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/app.h"
#include "images/download_records.h"

namespace quarn::images {

struct DownloadedManga {
  std::string title;     // the folder name without its trailing "-<mangaId>"
  std::string manga_id;  // empty when the folder name has no "-"
  std::string path;      // the folder
  std::uint32_t pages = 0;  // page files, one per page number (gaps closed up)
  std::string cover;        // the first page's file
  std::optional<DownloadRecord> download;  // what download_manga recorded for this folder
};

struct DownloadedLibrary {
  std::string path;  // Downloads/Quarn, whether or not it exists yet
  std::vector<DownloadedManga> manga;  // newest first
};

// {"path":"...","manga":[{"title":"...","manga_id":"...","path":"...","pages":6,"cover":"001.webp",
//   "download":{"pages":6,"finished":false,"resumable":true} or null},...]}
std::string to_json(const DownloadedLibrary& library);

// Downloads/Quarn, where download_manga saves every manga.
Result<std::filesystem::path> downloaded_manga_folder(const App& app);

// Every folder of Downloads/Quarn that holds at least one page file, newest first (by when its last
// page was written). A missing Downloads/Quarn is an empty library. Page files are counted from the
// folders' listings; only a folder's last page, and pages saved twice, are stat-ed.
Result<DownloadedLibrary> list_downloaded_manga(const App& app);

// The page files of one saved manga folder in page order, one per page number: where a later
// download left another extension beside an earlier one, the file written last. Gaps closed up.
std::vector<std::string> saved_page_files(const std::filesystem::path& folder);

// "Vol_ 1_2_ The End_-12345" is {"Vol_ 1_2_ The End_", "12345"}; {name, ""} when there is no "-".
std::pair<std::string, std::string> split_folder_name(const std::string& name);

// The page number of a file named as download_manga names pages ("007.webp" is page 7), if it is one.
std::optional<std::uint32_t> page_number_of(std::string_view file_name);

}  // namespace quarn::images
