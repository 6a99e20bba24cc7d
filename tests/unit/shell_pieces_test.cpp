// The window shell's portable pieces: the asset scope, the embedded front end, the opener's
// rules and the pure path commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "access/asset_scope.h"
#include "access/opener.h"
#include "bridge/path_commands.h"
#include "config/embedded_assets.h"
#include "shell/context.h"
#include "support/fake_app.h"
#include "support/source_paths.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Percent-encodes byte by byte but keeps the slashes, so a path keeps its structure inside the
// URL: "page 2.jpg" becomes "page%202.jpg". The loop variable is unsigned because std::isalnum is
// undefined for negative values and a negative byte would print as more than two hex digits.
std::string encode(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      // Room for the percent sign, two hex digits and the terminating zero.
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
  // The contents begin with the PNG signature or the JPEG start bytes and agree with the file
  // extensions, so the expected type is the same whichever of the two decides it.
  std::ofstream(manga / "page-1.png") << "\x89PNG\r\n\x1a\n....";
  std::ofstream(manga / "page 2.jpg") << "\xff\xd8\xff....";
  std::ofstream(root.path() / "Downloads" / "001.jpg") << "\xff\xd8\xff....";
  // The two links cross the scope's border in opposite directions. The target decides: out.jpg
  // lies in the cache but leads out and is refused, while in.png lies in Downloads but leads in
  // and is served.
  fs::create_symlink(root.path() / "Downloads" / "001.jpg", manga / "out.jpg");
  fs::create_symlink(manga / "page-1.png", root.path() / "Downloads" / "in.png");

  struct Case {
    std::string url;
    // The two refusals differ. "forbidden" is for a path that leads outside the scope, and also
    // for the scope folder itself, a relative path or an encoded zero byte. "not found" is for a
    // missing file or a plain directory within the scope, a malformed escape such as "%zz", or a
    // URL without the asset prefix.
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
    auto file = access::resolve_asset(item.url, cache);
    // Served type and refusal text are folded into one string, so a single comparison covers both
    // results, and a wrong refusal fails as surely as a wrongly served file.
    EXPECT_EQ(file ? file->mime_type : file.error(), item.outcome) << item.url;
  }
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
  // secret.jpg lies directly in Downloads, one level above the library, and other.jpg lies outside
  // both scope folders. The two links below try to reach Downloads from within the library, once
  // as a file and once through a directory that leads to the library's own parent.
  std::ofstream(downloads / "secret.jpg") << "\xff\xd8\xff....";
  std::ofstream(root.path() / "other.jpg") << "\xff\xd8\xff....";
  fs::create_symlink(downloads / "secret.jpg", manga / "002.jpg");
  fs::create_directory_symlink(downloads, library / "Up-2");

  // Since encode escapes the percent sign too, "%2e" would come out as "%252e" and no longer mean
  // a dot. The row with encoded dots therefore appends them by hand after encoding the folder.
  const auto url = [](const fs::path& path) { return access::kAssetUrlPrefix.data() + encode(path.string()); };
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
  // With no scope folder on disk at all, the expected refusal is "not found", even though the file
  // itself exists.
  EXPECT_EQ(access::resolve_asset(url(manga / "001.jpg"), std::vector<fs::path>{root.path() / "missing"}).error(), "not found");
  // The web engine's caches inside the cache folder are never served, whatever the path's spelling.
  const std::vector<fs::path> engine{cache / "webkit"};
  // The images folder has to exist, or the path that goes through "images/.." would not lead to a
  // file on disk and the refusal would prove nothing about the excluded folder.
  fs::create_directories(cache / "images");
  fs::create_directories(cache / "webkit");
  std::ofstream(cache / "webkit" / "entry") << "\x89PNG\r\n\x1a\n....";
  // The entry lies below the cache folder, which is in scope, so only the third argument can cause
  // the refusal: an excluded folder wins over the scope that contains it. The last check shows
  // that the rest of the cache is still served.
  EXPECT_EQ(access::resolve_asset(url(cache / "webkit" / "entry"), {cache}, engine).error(), "forbidden");
  EXPECT_EQ(access::resolve_asset(url(cache / "images" / ".." / "webkit" / "entry"), {cache}, engine).error(), "forbidden");
  EXPECT_EQ(access::resolve_asset(url(cache / "cached.png"), {cache}, engine)->mime_type, "image/png");
}

