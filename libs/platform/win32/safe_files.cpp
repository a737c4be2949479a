// Whole-file replacement, deletion confined beneath a root, and free space on Win32.
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "base/text.h"
#include "platform/beneath_rules.h"
#include "platform/no_space.h"
#include "platform/platform.h"
#include "platform/win32/errors.h"
#include "platform/win32/wide.h"
#include "winpath/winpath.h"

namespace platform {

using win32::Narrow;
using win32::SysError;
using win32::WidePath;

namespace {

// One lock per target file (names compared without case, as the system does), so
// concurrent writers of the same file take turns.
std::mutex& WriterLock(const std::string& path) {
  static std::mutex tableMu;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::lock_guard<std::mutex> lk(tableMu);
  auto& m = table[tx::ToLowerASCII(winpath::Clean(path))];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

std::string RandomSuffix() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s(10, '0');
  for (char& c : s) c = kDigits[rng() % 36];
  return s;
}

// The system's final name of an existing path (links and junctions resolved), in
// ordinary Windows form.
tx::Result<std::string> FinalPath(std::string_view path) {
  HANDLE h = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return tx::Fail(SysError("realpath", path, GetLastError()));
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  }
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return tx::Fail(SysError("realpath", path, err));
  buf.resize(n);
  std::string out = Narrow(buf);
  if (out.starts_with("\\\\?\\UNC\\")) {
    out = "\\\\" + out.substr(8);
  } else if (out.starts_with("\\\\?\\")) {
    out = out.substr(4);
  }
  return winpath::Clean(out);
}

// FinalPath of the path or, when it does not exist, of its nearest existing parent with
// the missing elements appended unchanged.
tx::Result<std::string> FinalOrNearest(std::string_view path) {
  std::string cur = winpath::Clean(path);
  std::string rest;
  for (;;) {
    const DWORD a = GetFileAttributesW(WidePath(cur).c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
      auto real = FinalPath(cur);
      if (!real) return real;
      return rest.empty() ? *real : winpath::Join({*real, rest});
    }
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return tx::Fail(SysError("realpath", path, e));
    const std::string parent = winpath::Dir(cur);
    if (parent == cur) return tx::Fail(SysError("realpath", path, ERROR_PATH_NOT_FOUND));
    rest = rest.empty() ? winpath::Base(cur) : winpath::Join({winpath::Base(cur), rest});
    cur = parent;
  }
}

bool UnderOrSame(const std::string& real, const std::string& root) {
  if (tx::EqualFold(real, root)) return true;
  const std::string prefix = root.ends_with("\\") ? root : root + "\\";
  return real.size() > prefix.size() && tx::EqualFold(real.substr(0, prefix.size()), prefix);
}

// The path with its parent folder resolved (the last element as it is).
tx::Result<std::string> ResolvedParent(std::string_view path) {
  const std::string clean = winpath::Clean(path);
  const std::string base = winpath::Base(clean);
  auto parent = FinalOrNearest(winpath::Dir(clean));
  if (!parent) return parent;
  if (base.empty() || base == "." || base == ".." || base == "\\" || clean == winpath::Dir(clean)) return *parent;
  return winpath::Join({*parent, base});
}

}  // namespace

tx::Status WriteFileAtomic(std::string_view path, std::string_view data, uint32_t perm) {
  std::lock_guard<std::mutex> lk(WriterLock(std::string(path)));
  std::string tmp;
  tx::Result<File> f = tx::Fail("unset");
  for (int tries = 0;; ++tries) {
    tmp = std::string(path) + ".tmp-" + RandomSuffix();
    f = File::Open(tmp, File::Mode::CreateNew, perm);
    if (f || !f.error().Is(tx::ErrorKind::Exist) || tries > 16) break;
  }
  if (!f) return tx::Fail(SysError("open", path, static_cast<unsigned long>(f.error().SysCode())));
  auto fail = [&](const tx::Error& e) {
    (void)f->Close();
    DeleteFileW(WidePath(tmp).c_str());
    return tx::Fail(e);
  };
  if (auto st = f->WriteAll(data); !st) return fail(SysError("write", path, st.error().SysCode()));
  if (auto st = f->Sync(); !st) return fail(SysError("sync", path, st.error().SysCode()));
  if (auto st = f->Close(); !st) return fail(SysError("close", path, st.error().SysCode()));
  if (!MoveFileExW(WidePath(tmp).c_str(), WidePath(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = GetLastError();
    DeleteFileW(WidePath(tmp).c_str());
    return tx::Fail(SysError("rename", path, err));
  }
  return {};
}

tx::Result<std::string> RealPath(std::string_view path) { return FinalPath(path); }

tx::Result<bool> IsBeneath(std::string_view root, std::string_view path) {
  auto realRoot = FinalPath(root);
  if (!realRoot) return tx::Fail(realRoot.error());
  auto real = ResolvedParent(path);
  if (!real) return tx::Fail(real.error());
  return UnderOrSame(*real, *realRoot);
}

// The check and the removal are two steps here: a link swapped into the resolved parent
// in between would be removed as a link by RemoveAll, never followed.
tx::Status RemoveAllBeneath(std::string_view root, std::string_view path) {
  auto realRoot = FinalPath(root);
  if (!realRoot) return tx::Fail(realRoot.error());
  auto real = ResolvedParent(path);
  if (!real) return tx::Fail(real.error());
  if (auto st = beneath::RequireInside(!(tx::EqualFold(*real, *realRoot)) && UnderOrSame(*real, *realRoot), path, root); !st) return st;
  return RemoveAll(*real);
}

tx::Result<uint64_t> FreeSpace(std::string_view path) {
  if (auto forTests = FreeSpaceForTests()) return *forTests;
  std::string cur = winpath::Clean(path);
  for (;;) {
    ULARGE_INTEGER avail, total, totalFree;
    if (GetDiskFreeSpaceExW(WidePath(cur + (cur.ends_with("\\") ? "" : "\\")).c_str(), &avail, &total, &totalFree)) {
      return static_cast<uint64_t>(avail.QuadPart);
    }
    const DWORD e = GetLastError();
    // A file on the way ("C:\\file\\out") reads as an invalid name here: its folder's
    // volume is still the answer, as for a missing element.
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND && e != ERROR_DIRECTORY && e != ERROR_INVALID_NAME &&
        e != ERROR_INVALID_PARAMETER) {
      return tx::Fail(SysError("statfs", path, e));
    }
    const std::string parent = winpath::Dir(cur);
    if (parent == cur) return tx::Fail(SysError("statfs", path, e));
    cur = parent;
  }
}

}  // namespace platform
