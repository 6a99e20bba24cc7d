#pragma once
// HTTPS GET requests for the image fetcher. One client serves the candidates of one call.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace quarn::platform {

// Sent as given and in this order; no other header is added apart from Host.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;           // the final status, after redirects
  std::string content_type;  // empty when absent or when it holds a byte other than HTAB or 0x20..0x7E
  std::string body;          // read only for a 2xx status
};

struct HttpLimits {
  long max_redirects = 5;
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds stall_timeout{60'000};  // no byte received for this long ends the request
  std::size_t max_body = std::size_t{100} << 20;
};

// HTTP/1.1 only, no cookies, no content encoding; servers are checked against the built-in roots
// only. Not for sharing between threads.
class HttpClient {
 public:
  static Result<HttpClient> create(const HttpLimits& limits = {});
  HttpClient(HttpClient&& other) noexcept;
  HttpClient& operator=(HttpClient&& other) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  // Fails with the transport's own error text (connection, TLS, too many redirects, a cut
  // exchange, a URL that does not parse) or when a 2xx body exceeds the limit.
  Result<HttpResponse> get(const std::string& url, const HttpHeaders& headers);

  struct State;

 private:
  explicit HttpClient(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace quarn::platform