// The placeholder and the offline page with its style and script, decompressed; nothing else.
TEST(EmbeddedAssets, ServeTheFilesOfDistAndNothingElse) {
  auto context = build_context();
  ASSERT_TRUE(context);
  // The page's path and the file name are separate columns because they need not match: "/" and
  // "/index.html" both give index.html.
  const struct {
    const char* path;  // as the page asks for it
    const char* file;  // of dist/
    const char* mime_type;
  } served[] = {
      {"/index.html", "index.html", "text/html"},       {"/", "index.html", "text/html"},
      {"/offline.html", "offline.html", "text/html"},   {"/offline.css", "offline.css", "text/css"},
      {"/offline.js", "offline.js", "text/javascript"},
      {"/library_finder.js", "library_finder.js", "text/javascript"},
      {"/reader_spreads.js", "reader_spreads.js", "text/javascript"},
      {"/reader_zoom.js", "reader_zoom.js", "text/javascript"},
      {"/i18n.js", "i18n.js", "text/javascript"},
      {"/crashed.html", "crashed.html", "text/html"},
      {"/crashed.css", "crashed.css", "text/css"},
      {"/crashed.js", "crashed.js", "text/javascript"},
  };
  for (const auto& item : served) {
    // The expected bytes are read from the source tree while the test runs, so the built-in copy
    // has to equal the files in dist/ as they are now, byte for byte.
    std::ifstream source(testing::source_dir() + "/dist/" + item.file);
    std::stringstream expected;
    expected << source.rdbuf();
    auto asset = config::find_embedded_asset(context->assets, item.path);
    // Stops the test here when the asset is missing, since the next lines dereference it.
    ASSERT_TRUE(asset) << item.path;
    EXPECT_EQ(asset->bytes, expected.str()) << item.path;
    EXPECT_EQ(asset->mime_type, item.mime_type) << item.path;
  }
  // Near misses: an unknown name, a shortened extension, a path with ".." that would resolve to a
  // served page, and a served name without its leading slash. Lookup takes the exact path and does
  // not tidy it first.
  for (const char* path : {"/other.html", "/index.htm", "/../index.html", "index.html"})
    EXPECT_FALSE(config::find_embedded_asset(context->assets, path)) << path;
}

TEST(Opener, OpensWebMailAndPhoneAddressesOnly) {
  // The scheme is matched without regard to case, and a leading space is tolerated. A space inside
  // the scheme, as in the second list, is not.
  for (const char* url : {"https://example.com/a", "HTTP://example.com", "mailto:a@b.c", "tel:+123", " https://x"})
    EXPECT_TRUE(access::openable_url(url)) << url;
  for (const char* url : {"file:///etc/passwd", "smb://host/share", "javascript:alert(1)", "quarn://auth?ticket=1",
                          "/etc/passwd", "", "ht tp://x", "steam://run/1"})
    EXPECT_FALSE(access::openable_url(url)) << url;
}

