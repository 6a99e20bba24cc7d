#pragma once
// ZIP archives whose members are stored as they are, uncompressed (libarchive): what a comic book
// archive holds, so that its pages stay byte for byte what was saved.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quarn::platform {

class StoredZipWriter {
 public:
  // Every byte of the archive goes to `sink`, in order; a sink that fails ends the writing.
  using Sink = std::function<Status(std::string_view bytes)>;
  static Result<StoredZipWriter> open(Sink sink);
  StoredZipWriter(StoredZipWriter&& other) noexcept;
  StoredZipWriter& operator=(StoredZipWriter&&) = delete;
  StoredZipWriter(const StoredZipWriter&) = delete;
  StoredZipWriter& operator=(const StoredZipWriter&) = delete;
  ~StoredZipWriter();

  // One member named `name`, holding `bytes`, dated `modified` (seconds since 1970).
  Status add(std::string_view name, std::string_view bytes, long long modified);
  // Writes the central directory; the archive is whole once this succeeds.
  Status finish();

  struct State;  // libarchive's writer and the sink, defined where they are used

 private:
  explicit StoredZipWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace quarn::platform
