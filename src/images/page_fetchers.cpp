#include "images/page_fetchers.h"

#include <system_error>
#include <utility>

#include "images/page_commands.h"

namespace quarn::images {

namespace {

// Helper threads beside the caller. One connection leaves the link idle while a page is asked
// for, answered and written; a few more keep it busy, and no server is asked for more at once
// than a browser would.
constexpr std::size_t kHelpers = 2;
// How far past the page the caller waits for the helpers may go.
constexpr std::uint64_t kAhead = 8;

}  // namespace

PageFetchers::PageFetchers(const App& app, ImageRequest request, std::uint32_t pages,
                           const std::set<std::uint32_t>& kept)
    : m_app(app), m_request(std::move(request)), m_pages(pages), m_kept(kept), m_next_free(next_after(0)) {}

PageFetchers::~PageFetchers() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  for (auto& helper : m_helpers) helper.join();
}

std::uint64_t PageFetchers::next_after(std::uint64_t page) const {
  do ++page;
  while (page <= m_pages && m_kept.contains(static_cast<std::uint32_t>(page)));
  return page;
}

Result<std::string> PageFetchers::fetch(std::uint32_t page, ImageClient& client) const {
  ImageRequest request = m_request;
  request.page = page;
  return download_page(m_app, request, client);
}

Result<std::string> PageFetchers::take(std::uint32_t page) {
  std::unique_lock lock(m_mutex);
  m_wanted = page;
  m_changed.notify_all();  // the helpers may go further ahead now
  if (page >= m_next_free) {
    m_next_free = next_after(page);
    lock.unlock();
    auto fetched = fetch(page, m_own_client);
    // Helpers only for pages that come from the network (see the header).
    if (fetched && m_own_client.made()) start_helpers();
    return fetched;
  }
  m_changed.wait(lock, [&] { return m_done.contains(page); });
  auto found = m_done.find(page);
  auto fetched = std::move(found->second);
  m_done.erase(found);
  return fetched;
}

void PageFetchers::start_helpers() {
  if (!m_helpers.empty() || m_next_free > m_pages) return;
  // A helper that cannot be started leaves its share to the others, and to the caller.
  try {
    while (m_helpers.size() < kHelpers) m_helpers.emplace_back([this] { help(); });
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch)
  }
}

void PageFetchers::help() {
  ImageClient client;
  // Without a connection of its own (every place taken), the helper leaves the pages to the caller.
  if (!client.get()) return;
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_stopping || m_next_free > m_pages || m_next_free < m_wanted + kAhead; });
    if (m_stopping || m_next_free > m_pages) return;
    const auto page = static_cast<std::uint32_t>(m_next_free);
    m_next_free = next_after(m_next_free);
    lock.unlock();
    auto fetched = fetch(page, client);
    lock.lock();
    m_done.emplace(page, std::move(fetched));
    m_changed.notify_all();
  }
}

}  // namespace quarn::images
