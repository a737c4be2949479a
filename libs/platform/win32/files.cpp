// File and folder operations on Windows paths through the wide Win32 functions.
//
// Reparse points that stand for another name (symbolic links, junctions) count as
// links: Lstat and ReadDir report them, RemoveAll removes the link and never what it
// points at. Files are opened with every sharing mode, so another reader, a rename or a
// delete by someone else is never blocked by us.
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/text.h"

#include "platform/platform.h"
#include "platform/win32/errors.h"
#include "platform/win32/open_mode.h"
#include "platform/win32/wide.h"
#include "winpath/winpath.h"

namespace platform {

using win32::SysError;
using win32::WidePath;

namespace {

using win32::kShareAll;

// Symbolic links and junctions are name surrogates. Wine shows the host's symbolic
// links as reparse points without a tag; no Windows reparse point has tag 0.
bool IsLinkTag(DWORD attrs, DWORD tag) {
  // Other reparse points, which are not name surrogates, are not links here; they are treated as
  // the plain file or folder they show as.
  return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

// The reparse tag of an entry, read from its directory listing.
DWORD ReparseTag(const std::wstring& wpath) {
  WIN32_FIND_DATAW fd;
  // With no wildcard, the search returns the entry itself, and dwReserved0 carries its reparse
  // tag. A failed search gives 0, which IsLinkTag counts as a link whenever the reparse attribute
  // is set.
  HANDLE h = FindFirstFileExW(wpath.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FindClose(h);
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0;
}

// Windows has no mode bits, so folders report 0777, read-only files 0444 and other files 0666.
uint32_t ModeOf(DWORD attrs) {
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return 0777;
  return (attrs & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

FileInfo InfoOf(DWORD attrs, uint64_t size) {
  FileInfo fi;
  fi.isDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A device is neither a folder nor a regular file.
  fi.isRegular = !fi.isDir && (attrs & FILE_ATTRIBUTE_DEVICE) == 0;
  fi.size = fi.isDir ? 0 : static_cast<int64_t>(size);
  fi.mode = ModeOf(attrs);
  return fi;
}

// Attributes of what the path finally names, following links.
bool FollowedInfo(const std::wstring& wpath, FileInfo& out, DWORD& err) {
  // BACKUP_SEMANTICS lets folders be opened. Without FILE_FLAG_OPEN_REPARSE_POINT the open follows
  // links, so a dangling link fails here with the error of its missing target.
  HANDLE h = CreateFileW(wpath.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION bi;
  const bool ok = GetFileInformationByHandle(h, &bi) != 0;
  err = ok ? 0 : GetLastError();
  CloseHandle(h);
  // The size is joined from two 32-bit halves: high 1, low 5 gives 4294967301.
  if (ok) out = InfoOf(bi.dwFileAttributes, (uint64_t(bi.nFileSizeHigh) << 32) | bi.nFileSizeLow);
  return ok;
}

// The system would cut a path at a NUL character and name another file.
std::optional<tx::Error> BadPath(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return std::nullopt;
  return SysError("path", tx::Quote(path), ERROR_INVALID_NAME);
}

bool NotFound(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// Deletes a file; a read-only one is made writable first, as removing it is the intent.
DWORD DeleteOneFile(const std::wstring& w) {
  // Returns 0 on success, otherwise the Win32 error code.
  if (DeleteFileW(w.c_str())) return 0;
  DWORD e = GetLastError();
  if (e == ERROR_ACCESS_DENIED) {
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
      SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
      if (DeleteFileW(w.c_str())) return 0;
      e = GetLastError();
      // The read-only bit is restored when the second delete also fails, so a failed removal
      // leaves the file as it found it.
      SetFileAttributesW(w.c_str(), a);
    }
  }
  return e;
}

// A missing path counts as removed. When several entries fail, the first failure is the one
// returned, and removal of the others still goes on.
tx::Status RemoveAllWide(const std::wstring& w, const std::string& win) {
  const DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    if (NotFound(e)) return {};
    return tx::Fail(SysError("lstat", win, e));
  }
  // Plain files and links to files take this branch.
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    const DWORD e = DeleteOneFile(w);
    if (e != 0 && !NotFound(e)) return tx::Fail(SysError("unlink", win, e));
    return {};
  }
  // A directory link or junction: remove the link itself, never its target's entries.
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (!RemoveDirectoryW(w.c_str()) && !NotFound(GetLastError())) {
      return tx::Fail(SysError("unlinkat", win, GetLastError()));
    }
    return {};
  }
  // Names are collected and the search handle is closed before anything is deleted. If the listing
  // fails, no children are visited and only the folder removal below is tried.
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW((w + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring n = fd.cFileName;
      if (n != L"." && n != L"..") names.push_back(n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  tx::Status first;
  for (const auto& n : names) {
    auto st = RemoveAllWide(w + L"\\" + n, win + "\\" + win32::Narrow(n));
    // Only the first failure is kept; later children are still removed.
    if (!st && first) first = st;
  }
  if (!RemoveDirectoryW(w.c_str())) {
    const DWORD e = GetLastError();
    // The folder's own error is reported only when every child succeeded; otherwise the child's
    // earlier error is returned.
    if (!NotFound(e) && first) return tx::Fail(SysError("unlinkat", win, e));
  }
  return first;
}

}  // namespace

// Follows links: for a reparse point, the target's attributes are read through FollowedInfo, so a
// dangling link fails.
tx::Result<FileInfo> Stat(std::string_view path) {
  if (auto bad = BadPath(path)) return tx::Fail(*bad);
  const std::wstring w = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA ad;
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &ad)) {
    return tx::Fail(SysError("stat", path, GetLastError()));
  }
  if (ad.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FileInfo fi;
    DWORD err = 0;
    if (!FollowedInfo(w, fi, err)) return tx::Fail(SysError("stat", path, err));
    return fi;
  }
  return InfoOf(ad.dwFileAttributes, (uint64_t(ad.nFileSizeHigh) << 32) | ad.nFileSizeLow);
}

// Reports the entry itself without following it. A link is marked isSymlink with isDir and
// isRegular cleared, and its size is that of the link entry.
tx::Result<FileInfo> Lstat(std::string_view path) {
  if (auto bad = BadPath(path)) return tx::Fail(*bad);
  const std::wstring w = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA ad;
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &ad)) {
    return tx::Fail(SysError("lstat", path, GetLastError()));
  }
  FileInfo fi = InfoOf(ad.dwFileAttributes, (uint64_t(ad.nFileSizeHigh) << 32) | ad.nFileSizeLow);
  if ((ad.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(ad.dwFileAttributes, ReparseTag(w))) {
    fi.isSymlink = true;
    fi.isDir = false;
    fi.isRegular = false;
  }
  return fi;
}

// Follows links, so a dangling link reports false even though it is listed.
bool Exists(std::string_view path) { return Stat(path).has_value(); }
tx::Result<std::vector<DirEntry>> ReadDir(std::string_view path) {
  if (auto bad = BadPath(path)) return tx::Fail(*bad);
  std::string base(path);
  // Trailing separators are trimmed, but a drive root keeps its own: "D:\x\\" becomes "D:\x",
  // while "D:\" and "\" stay as they are.
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/') &&
         !(base.size() == 3 && base[1] == ':')) {
    base.pop_back();
  }
  const std::wstring wdir = WidePath(base);
  // A root or bare drive gets "*" appended directly ("D:\*"); any other folder gets "\*".
  const std::wstring pattern = wdir + ((wdir.ends_with(L"\\") || wdir.ends_with(L":")) ? L"*" : L"\\*");
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  std::vector<DirEntry> out;
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // An empty drive root lists nothing at all, not even "." and "..".
    if (e == ERROR_FILE_NOT_FOUND && IsDir(path)) return out;
    // A failed listing of an existing file reads "not a directory".
    if (FileExists(path)) return tx::Fail(SysError("open", path, ERROR_DIRECTORY));
    return tx::Fail(SysError("open", path, e));
  }
  const std::wstring sep = (wdir.ends_with(L"\\") || wdir.ends_with(L":")) ? L"" : L"\\";
  do {
    const std::wstring wn = fd.cFileName;
    // continue in a do-while jumps to FindNextFileW, so skipping "." and ".." still moves the
    // search forward.
    if (wn == L"." || wn == L"..") continue;
    DirEntry de;
    de.name = win32::Narrow(wn);
    de.isSymlink = IsLinkTag(fd.dwFileAttributes, fd.dwReserved0);
    FileInfo fi = InfoOf(fd.dwFileAttributes, 0);
    // A reparse entry takes isDir and isRegular from its target; a dangling one has both false
    // while still being marked a link.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      DWORD err = 0;
      if (!FollowedInfo(wdir + sep + wn, fi, err)) fi = FileInfo{};  // a dangling link
    }
    de.isDir = fi.isDir;
    de.isRegular = fi.isRegular;
    out.push_back(std::move(de));
  } while (FindNextFileW(h, &fd));
  // The loop ends on the first FindNextFileW failure; any code other than ERROR_NO_MORE_FILES
  // means the listing was cut short.
  const DWORD e = GetLastError();
  FindClose(h);
  if (e != ERROR_NO_MORE_FILES) return tx::Fail(SysError("readdir", path, e));
  // Entries are sorted by their UTF-8 bytes, so the order does not depend on the order the file
  // system returns them in.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

// The permission argument is ignored; the folder gets default security.
tx::Status Mkdir(std::string_view path, uint32_t) {
  if (auto bad = BadPath(path)) return tx::Fail(*bad);
  if (!CreateDirectoryW(WidePath(path).c_str(), nullptr)) return tx::Fail(SysError("mkdir", path, GetLastError()));
  return {};
}

tx::Status MkdirAll(std::string_view path, uint32_t perm) {
  if (auto bad = BadPath(path)) return tx::Fail(*bad);
  // An existing folder, including a link to one, is success. An existing file fails with "not a
  // directory".
  if (auto st = Stat(path)) {
    if (st->isDir) return {};
    return tx::Fail(SysError("mkdir", path, ERROR_DIRECTORY));
  }
  const std::string clean = winpath::Clean(path);
  const size_t vol = winpath::VolumeNameLen(clean);
  // A drive root is never created: a missing drive stays missing.
  if (vol > 0 && clean.size() <= vol + 1) return tx::Fail(SysError("mkdir", path, ERROR_PATH_NOT_FOUND));
  const std::string parent = winpath::Dir(clean);
  // Recursion ends once Dir returns the same path, ".", or the root "\".
  if (parent != clean && parent != "." && parent != "\\") {
    if (auto st = MkdirAll(parent, perm); !st) return st;
  }
  if (!CreateDirectoryW(WidePath(path).c_str(), nullptr)) {
    const DWORD err = GetLastError();
    // If another process created the folder between the checks, the creation still counts as
    // success.
    if (IsDir(path)) return {};
    return tx::Fail(SysError("mkdir", path, err));
  }
  return {};
}

tx::Status Remove(std::string_view path) {
  if (auto bad = BadPath(path)) return tx::Fail(*bad);
  const std::wstring w = WidePath(path);
  // The path is tried as a file first and then as a folder, so one call removes either kind.
  const DWORD e1 = DeleteOneFile(w);
  if (e1 == 0) return {};
  if (RemoveDirectoryW(w.c_str())) return {};
  const DWORD e2 = GetLastError();
  // Report the error that fits what the entry is: a file fails the folder removal with
  // "not a directory".
  return tx::Fail(SysError("remove", path, e2 == ERROR_DIRECTORY ? e1 : e2));
}

tx::Status RemoveAll(std::string_view path) {
  // An empty path or "." is a no-op, so the working folder is never removed.
  if (path.empty() || path == ".") return {};
  if (auto bad = BadPath(path)) return tx::Fail(*bad);
  return RemoveAllWide(WidePath(path), std::string(path));
}

tx::Status Rename(std::string_view from, std::string_view to) {
  if (auto bad = BadPath(from)) return tx::Fail(*bad);
  if (auto bad = BadPath(to)) return tx::Fail(*bad);
  // An existing destination is replaced. WRITE_THROUGH makes the call return only after the move
  // is flushed to disk. The text reads "rename <from> <to>: <reason>".
  if (!MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = GetLastError();
    const tx::Error reason = win32::SysReason(err);
    return tx::Fail(tx::Error("rename " + std::string(from) + " " + std::string(to) + ": " + reason.text(),
                              reason.kind(), static_cast<int>(err)));
  }
  return {};
}

tx::Result<int64_t> FileSize(std::string_view path) {
  auto st = Stat(path);
  if (!st) return tx::Fail(st.error());
  return st->size;
}

// Windows keeps one permission bit: read-only, set when the owner may not write.
tx::Status Chmod(std::string_view path, uint32_t mode) {
  if (auto bad = BadPath(path)) return tx::Fail(*bad);
  const std::wstring w = WidePath(path);
  const DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return tx::Fail(SysError("chmod", path, GetLastError()));
  // Only the owner-write bit counts: 0644 clears read-only, and 0444 sets it.
  const DWORD want = (mode & 0200) ? (a & ~FILE_ATTRIBUTE_READONLY) : (a | FILE_ATTRIBUTE_READONLY);
  // When no attribute is left, FILE_ATTRIBUTE_NORMAL is passed to stand for none.
  if (want != a && !SetFileAttributesW(w.c_str(), want == 0 ? FILE_ATTRIBUTE_NORMAL : want)) {
    return tx::Fail(SysError("chmod", path, GetLastError()));
  }
  return {};
}

// ---- File --------------------------------------------------------------------------
// The handle is kept as a C runtime descriptor (the header's int), which owns it.

namespace {
// Maps the C runtime descriptor to the Win32 handle it owns; the handle must not be closed
// separately.
HANDLE H(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }
}  // namespace

namespace win32 {
// Write truncates or creates. Append only adds data at the end of an existing or new file.
// ReadWrite opens or creates without truncating. CreateNew fails when the name is already taken.
OpenMode OpenModeFor(File::Mode mode, uint32_t perm) {
  OpenMode m;
  switch (mode) {
    case File::Mode::Read: m.access = GENERIC_READ; m.disposition = OPEN_EXISTING; break;
    case File::Mode::Write: m.access = GENERIC_WRITE; m.disposition = CREATE_ALWAYS; break;
    case File::Mode::Append:
      m.access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
      m.disposition = OPEN_ALWAYS;
      break;
    case File::Mode::ReadWrite: m.access = GENERIC_READ | GENERIC_WRITE; m.disposition = OPEN_ALWAYS; break;
    case File::Mode::CreateNew: m.access = GENERIC_WRITE; m.disposition = CREATE_NEW; break;
  }
  // A perm without owner write gives the created file the read-only attribute.
  m.attrs = (perm & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  return m;
}
}  // namespace win32

tx::Result<File> File::Open(std::string_view path, Mode mode, uint32_t perm) {
  if (auto bad = BadPath(path)) return tx::Fail(*bad);
  const auto [access, disposition, attrs] = win32::OpenModeFor(mode, perm);
  HANDLE h = CreateFileW(WidePath(path).c_str(), access, kShareAll, nullptr, disposition, attrs, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // A folder opened as a file is refused as access denied: say what it is.
    const DWORD a = e == ERROR_ACCESS_DENIED ? GetFileAttributesW(WidePath(path).c_str()) : INVALID_FILE_ATTRIBUTES;
    const bool dir = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    return tx::Fail(SysError("open", path, dir ? win32::kIsADirectory : e));
  }
  // On success the descriptor takes ownership of the handle. On failure the handle is closed here,
  // and the failure is reported as too many open files.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);
    return tx::Fail(SysError("open", path, ERROR_TOO_MANY_OPEN_FILES));
  }
  return File(fd, std::string(path));
}

// The source is left with -1, so its destructor closes nothing.
File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // The descriptor currently held is closed before the other one is taken over.
    if (fd_ >= 0) _close(fd_);
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}
File::~File() {
  if (fd_ >= 0) _close(fd_);
}

