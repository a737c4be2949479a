// One accepted connection as the HTTP library's byte stream, with the waits the dev host
// needs: a request head must arrive whole by a deadline and within a size, so a
// connection that trickles bytes or sends nothing is let go; the body and the answer
// wait a bounded time for each step. Reads are buffered (the library reads a head one
// byte at a time).
//
// Used by the connection's own thread only; the socket may be shut down from elsewhere
// (ConnTable), which ends any wait at once.
#pragma once

#include <chrono>
#include <string>

#include <httplib.h>

namespace devhost {

class SocketStream : public httplib::Stream {
 public:
  SocketStream(int fd, std::chrono::milliseconds ioTimeout) : fd_(fd), ioTimeout_(ioTimeout) {}

  // A request head starts: until EndHead, reads fail past `deadline` or `maxBytes`.
  void BeginHead(std::chrono::steady_clock::time_point deadline, size_t maxBytes);
  void EndHead() { inHead_ = false; }
  // Waits for the first byte of the next request (within the head's deadline); false
  // when the peer closed, the deadline passed or the socket was shut down.
  bool WaitForRequest();
  // Buffered bytes not read yet (a pipelined request).
  bool HasBuffered() const { return pos_ < buf_.size(); }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  bool Fill();  // reads more into buf_; false on end, error or time-out
  std::chrono::milliseconds ReadWait() const;  // how long a read may wait now

  const int fd_;
  const std::chrono::milliseconds ioTimeout_;
  std::string buf_;
  size_t pos_ = 0;
  bool inHead_ = false;
  std::chrono::steady_clock::time_point headDeadline_;
  size_t headLeft_ = 0;
};

}  // namespace devhost
