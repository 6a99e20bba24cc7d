// Remove and Show in folder of the offline library: only a saved manga's own folder, never a path
// that leads anywhere else.
#include "images/saved_manga_actions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "images/download_records.h"
#include "support/fake_app.h"
#include "support/files.h"
#include "support/opener_stub.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;

// The member order matters: root is built from app.downloads and folder from root, so app has to
// be initialised first. Each test gets a new fixture, so a folder trashed in one test is there
// again in the next.
class SavedManga : public ::testing::Test {
 protected:
  testing::FakeApp app;
  fs::path root = *app.downloads / "Quarn";
  fs::path folder = root / "Paper Moon Courier-1004";

  void SetUp() override {
    testing::write_file(folder / "001.png", "page");
    testing::write_file(*app.downloads / "Documents" / "letter.txt", "mine");
    // The link sits right inside the library folder and leads to a real directory, so a check that
    // merely follows it would take it for a saved manga.
    fs::create_directory_symlink(*app.downloads / "Documents", root / "Link-5");
    testing::write_file(root / "loose.png", "a file, not a folder");
  }
};

TEST_F(SavedManga, OnlyAFolderRightInsideDownloadsQuarnIsOne) {
  EXPECT_EQ(*saved_manga_folder(app, folder.native()), folder);
  // Some of these spellings lead to the saved folder itself, such as the one that goes through
  // ".." and back, or the one with a trailing slash. They are refused all the same: the spelling
  // counts, not just the place it leads to.
  const std::string refused[] = {
      "",
      "Paper Moon Courier-1004",  // relative
      root.native(),
      root.native() + "/",
      (folder / "").native(),
      (folder / "001.png").native(),  // a page, not the folder
      (root / "loose.png").native(),  // a file
      (root / "Link-5").native(),     // a link out
      (root / "Missing-9").native(),  // nothing there
      (root / "Paper Moon Courier-1004" / ".." / "Paper Moon Courier-1004").native(),
      (root / "." / "Paper Moon Courier-1004").native(),
      (root / ".." / "Documents").native(),
      (*app.downloads / "Documents").native(),
      (root / "Paper Moon Courier-1004" / ".." / ".." / "Documents").native(),
  };
  for (const auto& path : refused) {
    auto found = saved_manga_folder(app, path);
    ASSERT_FALSE(found) << path;
    EXPECT_EQ(found.error(), "Not a downloaded manga folder") << path;
  }
  testing::FakeApp without_downloads;
  // The folder is still on disk here, so the different error text comes from the Downloads folder
  // being unknown.
  without_downloads.downloads.reset();
  EXPECT_EQ(saved_manga_folder(without_downloads, folder.native()).error(), "unknown path");
}

TEST_F(SavedManga, RemoveMovesTheFolderToTheTrashAndForgetsItsDownload) {
  // The record is written under the folder's name before the removal, so that its absence
  // afterwards shows the removal deleted it.
  ASSERT_TRUE(write_download_record(app, "Paper Moon Courier-1004", DownloadRecord{6, false}));
  EXPECT_FALSE(trash_downloaded_manga(app, (root / "Link-5").native()));
  EXPECT_TRUE(fs::exists(*app.downloads / "Documents" / "letter.txt"));
  EXPECT_FALSE(fs::exists(app.trash));

  ASSERT_TRUE(trash_downloaded_manga(app, folder.native()));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(testing::read_file(app.trash / "Paper Moon Courier-1004" / "001.png"), "page");
  EXPECT_FALSE(read_download_record(app, "Paper Moon Courier-1004"));
  EXPECT_EQ(trash_downloaded_manga(app, folder.native()).error(), "Not a downloaded manga folder");
}

TEST_F(SavedManga, ShowInFolderOpensTheFolderItself) {
  testing::OpenerStub opener;
  EXPECT_FALSE(show_downloaded_manga(app, (root / "Link-5").native()));
  ASSERT_TRUE(show_downloaded_manga(app, folder.native()));
  // One run in the list also shows that the refused link above never reached the opener.
  EXPECT_EQ(opener.runs(), std::vector<std::string>{folder.native()});
  testing::OpenerStub failing("exit 1");
  EXPECT_EQ(show_downloaded_manga(app, folder.native()).error(), "Could not open the downloaded manga folder");
}

}  // namespace
}  // namespace quarn::images
