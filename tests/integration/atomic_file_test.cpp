// Files appear under their names only whole, replace what had the name in one step, and leave
// nothing behind when they are not committed or their commit fails.
#include "images/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "support/fake_app.h"
#include "support/files.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The file-creation mask for the life of the object.
class UmaskOverride {
 public:
  explicit UmaskOverride(mode_t mask) : m_saved(::umask(mask)) {}
  ~UmaskOverride() { ::umask(m_saved); }
  UmaskOverride(const UmaskOverride&) = delete;
  UmaskOverride& operator=(const UmaskOverride&) = delete;

 private:
  mode_t m_saved;
};

TEST(AtomicFile, ACommittedFileReplacesWhatHadItsNameAndNothingElseIsLeft) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // what the target held, if anything
  };
  for (const Case& c : {Case{"a new name", std::nullopt}, Case{"a file of the same name", "old content"}}) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const fs::path target = dir.path() / "page-1.webp";
    if (c.before) write_file(target, *c.before);
    const UmaskOverride mask(027);

    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write("new "));
    ASSERT_TRUE(file->write("content"));
    // Until the commit, readers see what was there, and no other name appears.
    EXPECT_EQ(fs::exists(target), c.before.has_value());
    if (c.before) EXPECT_EQ(read_file(target), *c.before);
    EXPECT_EQ(names_in(dir.path()), c.before ? std::set<std::string>{"page-1.webp"} : std::set<std::string>{});

    ASSERT_TRUE(file->commit());
    EXPECT_EQ(read_file(target), "new content");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"page-1.webp"});
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  }
}

TEST(AtomicFile, AFileNeverCommittedOrWhoseCommitFailsLeavesNothing) {
  const TempDir dir;
  const fs::path kept = dir.path() / "001.webp";
  write_file(kept, "kept");
  {
    auto file = AtomicFile::create(kept);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("never committed"));
  }
  EXPECT_EQ(read_file(kept), "kept");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"001.webp"});

  // A folder has the name: the rename over it fails, and the hidden name taken for it goes again.
  const fs::path folder = dir.path() / "002.webp";
  write_file(folder / "inside", "x");
  {
    auto file = AtomicFile::create(folder);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("bytes"));
    const auto committed = file->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error(), "Is a directory (os error 21)");
  }
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"001.webp", "002.webp"}));
  EXPECT_EQ(read_file(folder / "inside"), "x");
}

TEST(AtomicFile, AMissingFolderFailsWithTheSystemError) {
  const TempDir dir;
  const auto file = AtomicFile::create(dir.path() / "missing" / "page-1.webp");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(AtomicFile, ACopyReplacesTheTargetWithEveryByteOfTheSource) {
  const TempDir dir;
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
  write_file(dir.path() / "cache" / "page-1.webp", bytes);
  write_file(dir.path() / "saved" / "001.webp", "an older download");
  ASSERT_TRUE(copy_file_atomically(dir.path() / "cache" / "page-1.webp", dir.path() / "saved" / "001.webp"));
  EXPECT_EQ(read_file(dir.path() / "saved" / "001.webp"), bytes);
  EXPECT_EQ(names_in(dir.path() / "saved"), std::set<std::string>{"001.webp"});
}

}  // namespace
}  // namespace quarn::images
