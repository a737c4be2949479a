// The one door to the operating system.
//
// Every path argument is a Windows-form path (see winpath/); this layer maps it to the
// host at the moment of the system call. On Linux a drives folder stands in for drive
// letters: "X:\rest" is <drives>/x/rest, a rooted path without a drive ("\home\me") is
// the host path "/home/me", a relative path stays relative. Every path is cleaned
// lexically first, and ".." stops at a drive's root (a drive-relative "D:..\x" is
// "D:\x"), so no path text leads out of its drive folder. The drives folder is
// $TX_DRIVES_DIR when set (used as it is), else ${XDG_DATA_HOME:-$HOME/.local/share}/
// tarvex/drives, whose c and d folders InitDrives creates. A drive letter without an
// entry there does not exist.
//
// Errors carry the text "<operation> <path>: <reason>" ("open D:\x: no such file or
// directory"), the OS error number and a kind (NotExist, Exist, Permission). All functions are thread-safe;
// the environment is read at each call.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace platform {

// ---- path mapping -------------------------------------------------------------

std::string DrivesDir();  // host path of the drives folder
// Creates the default drives folder with its c and d drives when TX_DRIVES_DIR is not
// set. Called once at program start.
tx::Status InitDrives();
tx::Result<std::string> HostPath(std::string_view winPath);  // fails for UNC paths
// Windows form of a host path: the drive whose root holds it, else a rooted path.
std::string WinPath(std::string_view hostPath);
bool DriveExists(char letter);

// ---- files ----------------------------------------------------------------------

struct FileInfo {
  bool isDir = false;
  bool isRegular = false;
  bool isSymlink = false;  // only from Lstat
  int64_t size = 0;
  uint32_t mode = 0;  // permission bits
};
tx::Result<FileInfo> Stat(std::string_view path);   // follows links
tx::Result<FileInfo> Lstat(std::string_view path);  // does not follow links
bool Exists(std::string_view path);
bool IsDir(std::string_view path);
// An existing entry that is not a directory.
bool FileExists(std::string_view path);

struct DirEntry {
  std::string name;
  bool isDir = false;      // following links
  bool isRegular = false;  // following links
  bool isSymlink = false;
};
// Entries of a folder in byte order of their names, without "." and "..".
tx::Result<std::vector<DirEntry>> ReadDir(std::string_view path);

tx::Status Mkdir(std::string_view path, uint32_t perm = 0755);
tx::Status MkdirAll(std::string_view path, uint32_t perm = 0755);  // no error when it exists
tx::Result<std::string> ReadFile(std::string_view path);
// Creates or truncates, then writes everything.
tx::Status WriteFile(std::string_view path, std::string_view data, uint32_t perm = 0644);
tx::Status Remove(std::string_view path);     // a file or an empty folder
tx::Status RemoveAll(std::string_view path);  // no error when it is absent; never follows links
tx::Status Rename(std::string_view from, std::string_view to);  // replaces `to`
tx::Result<int64_t> FileSize(std::string_view path);
tx::Status Chmod(std::string_view path, uint32_t mode);

// ---- whole-file writes, deletion beneath a root, free space ------------------------

// Replaces `path` with exactly `data`: a uniquely named temporary file in the same folder
// is created exclusively, written, flushed to stable storage and renamed over `path`; on
// any failure the temporary file is removed and `path` keeps its old content. Writers of
// the same path within this process are serialised.
tx::Status WriteFileAtomic(std::string_view path, std::string_view data, uint32_t perm = 0644);
// The real location of an existing path (every link resolved), in Windows form.
tx::Result<std::string> RealPath(std::string_view path);
// True when the real location of `path` is `root`'s real location or lies under it. The
// last element of `path` is not resolved (a link there is judged by where it sits, since
// deleting it removes the link itself); a missing `path` is judged by its nearest
// existing parent. Fails when `root` does not exist.
tx::Result<bool> IsBeneath(std::string_view root, std::string_view path);
// RemoveAll, but only when `path` lies strictly beneath `root` in the sense of IsBeneath;
// otherwise nothing is deleted and the error has kind Escape. The parent folder is
// resolved once and the removal goes through that resolved location, so a link swapped in
// between the check and the removal is not followed. Links inside are removed as links.
tx::Status RemoveAllBeneath(std::string_view root, std::string_view path);
// Bytes an unprivileged writer may still use on the volume holding `path` (or its
// nearest existing parent folder).
tx::Result<uint64_t> FreeSpace(std::string_view path);

// ---- writing beneath a folder without following links ------------------------------
//
// `dest` is an existing folder named by its path as usual; it may itself be a link (a
// user may have moved the install root) and is followed. `rel` is a path relative to it
// ("\" or "/" separators; empty and "." elements are ignored). No element of `rel` is
// ever followed when it is a link (a symbolic link, or a junction on Windows), the last
// one included: meeting one fails with kind Escape, as does a `rel` that is rooted, has a
// drive or holds "..". So nothing is ever created, opened or renamed outside `dest`
// through a link that already exists below it, whatever the path text says. Errors name
// dest\rel ("open D:\x\bin\a.txt: path goes through a link").

