/*
 * Runs page and preview downloads against a local image server and judges them by the path or
 * error returned, the names left in the cache folder and the requests the server logged. The
 * fixture's server lives through a whole test, so the tables that download clear it before each
 * row and take a new FakeApp, whose empty cache forces a real fetch. An unusable answer moves on
 * to the next candidate, while a transport, redirect or disk error ends the call; several tests
 * serve a good later candidate to tell the two apart. The rest cover folder naming, request checks
 * and the look-up that answers without fetching.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.h"
#include "images/cache_layout.h"
#include "images/fetcher.h"
#include "images/page_commands.h"
#include "platform/http.h"
#include "support/files.h"
#include "support/fake_app.h"
#include "support/image_server.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;
using testing::ImageServerTest;
using testing::jpeg_body;
using testing::names_in;
using testing::png_body;
using testing::read_file;
using testing::ServedResponse;
using testing::webp_body;
using testing::write_file;

using ImageFetch = ImageServerTest;

// The first candidate, 4.webp, is served as a good image, so exactly one request is logged and its
// headers can be checked.
TEST_F(ImageFetch, SendsExactlyTheImageHeadersOverHttp11) {
  server->serve_image(remote_path("4.webp"), "image/webp", webp_body());
  auto path = download_page(app, request(4));
  ASSERT_TRUE(path) << path.error();

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/b7/p9/4.webp");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  // Compared as a whole, so a header that the HTTP library adds on its own fails the test as
  // surely as a missing one.
  const testing::HeaderList expected = {
      {"Host", server->host()},
      {"User-Agent", "Mozilla/5.0 QuarnDesktop/0.1"},
      {"Referer", config::kImageSiteUrl},
      {"Accept", "image/avif,image/webp,image/png,image/jpeg,*/*;q=0.8"},
  };
  EXPECT_EQ(requests[0].headers, expected);
}

