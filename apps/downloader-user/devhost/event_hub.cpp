/*
 * Publish turns an event into one Server-Sent Events frame and copies it into each subscriber's
 * own queue, where Next pops it. CloseAll marks every subscriber closed, and Next then returns
 * nullopt once that queue is empty. The hub's lock is always taken before a subscription's lock.
 */
#include "devhost/event_hub.h"

#include <algorithm>

namespace devhost {

std::optional<std::string> EventHub::Subscription::Next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; });
  // Frames queued before CloseAll are still handed out. Only an empty queue, from a time-out or a
  // close, gives nullopt.
  if (queue_.empty()) return std::nullopt;
  std::string s = std::move(queue_.front());
  queue_.pop_front();
  return s;
}

bool EventHub::Subscription::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

std::shared_ptr<EventHub::Subscription> EventHub::Subscribe() {
  auto s = std::make_shared<Subscription>();
  std::lock_guard lock(mu_);
  subs_.push_back(s);
  return s;
}

void EventHub::Unsubscribe(const std::shared_ptr<Subscription>& s) {
  std::lock_guard lock(mu_);
  // An unknown pointer leaves subs_ unchanged.
  subs_.erase(std::remove(subs_.begin(), subs_.end(), s), subs_.end());
}

void EventHub::Publish(const std::string& name, const std::string& jsonPayload) {
  const std::string frame = "event: " + name + "\ndata: " + jsonPayload + "\n\n";
  std::lock_guard lock(mu_);
  for (const auto& s : subs_) {
    {
      std::lock_guard l2(s->mu_);
      s->queue_.push_back(frame);
    }
    // Notified after the subscription's lock is released, so the woken reader can take that lock
    // at once.
    s->cv_.notify_all();
  }
}

void EventHub::CloseAll() {
  std::lock_guard lock(mu_);
  for (const auto& s : subs_) {
    {
      std::lock_guard l2(s->mu_);
      s->closed_ = true;
    }
    s->cv_.notify_all();
  }
}

}  // namespace devhost
