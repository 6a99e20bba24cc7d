#pragma once
// What the opener may hand to the desktop's default handler.
#include <string>
#include <string_view>

#include "common/result.h"

namespace quarn::access {

// The address to hand to the handler, parsed and written anew, or why it may not be opened. A
// remote page may open web, mail and telephone addresses, never local files or other programs'
// schemes; control characters and bidirectional overrides are refused, and a mail address keeps
// only the header fields a mail link needs (to, cc, bcc, subject, body, in-reply-to), since mail
// clients have attached local files named by others. A telephone address keeps its number
// only (no query, no fragment), and refuses characters no number holds.
Result<std::string> openable_url(std::string_view address);

}  // namespace quarn::access
