/*
 * Runs manga downloads and resumes against a fake app, a local image server and a stub that stands
 * in for the folder opener, then checks what reached the disk and the listeners. A page travels
 * from the server into the manga cache, from there into a folder under Downloads/Quarn, and only
 * then is it reported as an event. A download record kept beside this says whether the run
 * finished, and resuming depends on it. The plain tests cover refusals and folder names. The
 * fixture tests share one app and one server per test, so events, requests and files add up over
 * several runs within a test.
 */
#include "images/manga_download.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "images/cache_layout.h"
#include "images/download_records.h"
#include "support/fake_app.h"
#include "support/files.h"
#include "support/image_server.h"
#include "support/opener_stub.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::ImageServerTest;
using testing::jpeg_body;
using testing::names_in;
using testing::OpenerStub;
using testing::png_body;
using testing::read_file;
using testing::RecordedEvent;
using testing::ServedResponse;
using testing::webp_body;
using testing::write_file;

// The folder name that the title in manga() must turn into: outer spaces are trimmed, the double
// space becomes one, and the dot, slash, colon and exclamation mark each become an underscore. The
// id follows after a hyphen. A change to that title or id has to be matched here, since the
// fixture finds the folder by this constant.
constexpr const char* kFolderName = "Vol_ 1_2_ The End_-12345";

// The title is awkward on purpose, so every download made from it also exercises the folder
// naming. The default host suits tests that must fail before any request, or that want a refused
// connection; tests that need images pass the server's own host.
MangaDownloadRequest manga(std::uint32_t pages, std::string host = "127.0.0.1:9") {
  return {"12345", std::move(host), "b7", "p9", "  Vol. 1/2:  The End!  ", pages};
}

// The requests for each page, in the order they were made: pages are fetched a few at once, so
// the requests of different pages may interleave, while each page's candidates go one after another.
std::map<std::string, std::vector<std::string>> requests_by_page(const std::vector<std::string>& paths) {
  std::map<std::string, std::vector<std::string>> pages;
  for (const auto& path : paths) {
    // Takes the last path segment and cuts it at its first dot, so a path ending in /2.jpeg is
    // filed under "2". A path with no slash also works, because npos + 1 wraps to 0 and the whole
    // text is kept.
    const auto name = path.substr(path.rfind('/') + 1);
    pages[name.substr(0, name.find('.'))].push_back(path);
  }
  return pages;
}

// Payloads are compared as text, so key order and the absence of spaces matter: progress(1, 3)
// must equal the emitted JSON byte for byte.
std::string progress(std::uint32_t current, std::uint32_t total) {
  return R"({"current":)" + std::to_string(current) + R"(,"total":)" + std::to_string(total) + "}";
}

TEST(DownloadManga, ChecksComeBeforeAnyFolderIsMade) {
  // Several rows break more than one rule to pin down which check wins. The first has an empty id
  // and a bad host as well as zero pages, yet the page count is what gets reported; with three
  // pages the same request is refused for its mangaId, ahead of the host.
  struct Case {
    const char* what;
    MangaDownloadRequest request;
    const char* downloads_name;  // the Downloads folder's name, or null for "unknown path"
    std::string error;
  } cases[] = {
      {"no pages, before validation", {"", "a/b", "b7", "p9", "t", 0}, "Downloads", "Manga has no pages"},
      {"first bad identifier", {"", "a/b", "b7", "p9", "t", 3}, "Downloads", "Invalid mangaId"},
      {"bad photosId", {"12345", "cdn1", "b7", "a..b", "t", 3}, "Downloads", "Invalid photosId"},
      {"no Downloads folder", manga(3), nullptr, "unknown path"},
      {"an id too long for any folder name",
       {std::string(255, 'i'), "cdn1", "b7", "p9", "t", 3},
       "Downloads",
       "mangaId is too long for a folder name"},
      // Known before any page is fetched, saved or shown.
      {"Downloads path not UTF-8", manga(3), "Down\xFFloads", "Downloads path is not valid UTF-8"},
  };
  for (auto& item : cases) {
    SCOPED_TRACE(item.what);
    FakeApp app;
    OpenerStub opener;
    // Worked out before app.downloads is changed, since the optional may be emptied just below.
    // For the row without a Downloads path it still names the usual folder, so the test can show
    // that none was made there.
    const fs::path downloads = app.downloads->parent_path() / (item.downloads_name ? item.downloads_name : "Downloads");
    if (item.downloads_name)
      app.downloads = downloads;
    else
      app.downloads.reset();
    auto result = download_manga(app, item.request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), item.error);
    EXPECT_FALSE(fs::exists(downloads));
    // The cache folder is absent too, so a refused request has not begun to fetch.
    EXPECT_FALSE(fs::exists(*app.app_cache));
    EXPECT_TRUE(app.events().empty());
    EXPECT_TRUE(opener.runs().empty());
  }
}

