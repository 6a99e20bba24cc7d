#include "platform/http.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "common/ascii.h"
#include "common/embedded.h"
#include "common/unique_handle.h"
#include "platform/descriptors.h"
#include "platform/shared_library.h"

namespace quarn::platform {

namespace {

// The transport and its TLS library, opened with the first client (see shared_library).
struct Transport {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&X509_STORE_new) store_new = nullptr;
  decltype(&X509_STORE_add_cert) store_add_cert = nullptr;
  decltype(&X509_free) certificate_free = nullptr;
  decltype(&BIO_new_mem_buf) bio_new_mem_buf = nullptr;
  decltype(&BIO_free) bio_free = nullptr;
  decltype(&PEM_read_bio_X509) pem_read_bio_x509 = nullptr;
  decltype(&SSL_CTX_set1_cert_store) ssl_ctx_set1_cert_store = nullptr;
};

Transport transport_functions;

// Opens both libraries once, and sets up the transport's global state: the loader's or the
// transport's error text otherwise, for this call and every later one.
Status open_transport() {
  static const Status opened = [] () -> Status {
    Transport& t = transport_functions;
    if (auto found = find_symbols("libcurl.so.4", {symbol_slot(t.global_init, "curl_global_init"),
                                                   symbol_slot(t.easy_init, "curl_easy_init"),
                                                   symbol_slot(t.easy_cleanup, "curl_easy_cleanup"),
                                                   symbol_slot(t.easy_setopt, "curl_easy_setopt"),
                                                   symbol_slot(t.easy_getinfo, "curl_easy_getinfo"),
                                                   symbol_slot(t.easy_perform, "curl_easy_perform"),
                                                   symbol_slot(t.easy_strerror, "curl_easy_strerror"),
                                                   symbol_slot(t.share_init, "curl_share_init"),
                                                   symbol_slot(t.share_setopt, "curl_share_setopt"),
                                                   symbol_slot(t.slist_append, "curl_slist_append"),
                                                   symbol_slot(t.slist_free_all, "curl_slist_free_all")});
        !found)
      return found;
    // The TLS library the transport was built with, whose contexts it hands to use_trusted_store.
    if (auto found = find_symbols("libssl.so.3", {symbol_slot(t.store_new, "X509_STORE_new"),
                                                  symbol_slot(t.store_add_cert, "X509_STORE_add_cert"),
                                                  symbol_slot(t.certificate_free, "X509_free"),
                                                  symbol_slot(t.bio_new_mem_buf, "BIO_new_mem_buf"),
                                                  symbol_slot(t.bio_free, "BIO_free"),
                                                  symbol_slot(t.pem_read_bio_x509, "PEM_read_bio_X509"),
                                                  symbol_slot(t.ssl_ctx_set1_cert_store, "SSL_CTX_set1_cert_store")});
        !found)
      return found;
    if (const CURLcode status = t.global_init(CURL_GLOBAL_DEFAULT); status != CURLE_OK)
      return fail(t.easy_strerror(status));
    return {};
  }();
  return opened;
}

// Only called once open_transport() succeeded.
const Transport& transport() { return transport_functions; }

void bio_free(BIO* bio) { (void)transport().bio_free(bio); }
void certificate_free(X509* certificate) { transport().certificate_free(certificate); }

}  // namespace

// The owners' deleters, outside the unnamed namespace: the client's state, which is not in it, holds them.
namespace transport_owners {
void easy_cleanup(CURL* handle) { transport().easy_cleanup(handle); }
void slist_free_all(curl_slist* list) { transport().slist_free_all(list); }
}  // namespace transport_owners

namespace {

using EasyPtr = UniqueHandle<CURL, &transport_owners::easy_cleanup>;
using ListPtr = UniqueHandle<curl_slist, &transport_owners::slist_free_all>;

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
    X509_STORE* created = transport().store_new();
    const std::string& pem = trusted_roots();
    const UniqueHandle<BIO, &bio_free> input(transport().bio_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    while (const UniqueHandle<X509, &certificate_free> certificate{
               transport().pem_read_bio_x509(input.get(), nullptr, nullptr, nullptr)})
      transport().store_add_cert(created, certificate.get());
    return created;
  }();
  return store;
}

CURLcode use_trusted_store(CURL* /*handle*/, void* ssl_context, void* /*user*/) {
  transport().ssl_ctx_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), trusted_store());
  return CURLE_OK;
}