// One page request against a table of answers for 1.webp, 1.jpg, 1.jpeg and 1.png (404 when absent).
TEST_F(ImageFetch, TakesTheFirstCandidateThatIsReallyAnImage) {
  // The length is passed because the bytes hold NULs: without it the string would end after
  // "RIFF\x10", 5 bytes. A WebP signature takes 12 bytes (RIFF, a 4-byte size, WEBP), so the
  // 11-byte body just misses it and the 12-byte one just passes.
  const std::string riff11("RIFF\x10\0\0\0WEB", 11);
  const std::string webp12("RIFF\x10\0\0\0WEBP", 12);
  auto image = [](std::string type, std::string body) {
    return ServedResponse{.headers = {{"Content-Type", std::move(type)}}, .body = std::move(body)};
  };
  // A candidate is taken when its status is good, its Content-Type begins with lower-case "image/"
  // and its first bytes are a known signature. Those bytes, not the type or the URL, choose the
  // stored extension: WebP bytes sent as image/jpeg from 1.jpg become page-1.webp. Rows with a
  // null `stored` have a null `from` too.
  struct Case {
    const char* name;
    std::map<std::string, ServedResponse> answers;
    const char* stored;  // the file name expected, or null for "No image format found for page-1"
    const char* from;    // the candidate whose body is stored
    // How many candidates are asked, counted from the front of webp, jpg, jpeg, png. In the html
    // row 1.webp is refused, 1.jpg and 1.jpeg are 404 and 1.png is taken, which makes 4.
    std::size_t requests;
  } cases[] = {
      {"404 then jpeg", {{"1.jpg", image("image/jpeg", jpeg_body())}}, "page-1.jpg", "1.jpg", 2},
      {"named after the bytes, not the URL", {{"1.jpg", image("image/jpeg", webp_body())}}, "page-1.webp", "1.jpg", 2},
      {"html with png bytes is skipped",
       {{"1.webp", image("text/html", png_body())}, {"1.png", image("image/png", png_body())}},
       "page-1.png",
       "1.png",
       4},
      {"parameters after the type", {{"1.webp", image("image/png; charset=x", png_body())}}, "page-1.png", "1.webp", 1},
      {"the type alone", {{"1.webp", image("image/", png_body())}}, "page-1.png", "1.webp", 1},
      {"capital letters", {{"1.webp", image("IMAGE/PNG", png_body())}}, nullptr, nullptr, 4},
      {"a byte outside visible ASCII", {{"1.webp", image("image/p\xE9ng", png_body())}}, nullptr, nullptr, 4},
      {"no Content-Type", {{"1.webp", ServedResponse{.body = png_body()}}}, nullptr, nullptr, 4},
      {"2 bytes", {{"1.webp", image("image/jpeg", "\xFF\xD8")}}, nullptr, nullptr, 4},
      {"11 bytes of RIFF", {{"1.webp", image("image/webp", riff11)}}, nullptr, nullptr, 4},
      {"12 bytes of WebP", {{"1.webp", image("image/webp", webp12)}}, "page-1.webp", "1.webp", 1},
      {"other bytes", {{"1.webp", image("image/gif", "GIF89a......")}}, nullptr, nullptr, 4},
      {"an image under an error status",
       {{"1.webp", ServedResponse{.status = 500, .headers = {{"Content-Type", "image/png"}}, .body = png_body()}}},
       nullptr,
       nullptr,
       4},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // With a shared app the second row would be answered by the page-1.jpg that the first one
    // cached, and no request would be sent.
    testing::FakeApp fresh;
    server->clear();
    for (const auto& [name, answer] : item.answers) server->serve(remote_path(name), answer);

    auto path = download_page(fresh, request(1));
    const auto folder = cache_dir(fresh, request(1));
    ASSERT_TRUE(folder);
    if (item.stored) {
      ASSERT_TRUE(path) << path.error();
      EXPECT_EQ(*path, (*folder / item.stored).string());
      EXPECT_EQ(read_file(*path), item.answers.at(item.from).body);
      EXPECT_EQ(names_in(*folder), std::set<std::string>{item.stored});
    } else {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error(), "No image format found for page-1");
      // The cache folder is made even when no candidate turns out to be an image; it just stays
      // empty.
      EXPECT_TRUE(fs::is_directory(*folder));
      EXPECT_TRUE(names_in(*folder).empty());
    }
    const std::vector<std::string> all = {"/b7/p9/1.webp", "/b7/p9/1.jpg", "/b7/p9/1.jpeg", "/b7/p9/1.png"};
    // Comparing with a prefix of the list checks both the order of the candidates and that the
    // asking stops at the first image.
    EXPECT_EQ(server->request_paths(), std::vector<std::string>(all.begin(), all.begin() + item.requests));
  }
}