tx::Result<size_t> File::Read(void* buf, size_t n) {
  DWORD got = 0;
  // At most 1 GiB is asked for per call, so it fits a DWORD; callers must loop, because fewer
  // bytes than n may come back.
  const DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
  if (!::ReadFile(H(fd_), buf, want, &got, nullptr)) {
    const DWORD e = GetLastError();
    // End of file and a closed pipe both read as 0 bytes, meaning the end.
    if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return size_t{0};
    return tx::Fail(SysError("read", path_, e));
  }
  return static_cast<size_t>(got);
}

tx::Status File::WriteAll(const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    DWORD put = 0;
    // Large buffers go out in chunks of at most 1 GiB, so a 3 GiB buffer takes three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    if (!::WriteFile(H(fd_), p, chunk, &put, nullptr)) return tx::Fail(SysError("write", path_, GetLastError()));
    // A write that reports no progress is turned into an error instead of looping forever.
    if (put == 0) return tx::Fail(SysError("write", path_, ERROR_WRITE_FAULT));
    p += put;
    n -= put;
  }
  return {};
}

tx::Status File::Sync() {
  // Blocks until the file's cached data and metadata reach the disk.
  if (!FlushFileBuffers(H(fd_))) return tx::Fail(SysError("sync", path_, GetLastError()));
  return {};
}