// Creates every missing folder of `rel` beneath `dest` (no error for existing ones; an
// empty `rel` checks only that `dest` is a folder).
tx::Status MkdirAllBeneath(std::string_view dest, std::string_view rel, uint32_t perm = 0755);
// Renames `fromRel` to `toRel`, both beneath `dest`; replaces an existing `toRel` (a link
// there is replaced as a link). Parents must exist.
tx::Status RenameBeneath(std::string_view dest, std::string_view fromRel, std::string_view toRel);

// ---- not enough space ------------------------------------------------------------
//
// One text for every refusal for want of space, before the work or when a write finds
// the volume full: "磁盘空间不足：D: 需要 1.2 GB，可用 300 MB" (kind NoSpace). The drive is
// the path's volume name, or the path itself when it has none; sizes are FormatBytes,
// the need rounded up and the free space rounded down.
tx::Error NoSpaceError(std::string_view path, uint64_t needed, uint64_t free);
// Nothing when `needed` bytes fit in FreeSpace(path); else NoSpaceError. A failing
// free-space query is returned as it is.
tx::Status CheckFreeSpace(std::string_view path, uint64_t needed);
// For a write that failed: NoSpaceError(path, needed, free space now) when `err` has kind
// NoSpace, else `err` unchanged.
tx::Error ExplainNoSpace(const tx::Error& err, std::string_view path, uint64_t needed);
// "512 B", "300 MB", "1.2 GB": 1024-based units B KB MB GB TB PB, one decimal at most
// (".0" dropped), the last digit rounded up or down as asked.
std::string FormatBytes(uint64_t bytes, bool roundUp = false);
// Test seam: while set, FreeSpace reports `bytes` for every path (nullopt restores the
// real query). Process-wide; only tests call it, before their threads start.
void SetFreeSpaceForTests(std::optional<uint64_t> bytes);

// An open file; closes on destruction. Move-only. Not shared between threads.
class File {
 public:
  enum class Mode {
    Read,        // read only
    Write,       // write only, created, truncated
    Append,      // write only, created, appending
    ReadWrite,   // read and write, created, kept
    CreateNew,   // write only, must not exist
  };
  static tx::Result<File> Open(std::string_view path, Mode mode, uint32_t perm = 0644);
  // Opens `rel` beneath `dest` as described above MkdirAllBeneath: no link below `dest`
  // is followed. Its folders must exist (MkdirAllBeneath). path() is dest\rel.
  static tx::Result<File> OpenBeneath(std::string_view dest, std::string_view rel, Mode mode,
                                      uint32_t perm = 0644);

  File() = default;
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool valid() const { return fd_ >= 0; }
  tx::Result<size_t> Read(void* buf, size_t n);  // 0 at the end
  tx::Status WriteAll(const void* buf, size_t n);
  tx::Status WriteAll(std::string_view s) { return WriteAll(s.data(), s.size()); }
  tx::Status Sync();  // flush to stable storage
  // Asks the OS to start writing the file's bytes so far to the disk, without waiting
  // and without a promise (Sync gives that): a later Sync then has less to wait for.
  // A hint only, so it reports nothing; where the OS has no such call it does nothing.
  void StartWriteBack();
  tx::Status Truncate(int64_t size);
  tx::Result<int64_t> Seek(int64_t offset);  // from the start
  tx::Result<int64_t> SeekEnd();
  tx::Result<int64_t> Size();
  tx::Status Close();
  const std::string& path() const { return path_; }

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// ---- environment and well-known folders ------------------------------------------

std::optional<std::string> Getenv(std::string_view name);
void Setenv(std::string_view name, std::string_view value);  // for start-up and tests
void Unsetenv(std::string_view name);
std::string HomeDir();        // Windows form
std::string TempDir();        // Windows form
std::string ExecutableDir();  // Windows form
// The current working folder in Windows form; nullopt when the OS cannot tell (for
// example when it was removed).
std::optional<std::string> WorkingDir();
// Makes a new empty folder under the host's temporary folder; returns its host path.
tx::Result<std::string> MakeHostTempDir(std::string_view prefix);

// ---- processes --------------------------------------------------------------------

// Starts `program` (looked up on PATH now when it has no "/") with `args` as separate
// arguments, without a shell, and returns at once; nothing waits for it or reads its
// exit status (it is reaped in the background). Fails only when it cannot be started.
tx::Status StartDetached(const std::string& program, const std::vector<std::string>& args);
// Runs a program (host path or PATH name) and waits; returns its exit status.
tx::Result<int> RunAndWait(const std::string& program, const std::vector<std::string>& args);
// Flushes the C streams, then ends this process with exit status `code` at once: no
// static destructors or exit handlers run and no other thread is waited for (for a
// program whose page calls or download may still be running when it quits).
[[noreturn]] void ExitNow(int code);

// ---- time --------------------------------------------------------------------------

struct LocalTime {
  int year, month, day, hour, minute, second;
  int utcOffsetSeconds;
};
LocalTime ToLocal(std::chrono::system_clock::time_point t);

}  // namespace platform
