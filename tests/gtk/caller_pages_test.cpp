// The callers kept for the frames that called last: a kept caller is always the one its frame's
// address, origin and place would make afresh, whichever of them changed.
#include <gtest/gtest.h>

#include <string>

#include "config/build_settings.h"
#include "gtk/caller_pages.h"

namespace quarn::gtk {
namespace {

std::string described(const access::CallerPage& caller) {
  if (caller.is_opaque) return "opaque";
  if (caller.is_local) return "local";
  return caller.page ? "remote " + caller.page->href() : "unreadable " + caller.url;
}

TEST(CallerPages, KeepAndEvictCallersByAddressOriginAndPlace) {
  const std::string origin = config::kServiceOrigin;
  const std::string service = origin + "/desktop";
  const std::string library = "app://localhost/library.html";
  const struct {
    std::string url;
    std::string origin;
    bool top;
    std::string caller;
  } cases[] = {
      {service, origin, true, "remote " + service},
      {service, "null", true, "opaque"},  // the same address in a sandboxed frame
      {service, origin, false, "remote " + service},
      {library, "app://localhost", true, "local"},
      {library, "app://localhost", false, "opaque"},  // the program's page framed
      {library, "null", true, "opaque"},
      {"not an address", origin, true, "unreadable not an address"},
      {origin + "/other", origin, true, "remote " + origin + "/other"},
  };
  CallerPages pages;
  // More callers than are kept: the second round finds some kept and makes the others again.
  for (int round = 0; round < 2; ++round)
    for (const auto& item : cases)
      EXPECT_EQ(described(pages.of(item.url, item.origin, item.top)), item.caller)
          << item.url << " " << item.origin << " top " << item.top << ", round " << round;
}

}  // namespace
}  // namespace quarn::gtk
