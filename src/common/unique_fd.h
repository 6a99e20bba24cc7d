#pragma once
// The one owner of an open file descriptor: closed when the owner goes. A writer that must know
// whether its data reached the file closes it itself with close(), which reports the outcome.
#include <unistd.h>

#include <utility>

namespace quarn {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      (void)close();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { (void)close(); }

  [[nodiscard]] int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  // Hands the descriptor to a new owner (one that closes it itself).
  [[nodiscard]] int release() { return std::exchange(m_fd, -1); }
  // Closes now: 0, or -1 with errno set. Closing an owner that holds nothing succeeds.
  int close() { return m_fd >= 0 ? ::close(std::exchange(m_fd, -1)) : 0; }

 private:
  int m_fd = -1;
};

}  // namespace quarn
