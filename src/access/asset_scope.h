#pragma once
// The "asset" scheme: which local file a page may load. Only files below the folders of the
// configured scope (the application's cache folder), judged on their real path (links followed),
// are served.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/app.h"
#include "common/result.h"

namespace quarn::access {

// "asset://localhost/" + the percent-encoded absolute path.
inline constexpr std::string_view kAssetUrlPrefix = "asset://localhost/";

struct AssetFile {
  std::filesystem::path path;  // the real path
  std::string mime_type;
  std::uintmax_t size = 0;
};

// Resolves an asset URL to the file it may serve: one below any of the scope folders and below
// none of the excluded ones (the web engine's own caches live inside the application's cache
// folder, and hold other sites' answers). Nothing is read before the scope test. Failure texts:
// "not found" or "forbidden"; the page is answered alike for both.
Result<AssetFile> resolve_asset(std::string_view url, const std::vector<std::filesystem::path>& scopes,
                                const std::vector<std::filesystem::path>& excluded = {});
inline Result<AssetFile> resolve_asset(std::string_view url, const std::filesystem::path& app_cache) {
  return resolve_asset(url, std::vector<std::filesystem::path>{app_cache});
}

// The folders a configured scope opens: each "<folder>/**" entry, its folder an absolute path or
// one of $APPCACHE, $APPSTATE and $DOWNLOAD as the path service resolves them. An entry of another
// form, or a folder the system has none of, opens nothing.
std::vector<std::filesystem::path> asset_scope_folders(const std::vector<std::string>& scope, const App& app);

// The type of a file, judged by its first bytes, else by its name.
std::string asset_mime_type(const std::filesystem::path& path);

}  // namespace quarn::access