// Connections (and TLS sessions and name lookups) are kept between calls: every page of a
// download used to pay a new TLS handshake. A call has a client of its own; a manga download keeps
// one for all its pages.
CURLSH* shared_connections() {
  static std::mutex locks[CURL_LOCK_DATA_LAST];
  static CURLSH* share = [] {
    CURLSH* created = transport().share_init();
    transport().share_setopt(created, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void*) {
      locks[data].lock();
    });
    transport().share_setopt(created, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void*) { locks[data].unlock(); });
    transport().share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    transport().share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    transport().share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    return created;
  }();
  return share;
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
  using Clock = std::chrono::steady_clock;

  std::optional<ConnectionSlot> slot;  // outlives the handle and its connection
  EasyPtr handle;
  HttpLimits limits;
  LimitWording wording = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  // Per request:
  BodySink* sink = nullptr;
  std::optional<std::string> content_type;
  std::optional<std::string> failure;  // a text of our own that ends the request
  std::size_t head_bytes = 0;          // of the answer being read, its interim heads included
  bool in_head = false;                // between a status line and the blank line after it
  bool interim = false;                // the head being read, or the last one, is a 1xx
  bool body_begun = false;  // the sink has had begin()
  std::size_t body_bytes = 0;
  bool draining = false;  // a non-2xx body is being read and dropped
  Clock::time_point started;
  std::uint64_t received = 0;  // every byte of every head and body
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples;

  void reset(BodySink& body) {
    sink = &body;
    content_type.reset();
    failure.reset();
    head_bytes = 0;
    in_head = false;
    interim = false;
    body_begun = false;
    body_bytes = 0;
    draining = false;
    started = Clock::now();
    received = 0;
    samples.assign(1, {started, 0});
    error[0] = '\0';
  }

  [[nodiscard]] long status() const {
    long code = 0;
    transport().easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  [[nodiscard]] HttpResponse head() const {
    HttpResponse response;
    response.status = status();
    if (content_type) response.content_type = printable_or_empty(*content_type);
    return response;
  }

  [[nodiscard]] std::string passed(LimitPassed limit) const { return wording(limit, limits); }

  // Stops the transfer with `text` as its error.
  std::size_t stop(std::string text) {
    failure = std::move(text);
    return 0;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* state = static_cast<State*>(user);
    const std::string_view line(data, size * count);
    state->received += line.size();
    // Every answer of a redirect chain starts with its status line after the blank line that ended
    // the head before; only the last one counts. Interim (1xx) heads count with the answer they
    // precede, and a header line that merely begins like a status line counts like any other.
    if (!state->in_head && line.starts_with("HTTP/")) {
      state->content_type.reset();
      if (!state->interim) state->head_bytes = 0;
      state->in_head = true;
      const auto space = line.find(' ');
      state->interim = space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
    }
    state->head_bytes += line.size();
    if (state->head_bytes > state->limits.max_head) return state->stop(state->passed(LimitPassed::Head));
    if (line == "\r\n" || line == "\n") {
      state->in_head = false;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && !state->content_type) {
      if (equals_ignoring_ascii_case(line.substr(0, colon), "content-type"))
        state->content_type = std::string(trim_whitespace(line.substr(colon + 1)));
    }
    return line.size();
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* state = static_cast<State*>(user);
    const std::string_view piece(data, size * count);
    state->received += piece.size();
    const long code = state->status();
    if (code < 200 || code > 299) {
      // Dropped either way; read to the end while small, so the connection can serve the next candidate.
      curl_off_t announced = -1;
      transport().easy_getinfo(state->handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      state->draining = true;
      state->body_bytes += piece.size();
      const std::size_t limit = state->limits.max_drained_body;
      if (state->body_bytes > limit || (announced > 0 && static_cast<std::uint64_t>(announced) > limit)) return 0;
      return piece.size();
    }
    if (piece.size() > state->limits.max_body - state->body_bytes) return state->stop(state->passed(LimitPassed::Body));
    state->body_bytes += piece.size();
    if (!state->body_begun) {
      state->body_begun = true;
      if (auto begun = state->sink->begin(state->head()); !begun) return state->stop(begun.error());
    }
    if (auto written = state->sink->write(piece); !written) return state->stop(written.error());
    return piece.size();
  }

  // Called by the transport at least once a second, also while nothing arrives.
  static int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t /*dlnow*/, curl_off_t /*ultotal*/,
                         curl_off_t /*ulnow*/) {
    auto* state = static_cast<State*>(user);
    const auto now = Clock::now();
    const HttpLimits& limits = state->limits;
    if (now - state->started >= limits.total_timeout) {
      state->failure = state->passed(LimitPassed::Duration);
      return 1;
    }
    auto& samples = state->samples;
    if (now - samples.back().first >= std::chrono::milliseconds(200)) samples.emplace_back(now, state->received);
    // Keep one sample at or before the start of the window, to measure it from.
    while (samples.size() > 1 && samples[1].first <= now - limits.slow_window) samples.pop_front();
    if (now - state->started >= limits.slow_window && samples.front().first <= now - limits.slow_window &&
        state->received - samples.front().second < limits.slow_bytes) {
      state->failure = state->passed(LimitPassed::Rate);
      return 1;
    }
    return 0;
  }
};

