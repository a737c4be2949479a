#include "onesetupcache/onesetupcache.h"

#include "archivex/archivex.h"
#include "base/text.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace onesetupcache {

namespace {

// Gives both the stamp and the folder name a value: "  " becomes "unknown", and " 1.5 " becomes
// "1.5".
std::string versionOrUnknown(std::string_view version) {
  std::string v = tx::TrimSpace(version);
  return v.empty() ? "unknown" : v;
}

// A JSON string in the stamp's fixed form: besides what JSON requires, "<", ">" and
// "&" and the line separators U+2028 and U+2029 are escaped, so the text is safe to
// embed in HTML or a script; invalid UTF-8 is replaced by U+FFFD.
void appendJSONString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // `i` advances by one for an ASCII byte, or by DecodeRune past a multi-byte sequence.
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (b < 0x20 || b == '<' || b == '>' || b == '&') {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
          } else {
            out += static_cast<char>(b);
          }
      }
      ++i;
      continue;
    }
    // A valid sequence is copied as its original bytes from `start` rather than re-encoded.
    const size_t start = i;
    bool ok = true;
    const char32_t r = tx::DecodeRune(s, i, &ok);
    if (!ok) {
      out += "\\ufffd";
    } else if (r == 0x2028 || r == 0x2029) {
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  out += '"';
}

}  // namespace

// Keys are always written in id, version, md5 order with no spaces. For example, ("ios_dev_image",
// "1.0", "") gives {"id":"ios_dev_image","version":"1.0","md5":""}, and tests compare these bytes
// exactly.
std::string EncodeStamp(std::string_view id, std::string_view version, std::string_view md5) {
  std::string out = "{\"id\":";
  appendJSONString(out, id);
  out += ",\"version\":";
  appendJSONString(out, version);
  out += ",\"md5\":";
  appendJSONString(out, md5);
  out += '}';
  return out;
}

tx::Status WriteStamp(std::string_view dir, std::string_view id, std::string_view version, std::string_view md5) {
  const std::string d = tx::TrimSpace(dir);
  if (d.empty()) return tx::Fail("empty stamp dir");
  // A MkdirAll failure is returned as is; SeedDevImage adds its own prefix.
  if (auto st = platform::MkdirAll(d, 0755); !st) return st;
  const std::string body = EncodeStamp(tx::TrimSpace(id), versionOrUnknown(version), tx::TrimSpace(md5));
  return platform::WriteFileAtomic(winpath::Join({d, kStampName}), body, 0644);
}

// Tries the two known layouts first, longer suffix first; otherwise
// "...\bridgebin\config\DeveloperDiskImage" would match the shorter suffix and yield
// "...\bridgebin". For example, "D:\Tools\IosCenter\bridgebin\config\DeveloperDiskImage" leaves
// "D:\Tools\IosCenter\", whose trailing backslash is dropped. The comparisons are case-sensitive.
std::string CenterHomeFromDDIDir(std::string_view ddiDir) {
  const std::string trimmed = tx::TrimSpace(ddiDir);
  if (trimmed.empty()) return "";
  const std::string p = winpath::Clean(trimmed);
  if (p == ".") return "";
  for (const auto& suffix : {winpath::Join({"bridgebin", "config", "DeveloperDiskImage"}),
                             winpath::Join({"config", "DeveloperDiskImage"})}) {
    // The required "\" keeps a name such as "Xconfig\DeveloperDiskImage" from matching the suffix.
    if (p == suffix || p.ends_with("\\" + suffix)) {
      std::string rest = p.substr(0, p.size() - suffix.size());
      if (!rest.empty() && rest.back() == '\\') rest.pop_back();
      return winpath::Clean(rest);
    }
  }
  // The fallback takes the grandparent: "C:\R\Home\x\y\DeveloperDiskImage" gives "C:\R\Home\x". A
  // grandparent named bridgebin steps up once more, so "C:\R\Home\bridgebin\y\DeveloperDiskImage"
  // gives "C:\R\Home".
  if (winpath::Base(p) == "DeveloperDiskImage") {
    const std::string g = winpath::Dir(winpath::Dir(p));
    if (winpath::Base(g) == "bridgebin") return winpath::Dir(g);
    return g;
  }
  return "";
}

