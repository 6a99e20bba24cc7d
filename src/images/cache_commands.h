#pragma once
// The image cache: its size, emptying it, and showing it (or any folder) in the file manager.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/app.h"
#include "common/result.h"

namespace quarn::images {

struct CacheInfo {
  std::string path;
  std::uint64_t size_bytes = 0;
};

std::string to_json(const CacheInfo& info);  // {"path":"...","size_bytes":123}

Result<CacheInfo> get_cache_info(const App& app);
Status clear_cache(const App& app);
Status open_cache_folder(const App& app);

enum class StaleTemporaries { Keep, Remove };
// Apparent size of every non-folder entry below `folder`; links are counted, never entered. It may
// remove on the way the hidden temporaries of writes that a crash cut short, which are then not
// counted (see sweep_stale_temporaries).
std::uint64_t scan_cache_tree(const std::filesystem::path& folder, StaleTemporaries stale);
// Shows the folder in the file manager and waits for the opener to exit, which may take as long as
// the file manager stays open: call it from a task, never on the main thread.
Status open_folder(const std::filesystem::path& folder);
// Shows the folder in the file manager without waiting for the opener: where nothing waits on
// its outcome (a saved manga's folder, the notification's button), and so from any thread.
// Fails only when the opener cannot be started.
Status show_folder(const std::filesystem::path& folder);

}  // namespace quarn::images
