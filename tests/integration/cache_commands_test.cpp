/*
 * Runs the cache commands against real folders: measuring the image cache, emptying it and opening
 * it in the file manager. A FakeApp supplies the cache path, and most tests build a tree under its
 * images folder, run one command and then compare the answer with what is left on disk. The opener
 * is replaced by a shell script placed on PATH, which writes down its arguments before it ends in
 * the way the case asks for. Permissions, locks, links and file flags are real too, so error texts
 * are the system's own and the order of setting up, running and undoing matters.
 */
#include "images/cache_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/fake_app.h"
#include "support/files.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using testing::PathOverride;
using testing::run_bound_by_permissions;
using testing::FakeApp;
using testing::TempDir;

// An `xdg-open` that records its arguments in `record` and ends with `ending` (a shell command).
void write_opener_stub(const fs::path& folder, const fs::path& record, const std::string& ending) {
  const fs::path stub = folder / "xdg-open";
  // printf repeats its format for each argument, so the record holds the argument count and then
  // the arguments: a single /x gives "1|/x|". The count would expose a path that was split at its
  // spaces. The record is written before the ending runs, so it exists even when the script kills
  // itself.
  write_file(stub, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.string() + "'\n" + ending + "\n");
  fs::permissions(stub, fs::perms::owner_all);
}

TEST(OpenFolder, RunsTheOpenerWithTheFolderAndReadsItsExit) {
  struct Case {
    const char* ending;
    // An exit code other than 0 and a death by signal give the same message, because in both cases
    // the opener did start.
    const char* error;  // null: success
  } cases[] = {
      {"exit 0", nullptr},
      {"exit 1", "Could not open the downloaded manga folder"},
      {"kill -9 $$", "Could not open the downloaded manga folder"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.ending);
    TempDir bin;
    const fs::path record = bin.path() / "arguments";
    write_opener_stub(bin.path(), record, item.ending);
    PathOverride path(bin.path());

    // The folder is never created, since just its name matters here. A shell in between would
    // split it at the spaces, end the command at the semicolon and run the part in $( ).
    const fs::path folder = bin.path() / "a folder; $(echo shell) 'quoted'";
    auto opened = open_folder(folder);
    if (item.error) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), item.error);
    } else {
      EXPECT_TRUE(opened) << opened.error();
    }
    // One argument, passed as it is, with no shell in between.
    EXPECT_EQ(read_file(record), "1|" + folder.string() + "|");
  }
}

// An opener that cannot be started is reported as the system reports it, found on PATH as the shell
// would: a later folder's runnable opener is taken over an earlier one's that is not.
TEST(OpenFolder, AnOpenerThatCannotBeStartedGivesTheSystemError) {
  const struct {
    const char* name;
    // A file without execute permission and a folder under the opener's name both give error 13,
    // while an absent name gives error 2.
    std::function<void(const fs::path&)> make;  // what the first folder on PATH holds
    const char* error;
  } cases[] = {
      {"missing", [](const fs::path&) {}, "No such file or directory (os error 2)"},
      {"not executable",
       [](const fs::path& folder) {
         write_file(folder / "xdg-open", "#!/bin/sh\n");
         fs::permissions(folder / "xdg-open", fs::perms::owner_read | fs::perms::owner_write);
       },
       "Permission denied (os error 13)"},
      {"a folder", [](const fs::path& folder) { fs::create_directories(folder / "xdg-open"); },
       "Permission denied (os error 13)"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    TempDir folder;
    item.make(folder.path());
    // This PATH must lead to no runnable opener, or the "missing" case would succeed.
    PathOverride path(folder.path(), false);
    auto opened = open_folder(folder.path());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), item.error);

    TempDir later;
    write_opener_stub(later.path(), later.path() / "arguments", "exit 0");
    // The unusable entry comes first and the working stub second. The search must go on after a
    // permission error and report it only if nothing later can be run.
    PathOverride both(folder.path().string() + ":" + later.path().string(), false);
    EXPECT_TRUE(open_folder(folder.path())) << "with a runnable opener later on PATH";
  }
}