HttpClient::HttpClient(std::unique_ptr<State> state) : m_state(std::move(state)) {}
HttpClient::HttpClient(HttpClient&& other) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&& other) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(LimitWording wording, const HttpLimits& limits) {
  if (auto opened = open_transport(); !opened) return opened.take_error();

  auto slot = ConnectionSlot::take();
  if (!slot) return slot.take_error();
  auto state = std::make_unique<State>();
  state->slot.emplace(std::move(*slot));
  state->limits = limits;
  state->wording = wording;
  state->handle.reset(transport().easy_init());
  if (!state->handle) return fail("Could not create the HTTP client");
  CURL* handle = state->handle.get();

  CURLcode status = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (status == CURLE_OK) status = transport().easy_setopt(handle, option, value);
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
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &State::on_progress);
  set(CURLOPT_XFERINFODATA, state.get());
  set(CURLOPT_HEADERFUNCTION, &State::on_header);
  set(CURLOPT_HEADERDATA, state.get());
  set(CURLOPT_WRITEFUNCTION, &State::on_body);
  set(CURLOPT_WRITEDATA, state.get());
  if (status != CURLE_OK) return fail(transport().easy_strerror(status));
  return HttpClient(std::move(state));
}

Result<HttpResponse> HttpClient::get(const std::string& url, const HttpHeaders& headers, BodySink& body) {
  State& state = *m_state;
  CURL* handle = state.handle.get();
  state.reset(body);

  ListPtr list;
  bool has_accept = false;
  auto append = [&](const std::string& line) {
    curl_slist* longer = transport().slist_append(list.get(), line.c_str());
    if (!longer) return false;  // the list so far is still owned by `list`
    (void)list.release();
    list.reset(longer);
    return true;
  };
  for (const auto& [name, value] : headers) {
    has_accept = has_accept || equals_ignoring_ascii_case(name, "accept");
    // "Name;" is how an empty value is sent; "Name:" would remove the header.
    if (!append(value.empty() ? name + ";" : name + ": " + value)) return fail("Out of memory");
  }
  // Otherwise the transport adds an Accept header of its own.
  if (!has_accept && !append("Accept:")) return fail("Out of memory");

  const bool secure = url.size() >= 8 && equals_ignoring_ascii_case(std::string_view(url).substr(0, 8), "https://");
  transport().easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  transport().easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  transport().easy_setopt(handle, CURLOPT_URL, url.c_str());
  transport().easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
  const CURLcode code = transport().easy_perform(handle);
  transport().easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));

  HttpResponse response = state.head();
  const bool success = response.status >= 200 && response.status <= 299;
  if (state.failure) return fail(*state.failure);
  // The body of a failed answer was being dropped: whatever ended it, the answer is skipped.
  if (code != CURLE_OK && state.draining && !success) return response;
  if (code == CURLE_UNSUPPORTED_PROTOCOL && secure) return fail("Redirect from HTTPS to another scheme refused");
  if (code == CURLE_OUT_OF_MEMORY && state.in_head) return fail(state.passed(LimitPassed::Head));
  if (code != CURLE_OK)
    return fail(state.error[0] != '\0' ? std::string(state.error) : std::string(transport().easy_strerror(code)));
  if (success && !state.body_begun) {
    state.body_begun = true;
    if (auto begun = body.begin(response); !begun) return begun.take_error();
  }
  return response;
}

}  // namespace quarn::platform
