// The HTTP server under the dev host: the library's request parsing, routing and
// answers, with connections handled so that no local process can stall the page's calls.
//
// - Each connection has its own thread (no fixed pool for idle or slow peers to fill).
// - A request head must arrive whole within `requestDeadline` of the connection starting
//   to wait for it (idle keep-alive time included) and within 64 KiB; otherwise the
//   connection is closed.
// - At most `maxUnvouched` connections may be open without an authorised request in
//   hand (see ConnTable); beyond that the oldest such connection is closed.
// - Handlers run on the connection's thread and mark it with VouchForConnection (an
//   authorised request, an event stream) or CloseConnectionAfterReply (an answer sent
//   without reading the request body).
//
// Configure routes, bind with BindToAnyPort or BindToPort, then listen_after_bind;
// Shutdown stops
// everything (from any thread but a connection's own).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include <httplib.h>

#include "devhost/conn_table.h"

namespace devhost {

class HttpHost : public httplib::Server {
 public:
  HttpHost(std::chrono::milliseconds requestDeadline, size_t maxUnvouched);

  // Binds to a free port of `host` (0 when it fails) with a connection queue long enough for
  // bursts of connections.
  int BindToAnyPort(const std::string& host);
  bool BindToPort(const std::string& host, int port);
  // Closes every connection, then the listener; waits for the connections' threads.
  void Shutdown();

 private:
  bool process_and_close_socket(socket_t sock) override;
  void WidenBacklog();

  const std::chrono::milliseconds requestDeadline_;
  socket_t listenFd_ = -1;
  std::atomic<bool> stopped_{false};
  ConnTable conns_;
};

// For the connection whose request the calling handler is serving; no effect elsewhere.
void VouchForConnection();
void CloseConnectionAfterReply();

}  // namespace devhost
