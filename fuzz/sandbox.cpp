#include "sandbox.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace fuzzbox {

namespace {

std::string gSandbox;  // Windows form of the host sandbox folder

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz sandbox: %s\n", what.c_str());
  std::abort();
}

// Every entry below `dir` (a Windows-form path), relative, "\" separators.
void walk(const std::string& dir, const std::string& rel, std::string_view archiveName) {
  auto entries = platform::ReadDir(dir);
  if (!entries) fail("cannot list " + dir + ": " + entries.error().text());
  for (const auto& e : *entries) {
    const std::string path = rel.empty() ? e.name : rel + "\\" + e.name;
    if (e.isSymlink) fail("symbolic link written: " + path);
    const bool allowed = path == "drives" || path == "drives\\c" || path == "drives\\c\\fz" ||
                         path == "drives\\c\\fz\\" + std::string(archiveName) ||
                         path == "drives\\c\\fz\\out" || path.rfind("drives\\c\\fz\\out\\", 0) == 0;
    if (!allowed) fail("written outside the destination: " + path);
    if (e.isDir) walk(dir + "\\" + e.name, path, archiveName);
  }
}

}  // namespace

void Init() {
  if (!gSandbox.empty()) return;
  auto host = platform::MakeHostTempDir("tx-fuzz-");
  if (!host) fail(host.error().text());
  platform::Setenv("TX_DRIVES_DIR", *host + "/drives");
  gSandbox = platform::WinPath(*host);
  if (auto st = platform::MkdirAll(gSandbox + "\\drives\\c\\fz"); !st) fail(st.error().text());
}

void CheckAndClean(std::string_view archiveName) {
  walk(gSandbox, "", archiveName);
  if (auto st = platform::RemoveAll(kDest); !st) fail(st.error().text());
  if (auto st = platform::Remove("C:\\fz\\" + std::string(archiveName)); !st) {
    fail(st.error().text());
  }
}

}  // namespace fuzzbox
