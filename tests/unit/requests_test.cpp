/*
 * Checks how the requests for a page image and for a whole manga are read from JSON, how their
 * identifiers are judged, and how a failure is worded for the caller. The show functions turn a
 * decoded record or its error into one line, so good and bad input sit in the same tables.
 * Decoding and validation are separate steps: the decoder accepts empty identifiers, which
 * validate_request then refuses. The last test takes the whole path from a command's payload
 * through decoding and checks the text put in front of an error. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/requests.h"
#include "images/validate_request.h"
#include "shell/request_args.h"

namespace quarn::images {
namespace {

using nlohmann::json;

// A decoded record in one line, or its error text.
std::string show(const Result<ImageRequest>& r) {
  // The error stands in for the record, so a case expecting a record fails with the reason in
  // view.
  if (!r) return r.error();
  // An absent page is written as "none" to keep it apart from page 0, which the decoder accepts.
  return r->manga_id + "," + r->host + "," + r->bucket + "," + r->photos_id + "," +
         (r->page ? std::to_string(*r->page) : "none");
}

// Chosen over the function above by the type of the result. The title and the page count come
// last, as in the array form of this request.
std::string show(const Result<MangaDownloadRequest>& r) {
  if (!r) return r.error();
  return r->manga_id + "," + r->host + "," + r->bucket + "," + r->photos_id + "," + r->title + "," +
         std::to_string(r->pages);
}

struct DecodeCase {
  const char* json;
  // Either the line that show writes for the record or the full error text.
  const char* expected;
};

// The fields without their braces, so a case can add more after a comma. It is a macro because
// neighbouring string literals are joined only when they are literals: "{" IDS "}" becomes one
// complete object.
#define IDS R"("mangaId":"m","host":"h","bucket":"b","photosId":"p")"

// Keys are matched by exact spelling, so "Page" is an unknown key and is ignored, and of two equal
// keys the last one counts. A page that is absent or null gives none in an object, but an array
// must still hold a fifth value, null included. A number out of range is an invalid value, while
// 3.0 is an invalid type although it is whole. With {"page":"x"} the wrong type is reported, not
// the absent mangaId.
TEST(ImageRequest, DecodesObjectsAndArraysByTheRules) {
  const DecodeCase cases[] = {
      {"{" IDS R"(,"page":5})", "m,h,b,p,5"},
      {"{" IDS "}", "m,h,b,p,none"},
      {"{" IDS R"(,"page":null})", "m,h,b,p,none"},
      {"{" IDS R"(,"page":0})", "m,h,b,p,0"},
      {"{" IDS R"(,"page":4294967295})", "m,h,b,p,4294967295"},
      {"{" IDS R"(,"page":1,"page":2})", "m,h,b,p,2"},
      {"{" IDS R"(,"extra":{"x":[1]},"Page":"7"})", "m,h,b,p,none"},
      {R"({"mangaId":"","host":"","bucket":"","photosId":""})", ",,,,none"},
      // Numbers: integers 0..4294967295 only.
      {"{" IDS R"(,"page":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {"{" IDS R"(,"page":-1})", "invalid value: integer `-1`, expected u32"},
      {"{" IDS R"(,"page":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {"{" IDS R"(,"page":3.0})", "invalid type: floating point `3.0`, expected u32"},
      {"{" IDS R"(,"page":1e2})", "invalid type: floating point `100.0`, expected u32"},
      {"{" IDS R"(,"page":"1"})", R"(invalid type: string "1", expected u32)"},
      {"{" IDS R"(,"page":true})", "invalid type: boolean `true`, expected u32"},
      {"{" IDS R"(,"page":"a\"b\n"})", R"(invalid type: string "a\"b\n", expected u32)"},
      // Text fields: strings only, never null.
      {R"({"mangaId":null,"host":"h","bucket":"b","photosId":"p"})", "invalid type: null, expected a string"},
      {R"({"mangaId":1,"host":"h","bucket":"b","photosId":"p"})", "invalid type: integer `1`, expected a string"},
      {R"({"mangaId":"m","host":{},"bucket":"b","photosId":"p"})", "invalid type: map, expected a string"},
      {R"({"mangaId":"m","host":"h","bucket":[],"photosId":"p"})", "invalid type: sequence, expected a string"},
      // Missing keys: the first in field order is named; a wrong value is reported before a missing key.
      {"{}", "missing field `mangaId`"},
      {R"({"photosId":"p","host":"h"})", "missing field `mangaId`"},
      {R"({"mangaId":"m","bucket":"b","photosId":"p"})", "missing field `host`"},
      {R"({"mangaId":"m","host":"h","bucket":"b"})", "missing field `photosId`"},
      {R"({"page":"x"})", R"(invalid type: string "x", expected u32)"},
      // Arrays: exactly five values in field order.
      {R"(["m","h","b","p",5])", "m,h,b,p,5"},
      {R"(["m","h","b","p",null])", "m,h,b,p,none"},
      {R"(["m","h","b","p"])", "invalid length 4, expected struct ImageRequest with 5 elements"},
      {"[]", "invalid length 0, expected struct ImageRequest with 5 elements"},
      {R"(["m","h","b","p",5,6])", "invalid length 6, expected fewer elements in array"},
      {R"(["m",2,"b","p",5])", "invalid type: integer `2`, expected a string"},
      {R"(["m","h","b","p",-5])", "invalid value: integer `-5`, expected u32"},
      // Neither object nor array.
      {"5", "invalid type: integer `5`, expected struct ImageRequest"},
      {"null", "invalid type: null, expected struct ImageRequest"},
      {R"("m")", R"(invalid type: string "m", expected struct ImageRequest)"},
  };
  // Each text is valid JSON, so parsing succeeds and the errors compared here come from the
  // decoder.
  for (const auto& item : cases)
    EXPECT_EQ(show(decode_image_request(json::parse(item.json))), item.expected) << item.json;
}

// Unlike page in the other request, pages is required and null is refused. A "page" key means
// nothing to this record, so its wrong type goes unnoticed. A count of 0 and an empty title pass
// the decoder.
TEST(MangaDownloadRequest, DecodesObjectsAndArraysByTheRules) {
  const DecodeCase cases[] = {
      {"{" IDS R"(,"title":"T","pages":24})", "m,h,b,p,T,24"},
      {"{" IDS R"(,"title":"","pages":0,"page":"x"})", "m,h,b,p,,0"},
      {"{" IDS R"(,"title":"T"})", "missing field `pages`"},
      {"{" IDS R"(,"pages":1})", "missing field `title`"},
      {"{" IDS R"(,"title":null,"pages":1})", "invalid type: null, expected a string"},
      {"{" IDS R"(,"title":"T","pages":null})", "invalid type: null, expected u32"},
      {"{" IDS R"(,"title":"T","pages":-1})", "invalid value: integer `-1`, expected u32"},
      {"{" IDS R"(,"title":"T","pages":2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"(["m","h","b","p","T",3])", "m,h,b,p,T,3"},
      {R"(["m","h","b","p","T"])", "invalid length 5, expected struct MangaDownloadRequest with 6 elements"},
      {R"(["m","h","b","p","T",3,null])", "invalid length 7, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct MangaDownloadRequest"},
  };
  for (const auto& item : cases)
    EXPECT_EQ(show(decode_manga_download_request(json::parse(item.json))), item.expected) << item.json;
}

TEST(DownloadProgress, IsWrittenCurrentThenTotal) {
  EXPECT_EQ(to_json(DownloadProgress{3, 24}), R"({"current":3,"total":24})");
  // The largest 32-bit value has to come out unsigned and not as -1. The two numbers are written
  // as given, even when current is beyond total.
  EXPECT_EQ(to_json(DownloadProgress{4294967295U, 0}), R"({"current":4294967295,"total":0})");
}

// The fields are checked in the order mangaId, host, bucket, photosId, and the first bad one is
// named: with an empty mangaId and the host "a/b" the answer is about mangaId. A value is refused
// when it is empty or holds a slash, a backslash, two dots in a row, white space or broken UTF-8.
// Single dots pass, even as the whole value.
TEST(ValidateRequest, NamesTheFirstInvalidIdentifier) {
  struct Case {
    ImageRequest request;
    const char* expected;  // empty: valid
  };
  // The white-space cases sit beside near neighbours that must pass: U+200A is refused and U+200B
  // is not. This guards against a check that takes in a whole block of characters or knows only
  // the ASCII ones. Among the broken texts, "\xe3\x80" is a three-byte character cut off after two
  // bytes, and "\x80" is a continuation byte with nothing before it. The requests leave out the
  // page, which plays no part here.
  const Case cases[] = {
      {{"m-1_a", "img.example.com:8443", "b", "p"}, ""},
      {{"", "a/b", "b", "p"}, "Invalid mangaId"},
      {{"m", "a/b", "", "p"}, "Invalid host"},
      {{"m", "h", "a\\b", "p"}, "Invalid bucket"},
      {{"m", "h", "b", "a..b"}, "Invalid photosId"},
      {{"m", "h", "b", ".."}, "Invalid photosId"},
      {{"m", "h", "b", "a.b"}, ""},
      {{"m", "h", "b", "."}, ""},
      {{"m", "h", "b", ".a.b."}, ""},
      // White space in the Unicode sense, anywhere in the value.
      {{"m", "h", "a b", "p"}, "Invalid bucket"},
      {{"m", "h", "b\t", "p"}, "Invalid bucket"},
      {{"m", "h", "\r", "p"}, "Invalid bucket"},
      {{"m", "h", "a\u00A0b", "p"}, "Invalid bucket"},
      {{"m", "h", "a\u3000b", "p"}, "Invalid bucket"},
      {{"m", "h", "a\u0085", "p"}, "Invalid bucket"},
      {{"m", "h", "\u1680", "p"}, "Invalid bucket"},
      {{"m", "h", "\u2000", "p"}, "Invalid bucket"},
      {{"m", "h", "\u200A", "p"}, "Invalid bucket"},
      {{"m", "h", "\u2029", "p"}, "Invalid bucket"},
      {{"m", "h", "\u202F", "p"}, "Invalid bucket"},
      {{"m", "h", "\u205F", "p"}, "Invalid bucket"},
      // Characters next to the white-space ones, other punctuation and scripts pass.
      {{"m", "h", "a\u200Bb", "p"}, ""},
      {{"m", "h", "\u2030\u180E\u00A1\x1F", "p"}, ""},
      {{"漫画", "h", "b", "?#%@:~"}, ""},
      // Text that is not UTF-8, including an overlong "/" and a lone surrogate.
      {{"\xff", "h", "b", "p"}, "Invalid mangaId"},
      {{"a\xc0\xaf", "h", "b", "p"}, "Invalid mangaId"},
      {{"\xed\xa0\x80", "h", "b", "p"}, "Invalid mangaId"},
      {{"\xe3\x80", "h", "b", "p"}, "Invalid mangaId"},
      {{"\x80", "h", "b", "p"}, "Invalid mangaId"},
  };
  for (const auto& item : cases) {
    // True means valid; error() is read only when the check failed.
    const auto status = validate_request(item.request);
    EXPECT_EQ(status ? std::string() : status.error(), item.expected)
        << item.request.manga_id << " " << item.request.host << " " << item.request.bucket << " "
        << item.request.photos_id;
  }
}

// An error from the decoder is passed on word for word behind a prefix that names the argument and
// the command. A payload that is null or an array has no keys, so it is reported like an object
// without "request". A "request" that is present but null goes to the decoder and gets a type
// error instead.
TEST(RequestArgs, WrapsFailuresInTheBridgeText) {
  const std::string prefix = "invalid args `request` for command `download_page`: ";
  struct Case {
    // Holds either JSON or raw bytes. The bytes case spells "{}", which would parse as JSON, and
    // still has to be refused as a bytes payload.
    bridge::Payload args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {json::parse(R"({"request":["m","h","b","p",1],"other":1})"), "m,h,b,p,1"},
      {json::parse(R"({"other":1})"), prefix + "command download_page missing required key request"},
      {json::parse("[1]"), prefix + "command download_page missing required key request"},
      {json(), prefix + "command download_page missing required key request"},
      {std::vector<std::uint8_t>{'{', '}'},
       prefix + "command download_page expected a value for key request but the IPC call used a bytes payload"},
      {json::parse(R"({"request":null})"), prefix + "invalid type: null, expected struct ImageRequest"},
      {json::parse(R"({"request":{"mangaId":"m"}})"), prefix + "missing field `host`"},
  };
  // The command name is passed in by the caller and appears in the error text; a request that
  // decodes well shows no trace of it.
  for (const auto& item : cases) EXPECT_EQ(show(image_request_arg(item.args, "download_page")), item.expected);

  // The manga request gets the same wording with its own command name, followed by the first
  // absent field.
  EXPECT_EQ(show(manga_download_request_arg(json::parse(R"({"request":{}})"), "download_manga")),
            "invalid args `request` for command `download_manga`: missing field `mangaId`");
  // The array form is accepted inside the "request" key as well.
  EXPECT_EQ(show(manga_download_request_arg(json::parse(R"({"request":["m","h","b","p","T",2]})"), "download_manga")),
            "m,h,b,p,T,2");
}

}  // namespace
}  // namespace quarn::images
