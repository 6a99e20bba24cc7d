#pragma once
// Where the web view keeps the web app's cookies, storage and caches: beside the image cache,
// in folders named by the bundle identifier. Earlier versions left the choice to the engine,
// which named them after the executable; their data is moved once, so a signed-in user stays
// signed in.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace quarn::gtk {

struct WebsiteDataFolders {
  std::filesystem::path data;   // cookies and storage
  std::filesystem::path cache;  // the engine's caches
};

// The engine's own folder inside $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>.
WebsiteDataFolders website_data_folders(const std::filesystem::path& data_home, const std::filesystem::path& cache_home,
                                        std::string_view identifier);

// Where earlier versions kept them: $XDG_DATA_HOME/<executable>, $XDG_CACHE_HOME/<executable>.
WebsiteDataFolders old_website_data_folders(const std::filesystem::path& data_home,
                                            const std::filesystem::path& cache_home, std::string_view executable);

// Moves the folder `from` to `to`, unless there is no such folder or `to` already holds
// something (then the newer data wins and `from` stays as it is). On a failure `from` is left
// where and as it was.
Status move_folder_once(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quarn::gtk
