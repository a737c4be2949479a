// Winsock. Two differences from the POSIX sockets shape this file:
//  - a wait on a socket does not reliably end when this process shuts the socket down
//    from another thread, so waits are cut into short slices and a table of the sockets
//    shut for reading ends them (as readable: the next receive reports the end);
//  - a receive on a socket shut for reading fails (WSAESHUTDOWN) where the POSIX call
//    reports the end of the stream: it is reported as the end here too.
// Sending never raises a signal on Windows. The descriptor is the SOCKET value, which
// the system keeps small enough for an int.
#include "platform/socket_io.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <set>

namespace platform {

namespace {

// How long one slice of a wait may last: the longest a wait outlives a shutdown.
constexpr std::chrono::milliseconds kSlice{20};

SOCKET Sock(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

std::mutex g_mu;
std::set<SOCKET>& ShutForReading() {
  static std::set<SOCKET> shut;
  return shut;
}

bool IsShutForReading(SOCKET s) {
  std::lock_guard lock(g_mu);
  return ShutForReading().contains(s);
}

int Len(size_t n) { return static_cast<int>(std::min<size_t>(n, INT_MAX)); }

}  // namespace

SocketReady WaitSocket(int fd, bool forWrite, std::chrono::milliseconds timeout) {
  const SOCKET s = Sock(fd);
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (!forWrite && IsShutForReading(s)) return SocketReady::Yes;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const auto slice = std::clamp(left, std::chrono::milliseconds(0), kSlice);
    WSAPOLLFD p{s, static_cast<SHORT>(forWrite ? POLLOUT : POLLIN), 0};
    const int n = WSAPoll(&p, 1, static_cast<INT>(slice.count()));
    if (n > 0) return (p.revents & POLLNVAL) ? SocketReady::Error : SocketReady::Yes;
    if (n < 0) return SocketReady::Error;
    if (left <= slice) return SocketReady::Timeout;
  }
}

long SocketRecv(int fd, char* buf, size_t n) {
  const SOCKET s = Sock(fd);
  const int got = ::recv(s, buf, Len(n), 0);
  if (got != SOCKET_ERROR) return got;
  const int err = WSAGetLastError();
  if (err == WSAESHUTDOWN && IsShutForReading(s)) return 0;
  return -1;
}

long SocketSend(int fd, const char* buf, size_t n) {
  const int sent = ::send(Sock(fd), buf, Len(n), 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

void ShutdownSocket(int fd, bool writeOnly) {
  const SOCKET s = Sock(fd);
  if (!writeOnly) {
    std::lock_guard lock(g_mu);
    ShutForReading().insert(s);
  }
  ::shutdown(s, writeOnly ? SD_SEND : SD_BOTH);
}

void CloseSocket(int fd) {
  const SOCKET s = Sock(fd);
  {
    // The system hands the value out again once the socket is closed.
    std::lock_guard lock(g_mu);
    ShutForReading().erase(s);
  }
  ::closesocket(s);
}

// A second listen() on a listening socket leaves its queue as it was on Windows: the
// Windows build gives the server library the wide queue at its first listen() instead
// (see the dev host's build file); this call is kept for the same contract.
void SetListenBacklog(int fd, int backlog) { ::listen(Sock(fd), backlog); }

void SocketAddress(int fd, bool peer, std::string* ip, int* port) {
  ip->clear();
  *port = 0;
  sockaddr_storage ss{};
  int len = sizeof ss;
  auto* sa = reinterpret_cast<sockaddr*>(&ss);
  const SOCKET s = Sock(fd);
  if ((peer ? ::getpeername(s, sa, &len) : ::getsockname(s, sa, &len)) != 0 || ss.ss_family != AF_INET) return;
  const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
  char text[INET_ADDRSTRLEN];
  if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) *ip = text;
  *port = ntohs(in->sin_port);
}

}  // namespace platform
