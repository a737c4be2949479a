// The dev host: the DownloaderService served to an ordinary browser on loopback.
//
//   GET  /, /assets/...              the embedded page (no token needed, Host checked)
//   POST /call/{Operation}            X-Tx-Token; body: JSON array of arguments
//                                     200 {"result": ...} | 200 {"error": "..."} |
//                                     400 bad arguments | 404 unknown | 403 forbidden
//   GET  /events?token=TOKEN          Server-Sent Events, one per page event
//   POST /dev/dialog                  X-Tx-Token; body: JSON array of dialog answers
//
// Every request must carry Host "127.0.0.1:PORT" exactly (no DNS rebinding), and a
// request with an Origin other than "http://127.0.0.1:PORT" (including "null") is
// refused (403); a request with two Host or two Origin headers is a 400. A POST without
// the token is refused before its body is read; a body nested deeper than 64 levels is
// a 400 before it is parsed. Only loopback addresses can be listened on.
//
// No local process can stall the page's calls: idle, slow and unauthenticated
// connections are bounded in time and number, and event streams hold no shared worker
// (see http_host.h).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "base/error.h"
#include "service/downloader_service.h"

namespace devhost {

struct Options {
  std::string listenHost = "127.0.0.1";
  int port = 0;        // 0 picks a free port
  std::string token;   // empty: a random token is made
  // A connection must deliver a whole request head within this time of starting to
  // wait for one (idle keep-alive time included), or it is closed.
  std::chrono::milliseconds requestDeadline{5000};
};

// Parses "--listen HOST:PORT" and "--token T"; refuses non-loopback hosts.
tx::Result<Options> ParseArgs(int argc, char** argv);
bool IsLoopbackHost(const std::string& host);

class Server {
 public:
  explicit Server(Options opts);
  ~Server();

  // Binds, attaches the runtime to `svc` and starts serving on a background thread.
  tx::Status Start(service::DownloaderService& svc);
  int port() const;
  const std::string& token() const;
  std::string Address() const;  // http://127.0.0.1:PORT/?token=TOKEN
  // Blocks until Stop() or a QuitApp call.
  void Wait();
  void Stop();
  bool quitRequested() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devhost
