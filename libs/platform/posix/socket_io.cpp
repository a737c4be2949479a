/*
 * Thin wrappers over poll, recv, send, shutdown and getsockname/getpeername on a descriptor the
 * caller owns. WaitSocket recomputes the time left after each EINTR, so interruptions do not
 * stretch the total wait. SocketRecv and SocketSend retry only on EINTR and pass other failures on
 * as -1. Sending uses MSG_NOSIGNAL, so a closed peer gives -1 instead of a SIGPIPE. SocketAddress
 * reports IPv4 only.
 */
#include "platform/socket_io.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

SocketReady WaitSocket(int fd, bool forWrite, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // Time already spent past the deadline becomes a zero timeout, so poll only checks and does
    // not block.
    const int n = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    // POLLHUP or POLLERR with no POLLNVAL still counts as ready, so the following recv or send
    // reports end of stream or the error. POLLNVAL means the descriptor is not open.
    if (n > 0) return (p.revents & POLLNVAL) ? SocketReady::Error : SocketReady::Yes;
    if (n == 0) return SocketReady::Timeout;
    if (errno != EINTR) return SocketReady::Error;
  }
}

long SocketRecv(int fd, char* buf, size_t n) {
  for (;;) {
    const ssize_t got = ::recv(fd, buf, n, 0);
    if (got >= 0 || errno != EINTR) return got;
  }
}

long SocketSend(int fd, const char* buf, size_t n) {
  for (;;) {
    const ssize_t sent = ::send(fd, buf, n, MSG_NOSIGNAL);
    if (sent >= 0 || errno != EINTR) return sent;
  }
}

void ShutdownSocket(int fd, bool writeOnly) { ::shutdown(fd, writeOnly ? SHUT_WR : SHUT_RDWR); }

void CloseSocket(int fd) { ::close(fd); }

// The result of listen is ignored; a failure leaves the old backlog.
void SetListenBacklog(int fd, int backlog) { ::listen(fd, backlog); }

void SocketAddress(int fd, bool peer, std::string* ip, int* port) {
  ip->clear();
  *port = 0;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  auto* sa = reinterpret_cast<sockaddr*>(&ss);
  // A failed lookup or a non-IPv4 address leaves "" and 0.
  if ((peer ? ::getpeername(fd, sa, &len) : ::getsockname(fd, sa, &len)) != 0 || ss.ss_family != AF_INET) return;
  const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
  char text[INET_ADDRSTRLEN];
  if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) *ip = text;
  *port = ntohs(in->sin_port);
}

}  // namespace platform
