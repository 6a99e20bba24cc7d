/*
 * Turns an asset URL into a file's path, type and size in stages: prefix, one percent decoding,
 * real path, scope test, and only then a look at the file itself. The folders for that test can
 * come from asset_scope_folders, which expands configured entries without checking that they
 * exist. resolve_asset finds their real paths again on each call, and no state is kept between
 * calls.
 */
#include "access/asset_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "common/image_signature.h"
#include "common/unique_fd.h"
#include "common/unique_handle.h"
#include "url/percent_encoding.h"

namespace quarn::access {

namespace {

// Decodes percent escapes once; refuses malformed escapes and NUL bytes.
Result<std::string> decode_path(std::string_view text) {
  if (!url::has_only_whole_escapes(text)) return fail("not found");
  std::string decoded = url::percent_decode(text);
  // A NUL, written %00 in the URL, would end the path early in the C calls that take it.
  if (decoded.find('\0') != std::string::npos) return fail("forbidden");
  return decoded;
}

std::optional<std::filesystem::path> real_path(const std::filesystem::path& path) {
  // Given a null buffer, realpath allocates the result, so the handle must free it. It fails for a
  // path that does not exist.
  const UniqueHandle<char, &std::free> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

bool is_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::string& text = path.native();
  const std::string& prefix = folder.native();
  // For the folder /cache, /cache/a passes: 8 characters against 6, with a slash at index 6.
  // /cache-old/a fails on the slash, and /cache itself on the length.
  return text.size() > prefix.size() + 1 && text.compare(0, prefix.size(), prefix) == 0 && text[prefix.size()] == '/';
}

}  // namespace

Result<AssetFile> resolve_asset(std::string_view url, const std::vector<std::filesystem::path>& scopes,
                                const std::vector<std::filesystem::path>& excluded) {
  if (!url.starts_with(kAssetUrlPrefix)) return fail("not found");
  std::string_view encoded = url.substr(kAssetUrlPrefix.size());
  // Cut before decoding, so that a file name holding %3F or %23 stays whole.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  auto decoded = decode_path(encoded);
  if (!decoded) return decoded.take_error();
  const std::filesystem::path requested(*decoded);
  if (!requested.is_absolute()) return fail("forbidden");

  // The scope is judged on real paths: "..", links out of a scope folder and the like all
  // resolve to where they really lead before the test.
  auto file = real_path(requested);
  if (!file) return fail("not found");
  bool any_scope = false;
  bool inside = false;
  for (const auto& scope : scopes) {
    auto folder = real_path(scope);
    any_scope = any_scope || folder.has_value();
    inside = inside || (folder && is_below(*file, *folder));
  }
  // With no scope folder on disk, the answer is "not found" and not "forbidden".
  if (!any_scope) return fail("not found");
  if (!inside) return fail("forbidden");
  for (const auto& folder : excluded)
    if (auto real = real_path(folder); real && is_below(*file, *real)) return fail("forbidden");
  struct stat info {};
  // Refusing all but regular files here also keeps asset_mime_type from opening a FIFO, which
  // would block.
  if (::stat(file->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return fail("not found");
  return AssetFile{*file, asset_mime_type(*file), static_cast<std::uintmax_t>(info.st_size)};
}

std::vector<std::filesystem::path> asset_scope_folders(const std::vector<std::string>& scope, const App& app) {
  static constexpr std::pair<std::string_view, BaseDirectory> kVariables[] = {
      {"$APPCACHE", BaseDirectory::AppCache}, {"$APPSTATE", BaseDirectory::AppState}, {"$DOWNLOAD", BaseDirectory::Download}};
  constexpr std::string_view kEverythingBelow = "/**";
  std::vector<std::filesystem::path> folders;
  for (const std::string_view entry : scope) {
    if (!entry.ends_with(kEverythingBelow)) continue;
    const std::string_view folder = entry.substr(0, entry.size() - kEverythingBelow.size());
    if (folder.starts_with('/')) {
      folders.emplace_back(folder);
      continue;
    }
    for (const auto& [name, directory] : kVariables)
      if (folder == name)
        if (auto resolved = app.resolve_directory(directory)) folders.push_back(std::move(*resolved));
  }
  return folders;
}

std::string asset_mime_type(const std::filesystem::path& path) {
  std::array<char, kSignatureLength> head{};
  ssize_t length = 0;
  if (const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); fd)
    length = ::read(fd.get(), head.data(), head.size());
  // A failed open or read leaves this empty, and the name decides.
  const std::string_view first_bytes(head.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  if (const char* extension = image_extension(first_bytes))
    return std::string_view(extension) == "jpg" ? "image/jpeg" : std::string("image/") + extension;
  if (first_bytes.starts_with("GIF8")) return "image/gif";
  // Compared with case, so ".HTML" falls through to the last answer.
  const std::string extension = path.extension().string();
  if (extension == ".avif") return "image/avif";
  if (extension == ".svg") return "image/svg+xml";
  if (extension == ".html") return "text/html";
  if (extension == ".json") return "application/json";
  if (extension == ".txt") return "text/plain";
  return "application/octet-stream";
}

}  // namespace quarn::access
