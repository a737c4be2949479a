// The file functions written on top of Stat and File alone, so one text serves every OS.
#include <string>

#include "platform/platform.h"

namespace platform {

bool IsDir(std::string_view path) {
  auto st = Stat(path);
  return st && st->isDir;
}

bool FileExists(std::string_view path) {
  auto st = Stat(path);
  return st && !st->isDir;
}

tx::Result<std::string> ReadFile(std::string_view path) {
  auto f = File::Open(path, File::Mode::Read);
  if (!f) return tx::Fail(f.error());
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = f->Read(buf, sizeof buf);
    if (!n) return tx::Fail(n.error());
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

tx::Status WriteFile(std::string_view path, std::string_view data, uint32_t perm) {
  auto f = File::Open(path, File::Mode::Write, perm);
  if (!f) return tx::Fail(f.error());
  if (auto st = f->WriteAll(data); !st) return st;
  return f->Close();
}

}  // namespace platform
