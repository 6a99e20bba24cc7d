/*
 * Writes a ZIP archive of uncompressed members through libarchive, handing the bytes to a caller's
 * sink as the library gives them out. Opening fills a process-wide table of library functions,
 * then ties a libarchive writer to a state on the heap. Each member is added whole, and finishing
 * closes the archive, so the order is open, add, finish. libarchive calls back with the state's
 * address, and an error from the sink is kept there so that it can be answered in place of the
 * library's own.
 */
#include "platform/stored_zip.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/shared_library.h"

namespace quarn::platform {

namespace {

// The archive library, opened with the first archive (see shared_library).
struct Archiving {
  decltype(&archive_entry_free) entry_free = nullptr;
  decltype(&archive_entry_new) entry_new = nullptr;
  decltype(&archive_entry_set_filetype) entry_set_filetype = nullptr;
  decltype(&archive_entry_set_mtime) entry_set_mtime = nullptr;
  decltype(&archive_entry_set_pathname_utf8) entry_set_pathname_utf8 = nullptr;
  decltype(&archive_entry_set_perm) entry_set_perm = nullptr;
  decltype(&archive_entry_set_size) entry_set_size = nullptr;
  decltype(&archive_error_string) error_string = nullptr;
  decltype(&archive_write_close) write_close = nullptr;
  decltype(&archive_write_data) write_data = nullptr;
  decltype(&archive_write_finish_entry) write_finish_entry = nullptr;
  decltype(&archive_write_free) write_free = nullptr;
  decltype(&archive_write_header) write_header = nullptr;
  decltype(&archive_write_new) write_new = nullptr;
  decltype(&archive_write_open2) write_open2 = nullptr;
  decltype(&archive_write_set_bytes_in_last_block) write_set_bytes_in_last_block = nullptr;
  decltype(&archive_write_set_format_zip) write_set_format_zip = nullptr;
  decltype(&archive_write_set_options) write_set_options = nullptr;
};

// Filled by open_archiving. The other functions use it without a check, since a writer exists only
// after that lookup has succeeded.
Archiving archiving;

Status open_archiving() {
  // The initialiser of a static local runs once even when several threads arrive together, so the
  // table is not filled by two of them at a time.
  static const Status found = [] {
    Archiving& f = archiving;
    return find_symbols("libarchive.so.13", {
                             symbol_slot(f.entry_free, "archive_entry_free"),
                             symbol_slot(f.entry_new, "archive_entry_new"),
                             symbol_slot(f.entry_set_filetype, "archive_entry_set_filetype"),
                             symbol_slot(f.entry_set_mtime, "archive_entry_set_mtime"),
                             symbol_slot(f.entry_set_pathname_utf8, "archive_entry_set_pathname_utf8"),
                             symbol_slot(f.entry_set_perm, "archive_entry_set_perm"),
                             symbol_slot(f.entry_set_size, "archive_entry_set_size"),
                             symbol_slot(f.error_string, "archive_error_string"),
                             symbol_slot(f.write_close, "archive_write_close"),
                             symbol_slot(f.write_data, "archive_write_data"),
                             symbol_slot(f.write_finish_entry, "archive_write_finish_entry"),
                             symbol_slot(f.write_free, "archive_write_free"),
                             symbol_slot(f.write_header, "archive_write_header"),
                             symbol_slot(f.write_new, "archive_write_new"),
                             symbol_slot(f.write_open2, "archive_write_open2"),
                             symbol_slot(f.write_set_bytes_in_last_block, "archive_write_set_bytes_in_last_block"),
                             symbol_slot(f.write_set_format_zip, "archive_write_set_format_zip"),
                             symbol_slot(f.write_set_options, "archive_write_set_options")});
  }();
  return found;
}

}  // namespace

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
  // Freeing a writer that was not closed makes libarchive close it first, which can call
  // write_to_sink again. The sink is still alive then, as members are destroyed only after this
  // body.
  ~State() {
    if (writer != nullptr) archiving.write_free(writer);
  }
};

