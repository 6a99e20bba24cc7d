#include "images/download_records.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <utility>

#include "common/system_error.h"
#include "images/atomic_file.h"
#include "platform/sha256.h"
#include "platform/small_file.h"

namespace quarn::images {

namespace fs = std::filesystem;

namespace {

// <state>/downloads/<sha256 of the folder name>.json: a folder name may already take the 255 bytes
// a file name has, and a name of its own per folder lets downloads run side by side.
Result<fs::path> record_path(const App& app, std::string_view folder_name) {
  auto state = app.resolve_directory(BaseDirectory::AppState);
  if (!state) return state.take_error();
  auto digest = platform::sha256_hex(folder_name);
  if (!digest) return digest.take_error();
  return *state / "downloads" / (*digest + ".json");
}

// The request as written above; one that does not read is no request, and the record still tells
// a stopped download from a finished one.
std::optional<MangaDownloadRequest> request_of(const nlohmann::json& record) {
  const auto request = record.find("request");
  if (request == record.end() || !request->is_object()) return std::nullopt;
  MangaDownloadRequest read;
  for (auto [key, field] : {std::pair{"mangaId", &read.manga_id}, std::pair{"host", &read.host},
                            std::pair{"bucket", &read.bucket}, std::pair{"photosId", &read.photos_id},
                            std::pair{"title", &read.title}}) {
    const auto value = request->find(key);
    if (value == request->end() || !value->is_string()) return std::nullopt;
    *field = value->get<std::string>();
  }
  const auto pages = request->find("pages");
  if (pages == request->end() || !pages->is_number_unsigned() || pages->get<std::uint64_t>() > UINT32_MAX)
    return std::nullopt;
  read.pages = pages->get<std::uint32_t>();
  return read;
}

// A record is a few hundred bytes (the request's title is the longest part); anything much longer
// was not written by this program.
constexpr std::size_t kLongestRecord = 16384;

}  // namespace

Status write_download_record(const App& app, std::string_view folder_name, const DownloadRecord& record) {
  auto path = record_path(app, folder_name);
  if (!path) return path.take_error();
  std::error_code error;
  fs::create_directories(path->parent_path(), error);
  if (error) return fail(system_error_text(error.value()));
  nlohmann::ordered_json json{{"folder", folder_name}, {"pages", record.pages}, {"finished", record.finished}};
  if (record.request) {
    const auto& request = *record.request;
    json["request"] = {{"mangaId", request.manga_id}, {"host", request.host},   {"bucket", request.bucket},
                       {"photosId", request.photos_id}, {"title", request.title}, {"pages", request.pages}};
  }
  auto file = AtomicFile::create(*path);
  if (!file) return file.take_error();
  if (auto written = file->write(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); !written)
    return written;
  return file->commit();
}

std::optional<DownloadRecord> read_download_record(const App& app, std::string_view folder_name) {
  auto path = record_path(app, folder_name);
  if (!path) return std::nullopt;
  const auto text = platform::read_small_file(*path, kLongestRecord);
  if (!text) return std::nullopt;
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  // The folder's name is kept too, so that a record is never taken for another folder's.
  if (!json.is_object() || json.value("folder", nlohmann::json()) != std::string(folder_name)) return std::nullopt;
  const auto pages = json.find("pages");
  const auto finished = json.find("finished");
  if (pages == json.end() || !pages->is_number_unsigned() || finished == json.end() || !finished->is_boolean())
    return std::nullopt;
  if (pages->get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
  return DownloadRecord{pages->get<std::uint32_t>(), finished->get<bool>(), request_of(json)};
}

Status forget_download_record(const App& app, std::string_view folder_name) {
  auto path = record_path(app, folder_name);
  if (!path) return path.take_error();
  std::error_code error;
  fs::remove(*path, error);
  if (error) return fail(system_error_text(error.value()));
  return {};
}

}  // namespace quarn::images