// A file name may hold 255 bytes, and the hyphen and the id are kept whole, so only the title
// gives way. With the 24-byte id, 255 - 1 - 24 leaves 230 bytes for the title. That is 76
// characters of three bytes (228) with two bytes left unused, because a cut inside a character
// would break the UTF-8.
TEST(DownloadManga, FolderNamesFitInTheLongestFileName) {
  const std::string kanji = "\xE6\xBC\xA2";  // three bytes in UTF-8
  std::string eighty_kanji;
  for (int i = 0; i < 80; ++i) eighty_kanji += kanji;
  struct Case {
    const char* what;
    std::string title;
    std::string id;
    // The limit is met exactly by 80 + 1 + 174 bytes, and by a 254-byte id with its hyphen and an
    // empty title. One more byte of id makes 256, which no cut of the title can mend, hence the
    // failure.
    std::string name;  // expected; empty for a failure
  } cases[] = {
      {"short enough as it is", "Vol. 1", "12345", "Vol_ 1-12345"},
      {"80 kanji and a long id: cut to 76 kanji, between characters", eighty_kanji, "0123456789abcdefghijklmn",
       eighty_kanji.substr(0, 76 * 3) + "-0123456789abcdefghijklmn"},
      {"exactly 255 bytes", std::string(80, 'a'), std::string(174, 'i'),
       std::string(80, 'a') + "-" + std::string(174, 'i')},
      {"an id that leaves no room for the title", "Title", std::string(254, 'i'), "-" + std::string(254, 'i')},
      {"an id that cannot fit", "Title", std::string(255, 'i'), ""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    auto name = download_folder_name(item.title, item.id);
    if (item.name.empty()) {
      ASSERT_FALSE(name);
      EXPECT_EQ(name.error(), "mangaId is too long for a folder name");
      continue;
    }
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, item.name);
    EXPECT_LE(name->size(), 255U);
  }
}

// With a plain file at the Downloads path, creating a folder beneath it fails with ENOTDIR. The
// missing cache folder shows that the target folder is made before anything is fetched.
TEST(DownloadManga, FolderThatCannotBeMadeGivesTheSystemError) {
  FakeApp app;
  write_file(*app.downloads, "a file where the Downloads folder should be");
  auto result = download_manga(app, manga(3));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Not a directory (os error 20)");
  EXPECT_FALSE(fs::exists(*app.app_cache));
}

// Ties the requests to the running server and names the places where results are expected. The
// cache is looked up with the base fixture's request(), while downloads use manga_here(); both
// have to lead to the same cache folder, or pages planted by cache_pages would go unnoticed and be
// requested from the server.
class DownloadMangaFromServer : public ImageServerTest {
 protected:
  [[nodiscard]] MangaDownloadRequest manga_here(std::uint32_t pages) const { return manga(pages, server->host()); }
  [[nodiscard]] fs::path folder() const { return *app.downloads / "Quarn" / kFolderName; }

  // Puts pages 1..pages in the manga cache folder, as an earlier reading would have.
  void cache_pages(std::uint32_t pages, const std::function<std::string(std::uint32_t)>& extension) {
    // A fatal assertion returns from this helper only, and compiles only because the helper
    // returns void. The page bodies differ by number, so a test can tell which page landed under
    // which name.
    const auto cache = cache_dir(app, request());
    ASSERT_TRUE(cache) << cache.error();
    for (std::uint32_t page = 1; page <= pages; ++page)
      write_file(*cache / ("page-" + std::to_string(page) + "." + extension(page)), "page " + std::to_string(page));
  }
};

