// The library of saved manga that the offline page reads back from Downloads/Quarn.
#include "images/downloaded_manga.h"
#include "images/saved_manga_actions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <tuple>

#include "support/fake_app.h"
#include "support/files.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

// A name is a page when digits fill at least three places and a dot and one of webp, jpg, jpeg or
// png in lower case follow. The four names "0x1", "-01", "+01" and " 01" are also three characters
// wide, so a width check alone, or a number parser that accepts signs, spaces or prefixes, would
// let them through. 4294967296 has to be refused rather than wrap round to 0 in 32 bits.
TEST(DownloadedManga, PageNumbersOnlyFromNamesDownloadMangaGives) {
  struct Case {
    const char* name;
    // No value means the name is no page, which keeps a refusal apart from a number.
    std::optional<std::uint32_t> number;
  } cases[] = {
      {"001.webp", 1},       {"024.jpg", 24},  {"999.jpeg", 999}, {"1000.png", 1000}, {"0007.png", 7},
      {"4294967295.png", 4294967295U},
      {"01.jpg", std::nullopt},           // narrower than three digits
      {"000.jpg", std::nullopt},          // pages start at 1
      {"4294967296.png", std::nullopt},   // beyond a page count
      {"00000000001.png", std::nullopt},  // wider than any page count
      {"001.gif", std::nullopt},          {"001.JPG", std::nullopt}, {"001", std::nullopt},
      {"001.", std::nullopt},             {".001.webp.Ab12Cd", std::nullopt},  // a copy still being written
      {"001.webp.part", std::nullopt},    {"0x1.png", std::nullopt}, {"-01.png", std::nullopt},
      {"+01.png", std::nullopt},          {" 01.png", std::nullopt}, {"cover.jpg", std::nullopt},
  };
  // The cases share one assertion, so the name is printed to tell which of them failed.
  for (const auto& item : cases) EXPECT_EQ(page_number_of(item.name), item.number) << item.name;
}

// Each test lays out folders below root with page() and then reads them back through list() and
// files(). Root itself is not created up front, which the empty library test depends on.
class Library : public ::testing::Test {
 protected:
  testing::FakeApp app;
  // Declared after app because members are initialised in that order and this one reads
  // app.downloads.
  fs::path root = *app.downloads / "Quarn";
  // Taken once per test, so two pages of equal age get exactly the same time. Lying 100 hours
  // back, it keeps the ages used here, at most 6 hours, in the past.
  fs::file_time_type base = fs::file_time_type::clock::now() - hours(100);

  // A page file written `age` hours after the base time.
  fs::path page(const std::string& folder, const std::string& name, int age = 0) {
    auto path = root / folder / name;
    testing::write_file(path, "image");
    // Set after the write, since writing stamps the file with the current time.
    fs::last_write_time(path, base + hours(age));
    return path;
  }

  DownloadedLibrary list() {
    // A failed listing is recorded as a test failure and becomes an empty library, so callers need
    // no check of their own. EXPECT is used because ASSERT returns without a value and cannot
    // stand in a function that returns one.
    auto listed = list_downloaded_manga(app);
    EXPECT_TRUE(listed) << listed.error();
    return listed ? *listed : DownloadedLibrary{};
  }

  // The page files the reader gets for a listed title.
  std::vector<std::string> files(const DownloadedManga& manga) {
    // Uses the path exactly as the listing gave it, so the tests also show that the reader accepts
    // what the library hands out.
    auto pages = list_downloaded_pages(app, manga.path);
    EXPECT_TRUE(pages) << pages.error();
    return pages ? *pages : std::vector<std::string>{};
  }
};

