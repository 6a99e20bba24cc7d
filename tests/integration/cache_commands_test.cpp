#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "images/cache_commands.h"
#include "support/fake_app.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::TempDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Puts a folder first on PATH for the life of the object.
class PathOverride {
 public:
  explicit PathOverride(const fs::path& folder, bool keep_rest = true) {
    if (const char* path = std::getenv("PATH")) m_saved = path;
    std::string value = folder.string();
    if (keep_rest && m_saved) value += ":" + *m_saved;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathOverride() {
    if (m_saved) {
      ::setenv("PATH", m_saved->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  PathOverride(const PathOverride&) = delete;
  PathOverride& operator=(const PathOverride&) = delete;

 private:
  std::optional<std::string> m_saved;
};

// An `xdg-open` that records its arguments in `record` and ends with `ending` (a shell command).
void write_opener_stub(const fs::path& folder, const fs::path& record, const std::string& ending) {
  const fs::path stub = folder / "xdg-open";
  write_file(stub, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.string() + "'\n" + ending + "\n");
  fs::permissions(stub, fs::perms::owner_all);
}

TEST(OpenFolder, RunsTheOpenerWithTheFolderAndReadsItsExit) {
  struct Case {
    const char* ending;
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

TEST(OpenFolder, MissingOpenerGivesTheSystemError) {
  TempDir empty;
  PathOverride path(empty.path(), false);
  auto opened = open_folder(empty.path());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quarn::images
