/*
 * Looks up an embedded file by its path and unpacks it with Brotli on every request; nothing is
 * cached between calls.
 */
#include "config/embedded_assets.h"

#include <brotli/decode.h>

#include "common/unique_handle.h"

namespace quarn::config {

namespace {

std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  const UniqueHandle<BrotliDecoderState, &BrotliDecoderDestroyInstance> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string output;
  std::size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  // This starting value only lets the loop begin.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The decoder gets the whole input at once and moves next_in itself, while each round offers a
  // new buffer: 40000 bytes come out as 16384, 16384 and 7232. Asking for more input therefore
  // means truncated data, which ends the loop and counts as failure.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    char buffer[16384];
    std::size_t available_out = sizeof buffer;
    auto* next_out = reinterpret_cast<uint8_t*>(buffer);
    result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    output.append(buffer, sizeof buffer - available_out);
  }
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return output;
}

std::string mime_type_for(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

}  // namespace

std::optional<ServedAsset> find_embedded_asset(const std::vector<EmbeddedAsset>& assets, std::string_view path) {
  if (path == "/" || path.empty()) path = "/index.html";
  for (const auto& asset : assets) {
    if (asset.key != path) continue;
    auto bytes = brotli_decompress(asset.brotli);
    // To the caller, data that does not unpack looks the same as an unknown path.
    if (!bytes) return std::nullopt;
    return ServedAsset{std::move(*bytes), mime_type_for(path)};
  }
  return std::nullopt;
}

}  // namespace quarn::config
