/*
 * Writes a ZIP archive through libarchive, passing its bytes to the caller's sink as they are
 * produced. Opening sets up the writer, each add puts in one whole member, and finish closes the
 * archive. The sink and libarchive's handle share one heap state, whose address the write callback
 * receives, so moving the writer object leaves that address valid.
 */
#include "platform/stored_zip.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <utility>

namespace quarn::platform {

struct StoredZipWriter::State {
  Sink sink;
  archive* writer = nullptr;
  std::string sink_error;  // what the sink answered, which libarchive only knows as a failure

  State() = default;
  // libarchive holds this state's address for its callbacks: it never moves.
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  State(State&&) = delete;
  State& operator=(State&&) = delete;
  // Freeing an archive that is still open closes it first, which may call the sink once more. The
  // sink is still alive then, because members are destroyed after this body.
  ~State() {
    if (writer != nullptr) archive_write_free(writer);
  }
};

namespace {

la_ssize_t write_to_sink(archive* /*writer*/, void* data, const void* buffer, size_t length) {
  auto& state = *static_cast<StoredZipWriter::State*>(data);
  if (auto written = state.sink(std::string_view(static_cast<const char*>(buffer), length)); !written) {
    state.sink_error = written.error();
    return -1;
  }
  return static_cast<la_ssize_t>(length);
}

Error failure(StoredZipWriter::State& state) {
  // The sink's own text goes first, as it names the real cause.
  if (!state.sink_error.empty()) return fail(state.sink_error);
  const char* text = archive_error_string(state.writer);
  return fail(text != nullptr ? text : "The archive could not be written");
}

}  // namespace

StoredZipWriter::StoredZipWriter(std::unique_ptr<State> state) : m_state(std::move(state)) {}
StoredZipWriter::StoredZipWriter(StoredZipWriter&& other) noexcept = default;
StoredZipWriter::~StoredZipWriter() = default;

Result<StoredZipWriter> StoredZipWriter::open(Sink sink) {
  auto state = std::make_unique<State>();
  state->sink = std::move(sink);
  // The state owns the handle from here, so every early return below frees it.
  state->writer = archive_write_new();
  if (state->writer == nullptr) return fail("The archive could not be written");
  // Stored members; sizes are known before each member, so no data descriptors follow them.
  if (archive_write_set_format_zip(state->writer) != ARCHIVE_OK ||
      archive_write_set_options(state->writer, "zip:compression=store") != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(state->writer, 1) != ARCHIVE_OK ||
      archive_write_open2(state->writer, state.get(), nullptr, &write_to_sink, nullptr, nullptr) != ARCHIVE_OK)
    return failure(*state);
  return StoredZipWriter(std::move(state));
}

Status StoredZipWriter::add(std::string_view name, std::string_view bytes, long long modified) {
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
  const std::string path(name);
  archive_entry_set_pathname_utf8(entry.get(), path.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
  archive_entry_set_mtime(entry.get(), static_cast<time_t>(modified), 0);
  if (archive_write_header(m_state->writer, entry.get()) != ARCHIVE_OK) return failure(*m_state);
  // One call may take only part of the data, so the rest is offered again. No progress counts as
  // failure, or the loop would not end; an empty member skips it.
  while (!bytes.empty()) {
    const auto written = archive_write_data(m_state->writer, bytes.data(), bytes.size());
    if (written <= 0) return failure(*m_state);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (archive_write_finish_entry(m_state->writer) != ARCHIVE_OK) return failure(*m_state);
  return {};
}

Status StoredZipWriter::finish() {
  // Closing writes the central directory, without which the archive is incomplete, so a sink
  // failure can still surface here.
  if (archive_write_close(m_state->writer) != ARCHIVE_OK) return failure(*m_state);
  return {};
}

}  // namespace quarn::platform