// Newest first by when the last page was written; the listing counts the pages and names the
// first as the cover, and the reader gets every page file in order.
TEST_F(Library, ListsEveryMangaNewestFirstWithItsPagesInOrder) {
  // Written as 3, 1, 2 with one common time, so neither the order of creation nor the time can
  // yield the expected 1, 2, 3.
  for (const char* name : {"003.png", "001.webp", "002.jpg"}) page("Lanterns over Kessel Bay-1001", name, 1);
  // Stopped after page 2, saved later than the other.
  page("Paper Moon Courier-1004", "002.png", 5);
  // The folder counts as written at its latest page, hour 5, although its first page is from hour
  // 4. The other two folders reach hours 3 and 1, which gives the order Paper Moon Courier, Long,
  // Lanterns.
  page("Paper Moon Courier-1004", "001.jpg", 4);
  // Numbers past 999 are four digits wide; gaps close up.
  page("Long-2", "0999.png", 2);
  page("Long-2", "1000.png", 3);
  page("Long-2", "0001.png", 2);

  const auto library = list();
  EXPECT_EQ(library.path, root.native());
  ASSERT_EQ(library.manga.size(), 3U);
  // The names refer to elements inside library and copy nothing, so library has to stay alive and
  // unchanged while they are used. The size check before this keeps the three indexes in range.
  const auto& [newest, middle, oldest] = std::tie(library.manga[0], library.manga[1], library.manga[2]);
  EXPECT_EQ(newest.title, "Paper Moon Courier");
  EXPECT_EQ(newest.manga_id, "1004");
  EXPECT_EQ(newest.path, (root / "Paper Moon Courier-1004").native());
  EXPECT_EQ(std::tie(newest.pages, newest.cover), std::tuple(2U, "001.jpg"));
  EXPECT_EQ(files(newest), (std::vector<std::string>{"001.jpg", "002.png"}));
  EXPECT_EQ(middle.title, "Long");
  // The count is the number of page files, 3, and not the highest page number, 1000.
  EXPECT_EQ(std::tie(middle.pages, middle.cover), std::tuple(3U, "0001.png"));
  EXPECT_EQ(files(middle), (std::vector<std::string>{"0001.png", "0999.png", "1000.png"}));
  EXPECT_EQ(oldest.title, "Lanterns over Kessel Bay");
  EXPECT_EQ(std::tie(oldest.pages, oldest.cover), std::tuple(3U, "001.webp"));
  EXPECT_EQ(files(oldest), (std::vector<std::string>{"001.webp", "002.jpg", "003.png"}));
}

// The name is split at its last dash when digits follow it and something stands before it:
// "Spider-Man-77" gives "Spider-Man" and "77". "-5" would leave an empty title, so the whole name
// stays the title and the identifier is empty.
TEST_F(Library, TitlesAreFolderNamesWithoutTheirTrailingIdentifier) {
  struct Case {
    const char* folder;
    const char* title;
    const char* manga_id;
  } cases[] = {
      {"Vol_ 1_2_ The End_-12345", "Vol_ 1_2_ The End_", "12345"},
      {"Spider-Man-77", "Spider-Man", "77"},  // the title keeps its own dashes
      {"manga-9", "manga", "9"},
      {"Loose folder", "Loose folder", ""},   // not one download_manga made, still readable
      {"-5", "-5", ""},
      {"Ends with a dash-", "Ends with a dash-", ""},
      {"月の-3", "月の", "3"},
  };
  // Each folder is one hour newer than the one before it, which makes the order of the listing
  // known.
  for (std::size_t i = 0; i < std::size(cases); ++i) page(cases[i].folder, "001.png", static_cast<int>(i));
  const auto library = list();
  ASSERT_EQ(library.manga.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The newest comes first, so the listing runs against the table: of seven cases, case 0 is at
    // index 6 and case 6 at index 0.
    const auto& manga = library.manga[std::size(cases) - 1 - i];
    EXPECT_EQ(manga.title, cases[i].title) << cases[i].folder;
    EXPECT_EQ(manga.manga_id, cases[i].manga_id) << cases[i].folder;
  }
}

