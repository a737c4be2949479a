// Environment, well-known folders, processes and local time.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/errors.h"

// Passed to posix_spawn so the child receives the environment as Setenv left it.
extern char** environ;

namespace platform {

namespace {

// setenv and getenv are not safe against each other; tests and start-up change the
// environment while other threads may read it.
std::mutex& EnvMu() {
  // A function-local static is initialized once, even when first reached from several threads.
  static std::mutex mu;
  return mu;
}

// The error for a program that is not on PATH (kind NotExist): it names the program and
// where it was looked for.
tx::Error NotFoundOnPath(const std::string& program) {
  // The kind NotExist and code ENOENT let callers treat this like a missing file.
  return tx::Error("exec: \"" + program + "\": executable file not found in $PATH",
                   tx::ErrorKind::NotExist, ENOENT);
}

// stat follows links, and only regular files qualify, so a folder with its execute bit set is
// skipped.
bool Executable(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Resolves a program name on PATH now; a name with "/" is used as it is.
tx::Result<std::string> LookPath(const std::string& program) {
  // An empty PATH element means the current folder. With PATH "/usr/bin::/bin", the candidates are
  // "/usr/bin/x", "./x" and "/bin/x". An unset PATH reads as "" and tries only "./x".
  if (program.find('/') != std::string::npos) return program;
  const std::string path = Getenv("PATH").value_or("");
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    std::string dir = path.substr(i, j - i);
    if (dir.empty()) dir = ".";
    const std::string cand = dir + "/" + program;
    if (Executable(cand)) return cand;
    i = j + 1;
  }
  return tx::Fail(NotFoundOnPath(program));
}

tx::Result<pid_t> Spawn(const std::string& program, const std::vector<std::string>& args) {
  auto exe = LookPath(program);
  if (!exe) return tx::Fail(exe.error());
  std::vector<char*> argv;
  // argv[0] is the name as given, not the resolved path.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc;
  {
    // The environment lock is held so Setenv cannot change environ while the child copies it.
    std::lock_guard lock(EnvMu());
    rc = ::posix_spawn(&pid, exe->c_str(), nullptr, nullptr, argv.data(), environ);
  }
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) return tx::Fail(posix::SysError("fork/exec", *exe, rc));
  return pid;
}

}  // namespace

std::optional<std::string> Getenv(std::string_view name) {
  std::lock_guard lock(EnvMu());
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

void Setenv(std::string_view name, std::string_view value) {
  std::lock_guard lock(EnvMu());
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void Unsetenv(std::string_view name) {
  std::lock_guard lock(EnvMu());
  ::unsetenv(std::string(name).c_str());
}

// Tries HOME, then the password entry of the real user, then "/", and returns the result in
// Windows form.
std::string HomeDir() {
  std::string home = Getenv("HOME").value_or("");
  if (home.empty()) {
    if (const struct passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
  }
  if (home.empty()) home = "/";
  return WinPath(home);
}

std::string TempDir() {
  std::string t = Getenv("TMPDIR").value_or("");
  if (t.empty()) t = "/tmp";
  return WinPath(t);
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  // readlink does not NUL-terminate, so the length it returns builds the string. On failure the
  // result is ".", which is not converted.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  p = slash == 0 ? "/" : p.substr(0, slash);
  return WinPath(p);
}

std::optional<std::string> WorkingDir() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return std::nullopt;
  return WinPath(buf);
}

// Returns a host path, not Windows form. mkdtemp replaces the six X's in place and creates the
// folder.
tx::Result<std::string> MakeHostTempDir(std::string_view prefix) {
  std::string t = Getenv("TMPDIR").value_or("");
  if (t.empty()) t = "/tmp";
  std::string tmpl = t + "/" + std::string(prefix) + "XXXXXX";
  if (!::mkdtemp(tmpl.data())) return tx::Fail(posix::SysError("mkdtemp", tmpl, errno));
  return tmpl;
}

tx::Status StartDetached(const std::string& program, const std::vector<std::string>& args) {
  auto pid = Spawn(program, args);
  if (!pid) return tx::Fail(pid.error());
  // Reap it in the background so no zombie is left; nobody looks at the status.
  std::thread([p = *pid] {
    int status = 0;
    while (::waitpid(p, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

tx::Result<int> RunAndWait(const std::string& program, const std::vector<std::string>& args) {
  auto pid = Spawn(program, args);
  if (!pid) return tx::Fail(pid.error());
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return tx::Fail(posix::SysError("wait", program, errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by a signal reports 128 plus the signal number, as shells do, so SIGKILL (9)
  // gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

LocalTime ToLocal(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  struct tm tm {};
  ::localtime_r(&tt, &tm);
  // tm counts years from 1900 and months from 0. tm_gmtoff is the local offset from UTC in
  // seconds, east positive.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec,         static_cast<int>(tm.tm_gmtoff)};
}

}  // namespace platform
