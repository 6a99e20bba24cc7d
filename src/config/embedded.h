#pragma once
// Files embedded at build time (generated sources, see cmake/Embed.cmake).
#include <cstddef>
#include <span>

namespace quarn::embedded {

// The files of dist/, Brotli-compressed.
std::span<const unsigned char> index_html_brotli();
std::span<const unsigned char> offline_html_brotli();
std::span<const unsigned char> offline_css_brotli();
std::span<const unsigned char> offline_js_brotli();
std::span<const unsigned char> crashed_html_brotli();
std::span<const unsigned char> crashed_css_brotli();
std::span<const unsigned char> crashed_js_brotli();
std::span<const unsigned char> icon_png();           // icons/icon.png, 512 x 512 RGBA

}  // namespace quarn::embedded
