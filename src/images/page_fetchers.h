#pragma once
// The pages of one manga fetched into the image cache a few at a time, each over a connection of
// its own, while the caller takes them strictly in page order.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/app.h"
#include "common/result.h"
#include "images/fetcher.h"
#include "images/requests.h"

namespace quarn::images {

// Pages 1 to `pages` of `request`, leaving out those in `kept`. The caller fetches the first page
// itself; only once one has come from the network do helper threads start (pages found in the
// cache the caller copies faster than a helper could hand them over), each taking the next page
// nobody has taken, never more than a few pages ahead of the one the caller waits for: a manga
// that does not exist costs the server the requests of one page, and nothing is sized by the page
// count. Helpers keep going after a failure only until the page they are on is done; whatever they
// fetched beyond a failed page stays in the cache, where a later call finds it.
class PageFetchers {
 public:
  PageFetchers(const App& app, ImageRequest request, std::uint32_t pages, const std::set<std::uint32_t>& kept);
  PageFetchers(const PageFetchers&) = delete;
  PageFetchers& operator=(const PageFetchers&) = delete;
  ~PageFetchers();  // stops the helpers and waits for them

  // The cached file of `page`, as download_page answers it. Pages are taken in increasing order,
  // none of them in `kept`. One that no helper has taken yet the caller fetches itself.
  Result<std::string> take(std::uint32_t page);

 private:
  void help();
  void start_helpers();
  [[nodiscard]] std::uint64_t next_after(std::uint64_t page) const;
  Result<std::string> fetch(std::uint32_t page, ImageClient& client) const;

  const App& m_app;
  const ImageRequest m_request;
  const std::uint32_t m_pages;
  const std::set<std::uint32_t>& m_kept;
  ImageClient m_own_client;  // the caller's

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::uint64_t m_next_free = 1;  // the first page nobody has taken
  std::uint64_t m_wanted = 1;     // the page the caller takes next
  std::map<std::uint32_t, Result<std::string>> m_done;  // fetched by helpers, not taken yet
  bool m_stopping = false;
  std::vector<std::thread> m_helpers;
};

}  // namespace quarn::images
