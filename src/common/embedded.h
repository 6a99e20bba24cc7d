#pragma once
// Files embedded at build time (generated sources, see cmake/Embed.cmake). Each is compiled into
// the library of the layer that uses it; they are declared here, once, for all of them.
#include <cstddef>
#include <span>
#include <string_view>

namespace quarn::embedded {

// A file of dist/ by its path there ("offline.html").
struct EmbeddedFile {
  std::string_view path;
  std::span<const unsigned char> bytes;
};

// Every file of dist/, Brotli-compressed, in the order of their paths (the configuration; the list
// is made from the folder when the program is built).
std::span<const EmbeddedFile> dist_files_brotli();

// The catalogues of po/ as one JSON object (scripts/po-catalogues), Brotli-compressed.
std::span<const unsigned char> catalogues_json_brotli();
std::span<const unsigned char> icon_png();  // icons/icon.png, 512 x 512 RGBA

// The roots the image fetcher trusts (the HTTP adapter): the Mozilla list, and in test builds a
// CA of their own, which the web view also trusts for loopback servers (empty otherwise).
std::span<const unsigned char> mozilla_roots_pem();
std::span<const unsigned char> test_ca_pem();

// The page-side scripts of src/gtk/js (the GTK backend).
std::span<const unsigned char> script_page_api();
std::span<const unsigned char> script_relay();
std::span<const unsigned char> script_opener();
std::span<const unsigned char> script_drop_guard();
std::span<const unsigned char> script_dialog_guard();
std::span<const unsigned char> script_shortcut_keys();

inline std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace quarn::embedded