namespace {

la_ssize_t write_to_sink(archive* /*writer*/, void* data, const void* buffer, size_t length) {
  auto& state = *static_cast<StoredZipWriter::State*>(data);
  // The buffer belongs to libarchive and the view holds only during this call: a sink that needs
  // the bytes later has to copy them.
  if (auto written = state.sink(std::string_view(static_cast<const char*>(buffer), length)); !written) {
    state.sink_error = written.error();
    return -1;
  }
  // Reports the whole piece as taken; a smaller count would make libarchive offer the rest again.
  return static_cast<la_ssize_t>(length);
}

Error failure(StoredZipWriter::State& state) {
  // The sink's own text goes first, because libarchive was told no more than -1. If that text is
  // empty, the library's description is used.
  if (!state.sink_error.empty()) return fail(state.sink_error);
  const char* text = archiving.error_string(state.writer);
  return fail(text != nullptr ? text : "The archive could not be written");
}

}  // namespace

StoredZipWriter::StoredZipWriter(std::unique_ptr<State> state) : m_state(std::move(state)) {}
StoredZipWriter::StoredZipWriter(StoredZipWriter&& other) noexcept = default;
StoredZipWriter::~StoredZipWriter() = default;

Result<StoredZipWriter> StoredZipWriter::open(Sink sink) {
  if (auto opened = open_archiving(); !opened) return opened.take_error();
  auto state = std::make_unique<State>();
  state->sink = std::move(sink);
  state->writer = archiving.write_new();
  if (state->writer == nullptr) return fail("The archive could not be written");
  // Stored members; sizes are known before each member, so no data descriptors follow them.
  if (archiving.write_set_format_zip(state->writer) != ARCHIVE_OK ||
      archiving.write_set_options(state->writer, "zip:compression=store") != ARCHIVE_OK ||
      archiving.write_set_bytes_in_last_block(state->writer, 1) != ARCHIVE_OK ||
      archiving.write_open2(state->writer, state.get(), nullptr, &write_to_sink, nullptr, nullptr) != ARCHIVE_OK)
    return failure(*state);
  // Only the pointer moves. The state stays at the address given to write_open2, so the callback
  // still finds it after the writer object itself has been moved.
  return StoredZipWriter(std::move(state));
}

Status StoredZipWriter::add(std::string_view name, std::string_view bytes, long long modified) {
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archiving.entry_new(), archiving.entry_free);
  // The C function needs a terminating null, which a string_view does not promise.
  const std::string path(name);
  archiving.entry_set_pathname_utf8(entry.get(), path.c_str());
  archiving.entry_set_filetype(entry.get(), AE_IFREG);
  archiving.entry_set_perm(entry.get(), 0644);
  // Has to be the full length before the header is written: libarchive takes no more data for a
  // member than its header declared.
  archiving.entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
  archiving.entry_set_mtime(entry.get(), static_cast<time_t>(modified), 0);
  // Anything but ARCHIVE_OK ends the call, a mere warning from libarchive included.
  if (archiving.write_header(m_state->writer, entry.get()) != ARCHIVE_OK) return failure(*m_state);
  // A call may take less than it was offered: if 4 of 10 bytes are taken, the next round offers
  // the last 6. Zero counts as a failure, since a round without progress would repeat forever. An
  // empty member skips the loop.
  while (!bytes.empty()) {
    const auto written = archiving.write_data(m_state->writer, bytes.data(), bytes.size());
    if (written <= 0) return failure(*m_state);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (archiving.write_finish_entry(m_state->writer) != ARCHIVE_OK) return failure(*m_state);
  return {};
}

Status StoredZipWriter::finish() {
  // Closing writes the ZIP's central directory and sends out what is still buffered, so the sink
  // can fail even here. Without it the archive has no index of its members.
  if (archiving.write_close(m_state->writer) != ARCHIVE_OK) return failure(*m_state);
  return {};
}

}  // namespace quarn::platform