TEST_F(ImageFetch, AnswersFromTheCacheWithoutAnyRequest) {
  // Every candidate would download fine: a cached copy must still win without a request.
  for (const char* name : {"3.webp", "3.jpg", "3.jpeg", "3.png", "cover.jpg", "cover.webp", "1t.jpg", "1t.png"})
    server->serve_image(remote_path(name), "image/png", png_body());
  struct Case {
    const char* name;
    std::optional<std::uint32_t> page;
    std::vector<std::string> folders;  // names that exist as folders, which are no cached files
    const char* file;
  } cases[] = {
      {"a jpeg stored for a page", 3, {}, "page-3.jpg"},
      {"a folder under an earlier candidate's name", 3, {"page-3.webp"}, "page-3.png"},
      {"a preview stored as the last candidate's format", std::nullopt, {}, "preview.png"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    testing::FakeApp fresh;
    // The page number plays no part in the folder, so request() leads to the same one as
    // request(3), and the preview lies beside the pages.
    const auto folder = cache_dir(fresh, request());
    ASSERT_TRUE(folder);
    // The look-up has to pass over a folder named page-3.webp and go on to page-3.png. This call
    // also makes the cache folder itself.
    for (const auto& name : item.folders) fs::create_directories(*folder / name);
    // Text that no signature check would accept: a cached file is found by its name and its
    // content is not examined again. It also differs from the PNG served, so a download would
    // show.
    write_file(*folder / item.file, "not even an image");

    auto path = item.page ? download_page(fresh, request(item.page)) : download_preview(fresh, request());
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, (*folder / item.file).string());
    EXPECT_EQ(read_file(*path), "not even an image");
    // The outer optional says whether there is an answer without fetching, the inner Result
    // whether that answer is a path or an error.
    auto at_once = item.page ? page_from_cache(fresh, request(item.page)) : preview_from_cache(fresh, request());
    ASSERT_TRUE(at_once && *at_once);
    EXPECT_EQ(**at_once, *path);
  }
  // The server is not cleared between the rows, so a request made by any of them would show up
  // here.
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(ImageFetch, PreviewTriesTheCoverFirstAndStoresUnderPreview) {
  server->serve_image(remote_path("1t.jpg"), "image/png", png_body());
  // Page 0 would make download_page fail with "Page number must be positive".
  auto path = download_preview(app, request(0));  // the page number plays no part
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(fs::path(*path).filename(), "preview.png");
  EXPECT_EQ(server->request_paths(),
            (std::vector<std::string>{"/b7/p9/cover.jpg", "/b7/p9/cover.webp", "/b7/p9/1t.jpg"}));

  // Clearing drops the served images and the request log, so the list below holds the second
  // call's five requests alone. The new app is needed because the first one now has preview.png
  // cached.
  server->clear();
  testing::FakeApp fresh;
  auto missing = download_preview(fresh, request());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No image format found for preview");
  EXPECT_EQ(server->request_paths(), (std::vector<std::string>{"/b7/p9/cover.jpg", "/b7/p9/cover.webp", "/b7/p9/1t.jpg",
                                                               "/b7/p9/1t.webp", "/b7/p9/1t.png"}));
}

TEST_F(ImageFetch, PageNumbersAreNotPadded) {
  server->serve_image(remote_path("10.jpeg"), "image/jpeg", jpeg_body());
  auto path = download_page(app, request(10));
  ASSERT_TRUE(path) << path.error();
  // JPEG bytes are stored as .jpg even when they came from the .jpeg address.
  EXPECT_EQ(fs::path(*path).filename(), "page-10.jpg");
  EXPECT_EQ(server->request_paths().back(), "/b7/p9/10.jpeg");
}

TEST_F(ImageFetch, FollowsFiveRedirectsButNotSix) {
  server->serve_image("/image", "image/jpeg", jpeg_body());
  // Five redirects are still within the limit, so the chain ends at /image and its body is stored
  // for page 1.
  server->redirect_chain(remote_path("1.webp"), 5, "/image");
  auto five = download_page(app, request(1));
  ASSERT_TRUE(five) << five.error();
  EXPECT_EQ(read_file(*five), jpeg_body());

  // 2.webp and its hops 1 to 5 are six requests, which uses up the five redirects allowed; the
  // redirect that hop-5 answers with is the sixth and is refused. Unlike a 404, this ends the
  // call, although 2.jpg would have been a good image.
  server->redirect_chain(remote_path("2.webp"), 6, "/image");
  server->serve_image(remote_path("2.jpg"), "image/jpeg", jpeg_body());
  auto six = download_page(app, request(2));
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error(), "Maximum (5) redirects followed");
  EXPECT_EQ(server->request_paths().back(), remote_path("2.webp") + "/hop-5");  // 2.jpg never asked
}

TEST_F(ImageFetch, ATransportFailureEndsTheCallAtOnce) {
  server->serve_image(remote_path("1.jpg"), "image/jpeg", jpeg_body());
  // A port with no listener refuses the connection. The candidates are handed to
  // download_candidates directly so that the first can point there and the second at the working
  // server.
  const std::string refused = "https://127.0.0.1:" + std::to_string(testing::closed_port()) + "/b7/p9/1.webp";
  auto path =
      download_candidates({{refused, "webp"}, {server->url(remote_path("1.jpg")), "jpg"}}, app, request(), "page-1");
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().starts_with("Failed to connect to 127.0.0.1 port")) << path.error();
  EXPECT_TRUE(server->requests().empty());

  auto invalid = download_candidates({{"https://exa mple/", "webp"}}, app, request(), "page-1");
  ASSERT_FALSE(invalid);
  // The wording for a malformed address is left open; it must only differ from the message for
  // candidates that were asked and had no image.
  EXPECT_NE(invalid.error(), "No image format found for page-1");
}

