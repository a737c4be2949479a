/*
 * Locates an IDE installation under an install root by probing bin for start programs, then works
 * out its per-user plugin folder. ideaPluginsDir chains the steps: ideaHomeUnder searches the
 * catalogue's folder and then the root itself. resolveIDEAUserPluginsDir tries idea.plugins.path
 * from a properties file, then product-info.json's data directory name or a name guessed from its
 * version. The folder is then created. previewIDEAUserPluginsPath searches only the catalogue's
 * folder and falls back to a wildcard text instead of failing; nothing is cached between calls.
 */
#include "ideahome/ideahome.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "componentkind/component_kind.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace ideahome {

namespace {

constexpr const char* kIdeaDefaultDir = "IDEA";
constexpr std::string_view kPluginsKey = "idea.plugins.path=";
// Longer lines end the reading of a properties file; what was found before counts.
constexpr size_t kMaxPropertiesLine = 64 * 1024;

std::string replaceAll(std::string s, char from, char to) {
  std::replace(s.begin(), s.end(), from, to);
  return s;
}

// The idea_dev component's target_dir when it is not blank, else "IDEA". The search
// tests the trimmed value, the preview only emptiness; both use the text unchanged.
std::string ideaDirName(const manifest::Manifest* m, bool trimForTest) {
  std::string name = kIdeaDefaultDir;
  if (m) {
    if (const auto* c = m->ComponentByID(componentkind::kIdeaID)) {
      // A target_dir of "  " is blank when trimmed, so the search uses "IDEA", but it is not
      // empty, so the preview joins "  " as it is.
      const bool blank = trimForTest ? tx::TrimSpace(c->TargetDir).empty() : c->TargetDir.empty();
      if (!blank) name = c->TargetDir;
    }
  }
  // A target_dir of "tools/ide" becomes "tools\ide", joining as two levels.
  return winpath::FromSlash(name);
}

// Strips every leading and trailing quote of either kind, matched or not: '"E:/p' becomes E:/p.
std::string trimQuotes(std::string_view v) {
  size_t b = 0, e = v.size();
  while (b < e && (v[b] == '"' || v[b] == '\'')) ++b;
  while (e > b && (v[e - 1] == '"' || v[e - 1] == '\'')) --e;
  return std::string(v.substr(b, e - b));
}

// The plugins setting of one properties file; "" when absent.
std::string pluginsPathFromFile(const std::string& text, std::string_view home) {
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string::npos ? text.size() : nl;
    // A line of 64 KiB or more stops parsing; settings before it stand and those after it are
    // ignored.
    if (end - pos >= kMaxPropertiesLine) break;
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl == std::string::npos ? text.size() : nl + 1;

    const std::string t = tx::TrimSpace(line);
    if (t.empty() || t[0] == '#') continue;
    // The key must be followed directly by '=' and is case-sensitive, so "idea.plugins.path = x"
    // is skipped.
    if (!t.starts_with(kPluginsKey)) continue;
    const std::string value = trimQuotes(tx::TrimSpace(std::string_view(t).substr(kPluginsKey.size())));
    const std::string expanded = expandIdeaPropertyVars(value, home);
    // A later non-empty value overrides an earlier one; an empty value such as "" leaves the
    // previous result in place.
    if (!expanded.empty()) result = winpath::Clean(expanded);
  }
  return result;
}

tx::Result<ideaProductInfo> decodeProductInfo(const std::string& bytes) {
  // Parsing with exceptions off yields a discarded value instead of throwing on malformed input.
  nlohmann::json j = nlohmann::json::parse(bytes, nullptr, false);
  if (j.is_discarded()) return tx::Fail("invalid JSON in product-info.json");
  if (!j.is_object()) return tx::Fail("product-info.json: not a JSON object");
  ideaProductInfo info;
  struct Field {
    const char* key;
    std::string* out;
  } fields[] = {{"dataDirectoryName", &info.DataDirectoryName},
                {"version", &info.Version},
                {"productCode", &info.ProductCode}};
  // Keys match without regard to letter case, an exact match winning over the others.
  for (const auto& f : fields) {
    const nlohmann::json* hit = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
      // An exact key ends the search at once; otherwise the first case-insensitive match is kept,
      // so "Version" is used when "version" is absent.
      if (it.key() == f.key) {
        hit = &it.value();
        break;
      }
      if (!hit && tx::EqualFold(it.key(), f.key)) hit = &it.value();
    }
    // A missing or null field stays empty; a non-string value fails the whole file.
    if (!hit || hit->is_null()) continue;
    if (!hit->is_string()) return tx::Fail(std::string("product-info.json: \"") + f.key + "\" is not a string");
    *f.out = hit->get<std::string>();
  }
  return info;
}

}  // namespace

