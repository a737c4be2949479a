/*
 * Implements lexical Windows path handling. VolumeNameLen finds the drive or UNC prefix, and the
 * other functions split that prefix off before working on the rest. Clean normalises the remainder
 * in one pass into an output buffer. Join, Dir and Rel are built on Clean, and Rel then compares
 * the cleaned paths element by element, ignoring letter case.
 */
#include "winpath/winpath.h"

#include "base/text.h"

namespace winpath {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// A drive is a letter and a colon. For UNC, in "\\h\s\x" the host scan stops at index 3, the share
// scan stops at index 5, and 5 ("\\h\s") is returned. A third character that is a separator or '.'
// gives 0.
size_t VolumeNameLen(std::string_view path) {
  if (path.size() < 2) return 0;
  if (path[1] == ':' && IsLetter(path[0])) return 2;
  // UNC: two separators, a host, a separator, a share.
  const size_t l = path.size();
  if (l >= 5 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]) &&
      path[2] != '.') {
    size_t n = 3;
    while (n < l - 1 && !IsSeparator(path[n])) ++n;
    if (n < l - 1 && IsSeparator(path[n])) {
      ++n;
      // An empty share, as in "\\h\\x", is no volume.
      if (IsSeparator(path[n])) return 0;
      while (n < l && !IsSeparator(path[n])) ++n;
      return n;
    }
  }
  return 0;
}

std::string VolumeName(std::string_view path) {
  return FromSlash(path.substr(0, VolumeNameLen(path)));
}

std::string FromSlash(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// `dotdot` is the length of `out` that ".." may not back up past: 1 after a root, or the end of
// the leading ".." run in a relative path. For "a\..\..\b", the first ".." empties `out`, the
// second is kept as "..", and the result is "..\b".
std::string Clean(std::string_view original) {
  const size_t volLen = VolumeNameLen(original);
  std::string_view path = original.substr(volLen);
  if (path.empty()) {
    // A bare UNC volume is returned as it is, while a bare drive gets "." ("D:" becomes "D:.").
    if (volLen > 1 && IsSeparator(original[0]) && IsSeparator(original[1])) {
      return FromSlash(original);  // a bare UNC volume
    }
    return FromSlash(original) + ".";
  }
  const bool rooted = IsSeparator(path[0]);
  const size_t n = path.size();
  std::string out;
  out.reserve(n + 1);
  size_t r = 0, dotdot = 0;
  if (rooted) {
    out += kSeparator;
    r = dotdot = 1;
  }
  while (r < n) {
    if (IsSeparator(path[r])) {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || IsSeparator(path[r + 1]))) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || IsSeparator(path[r + 2]))) {
      r += 2;
      // Back up to the previous separator, never below `dotdot`. For "\a\..", `out` "\a" shrinks
      // to "\".
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && !IsSeparator(out[w])) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += kSeparator;
        out += "..";
        dotdot = out.size();
      }
    } else {
      // Separate elements, but not directly after the root separator.
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += kSeparator;
      for (; r < n && !IsSeparator(path[r]); ++r) out += path[r];
    }
  }
  if (out.empty()) out = ".";
  // A relative first element such as "a:b" would read as a drive once joined; keep it
  // relative the way Windows' own cleaning does.
  if (volLen == 0 && !rooted) {
    // For example, "a:b\c" becomes ".\a:b\c".
    const size_t first = out.find(kSeparator);
    const std::string_view head = std::string_view(out).substr(0, first);
    if (head.find(':') != std::string_view::npos) out = std::string(".\\") + out;
  }
  return FromSlash(original.substr(0, volLen)) + out;
}

// Empty elements add no separator. When all are empty the result is "" rather than Clean's ".".
std::string JoinList(const std::vector<std::string>& elems) {
  std::string joined;
  for (const auto& e : elems) {
    if (e.empty()) continue;
    if (!joined.empty()) joined += kSeparator;
    joined += e;
  }
  if (joined.empty()) return "";
  return Clean(joined);
}