// A folder holding a 50-byte file, which the scan may not list.
void make_unlistable_folder(const fs::path& parent) {
  write_file(parent / "locked" / "hidden", std::string(50, 'h'));
  // The mode is taken away after the file is written, because afterwards nothing could be placed
  // inside.
  fs::permissions(parent / "locked", fs::perms::none);
}

TEST(CacheInfoTest, CountsEveryNonFolderEntryOnceAndNeverFollowsLinks) {
  FakeApp app;
  const fs::path images = *app.app_cache / "images";
  const fs::path outside = app.app_cache->parent_path() / "outside";
  // These sizes are far from the sums expected below, so following either link would add 1,048,576
  // or 1,000 bytes and be noticed.
  write_file(outside / "big", std::string(1 << 20, 'b'));
  write_file(outside / "folder" / "inner", std::string(1000, 'i'));
  write_file(images / "top", "abc");
  write_file(images / "m1" / "page-1.png", std::string(100, 'p'));
  write_file(images / "m1" / "preview.jpg", std::string(20, 'j'));
  write_file(images / "m2" / "sub" / "deeper" / "page-2.webp", std::string(7, 'w'));
  fs::create_directories(images / "m3" / "empty");
  fs::create_symlink(outside / "big", images / "m1" / "link-to-file");
  fs::create_directory_symlink(outside / "folder", images / "link-to-folder");
  make_unlistable_folder(images / "m2");

  // A symbolic link's own size is the length of the path it stores, so each link counts with its
  // target's name and not with its target's content.
  const std::uint64_t links = (outside / "big").native().size() + (outside / "folder").native().size();
  // It starts as a failure, so the test cannot pass if the lambda is never run.
  Result<CacheInfo> info = fail("not run");
  run_bound_by_permissions([&] { info = get_cache_info(app); });
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->path, images.string());
  // The four plain files give 3 + 100 + 20 + 7 = 130 bytes. The 50 bytes in the locked folder are
  // left out, and a folder that cannot be listed does not fail the whole answer.
  EXPECT_EQ(info->size_bytes, 3 + 100 + 20 + 7 + links);
}

