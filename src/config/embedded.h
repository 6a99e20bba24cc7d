#pragma once
// Files embedded at build time (generated sources, see cmake/Embed.cmake).
#include <cstddef>
#include <span>

namespace quarn::embedded {

std::span<const unsigned char> index_html_brotli();  // dist/index.html, Brotli-compressed
std::span<const unsigned char> icon_png();           // icons/icon.png, 512 x 512 RGBA

}  // namespace quarn::embedded