std::string CacheRoot(std::string_view home) {
  return winpath::Join({winpath::Clean(tx::TrimSpace(home)), "cache"});
}

// Left to right, two dots are consumed together, so "1...2" becomes "1_.2" and "...." becomes
// "__". The output never holds "/", "\", ":" or two dots in a row.
std::string sanitize(std::string_view text) {
  const std::string t = tx::TrimSpace(text);
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '/' || c == '\\' || c == ':') {
      out += '_';
    } else if (c == '.' && i + 1 < t.size() && t[i + 1] == '.') {
      out += '_';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// `path` relative to `root`: the callers build every path from its root, so it is inside;
// anything else is refused as an escape.
tx::Result<std::string> relTo(std::string_view root, std::string_view path) {
  // Both paths are cleaned before comparing. For example, root D:\H\cache and path
  // D:\H\cache\tj_signed_ipa\1 give "tj_signed_ipa\1". A result that climbs out or stays absolute
  // (such as another volume) fails with kind Escape.
  auto rel = winpath::Rel(winpath::Clean(root), winpath::Clean(path));
  if (!rel || *rel == ".." || rel->starts_with("..\\") || winpath::IsAbs(*rel)) {
    return tx::Fail(tx::Error(std::string(path) + ": not inside " + std::string(root), tx::ErrorKind::Escape));
  }
  return *rel;
}

// Creates `root` (which may be a link) and `dir` below it without following a link there.
tx::Status makeDirInside(std::string_view root, std::string_view dir) {
  // The root is made with plain MkdirAll so that it may itself be a link. It must exist before
  // MkdirAllBeneath resolves `rel` under it.
  if (auto st = platform::MkdirAll(root, 0755); !st) return st;
  auto rel = relTo(root, dir);
  if (!rel) return tx::Fail(rel.error());
  return platform::MkdirAllBeneath(root, *rel, 0755);
}

}  // namespace

tx::Status copyFile(std::string_view src, std::string_view root, std::string_view dest) {
  // Checked before anything is created, so a dest outside root fails without side effects.
  auto rel = relTo(root, dest);
  if (!rel) return tx::Fail(rel.error());
  if (auto st = makeDirInside(root, winpath::Dir(dest)); !st) return st;
  auto in = platform::File::Open(src, platform::File::Mode::Read);
  if (!in) return tx::Fail(in.error());
  // The part name is relative to root, so the open, the cleanup and the rename all resolve beneath
  // it. A leftover .part from an earlier run is overwritten.
  const std::string tmp = *rel + ".part";
  auto out = platform::File::OpenBeneath(root, tmp, platform::File::Mode::Write, 0666);
  if (!out) return tx::Fail(out.error());

  tx::Status copied = tx::Ok();
  std::string buf(256 * 1024, '\0');
  while (true) {
    auto n = in->Read(buf.data(), buf.size());
    if (!n) {
      copied = tx::Fail(n.error());
      break;
    }
    // A read of zero bytes is end of file.
    if (*n == 0) break;
    if (auto st = out->WriteAll(buf.data(), *n); !st) {
      copied = st;
      break;
    }
  }
  // On stable storage before the rename, so a crash never leaves a short file under the
  // final name.
  if (copied) copied = out->Sync();
  // Close runs even after a failed copy so the handle is released, and its own failure also
  // counts.
  tx::Status closed = out->Close();
  if (!copied || !closed) {
    (void)platform::RemoveAllBeneath(root, winpath::Join({root, tmp}));
    return !copied ? copied : closed;
  }
  // Until this rename, dest still holds its previous contents.
  return platform::RenameBeneath(root, tmp, *rel);
}

