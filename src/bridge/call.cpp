/*
 * Carries one answer to the sink, which is emptied before it is called so that later answers do
 * nothing.
 */
#include "bridge/call.h"

namespace quarn::bridge {

Reply::Reply(Sink sink) : m_sink(std::move(sink)) {}

// Empties the source explicitly; otherwise its destructor could reject a call that the new reply
// still has to answer.
Reply::Reply(Reply&& other) noexcept : m_sink(std::exchange(other.m_sink, nullptr)) {}

Reply::~Reply() {
  if (m_sink) reject("the command ended without an answer");
}

void Reply::resolve_json(std::string compact_json) {
  if (!m_sink) return;
  auto sink = std::exchange(m_sink, nullptr);
  sink(true, std::move(compact_json));
}

void Reply::reject(const std::string& text) {
  if (!m_sink) return;
  auto sink = std::exchange(m_sink, nullptr);
  sink(false, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace quarn::bridge
