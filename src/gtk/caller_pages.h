#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "access/check.h"

namespace quarn::gtk {

// The callers that the last few frames' addresses made. A page calls from one address again and
// again, and reading the address is most of a call's access check, so a caller is made once per
// address and kept. It depends on nothing but the three values it is kept under.
class CallerPages {
 public:
  // A sandboxed frame (by its attribute or a CSP header) has an opaque origin, whatever its address
  // says. The app's own pages are local, at the top of the window only: framed inside another page
  // they would lend that page their rights. Every other page is judged by its full address.
  const access::CallerPage& of(const std::string& frame_url, const std::string& frame_origin, bool top);

 private:
  struct Kept {
    std::string frame_url;
    bool opaque_origin = false;
    bool top = false;
    access::CallerPage caller;
  };
  static constexpr std::size_t kKept = 4;  // the page, a frame or two in it, an image's asker
  std::vector<Kept> m_kept;                // the most recently used first
};

}  // namespace quarn::gtk
