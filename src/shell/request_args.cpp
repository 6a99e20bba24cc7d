#include "shell/request_args.h"

#include <string>

namespace quarn {

namespace {

constexpr std::string_view kKey = "request";

template <class Record>
Result<Record> request_arg(const bridge::Payload& args, std::string_view command,
                           Result<Record> (*decode)(const nlohmann::json&)) {
  const std::string prefix = "invalid args `" + std::string(kKey) + "` for command `" + std::string(command) + "`: ";
  const auto* json = std::get_if<nlohmann::json>(&args);
  if (json == nullptr)
    return fail(prefix + "command " + std::string(command) + " expected a value for key " + std::string(kKey) +
                " but the IPC call used a bytes payload");
  // Arguments that are not an object hold no keys at all.
  const auto found = json->is_object() ? json->find(std::string(kKey)) : json->end();
  if (found == json->end())
    return fail(prefix + "command " + std::string(command) + " missing required key " + std::string(kKey));
  auto record = decode(*found);
  if (!record) return fail(prefix + record.error());
  return record;
}

}  // namespace

Result<images::ImageRequest> image_request_arg(const bridge::Payload& args, std::string_view command) {
  return request_arg(args, command, &images::decode_image_request);
}

Result<images::MangaDownloadRequest> manga_download_request_arg(const bridge::Payload& args, std::string_view command) {
  return request_arg(args, command, &images::decode_manga_download_request);
}

}  // namespace quarn
