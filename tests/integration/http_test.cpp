// The HTTP adapter against a loopback server: the limits that end a request, in the image
// fetcher's words for them.
#include "platform/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "images/limit_texts.h"
#include "support/image_server.h"

namespace quarn::platform {
namespace {

using testing::png_body;
using testing::ServedResponse;

// Keeps a 2xx body in memory, to look at what the client delivered.
class KeptBody : public BodySink {
 public:
  // Calls are counted because an empty body and a body that was never offered leave the same empty
  // string.
  Status begin(const HttpResponse& /*head*/) override {
    ++begun;
    return {};
  }
  // The piece is a view, so its bytes are copied before the call returns.
  Status write(std::string_view piece) override {
    bytes.append(piece);
    ++pieces;
    return {};
  }
  int begun = 0;
  int pieces = 0;
  std::string bytes;
};

using HttpLimitsTest = testing::ImageServerTest;

TEST_F(HttpLimitsTest, ABodyOverTheLimitFails) {
  server->serve_image("/big", "image/png", std::string(64, 'b'));
  // The body has 64 bytes and the limit is 63, so it is over by one. The number in the error text
  // comes from the limit set here.
  auto client = HttpClient::create(&images::image_limit_text, {.max_body = 63});
  ASSERT_TRUE(client) << client.error();
  KeptBody big;
  auto response = client->get(server->url("/big"), {}, big);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "Image too large: more than 63 bytes");

  // The same client goes on to serve a body that fits, and drops a failed answer's body.
  server->serve_image("/small", "image/png", std::string(63, 's'));
  KeptBody small;
  auto fits = client->get(server->url("/small"), {}, small);
  ASSERT_TRUE(fits) << fits.error();
  // Exactly 63 bytes pass, so the limit itself is still allowed, and the failed request before has
  // not spoiled the client.
  EXPECT_EQ(small.bytes, std::string(63, 's'));
  // This body is over the limit as well, yet the answer is a response with its status and not an
  // error, because the body of a failed answer never reaches the sink.
  server->serve("/gone", ServedResponse{.status = 410, .body = std::string(64, 'g')});
  KeptBody gone;
  auto dropped = client->get(server->url("/gone"), {}, gone);
  ASSERT_TRUE(dropped) << dropped.error();
  EXPECT_EQ(dropped->status, 410);
  EXPECT_EQ(gone.begun, 0);
  EXPECT_TRUE(gone.bytes.empty());
}

TEST_F(HttpLimitsTest, EveryRequestEndsInBoundedTime) {
  // Longer than 20,000 bytes, so at 1,000 bytes each quarter second it needs about 5 seconds.
  const std::string body = png_body() + std::string(20'000, 'x');
  struct Case {
    const char* name;
    ServedResponse answer;
    // The slow rule is 2,048 bytes in 2 seconds, hence 1,024 a second in the text. The steady case
    // sends about 8,000 bytes per window against 1,000 asked for, so it passes that rule and ends
    // at the 3-second total instead.
    HttpLimits limits;
    const char* error;
  } cases[] = {
      // The old rule (a byte a second keeps a request alive) never ended this one.
      {"a body dripping 2 bytes a second",
       {.headers = {{"Content-Type", "image/png"}}, .body = body, .piece = 2, .piece_delay = 0.5},
       {.slow_window = std::chrono::seconds(2), .slow_bytes = 2048},
       "Image server too slow: less than 1024 bytes per second over 2 seconds"},
      {"the head, then nothing",
       {.headers = {{"Content-Type", "image/png"}}, .body = body, .stall_after = 0, .stall_seconds = 60},
       {.slow_window = std::chrono::seconds(2), .slow_bytes = 2048},
       "Image server too slow: less than 1024 bytes per second over 2 seconds"},
      {"steady but longer than the whole request may take",
       {.headers = {{"Content-Type", "image/png"}}, .body = body, .piece = 1000, .piece_delay = 0.25},
       {.slow_window = std::chrono::seconds(2), .slow_bytes = 1000, .total_timeout = std::chrono::seconds(3)},
       "Image request not finished within 3 seconds"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    server->serve("/slow", item.answer);
    auto client = HttpClient::create(&images::image_limit_text, item.limits);
    ASSERT_TRUE(client) << client.error();
    KeptBody kept;
    auto response = client->get(server->url("/slow"), {}, kept);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), item.error);
  }
}

TEST_F(HttpLimitsTest, AnOversizedHeaderBlockIsNamedAsSuch) {
  struct Case {
    const char* name;
    // One case is too large in a single header, the other in the sum of many small ones, about
    // 200,000 bytes each against 102,400.
    testing::HeaderList headers;
  } cases[] = {
      {"one header of 200 KB", {{"X-Padding", std::string(200'000, 'a')}}},
      {"2,000 headers of 100 bytes", testing::HeaderList(2000, {"X-Padding", std::string(88, 'a')})},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    auto headers = item.headers;
    // Type and body are those of a valid image, so the headers' size is the one thing that can
    // fail.
    headers.emplace_back("Content-Type", "image/png");
    server->serve("/heavy", ServedResponse{.headers = headers, .body = png_body()});
    // No limits are passed, so the header limit applies without being asked for.
    auto client = HttpClient::create(&images::image_limit_text);
    ASSERT_TRUE(client) << client.error();
    KeptBody kept;
    auto response = client->get(server->url("/heavy"), {}, kept);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "Image server answer too large: its header block exceeds 102400 bytes");
  }
}

}  // namespace
}  // namespace quarn::platform
