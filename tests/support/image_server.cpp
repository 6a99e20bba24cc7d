/*
 * Runs a Python helper as a child process and drives it over two pipes: one JSON line to its
 * standard input, one JSON line back from its standard output. The child's first line carries its
 * two ports, so the constructor reads it before any command can be sent. Routes, the request log
 * and clearing all pass through command(), which pairs each answer with its question. The fixture
 * at the end starts one server per test and supplies requests that point at it.
 */
#include "support/image_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/source_paths.h"

extern char** environ;

namespace quarn::testing {

namespace {

// JSON text must be UTF-8; the server turns each character back into one byte.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      // Two bytes hold the top two and the low six bits: 0xE9 becomes 0xC3 0xA9.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    // Without the unsigned cast, a byte from 0x80 up could be negative and index before the table.
    // 0x89 gives "89".
    hex.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
    hex.push_back(kHex[static_cast<unsigned char>(c) & 0x0F]);
  }
  return hex;
}

std::optional<std::string> read_line(FILE* file) {
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file)) {
    line += buffer;
    // fgets returns at most 4095 characters at a time, so a longer line is put together from
    // several reads.
    if (line.ends_with('\n')) return line;
  }
  // Input that ends without a newline still yields its last text; nullopt means that nothing at
  // all was read.
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace

std::string png_body() { return std::string("\x89PNG\r\n\x1a\n", 8) + "png image data"; }
std::string jpeg_body() { return std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg image data"; }
// The explicit length of 12 keeps the zero bytes, at the first of which a plain C string would
// end.
std::string webp_body() { return std::string("RIFF\x16\0\0\0WEBP", 12) + "VP8L webp image data"; }

std::string ImageServer::ca_file() { return test_ca_file(); }

ImageServer::ImageServer() {
  const std::filesystem::path ca = ca_file();
  if (ca.empty()) {
    m_error = "the build trusts no test CA";
    return;
  }
  int to_server[2];
  int from_server[2];
  // Close-on-exec keeps the child from inheriting the parent's ends. If it held the write end of
  // its own input, it would not see that input end when the destructor closes the stream. The
  // copies made on 0 and 1 below do not carry the flag, so they survive the exec.
  if (::pipe2(to_server, O_CLOEXEC) != 0 || ::pipe2(from_server, O_CLOEXEC) != 0) {
    m_error = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
  std::string program = python_program();
  std::string script = source_dir() + "/tests/support/image_server.py";
  std::string cert = (ca.parent_path() / "server.pem").string();
  std::string key = (ca.parent_path() / "server.key").string();
  char* argv[] = {program.data(), script.data(), cert.data(), key.data(), nullptr};
  const int status = posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_server[0]);
  ::close(from_server[1]);
  // The child's ends are closed on this side by now, so if the child dies, read_line meets the end
  // of input and does not block.
  m_to_server = ::fdopen(to_server[1], "w");
  m_from_server = ::fdopen(from_server[0], "r");
  if (status != 0) {
    // The value of m_pid is unspecified after a failed spawn; -1 makes the destructor skip the
    // wait and the kill.
    m_pid = -1;
    m_error = "could not start python3";
    return;
  }
  auto line = read_line(m_from_server);
  if (!line) {
    m_error = "the image server did not start";
    return;
  }
  const auto ports = nlohmann::json::parse(*line);
  m_port = ports.at("port").get<int>();
  m_plain_port = ports.at("plain_port").get<int>();
}

ImageServer::~ImageServer() {
  if (m_to_server) std::fclose(m_to_server);  // the server exits at the end of its input
  if (m_from_server) std::fclose(m_from_server);
  if (m_pid <= 0) return;
  // Polls for up to about 5 seconds, 1000 times 5 ms, before killing the child. Either way waitpid
  // collects it, so no zombie stays behind.
  for (int i = 0; i < 1000; ++i) {
    if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

nlohmann::json ImageServer::command(const nlohmann::json& line) {
  // Held over both the write and the read, so that two threads cannot take each other's answers.
  std::lock_guard lock(m_mutex);
  const std::string text = line.dump() + "\n";
  std::fputs(text.c_str(), m_to_server);
  // Without the flush the line could stay in the stdio buffer, leaving both processes waiting for
  // each other.
  std::fflush(m_to_server);
  auto answer = read_line(m_from_server);
  if (!answer) throw std::runtime_error("the image server stopped");
  return nlohmann::json::parse(*answer);
}

void ImageServer::serve(const std::string& path, const ServedResponse& response) {
  nlohmann::json headers = nlohmann::json::array();
  // An array of pairs, not an object, keeps the order of the headers and allows a name to repeat.
  for (const auto& [name, value] : response.headers) headers.push_back({name, latin1_to_utf8(value)});
  nlohmann::json line = {
      {"op", "route"},
      {"path", path},
      {"status", response.status},
      {"headers", headers},
      {"body", to_hex(response.body)},
  };
  // The optional is tested, not its number, so a cut after 0 bytes is sent too.
  if (response.cut_after) line["cut_after"] = *response.cut_after;
  if (response.stall_after) {
    line["stall_after"] = *response.stall_after;
    line["stall_seconds"] = response.stall_seconds;
  }
  if (response.piece) {
    line["piece"] = *response.piece;
    line["piece_delay"] = response.piece_delay;
  }
  command(line);
}

void ImageServer::serve_image(const std::string& path, const std::string& content_type, const std::string& body) {
  serve(path, ServedResponse{.headers = {{"Content-Type", content_type}}, .body = body});
}

void ImageServer::redirect_chain(const std::string& from, int hops, const std::string& target) {
  std::string current = from;
  // From "/a" with 2 hops to "/t", "/a" points at "/a/hop-1" and that one at "/t". With 0 hops no
  // route is added.
  for (int hop = 1; hop <= hops; ++hop) {
    const std::string next = hop == hops ? target : from + "/hop-" + std::to_string(hop);
    serve(current, ServedResponse{.status = 302, .headers = {{"Location", next}}});
    current = next;
  }
}

std::vector<LoggedRequest> ImageServer::requests() {
  std::vector<LoggedRequest> requests;
  const nlohmann::json answer = command({{"op", "log"}});
  for (const auto& entry : answer.at("requests")) {
    LoggedRequest request{entry.at("method"), entry.at("path"), entry.at("version"), {}, entry.at("connection")};
    for (const auto& header : entry.at("headers")) request.headers.emplace_back(header.at(0), header.at(1));
    requests.push_back(std::move(request));
  }
  return requests;
}

std::vector<std::string> ImageServer::request_paths() {
  std::vector<std::string> paths;
  for (const auto& request : requests()) paths.push_back(request.path);
  return paths;
}

void ImageServer::clear() { command({{"op", "clear"}}); }

int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 from the initialisation, so bind lets the kernel pick a free one and
  // getsockname writes it into `address`, in network byte order.
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

void ImageServerTest::SetUp() {
  // The skip returns from SetUp at once, so no server is built, and the test body does not run.
  if (ImageServer::ca_file().empty()) GTEST_SKIP() << "configure with -DQUARN_TEST_CA to run the HTTPS tests";
  server = std::make_unique<ImageServer>();
  // A fatal failure here also keeps the body from running, so tests need not check error()
  // themselves.
  ASSERT_EQ(server->error(), "");
}

images::ImageRequest ImageServerTest::request(std::optional<std::uint32_t> page) const {
  return {"12345", server->host(), "b7", "p9", page};
}

// The folders repeat the "b7" and "p9" of request(); change them together.
std::string ImageServerTest::remote_path(std::string_view name) { return "/b7/p9/" + std::string(name); }

}  // namespace quarn::testing