std::string Join(std::initializer_list<std::string_view> elems) {
  std::vector<std::string> v;
  v.reserve(elems.size());
  for (auto e : elems) v.emplace_back(e);
  return JoinList(v);
}

// Trailing separators go before the volume is stripped, so "D:\" leaves nothing and yields "\".
std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  path = path.substr(VolumeNameLen(path));
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  path = path.substr(i);
  if (path.empty()) return "\\";
  return std::string(path);
}

// `i` ends just after the last separator. For "D:\a\b", the prefix "\a\" cleans to "\a", giving
// "D:\a". For "D:x" the result is "D:.".
std::string Dir(std::string_view path) {
  const size_t volLen = VolumeNameLen(path);
  size_t i = path.size();
  while (i > volLen && !IsSeparator(path[i - 1])) --i;
  std::string dir = Clean(path.substr(volLen, i - volLen));
  if (dir == "." && volLen > 2) return FromSlash(path.substr(0, volLen));  // UNC root
  return FromSlash(path.substr(0, volLen)) + dir;
}

// The scan stops at a separator, so a dot in a folder name never counts.
std::string Ext(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) break;
    if (path[i - 1] == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

// A drive-relative path such as "D:x" is not absolute.
bool IsAbs(std::string_view path) {
  const size_t l = VolumeNameLen(path);
  if (l == 0) return false;
  if (l > 2) return true;  // UNC
  return path.size() > l && IsSeparator(path[l]);
}

std::vector<std::string> Elements(std::string_view path) {
  std::vector<std::string> out;
  path = path.substr(VolumeNameLen(path));
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    if (j > i) out.emplace_back(path.substr(i, j - i));
    i = j;
  }
  return out;
}

// For base "C:\a\b" and target "C:\a\c\d", the empty root element and "a" match and "b" differs.
// That leaves 0 separators in "b", so the result is ".." plus "\c\d".
tx::Result<std::string> Rel(std::string_view basepath, std::string_view targpath) {
  const std::string baseVol = VolumeName(basepath);
  const std::string targVol = VolumeName(targpath);
  std::string base = Clean(basepath);
  std::string targ = Clean(targpath);
  auto fail = [&] {
    return tx::Fail("Rel: can't make " + std::string(targpath) + " relative to " +
                    std::string(basepath));
  };
  if (tx::EqualFold(targ, base)) return std::string(".");
  base = base.substr(baseVol.size());
  targ = targ.substr(targVol.size());
  // A relative "." base has no elements. A UNC base with nothing after the volume gets "\" so it
  // matches a rooted target under the share.
  if (base == ".") {
    base.clear();
  } else if (base.empty() && baseVol.size() > 2) {
    base = "\\";
  }
  const bool baseSlashed = !base.empty() && base[0] == kSeparator;
  const bool targSlashed = !targ.empty() && targ[0] == kSeparator;
  if (baseSlashed != targSlashed || !tx::EqualFold(baseVol, targVol)) return fail();
  const size_t bl = base.size(), tl = targ.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && base[bi] != kSeparator) ++bi;
    while (ti < tl && targ[ti] != kSeparator) ++ti;
    if (!tx::EqualFold(std::string_view(targ).substr(t0, ti - t0),
                       std::string_view(base).substr(b0, bi - b0))) {
      break;
    }
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
    if (b0 >= bl && t0 >= tl) break;
  }
  // A ".." left in the base cannot be undone by adding more "..".
  if (std::string_view(base).substr(b0, bi - b0) == "..") return fail();
  if (b0 != bl) {
    size_t seps = 0;
    for (size_t k = b0; k < bl; ++k) seps += base[k] == kSeparator;
    std::string out = "..";
    for (size_t k = 0; k < seps; ++k) out += "\\..";
    if (t0 != tl) {
      out += kSeparator;
      out += targ.substr(t0);
    }
    return out;
  }
  return targ.substr(t0);
}

}  // namespace winpath