// Kept-1 ends up with five entries, of which only 001.png is a page.
TEST_F(Library, LeavesOutWhatIsNoPageAndWhatLeadsElsewhere) {
  page("Kept-1", "001.png");
  testing::write_file(root / "Kept-1" / "notes.txt", "x");
  testing::write_file(root / "Kept-1" / ".002.png.x1Y2z3", "half written");
  fs::create_directories(root / "Kept-1" / "004.png");           // a folder, not a page
  testing::write_file(*app.downloads / "secret.png", "outside");
  // The link has a proper page name and points to a regular file, so only a check for the link
  // itself leaves it out. Followed, it would raise the count to 2 and offer a file from outside
  // the library.
  fs::create_symlink(*app.downloads / "secret.png", root / "Kept-1" / "003.png");
  testing::write_file(root / "No pages-2" / "cover.jpg", "x");
  fs::create_directories(root / "Empty-3");
  testing::write_file(root / "005.png", "a page outside any folder");
  // The folder is made complete, moved out of the library and linked back in under its old name.
  // It holds a real page, so the link is the one reason to leave it out.
  page("Elsewhere-4", "001.png");
  fs::rename(root / "Elsewhere-4", *app.downloads / "Elsewhere-4");
  fs::create_directory_symlink(*app.downloads / "Elsewhere-4", root / "Elsewhere-4");

  const auto library = list();
  ASSERT_EQ(library.manga.size(), 1U);
  EXPECT_EQ(library.manga[0].title, "Kept");
  EXPECT_EQ(std::tie(library.manga[0].pages, library.manga[0].cover), std::tuple(1U, "001.png"));
  EXPECT_EQ(files(library.manga[0]), std::vector<std::string>{"001.png"});
  // The reader checks the path it is given and does not rely on the listing having left it out.
  // The real folder outside root and the link inside root get the same refusal.
  EXPECT_EQ(list_downloaded_pages(app, (*app.downloads / "Elsewhere-4").native()).error(),
            "Not a downloaded manga folder");
  EXPECT_EQ(list_downloaded_pages(app, (root / "Elsewhere-4").native()).error(), "Not a downloaded manga folder");
}

// Six files make three pages, since files with the same number count once. Page 1 takes the webp
// of hour 2 over the jpg of hour 1, and page 2 the webp over the png for the same reason.
TEST_F(Library, APageSavedAgainInAnotherFormatIsTheOneWrittenLast) {
  page("Twice-1", "001.jpg", 1);
  page("Twice-1", "001.webp", 2);
  page("Twice-1", "002.webp", 2);
  page("Twice-1", "002.png", 1);
  page("Twice-1", "003.png", 1);
  page("Twice-1", "003.jpg", 1);  // same time: the first name, so the answer never flips
  // Copied, because the library that list() returns is gone at the end of this statement. On an
  // empty list at() throws, where an index would be undefined behaviour.
  const auto manga = list().manga.at(0);
  EXPECT_EQ(std::tie(manga.pages, manga.cover), std::tuple(3U, "001.webp"));
  EXPECT_EQ(files(manga), (std::vector<std::string>{"001.webp", "002.webp", "003.jpg"}));
}

// The three states are an absent folder, an empty one and a plain file of that name. list() also
// fails the test on an error, so an empty result here means the listing succeeded.
TEST_F(Library, NoSavedMangaIsAnEmptyLibraryNotAnError) {
  EXPECT_TRUE(list().manga.empty());  // no Downloads/Quarn yet
  fs::create_directories(root);
  EXPECT_TRUE(list().manga.empty());
  fs::remove(root);
  testing::write_file(root, "a file where the folder would be");
  EXPECT_TRUE(list().manga.empty());
}

TEST_F(Library, FailsWithThePathServiceOrTheSystemError) {
  // A separate app, so the one in the fixture keeps its Downloads folder for the last part of the
  // test.
  testing::FakeApp without_downloads;
  without_downloads.downloads.reset();
  auto unknown = list_downloaded_manga(without_downloads);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown path");

  testing::FakeApp other;
  // The byte 0xff occurs in no valid UTF-8 text, though a Linux file name may hold it.
  other.downloads = *other.downloads / "\xff";
  auto not_utf8 = list_downloaded_manga(other);
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error(), "Downloads path is not valid UTF-8");

  page("Kept-1", "001.png");
  fs::permissions(root, fs::perms::none);
  // Starts out as a failure with its own text, so the comparison below also fails if the listing
  // never ran.
  Result<DownloadedLibrary> refused = fail("not run");
  testing::run_bound_by_permissions([&] { refused = list_downloaded_manga(app); });
  // Given back before the assertions, because a failing ASSERT leaves the test at once and would
  // leave behind a folder that cannot be read or emptied.
  fs::permissions(root, fs::perms::owner_all);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
}

