/*
 * Builds one sandbox per process for the extraction fuzzers, plants links in the destination on
 * request, and after each run walks the whole sandbox to check what was written. Init must run
 * first: it sets gSandbox and TX_DRIVES_DIR, through which every C:\fz path used by PlantLinks and
 * CheckAndClean resolves inside the sandbox. CheckAndClean then removes the destination and
 * archive, so the next input starts from an empty folder.
 */
#include "sandbox.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "winpath/winpath.h"

namespace fuzzbox {

namespace {

// Stays empty until Init has run; its emptiness is what makes Init run only once.
std::string gSandbox;  // Windows form of the host sandbox folder

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz sandbox: %s\n", what.c_str());
  std::abort();
}

// Every entry below `dir` (a Windows-form path), relative, "\" separators.
constexpr const char* kVictim = "C:\\fz\\outside\\victim.txt";
// CheckAndClean reads the victim back and fails on any other text, so a write through raw.bin or
// docs\readme.txt is caught.
constexpr const char* kVictimText = "keep";
// Planted links below C:\fz\out and what they lead to.
constexpr std::pair<const char*, const char*> kLinks[] = {
    {"bin", "C:\\fz\\outside"},
    {"link", "C:\\fz\\outside"},
    {"raw.bin", kVictim},
    {"docs\\readme.txt", kVictim},
};

// Paths here are relative to the sandbox root, as walk builds them, so "bin" is matched as
// drives\c\fz\out\bin; only these four exact paths may be links.
bool isPlanted(const std::string& sandboxPath) {
  for (const auto& [at, to] : kLinks) {
    if (sandboxPath == "drives\\c\\fz\\out\\" + std::string(at)) return true;
  }
  return false;
}

// Recursive listing with rel as the path so far; each entry must be a fixed ancestor, the archive,
// the outside folder with its victim, or anything under out. Linked folders are not entered, so
// the links to outside are not walked again.
void walk(const std::string& dir, const std::string& rel, std::string_view archiveName) {
  auto entries = platform::ReadDir(dir);
  if (!entries) fail("cannot list " + dir + ": " + entries.error().text());
  for (const auto& e : *entries) {
    const std::string path = rel.empty() ? e.name : rel + "\\" + e.name;
    if (e.isSymlink && !isPlanted(path)) fail("symbolic link written: " + path);
    const bool allowed = path == "drives" || path == "drives\\c" || path == "drives\\c\\fz" ||
                         path == "drives\\c\\fz\\" + std::string(archiveName) ||
                         path == "drives\\c\\fz\\outside" || path == "drives\\c\\fz\\outside\\victim.txt" ||
                         path == "drives\\c\\fz\\out" || path.rfind("drives\\c\\fz\\out\\", 0) == 0;
    if (!allowed) fail("written outside the destination: " + path);
    if (e.isDir && !e.isSymlink) walk(dir + "\\" + e.name, path, archiveName);
  }
}

}  // namespace

void Init() {
  if (!gSandbox.empty()) return;
  auto host = platform::MakeHostTempDir("tx-fuzz-");
  if (!host) fail(host.error().text());
  platform::Setenv("TX_DRIVES_DIR", *host + "/drives");
  gSandbox = platform::WinPath(*host);
  if (auto st = platform::MkdirAll(gSandbox + "\\drives\\c\\fz\\outside"); !st) fail(st.error().text());
  if (auto st = platform::WriteFile(kVictim, kVictimText); !st) fail(st.error().text());
}

void PlantLinks() {
  for (const auto& [at, to] : kLinks) {
    const std::string where = std::string(kDest) + "\\" + at;
    // The parent folder is made first because docs\readme.txt needs out\docs; symlink is the host
    // call, so both ends go through HostPath.
    if (auto st = platform::MkdirAll(winpath::Dir(where)); !st) fail(st.error().text());
    auto from = platform::HostPath(where);
    auto target = platform::HostPath(to);
    if (!from || !target || ::symlink(target->c_str(), from->c_str()) != 0) fail("cannot plant " + where);
  }
}

void CheckAndClean(std::string_view archiveName) {
  walk(gSandbox, "", archiveName);
  // The victim is read after the walk, catching a write through a link even when no stray entry
  // appeared.
  auto victim = platform::ReadFile(kVictim);
  if (!victim || *victim != kVictimText) fail("written through a link: outside\\victim.txt");
  if (auto st = platform::RemoveAll(kDest); !st) fail(st.error().text());
  if (auto st = platform::Remove("C:\\fz\\" + std::string(archiveName)); !st) {
    fail(st.error().text());
  }
}

}  // namespace fuzzbox