TEST_F(DownloadMangaFromServer, SavesEachPageOnceThenReportsItThenOpensTheFolder) {
  OpenerStub opener;
  server->serve_image(remote_path("1.webp"), "image/webp", webp_body());
  server->serve_image(remote_path("2.jpg"), "image/jpeg", jpeg_body());
  server->serve_image(remote_path("3.png"), "image/png", png_body());
  // An earlier run left a stale 002.jpg, to be replaced, and a 001.png, to stay.
  write_file(folder() / "002.jpg", "stale");
  write_file(folder() / "001.png", "earlier run");

  // Indexed by page number minus one, in step with each other: the handler below looks up the file
  // and the bytes expected for the event it is handling.
  const std::vector<std::string> saved = {"001.webp", "002.jpg", "003.png"};
  const std::vector<std::string> bodies = {webp_body(), jpeg_body(), png_body()};
  std::vector<std::string> seen;
  // Runs in the middle of the download, which is the only time the order can be seen: the file
  // must already be complete, the folder not yet opened and the record still unfinished. The index
  // is taken before the push and checked before use, so a surplus event fails the test instead of
  // reading past the end.
  app.on_emit = [&](const RecordedEvent& event) {
    const auto index = seen.size();
    seen.push_back(event.payload);
    ASSERT_LT(index, saved.size());
    EXPECT_EQ(read_file(folder() / saved[index]), bodies[index]) << "the page is whole before it is reported";
    EXPECT_TRUE(opener.runs().empty()) << "the folder opens after the last page";
    const auto record = read_download_record(app, kFolderName);
    ASSERT_TRUE(record) << "recorded as it starts";
    EXPECT_EQ(std::pair(record->pages, record->finished), std::pair(3U, false));
  };

  auto result = download_manga(app, manga_here(3));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->path, folder().string());
  EXPECT_EQ(result->pages, 3U);
  EXPECT_EQ(to_json(*result), R"({"path":")" + folder().string() + R"(","pages":3})");

  EXPECT_EQ(seen, (std::vector<std::string>{progress(1, 3), progress(2, 3), progress(3, 3)}));
  for (const auto& event : app.events()) EXPECT_EQ(event.name, "download-progress");
  EXPECT_EQ(opener.runs_by(1), std::vector<std::string>{folder().string()});
  // Page 1 ends up with two files. Saving replaces a file of exactly the same name, so the stale
  // 002.jpg is overwritten, while 001.png stays beside the new 001.webp.
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"001.png", "001.webp", "002.jpg", "003.png"}));
  EXPECT_EQ(read_file(folder() / "002.jpg"), jpeg_body());
  EXPECT_EQ(read_file(folder() / "001.png"), "earlier run");
  // Each page is fetched once into the cache and copied from there.
  const auto requests = server->request_paths();
  EXPECT_EQ(requests.front(), remote_path("1.webp")) << "the first page alone, before any other";
  // Shows the order in which formats are tried: webp, jpg, jpeg, png, stopping at the first that
  // is served. A webp page costs one request, a jpg page two and a png page four.
  EXPECT_EQ(requests_by_page(requests),
            (std::map<std::string, std::vector<std::string>>{
                {"1", {remote_path("1.webp")}},
                {"2", {remote_path("2.webp"), remote_path("2.jpg")}},
                {"3", {remote_path("3.webp"), remote_path("3.jpg"), remote_path("3.jpeg"), remote_path("3.png")}}}));
  auto cache = cache_dir(app, request());
  EXPECT_EQ(read_file(*cache / "page-2.jpg"), jpeg_body());
  const auto record = read_download_record(app, kFolderName);
  ASSERT_TRUE(record);
  EXPECT_EQ(std::pair(record->pages, record->finished), std::pair(3U, true));
}

