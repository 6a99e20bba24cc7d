#pragma once
// The URL Standard's host parser: domains (through UTS #46), IPv4, IPv6 and opaque hosts.
#include <string>
#include <string_view>

#include "common/result.h"

namespace quarn::url {

// The serialized host (a domain, "1.2.3.4", "[::1]" or an opaque host). `is_opaque` is true for
// URLs of non-special schemes.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace quarn::url
