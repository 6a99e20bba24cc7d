/*
 * Takes each asset request from a first-in queue to a finished response, and counts what it holds
 * until that is let go. pump() judges from the front and raises the counters before a worker reads
 * the file; the main thread then gives the engine the bytes in a GBytes whose free function
 * reports their release. released() follows with a script round trip, and taken() lowers the
 * counters and pumps again. Workers and callbacks carry a bare pointer to the AssetAnswers, which
 * must outlive them.
 */
#include "gtk/asset_answers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/unique_fd.h"
#include "gtk/bridge.h"
#include "gtk/main_thread.h"
#include "platform/runtime.h"

namespace quarn::gtk {

namespace {

// The file's bytes, if it is still a regular file of the size it was judged at. Opened without
// following a link: the path is the real one the scope was judged on.
BytesPtr read_whole(const access::AssetFile& file) {
  // O_NONBLOCK keeps the open from hanging on a FIFO found at this path; the fstat check then
  // turns away whatever is not a regular file.
  const UniqueFd fd(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat opened {};
  if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      static_cast<std::uintmax_t>(opened.st_size) != file.size)
    return {};
  // g_malloc(0) returns null, so an empty file gets one byte and still ends as a non-null GBytes
  // of size 0, not as a failed read.
  auto* data = static_cast<char*>(g_malloc(file.size > 0 ? file.size : 1));
  std::size_t got = 0;
  // A read may return less than asked. If the file shrank since fstat, read returns 0, the loop
  // ends short and the partial buffer is dropped.
  while (got < file.size) {
    const ssize_t count = ::read(fd.get(), data + got, file.size - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<std::size_t>(count);
  }
  if (got != file.size) {
    g_free(data);
    return {};
  }
  return BytesPtr(g_bytes_new_take(data, file.size));
}

// Never answered from the engine's cache: every load, from whatever page, comes here to be judged.
void finish_with_file(WebKitURISchemeRequest* request, const access::AssetFile& file, GBytes* bytes) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(file.size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), file.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Type", file.mime_type.c_str());
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

struct TakenCheck {
  AssetAnswers* answers;
  std::size_t size;
};

// The script's outcome is ignored on purpose: a failed evaluation must give the share back too, or
// the counters would stay raised and the queue could stall.
void on_taken(GObject* web_view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web_view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  const std::unique_ptr<TakenCheck> check(static_cast<TakenCheck*>(data));
  check->answers->taken(check->size);
}

}  // namespace

void AssetAnswers::answer(WebKitURISchemeRequest* request) {
  m_waiting.push_back(GObjectPtr<WebKitURISchemeRequest>::ref(request));
  pump();
}

// Stops at the first request that does not fit, so smaller ones behind it wait as well. With 40
// MiB out, a 30 MiB file waits (70 > 64); with nothing out, a 100 MiB file starts. A request put
// back at the front is judged afresh on the next pump.
void AssetAnswers::pump() {
  while (!m_waiting.empty() && m_out < kAnswersAtOnce) {
    GObjectPtr<WebKitURISchemeRequest> request = std::move(m_waiting.front());
    const auto file = m_judge(request.get());
    if (!file) {
      m_waiting.pop_front();
      m_refuse(request.get());
      continue;
    }
    if (m_out > 0 && m_bytes + file->size > kBufferedBytes) {
      m_waiting.front() = std::move(request);
      return;
    }
    m_waiting.pop_front();
    ++m_out;
    m_bytes += file->size;
    read_and_answer(std::move(request), *file);
  }
}

void AssetAnswers::read_and_answer(GObjectPtr<WebKitURISchemeRequest> request, access::AssetFile file) {
  auto web_view = GObjectPtr<WebKitWebView>::ref(webkit_uri_scheme_request_get_web_view(request.get()));
  platform::spawn([this, request = std::move(request), file = std::move(file), web_view = std::move(web_view)]() mutable {
    auto bytes = std::make_shared<BytesPtr>(read_whole(file));
    run_on_main_thread([this, request = std::move(request), file = std::move(file), bytes,
                        web_view = std::move(web_view)] {
      if (!*bytes) {
        // No bytes reached the engine, so the share is returned directly, without the script round
        // trip.
        taken(file.size);
        return m_refuse(request.get());
      }
      // The answer is out until the engine lets go of its bytes, and then until its web process took them.
      struct Release {
        AssetAnswers* answers;
        std::size_t size;
        BytesPtr bytes;
        GObjectPtr<WebKitWebView> web_view;
      };
      auto* release = new Release{this, file.size, *bytes, web_view};
      BytesPtr watched(g_bytes_new_with_free_func(
          g_bytes_get_data(bytes->get(), nullptr), file.size,
          [](gpointer data) {
            auto* release = static_cast<Release*>(data);
            // The last reference to the bytes may be dropped on another thread, while the counters
            // and the web view belong to the main one.
            run_on_main_thread([answers = release->answers, size = release->size, web_view = release->web_view] {
              answers->released(web_view.get(), size);
            });
            delete release;
          },
          release));
      finish_with_file(request.get(), file, watched.get());
    });
  });
}

void AssetAnswers::released(WebKitWebView* web_view, std::size_t bytes) {
  if (web_view == nullptr) return taken(bytes);
  webkit_web_view_evaluate_javascript(web_view, "0", -1, kBridgeWorld, nullptr, nullptr, &on_taken,
                                      new TakenCheck{this, bytes});
}

// Must run exactly once for each answer pump() counted: a second call would wrap the unsigned
// counters.
void AssetAnswers::taken(std::size_t bytes) {
  --m_out;
  m_bytes -= bytes;
  pump();
}

}  // namespace quarn::gtk