TEST_F(DownloadMangaFromServer, PagesFetchedAheadAreSavedAndReportedInPageOrder) {
  OpenerStub opener;
  // Page 2 trickles in while the pages after it, fetched beside it, are long in the cache.
  ServedResponse slow{200, {{"Content-Type", "image/jpeg"}}, jpeg_body()};
  slow.piece = 4;
  slow.piece_delay = 0.1;
  server->serve(remote_path("2.jpg"), slow);
  for (const char* name : {"1.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"})
    server->serve_image(remote_path(name), "image/jpeg", jpeg_body());

  std::vector<std::string> seen;
  // At event n the folder must hold exactly pages 1 to n. Pages 3 and later may be in the cache
  // long before page 2 arrives, so copying them early would show up here as extra names. The fixed
  // "00" prefix holds only for page numbers below ten.
  app.on_emit = [&](const RecordedEvent& event) {
    seen.push_back(event.payload);
    std::set<std::string> saved;
    for (std::uint32_t page = 1; page <= seen.size(); ++page) saved.insert("00" + std::to_string(page) + ".jpg");
    EXPECT_EQ(names_in(folder()), saved) << "each page whole when reported, none after it saved yet";
  };
  auto result = download_manga(app, manga_here(6));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(seen, (std::vector<std::string>{progress(1, 6), progress(2, 6), progress(3, 6), progress(4, 6),
                                            progress(5, 6), progress(6, 6)}));
  EXPECT_EQ(read_file(folder() / "002.jpg"), jpeg_body());
}

// Page 2 is served in no format, so it fails after its last candidate. Page 1 stays saved and
// reported, and nothing after the gap is copied, even if it was fetched.
TEST_F(DownloadMangaFromServer, FailedPageEndsTheRunAndKeepsEarlierPages) {
  OpenerStub opener;
  for (const char* name : {"1.jpg", "3.jpg", "4.jpg", "5.jpg"})
    server->serve_image(remote_path(name), "image/jpeg", jpeg_body());

  auto result = download_manga(app, manga_here(5));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No image format found for page-2");
  EXPECT_EQ(names_in(folder()), std::set<std::string>{"001.jpg"});
  ASSERT_EQ(app.events().size(), 1U);
  EXPECT_EQ(app.events()[0].payload, progress(1, 5));
  EXPECT_TRUE(opener.runs().empty());
  // Pages after it may have been fetched meanwhile: they are whole in the cache only, for a later run.
  const auto cache = cache_dir(app, request());
  ASSERT_TRUE(cache) << cache.error();
  // How far the fetching ahead gets depends on timing, so the expected set is built from the
  // requests the server really saw. Any later page that was asked for must be whole in the cache,
  // which means the run may not return while such a fetch is still under way.
  std::set<std::string> fetched = {"page-1.jpg"};
  for (const auto& [page, paths] : requests_by_page(server->request_paths()))
    if (page != "1" && page != "2") fetched.insert("page-" + page + ".jpg");
  EXPECT_EQ(names_in(*cache), fetched);
  const auto record = read_download_record(app, kFolderName);
  ASSERT_TRUE(record);
  EXPECT_EQ(std::pair(record->pages, record->finished), std::pair(5U, false)) << "marked as stopped";
}

// The record is a convenience, not a condition: when it cannot be written, the pages are still
// saved and reported and the run succeeds. The download merely has no record afterwards.
TEST_F(DownloadMangaFromServer, AStateFolderThatCannotBeWrittenChangesNothing) {
  cache_pages(2, [](std::uint32_t) { return "webp"; });
  OpenerStub opener;
  write_file(*app.app_state, "a file where the state folder would be");
  auto result = download_manga(app, manga_here(2));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"001.webp", "002.webp"}));
  EXPECT_EQ(app.events().size(), 2U);
  EXPECT_FALSE(read_download_record(app, kFolderName));
}

// Uses the largest 32-bit page count, so any work done per page up front would be felt at once.
// The four requests are the four formats of page 1, proof that no other page is started until the
// first succeeds. The folder is there but empty, as it is made before fetching.
TEST_F(DownloadMangaFromServer, LargestPageCountEndsAtOnceWhenTheFirstPageFails) {
  OpenerStub opener;
  auto result = download_manga(app, manga_here(4294967295U));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No image format found for page-1");
  EXPECT_EQ(server->request_paths().size(), 4U);
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(fs::is_empty(folder()));
}

