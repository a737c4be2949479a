#include "devhost/http_host.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "devhost/socket_stream.h"
#include "platform/socket_io.h"

namespace devhost {

namespace {

constexpr size_t kMaxHeadBytes = 64 << 10;
constexpr int kListenBacklog = 512;
// Each step of reading a body or writing an answer.
constexpr std::chrono::milliseconds kIOTimeout{10000};

// Runs each connection on a thread of its own; shutdown waits for all of them.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(state_->mu);
      ++state_->running;
    }
    std::thread([state = state_, fn = std::move(fn)]() mutable {
      fn();
      fn = nullptr;
      std::lock_guard lock(state->mu);
      if (--state->running == 0) state->idle.notify_all();
    }).detach();
  }
  void shutdown() override {
    std::unique_lock lock(state_->mu);
    state_->idle.wait(lock, [&] { return state_->running == 0; });
  }

 private:
  // Shared with the threads, which may still touch it after the last one is counted out.
  struct State {
    std::mutex mu;
    std::condition_variable idle;
    size_t running = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct CurrentConn {
  ConnTable* table;
  uint64_t id;
  bool closeAfterReply = false;
};
thread_local CurrentConn* t_conn = nullptr;

// Ends a connection whose peer may still be sending (a body left unread): stop sending,
// read and drop what is on its way for at most a second and 1 MiB, then close, so the
// answer is not lost to a reset.
void CloseLingering(int fd) {
  platform::ShutdownSocket(fd, true);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  char sink[8192];
  for (size_t dropped = 0; dropped < (1 << 20);) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || platform::WaitSocket(fd, false, left) != platform::SocketReady::Yes) break;
    const long n = platform::SocketRecv(fd, sink, sizeof sink);
    if (n <= 0) break;
    dropped += static_cast<size_t>(n);
  }
}

}  // namespace

void VouchForConnection() {
  if (t_conn) t_conn->table->SetVouched(t_conn->id, true);
}

void CloseConnectionAfterReply() {
  if (t_conn) t_conn->closeAfterReply = true;
}

HttpHost::HttpHost(std::chrono::milliseconds requestDeadline, size_t maxUnvouched)
    : requestDeadline_(requestDeadline), conns_(maxUnvouched) {
  new_task_queue = [] { return new ThreadPerConnection; };
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(requestDeadline).count();
  set_keep_alive_timeout(seconds > 0 ? seconds : 1);  // what the answers announce
  set_socket_options([this](socket_t fd) {
    httplib::default_socket_options(fd);
    listenFd_ = fd;
  });
}

void HttpHost::WidenBacklog() {
  if (listenFd_ >= 0) platform::SetListenBacklog(listenFd_, kListenBacklog);
}

int HttpHost::BindToAnyPort(const std::string& host) {
  const int port = bind_to_any_port(host);
  if (port > 0) WidenBacklog();
  return port > 0 ? port : 0;
}

bool HttpHost::BindToPort(const std::string& host, int port) {
  if (!bind_to_port(host, port)) return false;
  WidenBacklog();
  return true;
}

void HttpHost::Shutdown() {
  conns_.ShutdownAll();
  // The library's stop may be called once only.
  if (!stopped_.exchange(true)) stop();
}

bool HttpHost::process_and_close_socket(socket_t sock) {
  CurrentConn conn{&conns_, conns_.Add(sock)};
  t_conn = &conn;
  {
    SocketStream strm(sock, kIOTimeout);
    for (;;) {
      strm.BeginHead(std::chrono::steady_clock::now() + requestDeadline_, kMaxHeadBytes);
      if (!strm.WaitForRequest()) break;
      bool closed = false;
      const bool ok = process_request(strm, false, closed, [&strm](httplib::Request&) { strm.EndHead(); });
      conns_.SetVouched(conn.id, false);
      if (!ok || closed || conn.closeAfterReply || !is_running()) break;
    }
  }
  t_conn = nullptr;
  conns_.Remove(conn.id);
  if (conn.closeAfterReply) CloseLingering(sock);
  platform::ShutdownSocket(sock);
  platform::CloseSocket(sock);
  return true;
}

}  // namespace devhost
