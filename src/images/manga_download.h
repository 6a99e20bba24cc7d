#pragma once
// download_manga: every page of a manga into Downloads/Quarn/<title>-<mangaId>.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "images/requests.h"
#include "platform/app.h"

namespace quarn::images {

struct MangaDownloadResult {
  std::string path;
  std::uint32_t pages = 0;
};

std::string to_json(const MangaDownloadResult& result);  // {"path":"...","pages":3}

Result<MangaDownloadResult> download_manga(const platform::App& app, const MangaDownloadRequest& request);

// A folder name made of the title's letters, digits, spaces, "-" and "_"; "manga" when empty.
std::string safe_folder_name(std::string_view title);

// "<safe_folder_name(title)>-<mangaId>", the title part cut further (between characters) where the
// whole would not fit in a file name of 255 bytes. Fails when the id alone cannot fit.
Result<std::string> download_folder_name(std::string_view title, std::string_view manga_id);

}  // namespace quarn::images
