// Moving the web view's data from the folders named after the executable to those named by the
// bundle identifier: once, never over newer data, and never losing the old data on a failure.
#include "gtk/website_data_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace quarn::gtk {
namespace {

namespace fs = std::filesystem;

// Each test works in its own fresh directory, so the old and the new folder lie side by side on
// one file system and nothing outlives the test.
class MoveFolderOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quarn-website-data-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and root takes its value after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }
  static void write(const fs::path& path, const std::string& text) { testing::write_file(path, text); }
  static std::string read(const fs::path& path) { return testing::read_file(path); }
  fs::path root;
};

TEST(WebsiteDataFolders, LiveBesideTheImageCacheUnderTheIdentifier) {
  const auto folders = website_data_folders("/home/u/.local/share", "/home/u/.cache", "com.example.app");
  EXPECT_EQ(folders.data, fs::path("/home/u/.local/share/com.example.app/webkit"));
  EXPECT_EQ(folders.cache, fs::path("/home/u/.cache/com.example.app/webkit"));
  const auto old = old_website_data_folders("/home/u/.local/share", "/home/u/.cache", "app");
  EXPECT_EQ(old.data, fs::path("/home/u/.local/share/app"));
  EXPECT_EQ(old.cache, fs::path("/home/u/.cache/app"));
}

TEST_F(MoveFolderOnce, MovesTheOldFolderWholeIntoANewParent) {
  write(root / "old" / "localstorage" / "origin.sqlite3", "stored");
  write(root / "old" / "cookies.sqlite", "cookies");
  // Neither com.example.app nor webkit exists at this point, so the move has to make the missing
  // parent first.
  const fs::path to = root / "com.example.app" / "webkit";

  ASSERT_TRUE(move_folder_once(root / "old", to));
  EXPECT_FALSE(fs::exists(root / "old"));
  EXPECT_EQ(read(to / "localstorage" / "origin.sqlite3"), "stored");
  EXPECT_EQ(read(to / "cookies.sqlite"), "cookies");

  // Once moved there is nothing left to move.
  EXPECT_TRUE(move_folder_once(root / "old", to));
  // The second call finds no source and still succeeds, so it can run at each start without
  // touching what was moved before.
  EXPECT_EQ(read(to / "cookies.sqlite"), "cookies");
}

TEST_F(MoveFolderOnce, AnEmptyNewFolderIsReplaced) {
  write(root / "old" / "cookies.sqlite", "cookies");
  // An empty target holds no data worth keeping, so it counts as free and the old folder takes its
  // place.
  fs::create_directories(root / "new");
  ASSERT_TRUE(move_folder_once(root / "old", root / "new"));
  EXPECT_EQ(read(root / "new" / "cookies.sqlite"), "cookies");
  EXPECT_FALSE(fs::exists(root / "old"));
}

TEST_F(MoveFolderOnce, NewerDataWinsAndTheOldStaysUntouched) {
  write(root / "old" / "cookies.sqlite", "old");
  write(root / "new" / "cookies.sqlite", "new");
  // Success here means that nothing went wrong, not that something was moved: the target has
  // content, so both folders stay as they were.
  ASSERT_TRUE(move_folder_once(root / "old", root / "new"));
  EXPECT_EQ(read(root / "new" / "cookies.sqlite"), "new");
  EXPECT_EQ(read(root / "old" / "cookies.sqlite"), "old");

  // A plain file under the target's name also blocks the move, and the old folder is kept again.
  write(root / "file-not-folder", "x");
  ASSERT_TRUE(move_folder_once(root / "old", root / "file-not-folder"));
  EXPECT_EQ(read(root / "old" / "cookies.sqlite"), "old");
}

TEST_F(MoveFolderOnce, NothingToMoveIsNoFailure) {
  EXPECT_TRUE(move_folder_once(root / "missing", root / "new"));
  EXPECT_FALSE(fs::exists(root / "new"));
  // A source that is a file is treated like a missing one: no error, and no target is created.
  write(root / "a-file", "x");
  EXPECT_TRUE(move_folder_once(root / "a-file", root / "new"));
  EXPECT_FALSE(fs::exists(root / "new"));
}

TEST_F(MoveFolderOnce, AFailedMoveLeavesTheOldDataInPlace) {
  write(root / "old" / "cookies.sqlite", "cookies");
  fs::create_directories(root / "locked");
  // Read and execute without write lets the folder be entered but not added to, so creating
  // com.example.app inside it fails with EACCES, number 13.
  fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  Status moved;
  testing::run_bound_by_permissions(
      [&] { moved = move_folder_once(root / "old", root / "locked" / "com.example.app" / "webkit"); });
  // The mode is restored before the first ASSERT, which may leave the test early, so TearDown
  // meets a folder it can change.
  fs::permissions(root / "locked", fs::perms::owner_all);
  ASSERT_FALSE(moved);
  EXPECT_NE(moved.error().find("(os error 13)"), std::string::npos) << moved.error();
  EXPECT_EQ(read(root / "old" / "cookies.sqlite"), "cookies");
}

}  // namespace
}  // namespace quarn::gtk
