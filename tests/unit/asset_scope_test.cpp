// The "asset" scheme's scope: which local files a page may load.
#include "access/asset_scope.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "support/fake_app.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Percent-encodes each byte that is not a letter, digit, slash, hyphen, underscore or dot, so
// "page 2.jpg" becomes "page%202.jpg". Slashes and dots pass unchanged, which keeps ".." segments
// intact in the URL. A percent sign would become "%25", so the cases below append ready-made
// escapes such as "%2e" after the call, not before it.
std::string encode(const std::string& path) {
  std::string out;
  // The loop variable must be unsigned: std::isalnum is undefined for negative values other than
  // EOF, and a sign-extended byte would print more than two hex digits.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      // Room for the percent sign, two hex digits and the terminating null that snprintf writes.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      out += escape;
    }
  }
  return out;
}

TEST(AssetScope, ServesOnlyRealFilesBelowTheCacheFolder) {
  testing::TempDir root;
  const fs::path cache = root.path() / "cache";
  const fs::path manga = cache / "images" / "abc";
  fs::create_directories(manga);
  fs::create_directories(root.path() / "Downloads");
  // Each stream is a temporary, so its file is flushed and closed at the end of the statement,
  // before anything resolves it.
  std::ofstream(manga / "page-1.png") << "\x89PNG\r\n\x1a\n....";
  std::ofstream(manga / "page 2.jpg") << "\xff\xd8\xff....";
  std::ofstream(root.path() / "Downloads" / "001.jpg") << "\xff\xd8\xff....";
  // The two links point in opposite directions: out.jpg lies in the cache but leads to Downloads,
  // in.png lies in Downloads but leads into the cache. The expected outcomes follow the target,
  // not the place of the link.
  fs::create_symlink(root.path() / "Downloads" / "001.jpg", manga / "out.jpg");
  fs::create_symlink(manga / "page-1.png", root.path() / "Downloads" / "in.png");

  // A refusal has two forms. A path outside the scope, the scope folder itself, a relative path
  // and an embedded null are "forbidden"; a missing file, a directory below the scope, a broken
  // escape and a URL of another scheme are "not found". The manga folder is three levels below the
  // root (cache, images, abc), so three ".." segments followed by Downloads reach the real file
  // there, whether the dots are plain or escaped.
  struct Case {
    std::string url;
    std::string outcome;  // the mime type served, or the refusal
  } cases[] = {
      {access::kAssetUrlPrefix.data() + encode((manga / "page-1.png").string()), "image/png"},
      {access::kAssetUrlPrefix.data() + encode((manga / "page 2.jpg").string()), "image/jpeg"},
      {access::kAssetUrlPrefix.data() + encode((manga / "page-1.png").string()) + "?v=1", "image/png"},
      // A link from outside into the cache leads to a file that is in scope.
      {access::kAssetUrlPrefix.data() + encode((root.path() / "Downloads" / "in.png").string()), "image/png"},
      {access::kAssetUrlPrefix.data() + encode((root.path() / "Downloads" / "001.jpg").string()), "forbidden"},
      {access::kAssetUrlPrefix.data() + encode((manga / "out.jpg").string()), "forbidden"},
      {access::kAssetUrlPrefix.data() + encode((manga / ".." / ".." / ".." / "Downloads" / "001.jpg").string()),
       "forbidden"},
      {access::kAssetUrlPrefix.data() + encode(manga.string()) + "/%2e%2e/%2e%2e/%2e%2e/Downloads/001.jpg",
       "forbidden"},
      {access::kAssetUrlPrefix.data() + encode((manga / "page-1.png").string()) + "%00.png", "forbidden"},
      {access::kAssetUrlPrefix.data() + encode(cache.string()), "forbidden"},
      {access::kAssetUrlPrefix.data() + encode((manga / "missing.png").string()), "not found"},
      {access::kAssetUrlPrefix.data() + encode(manga.string()), "not found"},
      {access::kAssetUrlPrefix.data() + std::string("relative/page.png"), "forbidden"},
      {access::kAssetUrlPrefix.data() + encode((manga / "page-1.png").string()) + "%zz", "not found"},
      {"file://" + (manga / "page-1.png").string(), "not found"},
  };
  for (const auto& item : cases) {
    // The scope is passed here as a single folder; the tests further down pass a list of folders
    // to the same function.
    auto file = access::resolve_asset(item.url, cache);
    EXPECT_EQ(file ? file->mime_type : file.error(), item.outcome) << item.url;
  }
}