TEST_F(ImageFetch, AConnectionDroppedMidBodyLeavesNoFile) {
  // The 1000 bytes that do arrive begin with a valid JPEG signature, so it is the lost connection
  // that fails the download and not the image check.
  const std::string body = jpeg_body() + std::string(4000, 'x');
  server->serve(remote_path("1.webp"),
                ServedResponse{.headers = {{"Content-Type", "image/jpeg"}}, .body = body, .cut_after = 1000});
  server->serve_image(remote_path("1.jpg"), "image/jpeg", jpeg_body());

  auto path = download_page(app, request(1));
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().starts_with("transfer closed with")) << path.error();
  EXPECT_TRUE(names_in(*cache_dir(app, request())).empty());
  // 1.jpg was there to be had, but a broken transfer does not fall through to the next candidate.
  EXPECT_EQ(server->request_paths(), std::vector<std::string>{remote_path("1.webp")});
}

TEST_F(ImageFetch, AFailedWriteLeavesNoTemporaryFile) {
  const auto folder = cache_dir(app, request());
  ASSERT_TRUE(folder);
  // The cache look-up ignores the folder, so the image is fetched. Its JPEG bytes make page-1.jpg
  // the target, and the final rename onto a folder fails.
  fs::create_directories(*folder / "page-1.jpg" / "inside");  // the name is taken by a folder
  server->serve_image(remote_path("1.webp"), "image/jpeg", jpeg_body());

  auto path = download_page(app, request(1));
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "Is a directory (os error 21)");
  // Just the folder is listed: the temporary file written before the rename has been removed.
  EXPECT_EQ(names_in(*folder), std::set<std::string>{"page-1.jpg"});
}

TEST_F(ImageFetch, OverlappingDownloadsOfOneImageEachLeaveAWholeFile) {
  const std::string body = png_body() + std::string(256 * 1024, 'p');
  server->serve_image(remote_path("1.webp"), "image/png", body);
  // Filled with failures, so a thread that never stored its answer fails the test. The vector has
  // its full size before the threads start, so the elements they write to do not move.
  std::vector<Result<std::string>> answers(4, fail("not run"));
  std::vector<std::thread> threads;
  // Capturing `answer` by reference binds to the vector's element and not to the loop variable, so
  // it stays valid after the iteration ends.
  for (auto& answer : answers) threads.emplace_back([&] { answer = download_page(app, request(1)); });
  for (auto& thread : threads) thread.join();

  // The number of requests is not checked, because a thread that starts late may find the image
  // already cached. What must hold is that the four get the same path and that the file there is
  // whole.
  const auto folder = cache_dir(app, request());
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (*folder / "page-1.png").string());
  }
  EXPECT_EQ(read_file(*folder / "page-1.png"), body);
  EXPECT_EQ(names_in(*folder), std::set<std::string>{"page-1.png"});
}

