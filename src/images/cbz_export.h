#pragma once
// "Export as CBZ": a saved manga as one comic book archive beside its folder, for other readers
// and servers.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app.h"
#include "common/image_size.h"
#include "common/result.h"

namespace quarn::images {

enum class ReadingDirection { RightToLeft, LeftToRight };

struct ComicPage {
  std::string file;  // the member's name in the archive
  std::size_t bytes = 0;
  std::optional<ImageSize> size;  // unknown for an image whose header does not read
};

struct ComicInfo {
  std::string title;
  std::string manga_id;  // empty when the folder name holds none
  ReadingDirection direction = ReadingDirection::RightToLeft;
  std::vector<ComicPage> pages;
};

// The archive's ComicInfo.xml: Title and Series, the manga id in Notes, PageCount, Manga, and a
// Pages list with each page's size, in the order the published schema gives its elements.
std::string comic_info_xml(const ComicInfo& info);

// Writes Downloads/Quarn/<folder name>.cbz for the saved manga folder `path` (as the library lists
// it): its pages in page order, stored without compression, then ComicInfo.xml. The archive is
// written to a hidden temporary and renamed over any earlier one when whole. Answers its path.
// Errors: "Not a downloaded manga folder", "The manga has no saved pages", system error texts.
Result<std::string> export_downloaded_manga(const App& app, std::string_view path, ReadingDirection direction);

}  // namespace quarn::images