bool isIDEAHome(std::string_view dir) {
  for (const char* name : {"idea64.exe", "idea.exe", "idea.bat", "idea.sh", "idea"}) {
    // FileExists is used, so a folder with a start program's name does not count.
    if (platform::FileExists(winpath::Join({dir, "bin", name}))) return true;
  }
  // With no start program, having both bin and lib folders still counts.
  return platform::IsDir(winpath::Join({dir, "bin"})) && platform::IsDir(winpath::Join({dir, "lib"}));
}

tx::Result<std::string> findIDEAHome(std::string_view dir) {
  const std::string d(dir);
  if (!platform::IsDir(d)) return tx::Fail(d + " 不存在");
  if (isIDEAHome(d)) return d;
  auto entries = platform::ReadDir(d);
  if (!entries) return tx::Fail(entries.error());
  // Only the first level of subfolders is checked, in listing order, and the first match wins.
  for (const auto& e : *entries) {
    if (!e.isDir) continue;
    const std::string sub = winpath::Join({d, e.name});
    if (isIDEAHome(sub)) return sub;
  }
  return tx::Fail("在 " + d + " 下未找到 bin/idea 可执行文件");
}

tx::Result<std::string> ideaHomeUnder(std::string_view installRoot, const manifest::Manifest* m) {
  if (installRoot.empty()) return tx::Fail("请先设置安装目录");
  // The catalogue's folder is tried before the root. Each base is checked itself, then each of its
  // subfolders through findIDEAHome, which looks one level further, so a home at most two levels
  // below a base is found.
  const std::string bases[] = {winpath::Join({installRoot, ideaDirName(m, true)}), std::string(installRoot)};
  tx::Error last;
  for (const auto& base : bases) {
    auto home = findIDEAHome(base);
    if (home) return home;
    // `last` holds the most recent failure, so the final error wraps it.
    last = home.error();
    auto entries = platform::ReadDir(base);
    // A base that cannot be listed, such as a missing one, is skipped, keeping findIDEAHome's
    // error.
    if (!entries) continue;
    for (const auto& e : *entries) {
      if (!e.isDir) continue;
      auto sub = findIDEAHome(winpath::Join({base, e.name}));
      if (sub) return sub;
      last = sub.error();
    }
  }
  return tx::Fail(tx::Error::Prefix("未找到 IDEA 安装目录（请先安装 IDEA 开发环境，或确认安装目录下已有 IDEA）：", last));
}

std::string expandIdeaPropertyVars(std::string_view value, std::string_view home) {
  // Both replacement texts are converted to '/' first; the final pass turns every '/' into '\',
  // including those in the value itself.
  const std::string h = replaceAll(std::string(home), '\\', '/');
  const std::string user = replaceAll(platform::HomeDir(), '\\', '/');
  static constexpr std::string_view kHomeVar = "${idea.home.path}";
  static constexpr std::string_view kUserVar = "${user.home}";
  std::string out;
  // Substituted text is never rescanned, so a home containing "${user.home}" stays literal.
  for (size_t i = 0; i < value.size();) {
    if (value.substr(i, kHomeVar.size()) == kHomeVar) {
      out += h;
      i += kHomeVar.size();
    } else if (value.substr(i, kUserVar.size()) == kUserVar) {
      out += user;
      i += kUserVar.size();
    } else {
      out += value[i++];
    }
  }
  return replaceAll(std::move(out), '/', '\\');
}

