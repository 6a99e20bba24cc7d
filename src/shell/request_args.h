#pragma once
// Takes the argument "request" out of a call's payload, with the bridge's error texts.
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "common/result.h"
#include "images/requests.h"

namespace quarn {

// "invalid args `request` for command `{command}`: ", which every failure below begins with.
std::string invalid_request(std::string_view command);

// The value under "request", or "invalid args `request` for command `{command}`: " and what is
// missing.
Result<const nlohmann::json*> request_value(const bridge::Payload& args, std::string_view command);

// The record under "request", as `decode` reads it. Fails with
// "invalid args `request` for command `{command}`: " and what went wrong.
template <class Record>
Result<Record> request_arg(const bridge::Payload& args, std::string_view command,
                           Result<Record> (*decode)(const nlohmann::json&)) {
  auto value = request_value(args, command);
  if (!value) return value.take_error();
  auto record = decode(**value);
  if (!record) return fail(invalid_request(command) + record.error());
  return record;
}

inline Result<images::ImageRequest> image_request_arg(const bridge::Payload& args, std::string_view command) {
  return request_arg(args, command, &images::decode_image_request);
}
inline Result<images::MangaDownloadRequest> manga_download_request_arg(const bridge::Payload& args,
                                                                       std::string_view command) {
  return request_arg(args, command, &images::decode_manga_download_request);
}

}  // namespace quarn