// Numbers have at least three digits, and more when the page count needs them: page 10 is 010
// among 999 pages but 0010 among 1000. Equal widths keep the files in page order when sorted by
// name.
TEST_F(DownloadMangaFromServer, NamesArePaddedToTheWidthOfThePageCount) {
  struct Case {
    std::uint32_t pages;
    std::vector<std::string> some_names;
  } cases[] = {
      {999, {"001.jpg", "010.png", "099.jpg", "999.jpg"}},
      {1000, {"0001.jpg", "0010.png", "0099.jpg", "0999.jpg", "1000.png"}},
  };
  // One cached set serves both cases, the first using pages 1 to 999. Every tenth page is a png,
  // which is why 010 and 1000 have a different extension from their neighbours.
  cache_pages(1000, [](std::uint32_t page) { return page % 10 == 0 ? "png" : "jpg"; });
  OpenerStub opener;
  for (const auto& item : cases) {
    SCOPED_TRACE(item.pages);
    auto request = manga_here(item.pages);
    // A different title gives each case its own folder, while the unchanged id lets both use the
    // same cached pages.
    request.title = std::to_string(item.pages);
    const fs::path saved_to = *app.downloads / "Quarn" / (request.title + "-12345");
    auto result = download_manga(app, request);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(names_in(saved_to).size(), item.pages);
    for (const auto& name : item.some_names) EXPECT_TRUE(fs::is_regular_file(saved_to / name)) << name;
    EXPECT_EQ(read_file(saved_to / item.some_names.back()), "page " + std::to_string(item.pages));
    // Only the last event is compared, because the app keeps the events of the earlier case as
    // well.
    EXPECT_EQ(app.events().back().payload, progress(item.pages, item.pages));
  }
  EXPECT_TRUE(server->request_paths().empty()) << "cached pages cost no request";
}

// Opening the folder comes after the pages are safely saved, so an opener that exits with an error
// or dies from a signal must not turn the result into a failure or leave the record unfinished.
TEST_F(DownloadMangaFromServer, AFolderThatCannotBeShownIsStillASavedManga) {
  struct Case {
    const char* what;
    const char* opener_ending;
  } cases[] = {
      {"opener fails", "exit 1"},
      {"opener killed", "kill -9 $$"},
  };
  cache_pages(3, [](std::uint32_t) { return "webp"; });
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    OpenerStub opener(item.opener_ending);
    auto result = download_manga(app, manga_here(3));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->path, folder().string());
    EXPECT_EQ(result->pages, 3U);
    const auto record = read_download_record(app, kFolderName);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->finished);
    EXPECT_EQ(names_in(folder()), (std::set<std::string>{"001.webp", "002.webp", "003.webp"}));
    EXPECT_EQ(opener.runs_by(1), std::vector<std::string>{folder().string()});
  }
}

TEST_F(DownloadMangaFromServer, CopyThatFailsLeavesNoPartialFile) {
  OpenerStub opener;
  cache_pages(3, [](std::uint32_t) { return "jpg"; });
  // Makes 002.jpg a directory with something in it, so putting page 2 there fails with EISDIR. The
  // listing further down still shows 002.jpg because that directory remains; a leftover temporary
  // file or a page 3 would appear as an additional name.
  write_file(folder() / "002.jpg" / "keep", "a folder in the way of page 2");

  auto result = download_manga(app, manga_here(3));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"001.jpg", "002.jpg"}));
  EXPECT_EQ(app.events().size(), 1U);
  EXPECT_TRUE(opener.runs().empty());
}

// Mounts a file system of `size` bytes over `folder`, seen only by this process and its children:
// a mount namespace of its own, inside a user namespace when not privileged. Must be called in a
// process with a single thread. Answers what went wrong, or an empty text.
std::string mount_small_file_system(const fs::path& folder, const char* size) {
  // A new mount namespace alone needs privilege. Without it, a user namespace made in the same
  // call grants the needed rights inside itself.
  if (::unshare(CLONE_NEWNS) != 0) {
    // Read before entering the user namespace, because until the maps are written the process
    // would see the overflow ids instead of its own.
    const auto uid = ::getuid();
    const auto gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no mount namespace";
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so this has to come
    // first. Each map then has one entry of length 1 that maps the id to itself, so files made
    // earlier keep their owner as seen from inside.
    write_file("/proc/self/setgroups", "deny");
    write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  }
  // Mounts may be shared with the parent namespace, and a shared mount would pass the new file
  // system on to the rest of the machine. Making the whole tree private has to precede the mount.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts cannot be made private";
  const std::string options = std::string("size=") + size;
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return "no tmpfs";
  return {};
}

