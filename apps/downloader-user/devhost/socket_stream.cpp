/*
 * Adapts one accepted socket to the HTTP library's stream interface, with a read buffer. BeginHead
 * puts reads into head mode: every wait is bounded by one absolute deadline and a byte budget.
 * EndHead returns to the per-step ioTimeout_. Fill is the only way bytes enter buf_, and read
 * drains it from pos_. So a pipelined request left in the buffer is seen by HasBuffered before any
 * socket wait.
 */
#include "devhost/socket_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/socket_io.h"

namespace devhost {

void SocketStream::BeginHead(std::chrono::steady_clock::time_point deadline, size_t maxBytes) {
  inHead_ = true;
  headDeadline_ = deadline;
  headLeft_ = maxBytes;
}

// In head mode the wait is whatever remains until the deadline, clamped at zero, so a peer that
// trickles bytes cannot stretch the head past it. For example, 300 ms left gives a 300 ms wait; a
// passed deadline gives 0.
std::chrono::milliseconds SocketStream::ReadWait() const {
  if (!inHead_) return ioTimeout_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(headDeadline_ - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

bool SocketStream::Fill() {
  // The buffer is reset only once every byte has been consumed, so unread pipelined bytes are
  // kept.
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  const std::chrono::milliseconds wait = ReadWait();
  // Zero means the head deadline has passed, so the call fails without polling the socket.
  if (wait.count() <= 0) return false;
  if (platform::WaitSocket(fd_, false, wait) != platform::SocketReady::Yes) return false;
  char chunk[8192];
  const long n = platform::SocketRecv(fd_, chunk, sizeof chunk);
  // Zero is the peer's orderly close and a negative value is an error; both end the stream.
  if (n <= 0) return false;
  buf_.append(chunk, static_cast<size_t>(n));
  return true;
}

bool SocketStream::WaitForRequest() { return HasBuffered() || Fill(); }

bool SocketStream::is_readable() const {
  return HasBuffered() || platform::WaitSocket(fd_, false, ReadWait()) == platform::SocketReady::Yes;
}

bool SocketStream::is_writable() const {
  return platform::WaitSocket(fd_, true, ioTimeout_) == platform::SocketReady::Yes;
}

ssize_t SocketStream::read(char* ptr, size_t size) {
  if (!HasBuffered() && !Fill()) return -1;
  size_t n = std::min(size, buf_.size() - pos_);
  // The head budget caps each read: with headLeft_ at 10 and 4096 bytes buffered, n becomes 10 and
  // the next read returns -1.
  if (inHead_) {
    if (headLeft_ == 0) return -1;  // a head this long is no request of ours
    n = std::min(n, headLeft_);
    headLeft_ -= n;
  }
  std::memcpy(ptr, buf_.data() + pos_, n);
  pos_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
  size_t done = 0;
  // Partial sends continue from `done` until all `size` bytes are out, waiting for writability
  // before each one; success reports the full size.
  while (done < size) {
    if (!is_writable()) return -1;
    const long n = platform::SocketSend(fd_, ptr + done, size - done);
    if (n < 0) return -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  platform::SocketAddress(fd_, true, &ip, &port);
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  platform::SocketAddress(fd_, false, &ip, &port);
}

}  // namespace devhost
