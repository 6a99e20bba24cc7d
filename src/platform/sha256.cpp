/*
 * Hashes a byte string in one call through libcrypto, whose functions are looked up at run time,
 * and spells the digest out as hexadecimal text.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include "platform/shared_library.h"

namespace quarn::platform {

namespace {

struct Digest {
  decltype(&EVP_Digest) digest = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
};

// The cryptography library, opened with the first digest (see shared_library).
Result<const Digest*> digest_functions() {
  static Digest functions;
  // A static, so the lookup runs once and its outcome, a failure too, answers every later call.
  static const Status found = find_symbols(
      "libcrypto.so.3", {symbol_slot(functions.digest, "EVP_Digest"), symbol_slot(functions.sha256, "EVP_sha256")});
  if (!found) return found.take_error();
  return &functions;
}

}  // namespace

Result<std::string> sha256_hex(std::string_view data) {
  auto functions = digest_functions();
  if (!functions) return functions.take_error();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if ((*functions)->digest(data.data(), data.size(), digest, &length, (*functions)->sha256(), nullptr) != 1)
    return fail("SHA-256 digest failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(std::size_t{2} * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first: the byte 0xA7 gives "a", then "7".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

}  // namespace quarn::platform