TEST_F(ImageFetch, ABodyArrivingInSmallPiecesIsStoredWhole) {
  std::string body = webp_body();
  // The letters repeat every 26 bytes and the pieces are 7 long, so a piece that is lost or put in
  // the wrong place changes the content. The first piece also ends before the 12 bytes of the WebP
  // signature are complete.
  for (int i = 0; body.size() < 60'000; ++i) body += static_cast<char>('a' + i % 26);
  server->serve(remote_path("1.webp"),
                ServedResponse{.headers = {{"Content-Type", "image/webp"}}, .body = body, .piece = 7});
  auto path = download_page(app, request(1));
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(read_file(*path), body);
  EXPECT_EQ(names_in(*cache_dir(app, request())), std::set<std::string>{"page-1.webp"});
}

// Whatever ends a body before it is taken, neither the image nor its hidden temporary stays.
TEST_F(ImageFetch, ABodyThatFailsLeavesNoFileAtAll) {
  const std::string body = jpeg_body() + std::string(200'000, 'x');
  // Takes an answer that sets just how the body is delivered, such as where it is cut, and fills
  // in the JPEG type and the long body.
  const auto jpeg = [&](ServedResponse answer) {
    answer.headers = {{"Content-Type", "image/jpeg"}};
    answer.body = body;
    return answer;
  };
  // The wrong signature is an unusable answer, so it ends in the not-found message; the other rows
  // end with their own error. The dripping row sends 100 bytes every 0.3 seconds, about 700 bytes
  // in the 2-second window against the 2048 asked for. Without that limit, its 200,000 bytes would
  // take some ten minutes.
  struct Case {
    const char* name;
    ServedResponse answer;
    platform::HttpLimits limits;
    const char* error;  // the error's beginning, or null for "No image format found for page-1"
  } cases[] = {
      {"a wrong signature", {.headers = {{"Content-Type", "image/jpeg"}}, .body = "GIF89a" + body}, {}, nullptr},
      {"over the cap", jpeg({}), {.max_body = 100'000}, "Image too large: more than 100000 bytes"},
      {"cut mid-way", jpeg({.cut_after = 150'000}), {}, "transfer closed with"},
      {"dripping",
       jpeg({.piece = 100, .piece_delay = 0.3}),
       {.slow_window = std::chrono::seconds(2), .slow_bytes = 2048},
       "Image server too slow"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    testing::FakeApp fresh;
    server->clear();
    server->serve(remote_path("1.webp"), item.answer);
    const std::vector<ImageCandidate> candidates = {{server->url(remote_path("1.webp")), "webp"}};
    auto path = download_candidates(candidates, fresh, request(), "page-1", item.limits);
    ASSERT_FALSE(path);
    if (item.error) {
      // Only the beginning is compared, since the transfer error goes on with details that are not
      // fixed here.
      EXPECT_TRUE(path.error().starts_with(item.error)) << path.error();
    } else {
      EXPECT_EQ(path.error(), "No image format found for page-1");
    }
    EXPECT_TRUE(names_in(*cache_dir(fresh, request())).empty());
  }
}

// A failed candidate's small body is read to its end so that the next candidate reuses the
// connection; a large one is cut off instead.
TEST_F(ImageFetch, NextCandidateReusesTheConnectionAfterASmallFailedBody) {
  // Over HTTP/1.1 the next answer can follow on the same connection only once the previous body
  // has been read to its end. The 2 KB page is read out and its connection reused; giving up on
  // the 1 MB page costs a second connection.
  struct Case {
    const char* name;
    std::size_t not_found_body;
    std::size_t connections;
  } cases[] = {
      {"a 404 page of 2 KB", 2'000, 1},
      {"a 404 page of 1 MB", 1'000'000, 2},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    testing::FakeApp fresh;
    server->clear();
    server->serve(remote_path("1.webp"), ServedResponse{.status = 404,
                                                        .headers = {{"Content-Type", "text/html"}},
                                                        .body = std::string(item.not_found_body, 'n')});
    server->serve_image(remote_path("1.jpg"), "image/jpeg", jpeg_body());
    auto path = download_page(fresh, request(1));
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(read_file(*path), jpeg_body());
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2U);
    // Holds the distinct connection numbers in the log: one entry means that both requests shared
    // a connection.
    std::set<int> connections;
    for (const auto& logged : requests) connections.insert(logged.connection);
    EXPECT_EQ(connections.size(), item.connections);
  }
}

TEST_F(ImageFetch, AnHttpsRequestIsNotRedirectedToPlainHttp) {
  server->serve_image("/image", "image/jpeg", jpeg_body());
  // The target of the redirect is a good image and so is 1.jpg, so nothing but the change from
  // HTTPS to plain HTTP can make this call fail.
  server->serve(remote_path("1.webp"),
                ServedResponse{.status = 302, .headers = {{"Location", server->plain_url("/image")}}});
  server->serve_image(remote_path("1.jpg"), "image/jpeg", jpeg_body());
  auto path = download_page(app, request(1));
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "Redirect from HTTPS to another scheme refused");
  EXPECT_EQ(server->request_paths(), std::vector<std::string>{remote_path("1.webp")});
  EXPECT_TRUE(names_in(*cache_dir(app, request())).empty());
}

TEST(ImageCache, FolderIsTheDigestOfTheFourIdentifiers) {
  testing::FakeApp app;
  const ImageRequest request{"12345", "cdn1", "b7", "p9", 7};
  auto folder = cache_dir(app, request);
  ASSERT_TRUE(folder) << folder.error();
  // The name is pinned literally: if the digest or the way the identifiers enter it changed,
  // images already cached would no longer be found.
  EXPECT_EQ(*folder, *app.app_cache / "images" / "eb9093129b47e3d2851e2d02bfd0480f26bef40bb371d8b90cafeb6f0f005c29");
  // cache_dir only works out the path; the folder is made by a download.
  EXPECT_FALSE(fs::exists(*folder));

  auto other_host = request;
  other_host.host = "cdn2";
  EXPECT_NE(*cache_dir(app, other_host), *folder);

  // Without a cache location from the platform there is no folder to name, and the call fails
  // instead of falling back to another place.
  app.app_cache.reset();
  auto unknown = cache_dir(app, request);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown path");
}

TEST(ImageCache, AFolderThatCannotBeMadeFailsWithTheSystemError) {
  testing::FakeApp app;
  // A plain file stands where a parent folder is needed, so making the image folder fails. Getting
  // that error, and not a connection error from port 1, shows that the folder is made before
  // anything is requested.
  write_file(*app.app_cache, "a file where the cache folder should be");
  auto path = download_page(app, ImageRequest{"12345", "127.0.0.1:1", "b7", "p9", 1});
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "Not a directory (os error 20)");
}

TEST(ImageCache, LocalAssetNeedsUtf8) {
  // C3 A9 is a whole two-byte UTF-8 sequence, whereas the byte FF below cannot occur in UTF-8 at
  // all.
  EXPECT_EQ(*local_asset("/cache/images/\xC3\xA9/page-1.png"), "/cache/images/\xC3\xA9/page-1.png");
  auto invalid = local_asset("/cache/images/\xFF/page-1.png");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "Cache path is not valid UTF-8");
}

TEST(PageCommands, CheckTheRequestBeforeTouchingTheDisk) {
  // The checks run in a fixed order and the first failure is reported: the first row also has a
  // bad host and no page, yet the answer is "Invalid mangaId". The identifiers are checked for
  // previews as well, as the last row shows.
  struct Case {
    ImageRequest request;
    bool preview;
    const char* error;
  } cases[] = {
      {{"", "a/b", "b7", "p9", std::nullopt}, false, "Invalid mangaId"},
      {{"12345", "cdn1", "b7", "p..9", 1}, false, "Invalid photosId"},
      {{"12345", "cdn1", "b7", "p9", std::nullopt}, false, "Page number is required"},
      {{"12345", "cdn1", "b7", "p9", 0}, false, "Page number must be positive"},
      {{"12345", "cdn1", "b 7", "p9", 1}, true, "Invalid bucket"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.error);
    testing::FakeApp app;
    auto path = item.preview ? download_preview(app, item.request) : download_page(app, item.request);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), item.error);
    // The look-up made before any task answers the same at once.
    auto at_once = item.preview ? preview_from_cache(app, item.request) : page_from_cache(app, item.request);
    // A refused request counts as an answer that needs no fetching, so the outer optional is set
    // and the Result inside holds the error.
    ASSERT_TRUE(at_once && !*at_once);
    EXPECT_EQ(at_once->error(), item.error);
    EXPECT_FALSE(fs::exists(*app.app_cache));
  }
}

TEST_F(ImageFetch, TheCacheLookUpAnswersNothingForAnImageToFetch) {
  server->serve_image(remote_path("1.jpg"), "image/png", png_body());
  // nullopt means that the image has to be fetched, which is neither a path nor an error.
  EXPECT_EQ(page_from_cache(app, request(1)), std::nullopt);
  EXPECT_EQ(preview_from_cache(app, request()), std::nullopt);
  EXPECT_FALSE(fs::exists(*app.app_cache));  // nothing made for it
  EXPECT_TRUE(server->requests().empty());

  ASSERT_TRUE(download_page(app, request(1)));
  auto cached = page_from_cache(app, request(1));
  ASSERT_TRUE(cached && *cached);
  EXPECT_EQ(fs::path(**cached).filename(), "page-1.png");
  // Having page 1 in the shared folder does not answer for page 2.
  EXPECT_EQ(page_from_cache(app, request(2)), std::nullopt);
  EXPECT_EQ(server->request_paths(), (std::vector<std::string>{"/b7/p9/1.webp", "/b7/p9/1.jpg"}));  // the download only
}

}  // namespace
}  // namespace quarn::images