TEST_F(Library, AnswersCompactJsonInDeclarationOrder) {
  page("Paper Moon Courier-1004", "001.jpg");
  page("Paper Moon Courier-1004", "002.png");
  const std::string folder = (root / "Paper Moon Courier-1004").native();
  EXPECT_EQ(to_json(list()), R"({"path":")" + root.native() + R"(","manga":[{"title":"Paper Moon Courier",)" +
                                 R"("manga_id":"1004","path":")" + folder +
                                 R"(","pages":2,"cover":"001.jpg","download":null}]})");
  // A library without manga keeps its path and writes an empty array, not null.
  EXPECT_EQ(to_json(DownloadedLibrary{"/d/Quarn", {}}), R"({"path":"/d/Quarn","manga":[]})");
  ASSERT_TRUE(write_download_record(app, "Paper Moon Courier-1004", DownloadRecord{6, false}));
  // The text is searched for inside the whole answer, and npos would mean it is not there. Without
  // a record the same key holds null, as above.
  EXPECT_NE(to_json(list()).find(R"("download":{"pages":6,"finished":false,"resumable":false})"), std::string::npos);
}

// What download_manga recorded goes with its folder, and only with its own.
TEST_F(Library, EachFolderCarriesItsOwnDownloadRecord) {
  // The ages 3, 2, 1 and 0 fix the order of the listing, so the indexes 0 to 3 below follow the
  // order of these four lines.
  page("Stopped-1", "001.png", 3);
  page("Finished-2", "001.png", 2);
  page("Copied by hand-3", "001.png", 1);
  page("Damaged-4", "001.png", 0);
  ASSERT_TRUE(write_download_record(app, "Stopped-1", DownloadRecord{6, false}));
  ASSERT_TRUE(write_download_record(app, "Finished-2", DownloadRecord{1, false}));
  ASSERT_TRUE(write_download_record(app, "Finished-2", DownloadRecord{1, true}));  // the later record wins
  // Written properly first, so that a record file exists under the name the program chose. The
  // loop below finds it by its content and replaces it.
  ASSERT_TRUE(write_download_record(app, "Damaged-4", DownloadRecord{2, true}));
  // Damaged by hand: a negative page count.
  for (const auto& entry : fs::directory_iterator(*app.app_state / "downloads"))
    if (testing::read_file(entry.path()).find("Damaged-4") != std::string::npos)
      testing::write_file(entry.path(), R"({"folder":"Damaged-4","pages":-2,"finished":true})");

  const auto library = list();
  ASSERT_EQ(library.manga.size(), 4U);
  ASSERT_TRUE(library.manga[0].download);
  EXPECT_EQ(library.manga[0].download->pages, 6U);
  EXPECT_FALSE(library.manga[0].download->finished);
  ASSERT_TRUE(library.manga[1].download);
  EXPECT_TRUE(library.manga[1].download->finished);
  EXPECT_FALSE(library.manga[2].download);
  EXPECT_FALSE(library.manga[3].download) << "a record that does not read is no record";

  ASSERT_TRUE(forget_download_record(app, "Stopped-1"));
  ASSERT_TRUE(forget_download_record(app, "Stopped-1")) << "forgetting twice is no error";
  // Still the first entry: forgetting the record leaves the folder and the time of its page as
  // they were.
  EXPECT_FALSE(list().manga[0].download);
  // Nothing of it lands in Downloads.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    EXPECT_EQ(entry.path().native().find(".json"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace quarn::images
