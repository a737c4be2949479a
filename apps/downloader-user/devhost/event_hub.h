// Fans page events out to every connected event stream. Publish never blocks on a
// slow reader: each subscriber has its own queue. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devhost {

class EventHub {
 public:
  class Subscription {
   public:
    // Waits up to `timeout` for the next event, already framed as Server-Sent Events
    // text; nullopt on time-out or when the hub closed.
    std::optional<std::string> Next(std::chrono::milliseconds timeout);
    bool closed() const;

   private:
    friend class EventHub;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    bool closed_ = false;
  };

  std::shared_ptr<Subscription> Subscribe();
  void Unsubscribe(const std::shared_ptr<Subscription>& s);
  // Frames one event as "event: <name>\ndata: <json>\n\n" and queues it for all.
  void Publish(const std::string& name, const std::string& jsonPayload);
  void CloseAll();

 private:
  std::mutex mu_;
  std::vector<std::shared_ptr<Subscription>> subs_;
};

}  // namespace devhost
