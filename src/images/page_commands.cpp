/*
 * Turns an image request into an ordered list of candidate addresses and passes it to
 * download_candidates, whose answer is returned as it is. Both kinds of download check the
 * request's identifiers first, so no address is built from an unchecked one.
 */
#include "images/page_commands.h"

#include <array>
#include <vector>

#include "images/validate_request.h"

namespace quarn::images {

Result<std::string> download_page(const App& app, const ImageRequest& request) {
  // Lives for this call only; a caller with many pages passes its own client to the other
  // overload.
  ImageClient client;
  return download_page(app, request, client);
}

Result<std::string> download_page(const App& app, const ImageRequest& request, ImageClient& client) {
  if (auto valid = validate_request(request); !valid) return valid.take_error();
  if (!request.page) return fail("Page number is required");
  if (*request.page == 0) return fail("Page number must be positive");

  // For page 7 the candidates end in 7.webp, 7.jpg, 7.jpeg and 7.png, in that order, under the
  // name "page-7".
  const std::string page = std::to_string(*request.page);
  std::vector<ImageCandidate> candidates;
  candidates.reserve(kPageExtensions.size());
  for (const char* extension : kPageExtensions)
    candidates.push_back({candidate_url(request, page + "." + extension), extension});
  return download_candidates(candidates, app, request, "page-" + page, client);
}

Result<std::string> download_preview(const App& app, const ImageRequest& request) {
  if (auto valid = validate_request(request); !valid) return valid.take_error();

  struct Remote {
    const char* name;
    const char* extension;
  };
  // Order matters: cover names come before the 1t names.
  static constexpr std::array<Remote, 5> kPreviews{{
      {"cover.jpg", "jpg"},
      {"cover.webp", "webp"},
      {"1t.jpg", "jpg"},
      {"1t.webp", "webp"},
      {"1t.png", "png"},
  }};
  std::vector<ImageCandidate> candidates;
  candidates.reserve(kPreviews.size());
  for (const auto& remote : kPreviews) candidates.push_back({candidate_url(request, remote.name), remote.extension});
  return download_candidates(candidates, app, request, "preview");
}

}  // namespace quarn::images