// Hidden temporaries that a crash left behind go when the cache is scanned: only the program's
// own by name, only in the manga folders, and never one a writer still holds, whatever its time.
TEST(CacheInfoTest, TheScanRemovesOnlyTemporariesLeftByACrash) {
  struct Entry {
    const char* name;
    std::chrono::minutes age;
    // True for the first entry alone, which has the right name, lies directly in a manga folder,
    // is two hours old and is held by nobody. The others each miss one of these: ten minutes is
    // too young, held0001 is locked, and the rest have another name or another depth.
    bool temporary_left_behind;
  } entries[] = {
      {"m1/.quarn-partial-AbCd1234-page-1.png", std::chrono::minutes(120), true},
      {"m1/.quarn-partial-AbCd1234-page-2.png", std::chrono::minutes(10), false},
      {"m1/.quarn-partial-held0001-page-4.png", std::chrono::minutes(120), false},
      {"m1/.page-1.png.AbCd1234", std::chrono::minutes(120), false},
      {"m1/.bashrc.backup1", std::chrono::minutes(120), false},
      {"m1/page-3.png", std::chrono::minutes(120), false},
      {"m1/.hidden", std::chrono::minutes(120), false},
      {"m1/deeper/.quarn-partial-AbCd1234-page-1.png", std::chrono::minutes(120), false},
      {".quarn-partial-AbCd1234-page-1.png", std::chrono::minutes(120), false},
      {"m2/.quarn-partial-bad-name", std::chrono::minutes(120), false},
  };
  FakeApp app;
  const fs::path images = *app.app_cache / "images";
  std::uint64_t kept_size = 0;
  for (const auto& entry : entries) {
    // The body is as long as the entry's name, so sizes need no column of their own: "m1/.hidden"
    // weighs 10 bytes.
    const std::string body(std::string_view(entry.name).size(), 'x');
    write_file(images / entry.name, body);
    // The time is set after writing, as a write would bring it back to now.
    fs::last_write_time(images / entry.name, fs::file_time_type::clock::now() - entry.age);
    if (!entry.temporary_left_behind) kept_size += body.size();
  }
  // A folder with a temporary's name adds nothing to the expected size.
  fs::create_directories(images / "m2" / ".quarn-partial-AbCd1234-folder");
  // A flock belongs to the open file description and not to the process, so this descriptor can
  // play the writer even though the scan runs in the same process.
  const int writer = ::open((images / "m1/.quarn-partial-held0001-page-4.png").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  // The lock has to be held across the scan and is dropped by the close after it.
  auto info = get_cache_info(app);
  ::close(writer);
  ASSERT_TRUE(info) << info.error();
  // The size describes the cache after the clean-up, so a temporary removed by this scan is not
  // counted.
  EXPECT_EQ(info->size_bytes, kept_size);
  for (const auto& entry : entries)
    EXPECT_EQ(fs::exists(images / entry.name), !entry.temporary_left_behind) << entry.name;
}

TEST(CacheInfoTest, AMissingOrEmptyCacheIsZeroAndStaysAsItWas) {
  FakeApp app;
  const fs::path images = *app.app_cache / "images";
  auto missing = get_cache_info(app);
  ASSERT_TRUE(missing) << missing.error();
  // The JSON is compared as exact text, including the order of its keys.
  EXPECT_EQ(to_json(*missing), R"({"path":")" + images.string() + R"(","size_bytes":0})");
  // Asking for the size of a cache that does not exist must not create it.
  EXPECT_FALSE(fs::exists(images));

  fs::create_directories(images);
  auto empty = get_cache_info(app);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->size_bytes, 0U);
  EXPECT_EQ(to_json(CacheInfo{"/c/\"q\"", 5}), R"({"path":"/c/\"q\"","size_bytes":5})");
}

TEST(ClearCache, EmptiesTheFolderAndKeepsWhatLinksPointAt) {
  FakeApp app;
  const fs::path images = *app.app_cache / "images";
  const fs::path outside = app.app_cache->parent_path() / "outside";
  write_file(outside / "kept", "kept");
  write_file(images / "m1" / "page-1.png", "png");
  fs::create_symlink(outside / "kept", images / "m1" / "link");
  // Removal must take away this link itself. If it went through the link, it would delete the file
  // "kept" in the outside folder.
  fs::create_directory_symlink(outside, images / "link-to-folder");

  auto cleared = clear_cache(app);
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_TRUE(fs::is_directory(images));
  EXPECT_TRUE(fs::is_empty(images));
  EXPECT_EQ(read_file(outside / "kept"), "kept");
}

TEST(ClearCache, AMissingFolderStaysMissingAndAnEmptyOneStays) {
  FakeApp app;
  const fs::path images = *app.app_cache / "images";
  auto missing = clear_cache(app);
  ASSERT_TRUE(missing) << missing.error();
  // The check is on the parent of the images folder, so clearing may not create even that.
  EXPECT_FALSE(fs::exists(*app.app_cache));

  fs::create_directories(images);
  auto empty = clear_cache(app);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(fs::is_directory(images));
  EXPECT_TRUE(fs::is_empty(images));
}

