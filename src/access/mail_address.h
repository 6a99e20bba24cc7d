#pragma once
// A mail address rebuilt from its parts for the desktop's mail handler.
#include <string>
#include <string_view>

#include "common/result.h"

namespace quarn::access {

// `mailto:` + the addresses + the kept fields (to, cc, bcc, subject, body, in-reply-to, any
// case), each decoded and written again with every reserved character percent-encoded, so that
// no handler can read a field into an address or an address into a field (`?`, `&`, `;`, `#`
// encoded). The fragment is dropped. Line breaks are allowed only in the body; a decoded control
// character anywhere else, or an address whose domain is not a host name, refuses the address.
// `path` and `query` are as the URL parser wrote them.
Result<std::string> rebuild_mail_address(std::string_view path, std::string_view query);

}  // namespace quarn::access
