/*
 * Keeps the dev host's connections in a map ordered by arrival id under one mutex, and shuts
 * sockets down rather than closing them, so the thread that owns each socket closes it after
 * Remove.
 */
#include "devhost/conn_table.h"

#include "platform/socket_io.h"

namespace devhost {

void ConnTable::Shut(Entry& e) {
  // Idempotent, so ShutdownAll and the over-limit pass never shut a socket twice.
  if (e.shut) return;
  e.shut = true;
  platform::ShutdownSocket(e.fd);
}

uint64_t ConnTable::Add(int fd) {
  std::lock_guard lock(mu_);
  const uint64_t id = nextId_++;
  Entry& added = entries_[id] = Entry{fd};
  // After ShutdownAll the entry is still recorded, so its owner removes it as usual.
  if (stopping_) {
    Shut(added);
    return id;
  }
  size_t unvouched = 0;
  for (const auto& [_, e] : entries_) unvouched += !e.vouched && !e.shut;
  // The count includes the new entry; the pass goes oldest first and stops at the new id, the
  // largest key, so the new connection is never shut. With a limit of 2, unvouched 0 and 1 plus
  // new 2 make 3, so only 0 is shut.
  for (auto it = entries_.begin(); unvouched > maxUnvouched_ && it->first != id; ++it) {
    if (it->second.vouched || it->second.shut) continue;
    Shut(it->second);
    --unvouched;
  }
  return id;
}

void ConnTable::SetVouched(uint64_t id, bool vouched) {
  std::lock_guard lock(mu_);
  if (auto it = entries_.find(id); it != entries_.end()) it->second.vouched = vouched;
}

void ConnTable::Remove(uint64_t id) {
  std::lock_guard lock(mu_);
  entries_.erase(id);
}

void ConnTable::ShutdownAll() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  for (auto& [_, e] : entries_) Shut(e);
}

}  // namespace devhost
