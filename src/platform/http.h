#pragma once
// HTTPS GET requests for the image fetcher, the body streamed to the caller as it arrives.
// One client serves the candidates of one call.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace quarn::platform {

// Sent as given and in this order; no other header is added apart from Host.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;           // the final status, after redirects
  std::string content_type;  // empty when absent or when it holds a byte other than HTAB or 0x20..0x7E
};

// Receives the body of a 2xx answer. A failure it answers ends the request with that text.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Once, before the first piece (also for an empty body).
  virtual Status begin(const HttpResponse& head) = 0;
  virtual Status write(std::string_view piece) = 0;
};

struct HttpLimits {
  long max_redirects = 5;
  std::chrono::milliseconds connect_timeout{30'000};
  // Every request ends in bounded time: fewer than `slow_bytes` received in any `slow_window`
  // fails it (the default is 1 KiB/s over 60 s), and so does not being done after `total_timeout`.
  std::chrono::milliseconds slow_window{60'000};
  std::size_t slow_bytes = std::size_t{60} << 10;
  std::chrono::milliseconds total_timeout{600'000};
  std::size_t max_body = std::size_t{100} << 20;
  // The head of one answer (the status line and every header line) may not be larger.
  std::size_t max_head = std::size_t{100} << 10;
  // The body of a non-2xx answer is read and dropped up to this size, so the connection serves the
  // next request; a larger one is cut off, which closes the connection.
  std::size_t max_drained_body = std::size_t{64} << 10;
};

// The limit that ended a request: its head grew past `max_head`, its 2xx body past `max_body`,
// it lasted past `total_timeout`, or less than `slow_bytes` arrived within `slow_window`.
enum class LimitPassed { Head, Body, Duration, Rate };
// The error text of a request that passed a limit. The caller gives it: it knows what it fetches.
using LimitWording = std::string (*)(LimitPassed passed, const HttpLimits& limits);

// HTTP/1.1 only, no cookies, no content encoding; servers are checked against the built-in roots
// only; a redirect of an HTTPS request may only go to HTTPS. Not for sharing between threads.
class HttpClient {
 public:
  static Result<HttpClient> create(LimitWording wording, const HttpLimits& limits = {});
  HttpClient(HttpClient&& other) noexcept;
  HttpClient& operator=(HttpClient&& other) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  // Answers the final status and type once the whole answer has been read. A 2xx body goes to
  // `body`; any other is dropped. Fails with the transport's own error text (connection, TLS, too
  // many redirects, a cut exchange, a URL that does not parse), with a text of its own for a
  // redirect from HTTPS elsewhere, with the wording's text for a limit passed (an oversized head
  // or 2xx body, a stalled or overlong request), or with the sink's failure.
  Result<HttpResponse> get(const std::string& url, const HttpHeaders& headers, BodySink& body);

  struct State;

 private:
  explicit HttpClient(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace quarn::platform
