// Waiting on and moving bytes through a connected stream socket that another library
// accepted (the dev host's HTTP server). The caller owns the descriptor.
//
// Thread-safe per call. ShutdownSocket may be called from another thread while one
// waits on the socket: the wait ends at once (readable at end of stream). Never raises
// SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace platform {

enum class SocketReady { Yes, Timeout, Error };

// Waits until the socket can be read (or written, `forWrite`) or `timeout` passes.
SocketReady WaitSocket(int fd, bool forWrite, std::chrono::milliseconds timeout);
// Bytes moved; 0 from SocketRecv at the end of the stream; -1 on an error.
long SocketRecv(int fd, char* buf, size_t n);
long SocketSend(int fd, const char* buf, size_t n);
// Ends both directions (or only sending, `writeOnly`); the descriptor stays open.
void ShutdownSocket(int fd, bool writeOnly = false);
void CloseSocket(int fd);
// Lets a listening socket queue up to `backlog` connections not yet accepted (a server
// library may have chosen a small queue, which bursts of connections overflow).
void SetListenBacklog(int fd, int backlog);
// The IPv4 address text and port of the peer (or of the local end); "" and 0 when
// unknown.
void SocketAddress(int fd, bool peer, std::string* ip, int* port);

}  // namespace platform