std::string pluginsPathFromIdeaProperties(std::string_view home) {
  // The Windows layout comes first, then the macOS bundle's; a file without the setting falls
  // through to the next one.
  for (const auto& file : {winpath::Join({home, "bin", "idea.properties"}),
                           winpath::Join({home, "Contents", "bin", "idea.properties"})}) {
    auto text = platform::ReadFile(file);
    if (!text) continue;
    std::string found = pluginsPathFromFile(*text, home);
    if (!found.empty()) return found;
  }
  return "";
}

tx::Result<ideaProductInfo> readIDEAProductInfo(std::string_view home) {
  tx::Error last;
  for (const auto& file : {winpath::Join({home, "product-info.json"}),
                           winpath::Join({home, "Contents", "Resources", "product-info.json"})}) {
    auto bytes = platform::ReadFile(file);
    // Only read failures move on to the next file; a readable but malformed first file returns its
    // decode error.
    if (!bytes) {
      last = bytes.error();
      continue;
    }
    return decodeProductInfo(*bytes);
  }
  return tx::Fail(last);
}

std::string guessDataDirectoryName(const ideaProductInfo* info) {
  if (!info) return "";
  const std::string version = tx::TrimSpace(info->Version);
  if (version.empty()) return "";
  std::string shortVersion = version;
  // Keeps major.minor: "2023.3.6" becomes "2023.3", and "2024" stays "2024".
  if (size_t dot = version.find('.'); dot != std::string::npos) {
    size_t next = version.find('.', dot + 1);
    shortVersion = version.substr(0, next == std::string::npos ? std::string::npos : next);
  }
  const std::string code = tx::TrimSpace(info->ProductCode);
  // Product code IC or IdeaIC, in any letter case, selects the community prefix; any other code,
  // including an empty one, selects the other prefix.
  if (tx::EqualFold(code, "IC") || tx::EqualFold(code, "IdeaIC")) return "IdeaIC" + shortVersion;
  return "IntelliJIdea" + shortVersion;
}

tx::Result<std::string> defaultUserPluginsDir(std::string_view name) {
  std::string base = platform::Getenv("APPDATA").value_or("");
  // An empty or unset APPDATA falls back to home\AppData\Roaming.
  if (base.empty()) base = winpath::Join({platform::HomeDir(), "AppData", "Roaming"});
  return winpath::Join({base, "JetBrains", name, "plugins"});
}

tx::Result<std::string> resolveIDEAUserPluginsDir(std::string_view home) {
  // A properties setting wins, and product-info.json is then not read.
  if (std::string fromProps = pluginsPathFromIdeaProperties(home); !fromProps.empty()) return fromProps;
  auto info = readIDEAProductInfo(home);
  if (!info) return tx::Fail(tx::Error::Prefix("无法读取 IDEA 产品信息（product-info.json）：", info.error()));
  std::string name = tx::TrimSpace(info->DataDirectoryName);
  // A blank dataDirectoryName falls back to the guess from the version.
  if (name.empty()) name = guessDataDirectoryName(&*info);
  if (name.empty()) return tx::Fail("product-info.json 缺少 dataDirectoryName");
  return defaultUserPluginsDir(name);
}

tx::Result<std::string> ideaPluginsDir(std::string_view installRoot, const manifest::Manifest* m) {
  auto home = ideaHomeUnder(installRoot, m);
  if (!home) return home;
  auto dir = resolveIDEAUserPluginsDir(*home);
  if (!dir) return dir;
  // This is the only place the plugin folder gets created.
  if (auto st = platform::MkdirAll(*dir, 0755); !st) {
    return tx::Fail(tx::Error::Prefix("无法创建 IDEA 用户插件目录：", st.error()));
  }
  return dir;
}

std::string previewIDEAUserPluginsPath(std::string_view root, const manifest::Manifest* m) {
  // Looks only in root\<name>, with the untrimmed name, and not in the root itself; any failure
  // falls through to the wildcard text.
  if (auto home = findIDEAHome(winpath::Join({root, ideaDirName(m, false)}))) {
    if (auto dir = resolveIDEAUserPluginsDir(*home)) return *dir;
  }
  std::string base = platform::Getenv("APPDATA").value_or("");
  // The literal placeholder text is used, not an expansion.
  if (base.empty()) base = "%APPDATA%";
  return winpath::Join({base, "JetBrains", "IntelliJIdea*", "plugins"});
}

}  // namespace ideahome
