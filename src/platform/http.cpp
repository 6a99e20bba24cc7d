#include "platform/http.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <optional>
#include <span>
#include <string_view>

namespace quarn::embedded {
std::span<const unsigned char> mozilla_roots_pem();
std::span<const unsigned char> test_ca_pem();
}  // namespace quarn::embedded

namespace quarn::platform {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// The only roots trusted: the Mozilla list, plus a test CA in test builds.
const std::string& trusted_roots() {
  static const std::string roots = [] {
    auto mozilla = embedded::mozilla_roots_pem();
    auto test = embedded::test_ca_pem();
    std::string pem(mozilla.begin(), mozilla.end());
    pem += '\n';
    pem.append(test.begin(), test.end());
    return pem;
  }();
  return roots;
}

// The roots parsed once for the whole process: parsing some 140 certificates for every
// connection cost more than the exchange itself, and serialised concurrent downloads.
X509_STORE* trusted_store() {
  static X509_STORE* store = [] {
    X509_STORE* created = X509_STORE_new();
    const std::string& pem = trusted_roots();
    BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
      X509_STORE_add_cert(created, certificate);
      X509_free(certificate);
    }
    BIO_free(input);
    return created;
  }();
  return store;
}

CURLcode use_trusted_store(CURL* /*handle*/, void* ssl_context, void* /*user*/) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), trusted_store());
  return CURLE_OK;
}

// Connections (and TLS sessions and name lookups) are kept between calls: every page of a
// download used to pay a new TLS handshake. Each call still has a client of its own.
CURLSH* shared_connections() {
  static std::mutex locks[CURL_LOCK_DATA_LAST];
  static CURLSH* share = [] {
    CURLSH* created = curl_share_init();
    curl_share_setopt(created, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void*) {
      locks[data].lock();
    });
    curl_share_setopt(created, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void*) { locks[data].unlock(); });
    curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    return created;
  }();
  return share;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_whitespace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// A value that is not plain visible ASCII (or tabs) is treated as absent.
std::string printable_or_empty(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return {};
  }
  return std::string(value);
}

}  // namespace

struct HttpClient::State {
  std::unique_ptr<CURL, EasyDeleter> handle;
  HttpLimits limits;
  char error[CURL_ERROR_SIZE] = {};
  // Per request:
  std::optional<std::string> content_type;
  std::string body;
  bool body_skipped = false;
  bool too_large = false;

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* state = static_cast<State*>(user);
    const std::string_view line(data, size * count);
    // Every response of a redirect chain starts with its status line; only the last one counts.
    if (line.starts_with("HTTP/")) {
      state->content_type.reset();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && !state->content_type) {
      if (equals_ignoring_case(line.substr(0, colon), "content-type"))
        state->content_type = std::string(trim_whitespace(line.substr(colon + 1)));
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* state = static_cast<State*>(user);
    const std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(state->handle.get(), CURLINFO_RESPONSE_CODE, &status);
    // The body of a failed answer is dropped anyway: stop the transfer instead of reading it.
    if (status < 200 || status > 299) {
      state->body_skipped = true;
      return 0;
    }
    if (length > state->limits.max_body - state->body.size()) {
      state->too_large = true;
      return 0;
    }
    state->body.append(data, length);
    return length;
  }
};

HttpClient::HttpClient(std::unique_ptr<State> state) : m_state(std::move(state)) {}
HttpClient::HttpClient(HttpClient&& other) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&& other) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(const HttpLimits& limits) {
  static std::once_flag global_init;
  static CURLcode global_status = CURLE_OK;
  std::call_once(global_init, [] { global_status = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (global_status != CURLE_OK) return fail(curl_easy_strerror(global_status));

  auto state = std::make_unique<State>();
  state->limits = limits;
  state->handle.reset(curl_easy_init());
  if (!state->handle) return fail("Could not create the HTTP client");
  CURL* handle = state->handle.get();

  CURLcode status = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (status == CURLE_OK) status = curl_easy_setopt(handle, option, value);
  };
  set(CURLOPT_ERRORBUFFER, state->error);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, limits.max_redirects);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Debian's own store must never widen the trusted set.
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(CURLOPT_SSL_CTX_FUNCTION, &use_trusted_store);
  set(CURLOPT_SHARE, shared_connections());
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>((limits.stall_timeout.count() + 999) / 1000));
  set(CURLOPT_HEADERFUNCTION, &State::on_header);
  set(CURLOPT_HEADERDATA, state.get());
  set(CURLOPT_WRITEFUNCTION, &State::on_body);
  set(CURLOPT_WRITEDATA, state.get());
  if (status != CURLE_OK) return fail(curl_easy_strerror(status));
  return HttpClient(std::move(state));
}

Result<HttpResponse> HttpClient::get(const std::string& url, const HttpHeaders& headers) {
  State& state = *m_state;
  CURL* handle = state.handle.get();
  state.content_type.reset();
  state.body.clear();
  state.body_skipped = false;
  state.too_large = false;
  state.error[0] = '\0';

  ListPtr list;
  bool has_accept = false;
  auto append = [&](const std::string& line) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (!longer) return false;  // the list so far is still owned by `list`
    (void)list.release();
    list.reset(longer);
    return true;
  };
  for (const auto& [name, value] : headers) {
    has_accept = has_accept || equals_ignoring_case(name, "accept");
    // "Name;" is how an empty value is sent; "Name:" would remove the header.
    if (!append(value.empty() ? name + ";" : name + ": " + value)) return fail("Out of memory");
  }
  // Otherwise the transport adds an Accept header of its own.
  if (!has_accept && !append("Accept:")) return fail("Out of memory");

  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
  const CURLcode code = curl_easy_perform(handle);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));

  if (state.too_large) return fail("Image too large: more than " + std::to_string(state.limits.max_body) + " bytes");
  const bool stopped_on_purpose = code == CURLE_WRITE_ERROR && state.body_skipped;
  if (code != CURLE_OK && !stopped_on_purpose)
    return fail(state.error[0] != '\0' ? std::string(state.error) : std::string(curl_easy_strerror(code)));

  HttpResponse response;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  if (state.content_type) response.content_type = printable_or_empty(*state.content_type);
  if (response.status >= 200 && response.status <= 299) response.body = std::move(state.body);
  state.body = {};
  return response;
}

}  // namespace quarn::platform
