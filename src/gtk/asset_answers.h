#pragma once
// The asset scheme's answers, paced: a page may ask for thousands of assets at once (a flood of
// image loads), and each answer holds its file's bytes until the engine has taken them. At most
// kAnswersAtOnce answers are out at a time, holding at most kBufferedBytes between them (one
// larger file still goes out alone); every other request waits its turn in order, holding no
// descriptor and no bytes. Each file is read whole on a task, its descriptor closed at once.
//
// An answer is out until the page's web process has taken its bytes, not only until the engine
// let go of them: the engine reads an answer at once into messages queued for the web process,
// which takes them only as fast as it gets to them (a page decoding a flood of large images falls
// far behind). A trivial script sent after them comes back once the web process has handled every
// message queued before it. Counted from the engine's letting go, a flood of 9 MB images had the
// engine hold 1.5 GB on two processors and past 2 GB on six.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include "access/asset_scope.h"
#include "gtk/owned.h"

namespace quarn::gtk {

inline constexpr std::size_t kAnswersAtOnce = 8;
inline constexpr std::size_t kBufferedBytes = std::size_t{64} << 20U;

class AssetAnswers {
 public:
  // Judges a request when its turn comes (on the main thread): the file to answer, or none to
  // refuse it.
  using Judge = std::function<std::optional<access::AssetFile>(WebKitURISchemeRequest*)>;
  using Refuse = std::function<void(WebKitURISchemeRequest*)>;
  AssetAnswers(Judge judge, Refuse refuse) : m_judge(std::move(judge)), m_refuse(std::move(refuse)) {}

  // Main thread only, as are the two below.
  void answer(WebKitURISchemeRequest* request);
  // The engine let go of an answer's bytes: asks its web process (if any) whether it has taken them.
  void released(WebKitWebView* web_view, std::size_t bytes);
  // The answer's share is free for the next ones.
  void taken(std::size_t bytes);

 private:
  void pump();
  void read_and_answer(GObjectPtr<WebKitURISchemeRequest> request, access::AssetFile file);

  Judge m_judge;
  Refuse m_refuse;
  std::deque<GObjectPtr<WebKitURISchemeRequest>> m_waiting;
  std::size_t m_out = 0;    // answers read or being read, not yet released by the engine
  std::size_t m_bytes = 0;  // their files' sizes
};

}  // namespace quarn::gtk