// On success the result is the address as rewritten, not the text that came in, so the rows fix
// both what is dropped and how the rest is spelled. Mail field names are decoded and compared
// without case before they are judged: "%61ttach" is read as "attach" and dropped, while "CC" is
// kept in its own spelling. A line break is accepted in the body but refused in the subject.
TEST(Opener, HandsOverTheAddressWrittenAnewWithOnlyTheMailFieldsAMailLinkNeeds) {
  const std::string refused_character =
      "Not allowed to open the URL: it holds control characters or bidirectional overrides";
  // This text is also the expected answer for an https address whose host is malformed, such as
  // one with a space in it.
  const std::string refused_scheme =
      "Not allowed to open the URL: only http, https, mailto and tel addresses can be opened";
  struct Case {
    std::string url;
    std::string outcome;  // what the handler gets, or the refusal
  } cases[] = {
      {"https://Example.COM/a b?q=1#f", "https://example.com/a%20b?q=1#f"},
      {" http://x", "http://x/"},
      {"tel:+1 234", "tel:+1 234"},
      // A telephone address is its number alone: no field for the handler, no line break.
      {"tel:+1-234;ext=5?attach=/etc/passwd#x", "tel:+1-234;ext=5"},
      {"tel:%2B1%20(234)", "tel:+1 (234)"},
      {"tel:+1%0D%0Ax", refused_character},
      {"tel:+1%3Fattach%3D/etc/passwd", "Not allowed to open the URL: a telephone number is not valid"},
      {"tel:", "Not allowed to open the URL: a telephone number is not valid"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"mailto:a@b.c?attach=/home/u/.ssh/id_rsa", "mailto:a@b.c"},
      {"mailto:a@b.c?subject=Hi&attachment=/etc/passwd&body=x%0D%0Ay", "mailto:a@b.c?subject=Hi&body=x%0D%0Ay"},
      {"mailto:a@b.c?ATTACH=/x&%61ttach=/y&Attach%6Dent=/z&X-Mailer=1&=&&Subject=s", "mailto:a@b.c?Subject=s"},
      {"mailto:?To=a@b.c&CC=d@e.f&bcc=g@h.i&In-Reply-To=%3Cid%3E&body=b&from=x",
       "mailto:?To=a@b.c&CC=d@e.f&bcc=g@h.i&In-Reply-To=%3Cid%3E&body=b"},
      {"mailto:a@b.c?subject&attach", "mailto:a@b.c?subject"},
      {"mailto:a@b.c?attach=x#top", "mailto:a@b.c"},
      {"mailto:a%2Bb@b.c,d@[::1]?subject=%C3%A9;x=1&body=a%3Db%26c", "mailto:a+b@b.c,d@%5B%3A%3A1%5D?subject=%C3%A9%3Bx%3D1&body=a%3Db%26c"},
      {"mailto:a@b.c%3Fattach%3D/x", "Not allowed to open the URL: a mail address is not valid"},
      {"mailto:a@?subject=x", "Not allowed to open the URL: a mail address is not valid"},
      {"mailto:a@b.c?subject=%0Ax", refused_character},
      {"mailto:a@b.c?body=%00", refused_character},
      {"MAILTO:a@b.c?subject=a b", "mailto:a@b.c?subject=a%20b"},
      {"https://example.com/\n", refused_character},
      {"mailto:a@b.c?subject=a\r\nBcc: x", refused_character},
      {"https://example.com/\x1b[31m", refused_character},
      {"https://example.com/\t", refused_character},
      {std::string("https://example.com/\0", 21), refused_character},
      {"https://example.com/\x7f", refused_character},
      {"https://example.com/\u0085", refused_character},
      {"https://example.com/\u202Efdp.exe", refused_character},
      {"https://ex\u202Aample.com/", refused_character},
      {"mailto:a@b.c?subject=\u2066x", refused_character},
      {"https://example.com/\u2069", refused_character},
      // Other format characters are written as escapes like any other non-ASCII text.
      {"https://example.com/\u200F", "https://example.com/%E2%80%8F"},
      {"https://example.com/caf\u00e9", "https://example.com/caf%C3%A9"},
      {"file:///etc/passwd", refused_scheme},
      {"https://exa mple.com/", refused_scheme},
  };
  for (const auto& item : cases) {
    auto url = access::openable_url(item.url);
    EXPECT_EQ(url ? *url : url.error(), item.outcome) << item.url;
  }
}

