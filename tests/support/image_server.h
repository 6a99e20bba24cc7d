#pragma once
// A real HTTPS image server on 127.0.0.1 (tests/support/image_server.py), trusted through the
// test CA that the build embeds, with a log of the requests it received.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "images/requests.h"
#include "support/fake_app.h"

namespace quarn::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ServedResponse {
  int status = 200;
  HeaderList headers;  // values are raw bytes, sent in this order before Content-Length
  std::string body;
  std::optional<std::size_t> cut_after;    // close the connection after this many body bytes
  std::optional<std::size_t> stall_after;  // send this many body bytes, then nothing for a while
  int stall_seconds = 5;
  std::optional<std::size_t> piece;  // send the body in writes of this many bytes,
  double piece_delay = 0;            // this many seconds apart
};

struct LoggedRequest {
  std::string method;
  std::string path;
  std::string version;
  HeaderList headers;
  int connection = 0;  // the client's port: requests on one connection share it
};

// Bodies that start with each format's signature.
std::string png_body();
std::string jpeg_body();
std::string webp_body();

class ImageServer {
 public:
  // The CA the build trusts (QUARN_TEST_CA), or empty when there is none.
  static std::string ca_file();

  // Starts the server; check error() before use.
  ImageServer();
  ~ImageServer();
  ImageServer(const ImageServer&) = delete;
  ImageServer& operator=(const ImageServer&) = delete;

  [[nodiscard]] const std::string& error() const { return m_error; }
  [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
  [[nodiscard]] std::string url(std::string_view path) const { return "https://" + host() + std::string(path); }
  // The same routes over plain HTTP.
  [[nodiscard]] std::string plain_url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_plain_port) + std::string(path);
  }

  void serve(const std::string& path, const ServedResponse& response);
  void serve_image(const std::string& path, const std::string& content_type, const std::string& body);
  // `from` answers 302 and so on, `hops` redirects in all, the last one pointing at `target`.
  void redirect_chain(const std::string& from, int hops, const std::string& target);
  [[nodiscard]] std::vector<LoggedRequest> requests();
  [[nodiscard]] std::vector<std::string> request_paths();
  void clear();

 private:
  nlohmann::json command(const nlohmann::json& line);

  std::mutex m_mutex;
  std::string m_error;
  int m_port = 0;
  int m_plain_port = 0;
  pid_t m_pid = -1;
  FILE* m_to_server = nullptr;
  FILE* m_from_server = nullptr;
};

// A port on 127.0.0.1 with nothing listening on it.
int closed_port();

// A FakeApp and a running ImageServer; skips when the build trusts no test CA.
class ImageServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // A valid request whose host is the server; "page" absent.
  [[nodiscard]] images::ImageRequest request(std::optional<std::uint32_t> page = std::nullopt) const;
  // "/<bucket>/<photosId>/<name>" of request().
  [[nodiscard]] static std::string remote_path(std::string_view name);

  FakeApp app;
  std::unique_ptr<ImageServer> server;
};

}  // namespace quarn::testing
