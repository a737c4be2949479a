// The dev host's open connections, so that idle and unauthenticated ones cannot crowd
// out the page.
//
// A connection is "unvouched" while it waits for a request, sends one that carries no
// valid token, or reads the answer to one; it is "vouched" while an authorised request
// of it is handled (an event stream, for its whole life). When more than `maxUnvouched`
// unvouched connections are open, the oldest is shut down: its thread sees the end of
// the stream at once and closes it. The page's calls are never shut down, however many
// connections other local processes open. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace devhost {

class ConnTable {
 public:
  explicit ConnTable(size_t maxUnvouched) : maxUnvouched_(maxUnvouched) {}

  // Registers an accepted socket as unvouched and returns its id; shuts down the oldest
  // unvouched ones over the limit (never the new one), or the new one itself once
  // ShutdownAll has run.
  uint64_t Add(int fd);
  void SetVouched(uint64_t id, bool vouched);
  // Forgets the connection; from then on the table never touches its socket, which the
  // owner may close.
  void Remove(uint64_t id);
  // Shuts every connection down, now and from now on (the server is stopping).
  void ShutdownAll();

 private:
  struct Entry {
    int fd;
    bool vouched = false;
    bool shut = false;
  };
  void Shut(Entry& e);

  const size_t maxUnvouched_;
  std::mutex mu_;
  std::map<uint64_t, Entry> entries_;  // by arrival: ids only grow
  uint64_t nextId_ = 0;
  bool stopping_ = false;
};

}  // namespace devhost
