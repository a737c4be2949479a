// Test helpers for facts that differ between the two platforms.
//
// MakeLink makes a symbolic link `at` pointing to `target` (both Windows-form paths;
// `target` may be missing). On Linux it is the host's symlink() on the mapped host paths.
// On Windows it is CreateSymbolicLinkW where the system allows it; under Wine, which
// cannot make a link itself but shows the host's links as links, the host's ln makes it
// (Wine names every Windows path's host file). Fails the current test when no link can
// be made (use ASSERT_NO_FATAL_FAILURE around it).
//
// ModeAsStat is what platform::Stat reports for a file made with the POSIX permission
// bits `bits`: the bits themselves on Linux; on Windows, which keeps only a read-only
// flag, 0444 without the owner's write bit and 0666 with it.
//
// DirModeAsStat is the same for a folder: Windows reports every folder as 0777.
//
// DecodesGB18030 tells whether the system converts GB18030's own sequences (the four-
// byte ones): iconv on Linux always does; Windows through code page 54936, which Wine 8
// does not have.
//
// kHomeVar names the environment variable HomeDir reads first.
//
// UnderWine tells whether the tests run under Wine, which cannot remove a link the host
// made (the tests' links): a test whose subject is removing one is skipped there.
// RemoveThroughHost removes a path and everything below it with the host's rm under Wine
// and waits until it is gone (for the fixture's clean-up); false when it cannot.
// EmptyScratchDriveThroughHost does so for everything on the scratch drive D: but its
// marker once this test process has made a link there (a link to nothing is not even
// listed under Wine); true when there was nothing to do.
#pragma once

#include <cstdint>
#include <string_view>

namespace txtest {

void MakeLink(std::string_view target, std::string_view at);

constexpr uint32_t ModeAsStat(uint32_t bits) {
#ifdef _WIN32
  return (bits & 0200) ? 0666 : 0444;
#else
  return bits;
#endif
}

constexpr uint32_t DirModeAsStat(uint32_t bits) {
#ifdef _WIN32
  (void)bits;
  return 0777;
#else
  return bits;
#endif
}

bool DecodesGB18030();
bool UnderWine();
bool RemoveThroughHost(std::string_view winPath);
bool EmptyScratchDriveThroughHost();

#ifdef _WIN32
inline constexpr const char* kHomeVar = "USERPROFILE";
#else
inline constexpr const char* kHomeVar = "HOME";
#endif

}  // namespace txtest
