// Decompression on a helper thread, a few buffers ahead of the tar reader.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "archivex/tar_source.h"

namespace archivex {

namespace {

constexpr size_t kChunk = 256 * 1024;  // bytes per buffer handed to the reader
constexpr int kBuffers = 4;

class ReadAhead final : public TarSource {
 public:
  explicit ReadAhead(std::unique_ptr<TarSource> inner) : TarSource(nullptr), inner_(std::move(inner)) {
    for (int i = 0; i < kBuffers; ++i) free_.push_back(std::make_unique<Chunk>());
    helper_ = std::thread([this] { produce(); });
  }
  ~ReadAhead() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    changed_.notify_all();
    helper_.join();
  }

  int64_t consumed() const override { return inner_->consumed(); }

  tx::Result<std::span<const char>> Next() override {
    std::unique_lock<std::mutex> lock(mu_);
    if (current_) {
      free_.push_back(std::move(current_));
      changed_.notify_all();
    }
    if (!ended_ && !failed_) {
      changed_.wait(lock, [&] { return !full_.empty(); });
      std::unique_ptr<Chunk> c = std::move(full_.front());
      full_.pop_front();
      ended_ = c->end;
      failed_ = c->err;
      if (c->size > 0) {
        current_ = std::move(c);
        return std::span<const char>(current_->data.data(), current_->size);
      }
      free_.push_back(std::move(c));
    }
    // The end or the error, as often as the reader asks again.
    if (failed_) return tx::Fail(*failed_);
    return std::span<const char>();
  }

 private:
  struct Chunk {
    std::vector<char> data = std::vector<char>(kChunk);
    size_t size = 0;
    bool end = false;               // the stream ends after this chunk's data
    std::optional<tx::Error> err;   // the stream fails after this chunk's data
  };

  // The helper: fills free buffers from the inner source until its end or an error.
  void produce() {
    for (;;) {
      std::unique_ptr<Chunk> c;
      {
        std::unique_lock<std::mutex> lock(mu_);
        changed_.wait(lock, [&] { return stop_ || !free_.empty(); });
        if (stop_) return;
        c = std::move(free_.front());
        free_.pop_front();
      }
      c->size = 0;
      c->end = false;
      c->err.reset();
      bool last = false;
      while (c->size < kChunk) {
        if (pending_.empty()) {
          auto next = inner_->Next();
          if (!next) {
            c->err = next.error();
            last = true;
            break;
          }
          if (next->empty()) {
            last = true;
            break;
          }
          pending_ = *next;
        }
        const size_t take = std::min(pending_.size(), kChunk - c->size);
        std::memcpy(c->data.data() + c->size, pending_.data(), take);
        c->size += take;
        pending_ = pending_.subspan(take);
      }
      c->end = last && !c->err;
      {
        std::lock_guard<std::mutex> lock(mu_);
        full_.push_back(std::move(c));
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  std::unique_ptr<TarSource> inner_;  // used by the helper only
  std::span<const char> pending_;     // helper only: inner output not yet copied
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Chunk>> free_, full_;  // guarded by mu_
  std::unique_ptr<Chunk> current_;                  // the reader's chunk
  bool ended_ = false;                // reader only: the stream's regular end was seen
  std::optional<tx::Error> failed_;   // reader only: the stream's error
  bool stop_ = false;                               // guarded by mu_
  std::thread helper_;
};

}  // namespace

std::unique_ptr<TarSource> withReadAhead(std::unique_ptr<TarSource> inner) {
  return std::make_unique<ReadAhead>(std::move(inner));
}

}  // namespace archivex
