/*
 * Turns a page or preview request into an ordered list of candidate URLs with one file stem, and
 * hands both to the fetcher. The same builders serve the downloads and the cache-only look-ups, so
 * both refuse the same requests and look for the same files. Validation comes first, so a refused
 * request reaches neither cache nor network.
 */
#include "images/page_commands.h"

#include <array>
#include <vector>

#include "images/validate_request.h"

namespace quarn::images {

namespace {

struct Candidates {
  std::vector<ImageCandidate> list;
  std::string file_stem;
};

Result<Candidates> page_candidates(const ImageRequest& request) {
  if (auto valid = validate_request(request); !valid) return valid.take_error();
  // validate_request accepts a request without a page, as download_manga passes one, so the page
  // is checked here before it is dereferenced.
  if (!request.page) return fail("Page number is required");
  if (*request.page == 0) return fail("Page number must be positive");

  const std::string page = std::to_string(*request.page);
  // The number is not padded: page 7 asks for 7.webp first and is cached under the stem page-7.
  Candidates candidates{{}, "page-" + page};
  candidates.list.reserve(kPageExtensions.size());
  for (const char* extension : kPageExtensions)
    candidates.list.push_back({candidate_url(request, page + "." + extension), extension});
  return candidates;
}

Result<Candidates> preview_candidates(const ImageRequest& request) {
  if (auto valid = validate_request(request); !valid) return valid.take_error();

  // The extension serves the cache look-up only; a stored file is named by its bytes, so WebP data
  // answered for cover.jpg becomes preview.webp, which later look-ups still find.
  struct Remote {
    const char* name;
    const char* extension;
  };
  static constexpr std::array<Remote, 5> kPreviews{{
      {"cover.jpg", "jpg"},
      {"cover.webp", "webp"},
      {"1t.jpg", "jpg"},
      {"1t.webp", "webp"},
      {"1t.png", "png"},
  }};
  Candidates candidates{{}, "preview"};
  candidates.list.reserve(kPreviews.size());
  for (const auto& remote : kPreviews)
    candidates.list.push_back({candidate_url(request, remote.name), remote.extension});
  return candidates;
}

// A request refused as it stands is answered without the network too.
std::optional<Result<std::string>> from_cache(const Result<Candidates>& candidates, const App& app,
                                              const ImageRequest& request) {
  // An engaged optional holding an error is a final answer; only nullopt tells the caller to
  // fetch.
  if (!candidates) return Result<std::string>(candidates.take_error());
  return cached_candidate(candidates->list, app, request, candidates->file_stem);
}

}  // namespace

Result<std::string> download_page(const App& app, const ImageRequest& request) {
  // This client ends with the call, so a run of pages shares a connection only through the
  // overload below.
  ImageClient client;
  return download_page(app, request, client);
}

Result<std::string> download_page(const App& app, const ImageRequest& request, ImageClient& client) {
  auto candidates = page_candidates(request);
  if (!candidates) return candidates.take_error();
  return download_candidates(candidates->list, app, request, candidates->file_stem, client);
}

Result<std::string> download_preview(const App& app, const ImageRequest& request) {
  auto candidates = preview_candidates(request);
  if (!candidates) return candidates.take_error();
  return download_candidates(candidates->list, app, request, candidates->file_stem);
}

std::optional<Result<std::string>> page_from_cache(const App& app, const ImageRequest& request) {
  return from_cache(page_candidates(request), app, request);
}

std::optional<Result<std::string>> preview_from_cache(const App& app, const ImageRequest& request) {
  return from_cache(preview_candidates(request), app, request);
}

}  // namespace quarn::images