// A full disk is reported as the system reports it, and leaves no part of the page behind.
TEST_F(DownloadMangaFromServer, AFullDiskGivesNoSpaceLeftOnDevice) {
  const auto cache = cache_dir(app, request());
  ASSERT_TRUE(cache) << cache.error();
  // The page is over 200,000 bytes and the file system holds 64k, or 65,536, so the copy must run
  // out of space partway. Having the page in the cache, outside the small file system, leaves the
  // copy as the only step that can fill it.
  write_file(*cache / "page-1.jpg", jpeg_body() + std::string(200'000, 'j'));
  // The mount point has to exist before the child mounts over it.
  fs::create_directories(*app.downloads);
  OpenerStub opener;

  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  // A forked child has only the calling thread, as the user namespace requires, and its mount
  // vanishes with it, leaving the test process untouched.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    // Test assertions in the child would not count in the parent, so the child sends its findings
    // as text through the pipe. It also lists the folder itself, since the small file system is
    // visible only there. It leaves through _exit so that the parent's cleanup is not run a second
    // time.
    std::string outcome = mount_small_file_system(*app.downloads, "64k");
    if (outcome.empty()) {
      auto result = download_manga(app, manga_here(1));
      outcome = "ran|" + (result ? std::string("saved") : result.error());
      for (const auto& name : names_in(folder())) outcome += "|" + name;
      outcome += "|events " + std::to_string(app.events().size());
    }
    (void)!::write(channel[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string outcome;
  char buffer[512];
  // Reads until end of file, which comes only once every write end is closed. That is why the
  // parent closes its own copy first; otherwise this loop would wait forever.
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    outcome.append(buffer, static_cast<std::size_t>(got));
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  // The "ran|" prefix separates a download that took place from a machine that does not allow the
  // mount, which is no failure of the download.
  if (!outcome.starts_with("ran|")) GTEST_SKIP() << "no small file system can be made here: " << outcome;
  // No file name stands between the error and the event count, so the folder was left empty.
  EXPECT_EQ(outcome, "ran|No space left on device (os error 28)|events 0");
  EXPECT_TRUE(opener.runs().empty());
}

// A download stopped after pages 1 and 3 (a kill, a failed page 2): the record holds the request,
// and a resume saves only pages 2 and 4, page 4 from the cache, without opening the folder.
TEST_F(DownloadMangaFromServer, ResumeSavesOnlyTheMissingPagesAndFinishesTheRecord) {
  OpenerStub opener;
  server->serve_image(remote_path("1.jpg"), "image/jpeg", jpeg_body());
  server->serve_image(remote_path("3.jpg"), "image/jpeg", jpeg_body());
  // Page 2 is not served yet, so this run stops there with only page 1 in the folder. Page 3 is
  // added by hand below.
  ASSERT_FALSE(download_manga(app, manga_here(4)));
  const auto stopped = read_download_record(app, kFolderName);
  ASSERT_TRUE(stopped && stopped->request);
  EXPECT_FALSE(stopped->finished);
  const auto& kept = *stopped->request;
  const auto asked = manga_here(4);
  EXPECT_EQ(std::tie(kept.manga_id, kept.host, kept.bucket, kept.photos_id, kept.title, kept.pages),
            std::tie(asked.manga_id, asked.host, asked.bucket, asked.photos_id, asked.title, asked.pages));
  // The server has page 3 as a jpg, yet this png must be left alone: a resume counts a page as
  // present by its number, whatever its extension.
  write_file(folder() / "003.png", "kept from an earlier run");
  const auto cache = cache_dir(app, request());
  write_file(*cache / "page-4.webp", "page 4 from the cache");
  server->serve_image(remote_path("2.png"), "image/png", png_body());
  // The stopped run has already left events and requests behind, so these counts mark where those
  // of the resume begin.
  const auto events_before = app.events().size();
  const auto requests_before = server->request_paths().size();

  auto resumed = resume_downloaded_manga(app, folder().native());
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ(to_json(*resumed), R"({"path":")" + folder().string() + R"(","pages":4})");
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"001.jpg", "002.png", "003.png", "004.webp"}));
  EXPECT_EQ(read_file(folder() / "003.png"), "kept from an earlier run");
  EXPECT_EQ(read_file(folder() / "004.webp"), "page 4 from the cache");
  const auto requested = server->request_paths();
  // Only page 2 reaches the server, through all four formats. Pages 1 and 3 are in the folder and
  // page 4 is in the cache.
  EXPECT_EQ(std::vector<std::string>(requested.begin() + static_cast<long>(requests_before), requested.end()),
            (std::vector<std::string>{remote_path("2.webp"), remote_path("2.jpg"), remote_path("2.jpeg"),
                                      remote_path("2.png")}));
  std::vector<std::pair<std::string, std::string>> events;
  const auto all_events = app.events();
  for (auto event = all_events.begin() + static_cast<long>(events_before); event != all_events.end(); ++event)
    events.emplace_back(event->name, event->payload);
  const std::string path = R"({"path":")" + folder().string() + R"(",)";
  // The current value is the page number, not a tally of pages saved, so it goes from 2 to 4. The
  // folder path is in the payload, unlike in the events of a first download.
  EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{
                        {"resume-progress", path + R"("current":2,"total":4})"},
                        {"resume-progress", path + R"("current":4,"total":4})"}}));
  EXPECT_TRUE(opener.runs().empty());
  EXPECT_TRUE(read_download_record(app, kFolderName)->finished);

  // Finished now: nothing more to resume.
  EXPECT_EQ(resume_downloaded_manga(app, folder().native()).error(), "Not a stopped download");
}

