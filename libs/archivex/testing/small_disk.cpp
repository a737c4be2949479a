/*
 * Forks a child that enters a private mount namespace, mounts a size-limited tmpfs over the host
 * folder and runs the body there. The child reports only through its exit status, which the parent
 * maps to Passed, Failed or Unavailable. The mount stays inside the child's namespace.
 */
#include "archivex/testing/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace archivex::testing {

namespace {

constexpr int kUnavailable = 77;

bool writeText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A private mount namespace; unprivileged users get one inside a user namespace.
bool enterPrivateMounts() {
  // Plain unshare needs privilege. Failing that, a new user namespace maps the caller's uid and
  // gid to 0 inside it, and there a mount namespace can be made.
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    (void)writeText("/proc/self/setgroups", "deny");
    if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")) return false;
    if (!writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) return false;
  }
  // Marking every mount private keeps the tmpfs from propagating back to the host.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

SmallDiskRun RunOnSmallDisk(const std::string& hostDir, int kib, const std::function<std::string()>& body) {
  // Flushing first keeps buffered output from being written by both processes.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return SmallDiskRun::Unavailable;
  if (pid == 0) {
    if (!enterPrivateMounts()) ::_exit(kUnavailable);
    const std::string opts = "size=" + std::to_string(kib) + "k";
    if (::mount("tmpfs", hostDir.c_str(), "tmpfs", 0, opts.c_str()) != 0) ::_exit(kUnavailable);
    const std::string problem = body();
    if (!problem.empty()) std::fprintf(stderr, "on the small disk: %s\n", problem.c_str());
    std::fflush(nullptr);
    ::_exit(problem.empty() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return SmallDiskRun::Failed;
  if (WEXITSTATUS(status) == kUnavailable) return SmallDiskRun::Unavailable;
  return WEXITSTATUS(status) == 0 ? SmallDiskRun::Passed : SmallDiskRun::Failed;
}

}  // namespace archivex::testing