// Windows has no call that starts write-back without waiting for it; its cache
// manager's lazy writer already writes dirty pages within about a second.
void File::StartWriteBack() {}

tx::Status File::Truncate(int64_t size) {
  FILE_END_OF_FILE_INFO info;
  info.EndOfFile.QuadPart = size;
  // Sets the end of file to size, which can shorten or lengthen the file.
  if (!SetFileInformationByHandle(H(fd_), FileEndOfFileInfo, &info, sizeof info)) {
    return tx::Fail(SysError("truncate", path_, GetLastError()));
  }
  return {};
}

tx::Result<int64_t> File::Seek(int64_t offset) {
  LARGE_INTEGER to, now;
  to.QuadPart = offset;
  // Positions from the start of the file and returns the new position.
  if (!SetFilePointerEx(H(fd_), to, &now, FILE_BEGIN)) return tx::Fail(SysError("seek", path_, GetLastError()));
  return static_cast<int64_t>(now.QuadPart);
}

tx::Result<int64_t> File::SeekEnd() {
  LARGE_INTEGER to, now;
  to.QuadPart = 0;
  // The position returned is the current file size.
  if (!SetFilePointerEx(H(fd_), to, &now, FILE_END)) return tx::Fail(SysError("seek", path_, GetLastError()));
  return static_cast<int64_t>(now.QuadPart);
}

tx::Result<int64_t> File::Size() {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(H(fd_), &s)) return tx::Fail(SysError("stat", path_, GetLastError()));
  return static_cast<int64_t>(s.QuadPart);
}

// A second Close, or the destructor after Close, does nothing.
tx::Status File::Close() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  fd_ = -1;
  // fd_ is cleared before closing, so a failed close is never retried. The runtime's error is not
  // mapped, and the failure reads as an invalid handle.
  if (_close(fd) != 0) return tx::Fail(SysError("close", path_, ERROR_INVALID_HANDLE));
  return {};
}

}  // namespace platform