// The configuration's asset scope is what is served: as shipped the cache folder; changed to name
// Downloads, a saved page there is served and the cache's files are not.
TEST(AssetScope, FollowsTheConfiguredScope) {
  testing::FakeApp app;
  fs::create_directories(*app.app_cache);
  fs::create_directories(*app.downloads);
  std::ofstream(*app.app_cache / "cached.png") << "\x89PNG\r\n\x1a\n....";
  std::ofstream(*app.downloads / "saved.png") << "\x89PNG\r\n\x1a\n....";
  // The scope strings are turned into folders again on each call, so one fake application can be
  // asked under several scopes. The result is the mime type or the refusal text, which lets each
  // check be a plain string comparison.
  const auto served = [&](const std::vector<std::string>& scope, const fs::path& file) {
    auto answer = access::resolve_asset(access::kAssetUrlPrefix.data() + encode(file.string()),
                                        access::asset_scope_folders(scope, app));
    return answer ? answer->mime_type : answer.error();
  };
  // Held by value, so the shipped scope stays usable after the configuration object it came from
  // is gone.
  const auto shipped = config::app_config().security.asset_scope;
  EXPECT_EQ(served(shipped, *app.app_cache / "cached.png"), "image/png");
  EXPECT_EQ(served(shipped, *app.downloads / "saved.png"), "forbidden");
  EXPECT_EQ(served({"$DOWNLOAD/**"}, *app.downloads / "saved.png"), "image/png");
  // A scope that names an existing folder refuses files elsewhere as "forbidden". The check
  // further down whose entries open no folder at all expects "not found" instead.
  EXPECT_EQ(served({"$DOWNLOAD/**"}, *app.app_cache / "cached.png"), "forbidden");
  EXPECT_EQ(served({app.downloads->string() + "/**"}, *app.downloads / "saved.png"), "image/png");
  // Entries of another form, or a folder the system has none of, open nothing.
  EXPECT_EQ(served({"$APPCACHE", "$APPCACHE/*.png", "$HOME/**", "relative/**"}, *app.app_cache / "cached.png"),
            "not found");
  // Has to come after the checks above, since they dereference app_cache. Without that folder the
  // shipped scope yields an empty list, not an error.
  app.app_cache.reset();
  EXPECT_TRUE(access::asset_scope_folders(shipped, app).empty());
}

// The offline library's scope beside the cache: Downloads/Quarn and nothing else of Downloads.
TEST(AssetScope, ServesFilesBelowAnyOfSeveralScopeFolders) {
  testing::TempDir root;
  const fs::path cache = root.path() / "cache";
  const fs::path downloads = root.path() / "Downloads";
  const fs::path library = downloads / "Quarn";
  const fs::path manga = library / "Kessel-1001";
  fs::create_directories(cache);
  fs::create_directories(manga);
  std::ofstream(cache / "cached.png") << "\x89PNG\r\n\x1a\n....";
  std::ofstream(manga / "001.jpg") << "\xff\xd8\xff....";
  std::ofstream(downloads / "secret.jpg") << "\xff\xd8\xff....";
  std::ofstream(root.path() / "other.jpg") << "\xff\xd8\xff....";
  // Both links are spelled below the library but lead out of it: 002.jpg to a file beside the
  // library, Up-2 to the library's own parent. Library/Up-2/secret.jpg therefore ends at
  // Downloads/secret.jpg and must be refused.
  fs::create_symlink(downloads / "secret.jpg", manga / "002.jpg");
  fs::create_directory_symlink(downloads, library / "Up-2");

  const auto url = [](const fs::path& path) { return access::kAssetUrlPrefix.data() + encode(path.string()); };
  // One row is served from each scope folder, so both entries of the list are shown to count. From
  // the manga folder two ".." segments lead to Downloads, one level above the library, where
  // secret.jpg really exists; its refusal comes from the scope and not from a missing file.
  struct Case {
    std::string url;
    std::string outcome;
  } cases[] = {
      {url(manga / "001.jpg"), "image/jpeg"},
      {url(cache / "cached.png"), "image/png"},
      {url(downloads / "secret.jpg"), "forbidden"},
      {url(manga / ".." / ".." / "secret.jpg"), "forbidden"},
      {access::kAssetUrlPrefix.data() + encode(manga.string()) + "/%2e%2e/%2e%2e/secret.jpg", "forbidden"},
      {url(manga / "002.jpg"), "forbidden"},
      {url(library / "Up-2" / "secret.jpg"), "forbidden"},
      {url(root.path() / "other.jpg"), "forbidden"},
      {url("/etc/passwd"), "forbidden"},
      {url(library), "forbidden"},
  };
  for (const auto& item : cases) {
    auto file = access::resolve_asset(item.url, std::vector<fs::path>{cache, library});
    EXPECT_EQ(file ? file->mime_type : file.error(), item.outcome) << item.url;
  }
  // The cache scope alone, as the service's pages get it, leaves every saved page out.
  EXPECT_EQ(access::resolve_asset(url(manga / "001.jpg"), cache).error(), "forbidden");
  // A scope folder that is not there yet grants nothing; the other still serves.
  EXPECT_EQ(access::resolve_asset(url(cache / "cached.png"), std::vector<fs::path>{root.path() / "missing", cache})->mime_type, "image/png");
  // With no existing scope folder the answer is "not found", although the file itself exists.
  // Compare the check of the same file against the cache alone, which says "forbidden".
  EXPECT_EQ(access::resolve_asset(url(manga / "001.jpg"), std::vector<fs::path>{root.path() / "missing"}).error(), "not found");
  // The web engine's caches inside the cache folder are never served, whatever the path's spelling.
  const std::vector<fs::path> engine{cache / "webkit"};
  // The images folder must exist for the path images/../webkit/entry to lead anywhere: the file
  // system looks up each component before it steps back.
  fs::create_directories(cache / "images");
  fs::create_directories(cache / "webkit");
  std::ofstream(cache / "webkit" / "entry") << "\x89PNG\r\n\x1a\n....";
  // The third argument lists folders that are withheld even though they lie below a scope folder;
  // the last check shows that their neighbours in the cache are still served.
  EXPECT_EQ(access::resolve_asset(url(cache / "webkit" / "entry"), {cache}, engine).error(), "forbidden");
  EXPECT_EQ(access::resolve_asset(url(cache / "images" / ".." / "webkit" / "entry"), {cache}, engine).error(), "forbidden");
  EXPECT_EQ(access::resolve_asset(url(cache / "cached.png"), {cache}, engine)->mime_type, "image/png");
}

}  // namespace
}  // namespace quarn