// Makes a file impossible to delete: its folder read-only, or (for root, who may delete
// anyway) the file immutable. Undone when the object goes.
class UndeletableFile {
 public:
  explicit UndeletableFile(const fs::path& file) : m_file(file) {
    write_file(file, "stays");
    // Root is not bound by mode bits, so a read-only folder would not stop it and the file flag is
    // used instead. The two ways fail with different errors: 13 for the folder, 1 for the flag.
    if (::geteuid() != 0) {
      fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
      expected_error = "Permission denied (os error 13)";
      return;
    }
    // If the flag cannot be set, expected_error stays empty, which tells the test to skip.
    if (set_immutable(true)) expected_error = "Operation not permitted (os error 1)";
  }
  // An immutable file cannot be deleted even by root, so the flag has to go before the folder
  // around it can be removed.
  ~UndeletableFile() {
    if (::geteuid() == 0) set_immutable(false);
  }
  // A copy would clear the flag while the first object still counts on it.
  UndeletableFile(const UndeletableFile&) = delete;
  UndeletableFile& operator=(const UndeletableFile&) = delete;

  std::string expected_error;  // empty when the file system offers no way

 private:
  bool set_immutable(bool on) {
    const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that one bit changes and the others keep their values.
    // If reading fails, the && below skips the write, and no made-up flags reach the file.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  fs::path m_file;
};

TEST(ClearCache, AFailedRemovalAnswersTheSystemErrorAndDoesNotRecreate) {
  FakeApp app;
  const fs::path images = *app.app_cache / "images";
  write_file(images / "m1" / "page-1.png", "png");
  // Declared after app and so destroyed before it, which clears the flag while the folder still
  // exists.
  UndeletableFile stuck(images / "m2" / "page-1.png");
  if (stuck.expected_error.empty()) GTEST_SKIP() << "this file system cannot make a file undeletable for root";

  auto cleared = clear_cache(app);
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error(), stuck.expected_error);
  // The other manga folder may or may not be gone by now; what is fixed is the error and the file
  // that could not be removed.
  EXPECT_EQ(read_file(images / "m2" / "page-1.png"), "stays");
}

TEST(CacheCommands, FailWithThePathServiceErrorOrTheUtf8Error) {
  TempDir bin;
  // The last call below really runs the opener, so a stub stands in for it here too.
  write_opener_stub(bin.path(), bin.path() / "arguments", "exit 0");
  PathOverride path(bin.path());

  FakeApp unknown;
  unknown.app_cache.reset();
  EXPECT_EQ(get_cache_info(unknown).error(), "unknown path");
  EXPECT_EQ(clear_cache(unknown).error(), "unknown path");
  EXPECT_EQ(open_cache_folder(unknown).error(), "unknown path");

  // Only the command that turns the path into text cares whether it is UTF-8.
  FakeApp latin1;
  // The byte E9 is a letter in Latin-1, but in UTF-8 it opens a three-byte sequence that never
  // follows, so the path is a valid file name and invalid text.
  latin1.app_cache = *latin1.app_cache / "caf\xE9";
  fs::create_directories(*latin1.app_cache / "images" / "m1");
  EXPECT_EQ(get_cache_info(latin1).error(), "Cache path is not valid UTF-8");
  // Clearing and opening hand the path to the system as bytes, so they work where the size answer,
  // which carries the path as text, fails.
  EXPECT_TRUE(clear_cache(latin1));
  EXPECT_TRUE(fs::is_empty(*latin1.app_cache / "images"));
  EXPECT_TRUE(open_cache_folder(latin1));
}

TEST(CacheCommands, OpenCacheFolderCreatesTheFolderThenOpensIt) {
  TempDir bin;
  const fs::path record = bin.path() / "arguments";
  write_opener_stub(bin.path(), record, "exit 0");
  PathOverride path(bin.path());
  FakeApp app;
  // Nothing has created this folder yet; the opener would otherwise be given a path that does not
  // exist.
  const fs::path images = *app.app_cache / "images";

  auto opened = open_cache_folder(app);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(fs::is_directory(images));
  EXPECT_EQ(read_file(record), "1|" + images.string() + "|");

  // The stub is overwritten in the folder already on PATH, so the next call meets an opener that
  // starts but refuses.
  write_opener_stub(bin.path(), record, "exit 3");
  auto refused = open_cache_folder(app);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Could not open the downloaded manga folder");
}

}  // namespace
}  // namespace quarn::images