// The answer of the path command `name`, or nothing when there is no such command.
std::optional<bridge::Answer> run_path_command(const std::string& name, const nlohmann::json& args,
                                               std::shared_ptr<const App> app = std::make_shared<testing::FakeApp>()) {
  // Built on the first call and shared by the later ones; what differs between calls travels in
  // the CommandCall.
  static const bridge::CommandTable table(bridge::path_commands());
  const bridge::Command* command = table.find(name);
  if (command == nullptr) return std::nullopt;
  // The reply callback does nothing, because the answer is taken from the return value of the
  // body. This works only for commands that answer at once: std::get throws if the body holds
  // another kind of handler.
  const bridge::CommandCall call{name, args, std::move(app), bridge::Reply([](bool, std::string) {}), {}};
  return std::get<bridge::AnswerNow>(command->body)(call);
}

TEST(PathCommands, AnswerLikeThePathOperations) {
  struct Case {
    const char* name;
    const char* args;
    // Successful answers are JSON text, so a string keeps its quotes and can't be confused with
    // the bare word error. In the first row, "/a", "b/" and "../c" join to "/a/b/../c", which
    // normalizes to "/a/c".
    const char* answer;  // JSON, or "error"
  } cases[] = {
      {"plugin:path|join", R"({"paths":["/a","b/","../c"]})", R"("/a/c")"},
      {"plugin:path|normalize", R"({"path":"/a/./b//c/"})", R"("/a/b/c")"},
      {"plugin:path|basename", R"({"path":"/a/b.jpg","ext":".jpg"})", R"("b")"},
      {"plugin:path|basename", R"({"path":"/"})", "error"},
      {"plugin:path|dirname", R"({"path":"/a/b.jpg"})", R"("/a")"},
      {"plugin:path|extname", R"({"path":"/a/b.tar.gz"})", R"("gz")"},
      {"plugin:path|extname", R"({"path":"/a/b"})", "error"},
      {"plugin:path|is_absolute", R"({"path":"a/b"})", "false"},
      {"plugin:path|join", R"({})", "error"},
  };
  for (const auto& item : cases) {
    auto answer = run_path_command(item.name, nlohmann::json::parse(item.args));
    // Two layers are checked: the outer optional says whether the command exists, the inner result
    // whether it succeeded. Only the second may fail in these rows.
    ASSERT_TRUE(answer) << item.name;
    EXPECT_EQ(*answer ? answer->value() : "error", item.answer) << item.name << " " << item.args;
  }
  // An unknown name in the path family and a name from outside it both find no command, which is a
  // different result from a command that answers with an error.
  EXPECT_FALSE(run_path_command("plugin:path|unknown", nlohmann::json::object()));
  EXPECT_FALSE(run_path_command("app_version", nlohmann::json::object()));
}

TEST(PathCommands, ResolveDirectoryAnswersThePathServiceFolders) {
  auto app = std::make_shared<testing::FakeApp>();
  auto no_downloads = std::make_shared<testing::FakeApp>();
  // A separate app without a Downloads folder, so that the other rows keep theirs. The error then
  // comes from the missing folder and not from the directory's name, which is valid.
  no_downloads->downloads.reset();
  struct Case {
    const char* args;
    std::shared_ptr<const App> app;
    std::string answer;  // the path, or the error text
  } cases[] = {
      {R"({"directory":"Download","path":"a/b.jpg"})", app, (*app->downloads / "a/b.jpg").string()},
      {R"({"directory":"AppCache"})", app, app->app_cache->string()},
      {R"({"directory":"Download"})", no_downloads, "unknown path"},
      {R"({"directory":"Home"})", app, "unknown directory Home: only AppCache and Download are available"},
      {R"({})", app, "missing required key directory"},
  };
  for (const auto& item : cases) {
    auto answer = run_path_command("plugin:path|resolve_directory", nlohmann::json::parse(item.args), item.app);
    ASSERT_TRUE(answer) << item.args;
    // A successful answer is parsed from JSON back to the plain path before the comparison, while
    // an error text is compared as it is.
    EXPECT_EQ(*answer ? nlohmann::json::parse(answer->value()).get<std::string>() : answer->error(), item.answer)
        << item.args;
  }
}

}  // namespace
}  // namespace quarn
