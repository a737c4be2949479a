// Files and folders beneath a destination folder, never following a link below it.
//
// Each element below the destination is opened by itself with
// FILE_FLAG_OPEN_REPARSE_POINT, so a symbolic link or junction is opened as itself and
// seen, never followed. The folders of the path stay open, without delete sharing, until
// the work is done: none of them can be renamed away or replaced by a link in between,
// so the full path the final call names resolves through exactly the folders checked.
// Each opened element's final name must also be its parent's final name plus its own:
// Wine opens the host's symbolic links to files as the files they point at, without a
// reparse attribute, and this is how they are caught there.
#include <windows.h>
#include <io.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "platform/beneath_rules.h"
#include "platform/platform.h"
#include "platform/win32/errors.h"
#include "platform/win32/open_mode.h"
#include "platform/win32/wide.h"
#include "winpath/winpath.h"

namespace platform {

using win32::SysError;
using win32::WidePath;

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.release();
    }
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

using beneath::Display;

tx::Error LinkError(std::string_view op, const std::string& shown) {
  return beneath::LinkError(op, shown, ERROR_CANT_RESOLVE_FILENAME);
}

// Symbolic links and junctions are name surrogates; Wine shows the host's symbolic links
// as reparse points without a tag (no Windows reparse point has tag 0).
bool IsLinkTag(DWORD attrs, DWORD tag) {
  return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

// Whether the open entry is a link itself.
bool HandleIsLink(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO ti{};
  if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &ti, sizeof ti)) {
    return IsLinkTag(ti.FileAttributes, ti.ReparseTag);
  }
  BY_HANDLE_FILE_INFORMATION bi;
  return GetFileInformationByHandle(h, &bi) && (bi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Whether the entry at `w` is a link, judged by its name without following it.
bool NameIsLink(const std::wstring& w) {
  const DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW(w.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return true;
  FindClose(h);
  return IsLinkTag(fd.dwFileAttributes, fd.dwReserved0);
}

// The system's final name of an open entry (links resolved as the system sees them).
std::wstring FinalName(HANDLE h) {
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= buf.size()) return {};
  buf.resize(n);
  return buf;
}

// Whether the open entry `h` is the entry `name` inside the folder whose final name is
// `parent`, rather than something a link there leads to.
bool IsEntryOf(HANDLE h, const std::wstring& parent, const std::string& name) {
  const std::wstring got = FinalName(h);
  std::wstring want = parent;
  if (!want.ends_with(L"\\")) want += L"\\";
  want += win32::Widen(name);
  return !got.empty() && CompareStringOrdinal(got.c_str(), static_cast<int>(got.size()), want.c_str(),
                                              static_cast<int>(want.size()), TRUE) == CSTR_EQUAL;
}

// Whether a directory listing shows an entry at `w` (a link whose target is missing
// cannot be opened, yet opening it to create would create the target).
bool Listed(const std::wstring& w) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW(w.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

// What this system refuses in a relative path before walking it.
static constexpr beneath::NameRules kRules{
    .nul = [](const std::string& s) { return SysError("path", tx::Quote(s), ERROR_INVALID_NAME); },
    // A drive-relative element ("x:y") would name another file or a data stream.
    .element = [](std::string_view el, const std::string& s) -> std::optional<tx::Error> {
      if (el.find(':') == std::string_view::npos) return std::nullopt;
      return SysError("open", s, ERROR_INVALID_NAME);
    }};

tx::Result<std::vector<std::string>> Split(std::string_view rel, const std::string& shown) {
  return beneath::Split(rel, shown, kRules);
}

// The destination, followed when it is a link (a moved install root); it must be a folder.
// Returns its final name.
tx::Result<std::wstring> CheckDest(std::string_view dest) {
  if (dest.find('\0') != std::string_view::npos) return tx::Fail(SysError("path", tx::Quote(dest), ERROR_INVALID_NAME));
  Handle h(CreateFileW(WidePath(dest).c_str(), FILE_READ_ATTRIBUTES, win32::kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return tx::Fail(SysError("open", dest, GetLastError()));
  BY_HANDLE_FILE_INFORMATION bi;
  if (!GetFileInformationByHandle(h.get(), &bi)) return tx::Fail(SysError("open", dest, GetLastError()));
  if (!(bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return tx::Fail(SysError("open", dest, ERROR_DIRECTORY));
  std::wstring final = FinalName(h.get());
  if (final.empty()) return tx::Fail(SysError("open", dest, GetLastError()));
  return final;
}

struct Held {
  std::vector<Handle> dirs;
  std::wstring final;  // the final name of the last folder held (or of the destination)
};

// The first `n` elements, each checked to be a real folder (created first when `create`)
// and held open so it cannot be swapped until the returned handles go.
tx::Result<Held> HoldDirs(std::string_view dest, const std::wstring& destFinal, const std::vector<std::string>& els,
                          size_t n, bool create, std::string_view createOp = "mkdir") {
  Held held;
  held.final = destFinal;
  std::string cur(dest);
  for (size_t i = 0; i < n; ++i) {
    cur = winpath::Join({cur, els[i]});
    const std::wstring w = WidePath(cur);
    if (create && !CreateDirectoryW(w.c_str(), nullptr)) {
      const DWORD e = GetLastError();
      if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) {
        if (NameIsLink(w)) return tx::Fail(LinkError(createOp, cur));
        return tx::Fail(SysError(createOp, cur, e));
      }
    }
    // Listing access takes part in sharing, so leaving out delete sharing keeps the
    // folder from being renamed or removed while it is held.
    Handle h(CreateFileW(w.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) {
      const DWORD e = GetLastError();
      if (NameIsLink(w)) return tx::Fail(LinkError("open", cur));
      return tx::Fail(SysError(create ? createOp : "open", cur, e));
    }
    if (HandleIsLink(h.get()) || NameIsLink(w) || !IsEntryOf(h.get(), held.final, els[i])) {
      return tx::Fail(LinkError("open", cur));
    }
    BY_HANDLE_FILE_INFORMATION bi;
    if (!GetFileInformationByHandle(h.get(), &bi)) return tx::Fail(SysError("open", cur, GetLastError()));
    if (!(bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return tx::Fail(SysError(create ? createOp : "open", cur, ERROR_DIRECTORY));
    }
    held.final = FinalName(h.get());
    held.dirs.push_back(std::move(h));
  }
  return held;
}

}  // namespace

tx::Status MkdirAllBeneath(std::string_view dest, std::string_view rel, uint32_t /*perm*/) {
  const std::string shown = Display(dest, rel);
  auto els = Split(rel, shown);
  if (!els) return tx::Fail(els.error());
  auto destFinal = CheckDest(dest);
  if (!destFinal) return tx::Fail(destFinal.error());
  auto held = HoldDirs(dest, *destFinal, *els, els->size(), true);
  if (!held) return tx::Fail(held.error());
  return {};
}

tx::Result<File> File::OpenBeneath(std::string_view dest, std::string_view rel, Mode mode, uint32_t perm) {
  const std::string shown = Display(dest, rel);
  auto els = Split(rel, shown);
  if (!els) return tx::Fail(els.error());
  if (els->empty()) return tx::Fail(tx::Error("open " + shown + ": is a directory", tx::ErrorKind::Other));
  auto destFinal = CheckDest(dest);
  if (!destFinal) return tx::Fail(destFinal.error());
  auto held = HoldDirs(dest, *destFinal, *els, els->size() - 1, false);
  if (!held) return tx::Fail(held.error());
  const std::wstring w = WidePath(shown);
  // A link in the last place is refused before the open that may create or truncate, so
  // nothing is written through it; the same checks on the open handle catch one swapped
  // in between.
  bool missing = false;  // nothing seen at the name before the open
  {
    Handle probe(CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, win32::kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    missing = !probe.valid() && GetLastError() == ERROR_FILE_NOT_FOUND;
    if (probe.valid() ? (HandleIsLink(probe.get()) || !IsEntryOf(probe.get(), held->final, els->back()))
                      : NameIsLink(w) || (mode != Mode::Read && Listed(w))) {
      return tx::Fail(LinkError("open", shown));
    }
  }
  const auto m = win32::OpenModeFor(mode, perm);
  Handle h(CreateFileW(w.c_str(), m.access, win32::kShareAll, nullptr, m.disposition,
                       m.attrs | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) {
    const DWORD e = GetLastError();
    if (NameIsLink(w)) return tx::Fail(LinkError("open", shown));
    return tx::Fail(SysError("open", shown, e));
  }
  if (HandleIsLink(h.get()) || !IsEntryOf(h.get(), held->final, els->back())) {
    // Wine hides a host link to nothing and creates its target (reporting that the
    // name existed): undo that creation.
    const std::wstring made = missing && m.disposition != OPEN_EXISTING ? FinalName(h.get()) : std::wstring();
    h.reset();
    if (!made.empty()) DeleteFileW(made.c_str());
    return tx::Fail(LinkError("open", shown));
  }
  BY_HANDLE_FILE_INFORMATION bi;
  if (GetFileInformationByHandle(h.get(), &bi) && (bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return tx::Fail(SysError("open", shown, win32::kIsADirectory));
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h.get()), 0);
  if (fd < 0) return tx::Fail(SysError("open", shown, ERROR_TOO_MANY_OPEN_FILES));
  h.release();
  return File(fd, shown);
}

tx::Status RenameBeneath(std::string_view dest, std::string_view fromRel, std::string_view toRel) {
  auto paths = beneath::SplitRename(dest, fromRel, toRel, kRules, ERROR_INVALID_PARAMETER);
  if (!paths) return tx::Fail(paths.error());
  const auto& [from, to, fromShown, toShown] = *paths;
  auto destFinal = CheckDest(dest);
  if (!destFinal) return tx::Fail(destFinal.error());
  auto fromDirs = HoldDirs(dest, *destFinal, from, from.size() - 1, false);
  if (!fromDirs) return tx::Fail(fromDirs.error());
  auto toDirs = HoldDirs(dest, *destFinal, to, to.size() - 1, false);
  if (!toDirs) return tx::Fail(toDirs.error());
  // The move acts on the names themselves: a link at either end is moved or replaced as
  // a link, never written through.
  if (!MoveFileExW(WidePath(fromShown).c_str(), WidePath(toShown).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = GetLastError();
    const tx::Error reason = win32::SysReason(err);
    return tx::Fail(
        tx::Error("rename " + fromShown + " " + toShown + ": " + reason.text(), reason.kind(), static_cast<int>(err)));
  }
  return {};
}

}  // namespace platform
