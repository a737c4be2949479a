// The iOS center's one-setup cache: copies of the developer disk image package and of
// the signed offline IPA package inside each iOS center home, with stamps that say
// which version and checksum each holds.
//
//   H\cache\ios_dev_image\<V>\<package>
//   H\cache\tj_signed_ipa\<V>\<package>, ...\extract\ (the package extracted, or the
//   package itself when it is an .ipa or cannot be extracted), ...\.tx_onesetup_stamp
//   <DeveloperDiskImage folder>\.tx_onesetup_stamp
//
// <V> is the trimmed version ("unknown" when empty) made safe as one folder name.
// Copies go through "<name>.part", flushed to disk, and a rename, so a package copy is
// only ever seen under its final name when complete; stamps are replaced whole
// (platform::WriteFileAtomic). Everything below a center's cache folder is created,
// written and removed without following a link already there (a link met fails with
// kind Escape); the cache folder itself and the DeveloperDiskImage folder may be links.
// Nothing deletes older version folders.
//
// Paths are Windows-form. No state and no lock: callers (the installer, on the queue's
// task) run one seeding at a time. Errors are returned for the caller to log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace onesetupcache {

inline constexpr const char* kStampName = ".tx_onesetup_stamp";

// Writes the stamp into DeveloperDiskImage folder `ddiDir` ("write ddi stamp: <cause>"), then,
// when the folder lies in an iOS center layout, copies the package into that center's
// cache\ios_dev_image\<V>.
tx::Status SeedDevImage(std::string_view ddiDir, std::string_view packagePath, std::string_view version,
                        std::string_view md5);
// SeedSignedIpa for every non-blank home, all of them even after a failure; the first
// error is returned.
tx::Status SeedSignedIpaMany(const std::vector<std::string>& homes, std::string_view packagePath,
                             std::string_view version, std::string_view md5);
// Copies the package into home\cache\tj_signed_ipa\<V>, refills extract\ and writes the
// stamp last. Errors: "empty center home", the file system's, "extract signed ipa cache: <cause>".
tx::Status SeedSignedIpa(std::string_view home, std::string_view packagePath, std::string_view version,
                         std::string_view md5);
// Writes {"id":..,"version":..,"md5":..} compactly, with <, >, & and U+2028/U+2029
// escaped, to dir\.tx_onesetup_stamp (0644), replacing it whole. Error "empty stamp dir"
// for a blank dir.
tx::Status WriteStamp(std::string_view dir, std::string_view id, std::string_view version, std::string_view md5);

// The iOS center home holding a DeveloperDiskImage folder, or "".
std::string CenterHomeFromDDIDir(std::string_view ddiDir);
// home\cache.
std::string CacheRoot(std::string_view home);

// ---- parts exposed for tests ----

// The stamp's bytes.
std::string EncodeStamp(std::string_view id, std::string_view version, std::string_view md5);
tx::Status copyArchiveToVersionCache(std::string_view root, std::string_view kind, std::string_view packagePath,
                                     std::string_view version);
// `dir` and `dest` below lie inside `root`, and nothing below `root` is followed when it
// is a link. Error "invalid archive name" for a path without a file name.
tx::Status copyIntoDir(std::string_view packagePath, std::string_view root, std::string_view dir);
// Extracts into `dir`; an .ipa, or a kind the extractor does not support (its error of
// kind Unsupported), is copied there.
tx::Status extractForOnesetup(std::string_view packagePath, std::string_view root, std::string_view dir);
// Copies through dest + ".part", flushed, and a rename; dest is the old file, absent, or
// complete. Missing folders below `root` are made.
tx::Status copyFile(std::string_view src, std::string_view root, std::string_view dest);
// Trimmed; "/", "\", ":" and ".." each become "_" (left to right, no overlaps).
std::string sanitize(std::string_view text);

}  // namespace onesetupcache
