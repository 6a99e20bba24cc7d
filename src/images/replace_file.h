#pragma once
// Writing a whole file so that readers see either the old content or the new, never a part.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace quarn::images {

// Writes `bytes` to a hidden temporary file beside `target` and renames it over `target`.
// The temporary file is removed on failure. Fails with the system error's text.
Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

}  // namespace quarn::images