TEST_F(DownloadMangaFromServer, OnlyAStoppedDownloadOfItsOwnFolderIsResumed) {
  const fs::path root = *app.downloads / "Quarn";
  const auto stopped_request = manga_here(2);
  auto other_request = stopped_request;
  // A request with this id would produce a folder name ending in -999, so a record holding it does
  // not belong to the folder it is stored under.
  other_request.manga_id = "999";
  const struct {
    const char* what;
    fs::path folder;
    std::optional<DownloadRecord> record;
    const char* error;
  } cases[] = {
      {"no record", root / kFolderName, std::nullopt, "Not a stopped download"},
      {"a record of an earlier build, without the request", root / kFolderName, DownloadRecord{2, false},
       "Not a stopped download"},
      {"a finished download", root / kFolderName, DownloadRecord{2, true, stopped_request}, "Not a stopped download"},
      {"another folder's request", root / kFolderName, DownloadRecord{2, false, other_request}, "Not a stopped download"},
      {"no folder of Downloads/Quarn", root / kFolderName / "..", DownloadRecord{2, false, stopped_request},
       "Not a downloaded manga folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder and a page exist in every case, so a refusal comes from the record or the path
    // and not from a missing folder. The old record is dropped first, or the case without one
    // would depend on the order of the rows.
    write_file(root / kFolderName / "001.jpg", "page 1");
    (void)forget_download_record(app, kFolderName);
    if (c.record) ASSERT_TRUE(write_download_record(app, kFolderName, *c.record));
    EXPECT_EQ(resume_downloaded_manga(app, c.folder.native()).error(), c.error);
  }
  // Refusals are decided from the path and the record alone, before the server is asked for
  // anything.
  EXPECT_TRUE(server->request_paths().empty());
}

// The image server gone: the error of the page, and the download stays stopped.
TEST_F(DownloadMangaFromServer, AnUnreachableImageServerLeavesTheDownloadStopped) {
  auto request = manga(3, "127.0.0.1:9");  // the discard port: nothing listens
  // Writes the stopped state directly, so no earlier run is needed. With page 1 in place, page 2
  // is the first one the resume has to fetch.
  ASSERT_TRUE(write_download_record(app, kFolderName, DownloadRecord{3, false, request}));
  write_file(folder() / "001.jpg", "page 1");
  auto resumed = resume_downloaded_manga(app, folder().native());
  ASSERT_FALSE(resumed);
  // Leaves out the first letter so that both "Connect" and "connect" match, without fixing the
  // rest of the wording.
  EXPECT_NE(resumed.error().find("onnect"), std::string::npos) << resumed.error();
  EXPECT_FALSE(read_download_record(app, kFolderName)->finished);
  EXPECT_EQ(names_in(folder()), std::set<std::string>{"001.jpg"});
}

}  // namespace
}  // namespace quarn::images
