// A private drives folder for the extraction fuzzers, and the check that an extraction
// wrote nothing but the destination.
//
// The sandbox is a fresh host temporary folder holding drives/c; TX_DRIVES_DIR points
// at it for the life of the process. Single-threaded, like libFuzzer's loop.
#pragma once

#include <string>
#include <string_view>

namespace fuzzbox {

// Sets up the sandbox on first use. Archives go to C:\fz, destinations to C:\fz\out.
void Init();
inline constexpr std::string_view kDest = "C:\\fz\\out";

// Plants links in the empty destination, as someone else might have: out\bin and
// out\link lead to the folder C:\fz\outside, out\raw.bin and out\docs\readme.txt to the
// file C:\fz\outside\victim.txt. An extraction must never write through them.
void PlantLinks();

// Aborts when the sandbox holds anything besides C:\fz\<archiveName>, C:\fz\outside with
// its untouched victim.txt, and C:\fz\out with what lies inside it, or when any symbolic
// link exists other than the planted ones; then removes the archive and the destination.
void CheckAndClean(std::string_view archiveName);

}  // namespace fuzzbox
