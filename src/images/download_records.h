#pragma once
// What the program remembers of each manga download, kept in its own state folder (never in
// Downloads): what was asked for and whether the download got to its end. The offline library
// reads it to tell a stopped download from a complete one, and to resume a stopped one. It holds
// the image server's identifiers and the title, nothing that signs anyone in.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/app.h"
#include "common/result.h"
#include "images/requests.h"

namespace quarn::images {

struct DownloadRecord {
  std::uint32_t pages = 0;  // the pages the download was asked for
  bool finished = false;    // every page was saved
  // The request itself, for a resume; records of earlier builds have none.
  std::optional<MangaDownloadRequest> request;
};

// The record of the download into Downloads/Quarn/<folder_name>, replacing any earlier one.
Status write_download_record(const App& app, std::string_view folder_name, const DownloadRecord& record);

// The record for that folder, if there is one: a regular file of a few KiB at most, written as
// this program writes it. Anything else in its place (a folder, a FIFO, a device, a link, a huge
// file) counts as no record.
std::optional<DownloadRecord> read_download_record(const App& app, std::string_view folder_name);

// The records of many folders read one after another (the library's listing): the records' folder
// is found once.
class DownloadRecordReader {
 public:
  explicit DownloadRecordReader(const App& app);
  // As read_download_record.
  [[nodiscard]] std::optional<DownloadRecord> read(std::string_view folder_name) const;

 private:
  std::optional<std::filesystem::path> m_records;  // none when the state folder is unknown
};

// Forgets the record for that folder; a missing record is no error.
Status forget_download_record(const App& app, std::string_view folder_name);

}  // namespace quarn::images
