#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "images/manga_download.h"
#include "support/fake_app.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::TempDir;

MangaDownloadRequest manga(std::uint32_t pages, std::string host = "127.0.0.1:9") {
  return {"12345", std::move(host), "b7", "p9", "  Vol. 1/2:  The End!  ", pages};
}

TEST(DownloadManga, ChecksComeBeforeAnyFolderIsMade) {
  struct Case {
    const char* what;
    MangaDownloadRequest request;
    bool downloads_known;
    std::string error;
  } cases[] = {
      {"no pages, before validation", {"", "a/b", "b7", "p9", "t", 0}, true, "Manga has no pages"},
      {"first bad identifier", {"", "a/b", "b7", "p9", "t", 3}, true, "Invalid mangaId"},
      {"bad photosId", {"12345", "cdn1", "b7", "a..b", "t", 3}, true, "Invalid photosId"},
      {"no Downloads folder", manga(3), false, "unknown path"},
  };
  for (auto& item : cases) {
    FakeApp app;
    const fs::path downloads = *app.downloads;
    if (!item.downloads_known) app.downloads.reset();
    auto result = download_manga(app, item.request);
    ASSERT_FALSE(result) << item.what;
    EXPECT_EQ(result.error(), item.error) << item.what;
    EXPECT_FALSE(fs::exists(downloads)) << item.what;
    EXPECT_FALSE(fs::exists(*app.app_cache)) << item.what;
    EXPECT_TRUE(app.events().empty()) << item.what;
  }
}

TEST(DownloadManga, FolderThatCannotBeMadeGivesTheSystemError) {
  FakeApp app;
  std::ofstream(*app.downloads) << "a file where the Downloads folder should be";
  auto result = download_manga(app, manga(3));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Not a directory (os error 20)");
  EXPECT_FALSE(fs::exists(*app.app_cache));
}

}  // namespace
}  // namespace quarn::images
