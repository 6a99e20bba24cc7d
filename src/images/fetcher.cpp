#include "images/fetcher.h"

#include <sys/stat.h>

#include <optional>
#include <system_error>
#include <utility>

#include "common/system_error.h"
#include "config/build_settings.h"
#include "images/answer_check.h"
#include "images/atomic_file.h"
#include "images/limit_texts.h"

namespace quarn::images {

namespace fs = std::filesystem;

namespace {

// Follows links, so a link to a regular file counts; a failed stat reads as not cached and leads
// to a download.
bool is_cached_file(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file already cached under any candidate's extension, looked up in the candidates' order.
std::optional<fs::path> find_cached(const std::vector<ImageCandidate>& candidates, const fs::path& folder,
                                    std::string_view file_stem) {
  const std::string stem(file_stem);
  for (const auto& candidate : candidates) {
    auto cached = folder / (stem + "." + candidate.extension);
    if (is_cached_file(cached)) return cached;
  }
  return std::nullopt;
}

// One candidate's 2xx body, judged as it arrives: an "image/" type, then the signature from the
// first bytes (only those are held), then the rest streamed into a file that takes its final name,
// which the format received decides, only when whole (an AtomicFile). A body that fails a check is
// read on, unkept.
class CandidateBody : public platform::BodySink {
 public:
  // Keeps references, not copies: the folder and stem must outlive this object.
  CandidateBody(const fs::path& folder, const std::string& stem) : m_folder(folder), m_stem(stem) {}

  // A wrong type is only noted, not returned as an error, because an error from the request would
  // end the whole call instead of trying the next candidate.
  Status begin(const platform::HttpResponse& head) override {
    m_rejected = !is_image_type(head.content_type);
    return {};
  }

  Status write(std::string_view piece) override {
    if (m_rejected) return {};
    if (!m_file) {
      // Bytes taken for the signature leave the piece here and come back through open_file, so the
      // rest of the piece follows them in order.
      piece.remove_prefix(m_signature.take(piece));
      if (!m_signature.complete()) return {};
      if (auto opened = open_file(); !opened || !m_file) return opened;
    }
    return buffer(piece);
  }

  // After the whole body arrived: the stored image, or nothing when the answer was no image.
  Result<std::optional<fs::path>> finish() {
    // A body that ended before the signature was complete has opened no file yet, so it is judged
    // on the bytes held. This may set m_rejected, which is why that is tested afterwards.
    if (!m_rejected && !m_file) {
      if (auto opened = open_file(); !opened) return opened.take_error();
    }
    if (m_rejected) return std::optional<fs::path>();
    if (auto flushed = flush(); !flushed) return flushed.take_error();
    if (auto committed = m_file->commit(); !committed) return committed.take_error();
    return std::optional<fs::path>(m_target);
  }

 private:
  Status open_file() {
    const char* extension = m_signature.extension();
    if (!extension) {
      m_rejected = true;
      return {};
    }
    m_target = m_folder / (m_stem + "." + extension);
    auto file = AtomicFile::create(m_target);
    if (!file) return file.take_error();
    m_file.emplace(std::move(*file));
    return buffer(m_signature.held());
  }

  // Pieces arrive as the transport's records (16 KiB): gathered, they cost a few writes a page.
  Status buffer(std::string_view piece) {
    // With 120 KiB pending, a 16 KiB piece would make 136, so the 120 are written first and the 16
    // held. A piece of 128 KiB or more goes straight to the file, after the flush that keeps the
    // byte order.
    if (m_pending.size() + piece.size() > kWriteSize) {
      if (auto flushed = flush(); !flushed) return flushed;
      if (piece.size() >= kWriteSize) return m_file->write(piece);
    }
    if (m_pending.capacity() < kWriteSize) m_pending.reserve(kWriteSize);
    m_pending.append(piece);
    return {};
  }

  Status flush() {
    if (m_pending.empty()) return {};
    auto written = m_file->write(m_pending);
    m_pending.clear();
    return written;
  }

  static constexpr std::size_t kWriteSize = std::size_t{128} << 10;

  const fs::path& m_folder;
  const std::string& m_stem;
  bool m_rejected = false;
  SignatureCheck m_signature;
  fs::path m_target;
  std::optional<AtomicFile> m_file;
  std::string m_pending;  // received, not written yet
};

}  // namespace

Result<platform::HttpClient*> ImageClient::get() {
  // A failed creation leaves m_client empty, so a later call tries again. The pointer answered is
  // into this object and must not outlive it.
  if (!m_client) {
    auto created = platform::HttpClient::create(&image_limit_text, m_limits);
    if (!created) return created.take_error();
    m_client.emplace(std::move(*created));
  }
  return &*m_client;
}

Result<std::string> download_candidates(const std::vector<ImageCandidate>& candidates, const App& app,
                                        const ImageRequest& request, std::string_view file_stem,
                                        const platform::HttpLimits& limits) {
  ImageClient client(limits);
  return download_candidates(candidates, app, request, file_stem, client);
}

std::optional<Result<std::string>> cached_candidate(const std::vector<ImageCandidate>& candidates, const App& app,
                                                    const ImageRequest& request, std::string_view file_stem) {
  auto folder = cache_dir(app, request);
  if (!folder) return Result<std::string>(folder.take_error());
  if (auto cached = find_cached(candidates, *folder, file_stem)) return local_asset(*cached);
  return std::nullopt;
}

Result<std::string> download_candidates(const std::vector<ImageCandidate>& candidates, const App& app,
                                        const ImageRequest& request, std::string_view file_stem,
                                        ImageClient& image_client) {
  auto folder = cache_dir(app, request);
  if (!folder) return folder.take_error();
  if (auto cached = find_cached(candidates, *folder, file_stem)) return local_asset(*cached);
  const std::string stem(file_stem);
  // Made only for a file to come: a page read from the cache costs no more than its own lookups.
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return fail(system_error_text(error.value()));

  auto client = image_client.get();
  if (!client) return client.take_error();
  const platform::HttpHeaders headers = {
      {"User-Agent", kImageUserAgent},
      {"Referer", config::kImageSiteUrl},
      {"Accept", kImageAccept},
  };
  for (const auto& candidate : candidates) {
    CandidateBody body(*folder, stem);
    auto response = (*client)->get(candidate.url, headers, body);
    if (!response) return response.take_error();
    if (response->status < 200 || response->status > 299) continue;
    auto stored = body.finish();
    if (!stored) return stored.take_error();
    if (*stored) return local_asset(**stored);
  }
  return fail("No image format found for " + stem);
}

}  // namespace quarn::images
