/*
 * Decodes JSON values into ImageRequest and MangaDownloadRequest, and writes DownloadProgress as
 * JSON. Each record has a table of its fields, and decode_record walks that table for both
 * accepted forms, an object or an array. The decode functions in the table fill the record one
 * field at a time, and the first failure ends the decoding with its text passed up unchanged. Only
 * types and number ranges are judged here, not what the identifiers contain.
 */
#include "images/requests.h"

#include <array>
#include <cstdio>
#include <limits>
#include <string_view>

namespace quarn::images {

namespace {

using nlohmann::json;

constexpr const char* kText = "a string";
constexpr const char* kU32 = "u32";

// Text as a quoted literal in an error message, escaped so the message stays one readable line.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escape[12];
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// What a value is, as a decoding error names it.
std::string unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      // A reference is enough here, since quoted builds its own copy.
      return "string " + quoted(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unit value";
}

// A number 5 where text is due gives "invalid type: integer `5`, expected a string".
Error invalid_type(const json& value, std::string_view expected) {
  return fail("invalid type: " + unexpected(value) + ", expected " + std::string(expected));
}

Result<std::string> decode_text(const json& value) {
  if (!value.is_string()) return invalid_type(value, kText);
  return value.get<std::string>();
}

Result<std::uint32_t> decode_u32(const json& value) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // Only integers written without fraction or exponent: the parser keeps 3.0 and 1e2 as floats.
  if (value.is_number_unsigned()) {
    // Read at 64 bits so that the comparison comes before the narrowing: 4294967295 is accepted,
    // 4294967296 is refused instead of wrapping to 0.
    const auto number = value.get<std::uint64_t>();
    if (number > kMax) return fail("invalid value: integer `" + value.dump() + "`, expected u32");
    return static_cast<std::uint32_t>(number);
  }
  // Unsigned values have returned above, so this one is stored as signed. Parsed text gets here
  // only with negative numbers, but a value built in code may hold a positive one, hence both
  // bounds.
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < 0 || number > static_cast<std::int64_t>(kMax))
      return fail("invalid value: integer `" + value.dump() + "`, expected u32");
    return static_cast<std::uint32_t>(number);
  }
  return invalid_type(value, kU32);
}

// One row of a record's table. may_be_missing counts only for the object form; in an array every
// position must be present.
template <class Record>
struct Field {
  const char* key;
  bool may_be_missing;
  Status (*decode)(const json& value, Record& record);
};

// The member is a template argument, so each use is a plain function that fits the decode pointer
// of Field.
template <class Record, std::string Record::*member>
Status text_into(const json& value, Record& record) {
  auto text = decode_text(value);
  if (!text) return text.take_error();
  record.*member = std::move(*text);
  return {};
}

// Reads a record written as an object (unknown keys ignored) or as an array of its values in field order.
template <class Record, std::size_t N>
Result<Record> decode_record(const json& value, std::string_view name, const std::array<Field<Record>, N>& fields) {
  // Starts from the defaults, which is what an absent optional key leaves in place.
  Record record;
  if (value.is_object()) {
    std::array<bool, N> seen{};
    // A wrong value is reported before any missing field, because the check for missing ones waits
    // until all keys are read. An unknown key matches no row and is passed over.
    for (const auto& [key, item] : value.items()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (key != fields[i].key) continue;
        if (auto status = fields[i].decode(item, record); !status) return status.take_error();
        seen[i] = true;
      }
    }
    for (std::size_t i = 0; i < N; ++i)
      if (!seen[i] && !fields[i].may_be_missing) return fail(std::string("missing field `") + fields[i].key + "`");
    return record;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < N; ++i) {
      // Checked position by position, so a bad early element is reported before a short length.
      // Two good texts for an ImageRequest give "invalid length 2, expected struct ImageRequest
      // with 5 elements".
      if (i >= value.size())
        return fail("invalid length " + std::to_string(value.size()) + ", expected struct " + std::string(name) +
                    " with " + std::to_string(N) + " elements");
      if (auto status = fields[i].decode(value[i], record); !status) return status.take_error();
    }
    // Extra elements are refused, unlike unknown keys in an object, but only after the first N
    // have decoded.
    if (value.size() > N)
      return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    return record;
  }
  return invalid_type(value, "struct " + std::string(name));
}

// The row order is the order of the array form, so moving a row changes which element fills which
// field.
const std::array<Field<ImageRequest>, 5> kImageRequestFields{{
    {"mangaId", false, text_into<ImageRequest, &ImageRequest::manga_id>},
    {"host", false, text_into<ImageRequest, &ImageRequest::host>},
    {"bucket", false, text_into<ImageRequest, &ImageRequest::bucket>},
    {"photosId", false, text_into<ImageRequest, &ImageRequest::photos_id>},
    {"page", true,
     [](const json& value, ImageRequest& record) -> Status {
       // null means the same as leaving the key out. The array form needs it, as its fifth element
       // cannot be omitted.
       if (value.is_null()) {
         record.page.reset();
         return {};
       }
       auto page = decode_u32(value);
       if (!page) return page.take_error();
       record.page = *page;
       return {};
     }},
}};

// Here too the row order is the array form's. Unlike "page" above, "pages" is required and null is
// an error; 0 decodes without complaint.
const std::array<Field<MangaDownloadRequest>, 6> kMangaDownloadRequestFields{{
    {"mangaId", false, text_into<MangaDownloadRequest, &MangaDownloadRequest::manga_id>},
    {"host", false, text_into<MangaDownloadRequest, &MangaDownloadRequest::host>},
    {"bucket", false, text_into<MangaDownloadRequest, &MangaDownloadRequest::bucket>},
    {"photosId", false, text_into<MangaDownloadRequest, &MangaDownloadRequest::photos_id>},
    {"title", false, text_into<MangaDownloadRequest, &MangaDownloadRequest::title>},
    {"pages", false,
     [](const json& value, MangaDownloadRequest& record) -> Status {
       auto pages = decode_u32(value);
       if (!pages) return pages.take_error();
       record.pages = *pages;
       return {};
     }},
}};

}  // namespace

Result<ImageRequest> decode_image_request(const nlohmann::json& value) {
  return decode_record(value, "ImageRequest", kImageRequestFields);
}

Result<MangaDownloadRequest> decode_manga_download_request(const nlohmann::json& value) {
  return decode_record(value, "MangaDownloadRequest", kMangaDownloadRequestFields);
}

std::string to_json(const DownloadProgress& progress) {
  // Put together by hand because both values are unsigned numbers, which need no escaping.
  return "{\"current\":" + std::to_string(progress.current) + ",\"total\":" + std::to_string(progress.total) + "}";
}

}  // namespace quarn::images
