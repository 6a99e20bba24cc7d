#pragma once
// download_manga: every page of a manga into Downloads/Quarn/<title>-<mangaId>.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/app.h"
#include "common/result.h"
#include "images/requests.h"

namespace quarn::images {

struct MangaDownloadResult {
  std::string path;
  std::uint32_t pages = 0;
};

std::string to_json(const MangaDownloadResult& result);  // {"path":"...","pages":3}

Result<MangaDownloadResult> download_manga(const App& app, const MangaDownloadRequest& request);

// Raised after each page a resume saves: {"path": folder, "current": page, "total": pages}.
inline constexpr const char* kResumeProgressEvent = "resume-progress";

// Saves the pages missing from a stopped download's folder (`path` as the library lists it), as
// its record says download_manga was asked, and records the download finished. Pages already there
// stay, whatever their format; the image cache answers those it holds. The folder is not opened.
// "Not a stopped download" for a folder with no record, a finished one, or one from a build that
// kept no request; then the errors of download_manga's pages. A failure leaves the record stopped.
Result<MangaDownloadResult> resume_downloaded_manga(const App& app, std::string_view path);

// A folder name made of the title's letters, digits, spaces, "-" and "_"; "manga" when empty.
std::string safe_folder_name(std::string_view title);

// "<safe_folder_name(title)>-<mangaId>", the title part cut further (between characters) where the
// whole would not fit in a file name of 255 bytes. Fails when the id alone cannot fit.
Result<std::string> download_folder_name(std::string_view title, std::string_view manga_id);

}  // namespace quarn::images