tx::Status copyIntoDir(std::string_view packagePath, std::string_view root, std::string_view dir) {
  const std::string base = winpath::Base(packagePath);
  // Refuses base names that are not a file, such as "" for an empty path or the base of "D:\".
  if (base.empty() || base == "." || base == ".." || base == "\\" || winpath::VolumeNameLen(base) > 0) {
    return tx::Fail("invalid archive name");
  }
  return copyFile(packagePath, root, winpath::Join({dir, base}));
}

tx::Status copyArchiveToVersionCache(std::string_view root, std::string_view kind, std::string_view packagePath,
                                     std::string_view version) {
  // For example, root D:\H\cache, kind ios_dev_image and version "2.0:beta/1" give
  // D:\H\cache\ios_dev_image\2.0_beta_1.
  const std::string dir = winpath::Join({root, kind, sanitize(versionOrUnknown(version))});
  if (auto st = makeDirInside(root, dir); !st) return st;
  return copyIntoDir(packagePath, root, dir);
}

tx::Status extractForOnesetup(std::string_view packagePath, std::string_view root, std::string_view dir) {
  const std::string copyTo = winpath::Join({dir, winpath::Base(packagePath)});
  // The suffix test ignores letter case, so "Signed.IPA" is copied as is.
  if (tx::ToLowerASCII(packagePath).ends_with(".ipa")) return copyFile(packagePath, root, copyTo);
  auto st = archivex::Extract(packagePath, dir);
  if (st) return st;
  // The fallback is chosen by error kind only; any other failure, such as a corrupt zip, is
  // returned.
  if (st.error().Is(tx::ErrorKind::Unsupported)) return copyFile(packagePath, root, copyTo);
  return st;
}

tx::Status SeedDevImage(std::string_view ddiDir, std::string_view packagePath, std::string_view version,
                        std::string_view md5) {
  // The stamp comes first, and a failure here stops before any copy. A folder outside a center
  // layout gets only the stamp.
  if (auto st = WriteStamp(ddiDir, "ios_dev_image", version, md5); !st) {
    return tx::Fail(tx::Error::Prefix("write ddi stamp: ", st.error()));
  }
  const std::string home = CenterHomeFromDDIDir(ddiDir);
  if (home.empty()) return tx::Ok();
  return copyArchiveToVersionCache(CacheRoot(home), "ios_dev_image", packagePath, version);
}

tx::Status SeedSignedIpa(std::string_view home, std::string_view packagePath, std::string_view version,
                         std::string_view md5) {
  const std::string h = tx::TrimSpace(home);
  if (h.empty()) return tx::Fail("empty center home");
  const std::string v = versionOrUnknown(version);
  const std::string root = CacheRoot(h);
  // The raw trimmed version goes into the stamp; only the folder name is sanitized.
  const std::string dir = winpath::Join({root, "tj_signed_ipa", sanitize(v)});
  if (auto st = makeDirInside(root, dir); !st) return st;
  if (auto st = copyIntoDir(packagePath, root, dir); !st) return st;
  const std::string extract = winpath::Join({dir, "extract"});
  // A link in its place is removed as a link.
  if (auto st = platform::RemoveAllBeneath(root, extract); !st) return st;
  if (auto st = makeDirInside(root, extract); !st) return st;
  if (auto st = extractForOnesetup(packagePath, root, extract); !st) {
    return tx::Fail(tx::Error::Prefix("extract signed ipa cache: ", st.error()));
  }
  // Written last, so any earlier failure leaves no new stamp.
  return WriteStamp(dir, "tj-signed-ipa", v, md5);
}

tx::Status SeedSignedIpaMany(const std::vector<std::string>& homes, std::string_view packagePath,
                             std::string_view version, std::string_view md5) {
  tx::Status first = tx::Ok();
  for (const auto& home : homes) {
    const std::string h = tx::TrimSpace(home);
    if (h.empty()) continue;
    auto st = SeedSignedIpa(h, packagePath, version, md5);
    // Only the first failure is kept; later homes are still tried. An empty list returns Ok.
    if (!st && first) first = st;
  }
  return first;
}

}  // namespace onesetupcache
