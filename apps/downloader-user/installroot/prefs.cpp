#include "installroot/prefs.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "internal/applog/applog.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace installroot {

tx::Result<std::optional<std::string>> prefsDir() {
  const std::string home = tx::TrimSpace(platform::HomeDir());
  if (home.empty()) return std::optional<std::string>();
  std::string roaming = tx::TrimSpace(platform::Getenv("APPDATA").value_or(""));
  if (roaming.empty()) roaming = winpath::Join({home, "AppData", "Roaming"});
  return std::optional<std::string>(winpath::Join({roaming, "Tarvex", "tx_startup"}));
}

tx::Result<std::optional<std::string>> prefsPath() {
  auto dir = prefsDir();
  if (!dir) return tx::Fail(dir.error());
  if (!*dir) return std::optional<std::string>();
  return std::optional<std::string>(winpath::Join({**dir, "prefs.json"}));
}

std::string encodePrefs(const std::string& root) {
  return nlohmann::json{{"install_root", root}}.dump(2);
}

std::string loadSavedInstallRoot() {
  auto path = prefsPath();
  if (!path || !*path) return "";
  auto data = platform::ReadFile(**path);
  if (!data) return "";
  nlohmann::json j = nlohmann::json::parse(*data, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return "";
  // Keys compare without case (an exact match wins), as the file's other readers do.
  const nlohmann::json* value = nullptr;
  if (auto it = j.find("install_root"); it != j.end()) {
    value = &*it;
  } else {
    for (const auto& [key, v] : j.items()) {
      if (tx::EqualFold(key, "install_root")) {
        value = &v;
        break;
      }
    }
  }
  if (!value || !value->is_string()) return "";
  return tx::TrimSpace(value->get<std::string>());
}

void saveInstallRootPrefs(const std::string& rootIn) {
  const std::string root = tx::TrimSpace(rootIn);
  if (root.empty()) return;
  auto path = prefsPath();
  if (!path) {
    applog::Errorf("prefs path: {}", path.error().text());
    return;
  }
  if (!*path) return;
  if (auto st = platform::MkdirAll(winpath::Dir(**path)); !st) {
    applog::Errorf("prefs mkdir: {}", st.error().text());
    return;
  }
  // Written whole under a unique temporary name and renamed over the old file, so that
  // a crash, a full disk or a concurrent save never leaves a half-written file in place
  // of the saved root.
  if (auto st = platform::WriteFileAtomic(**path, encodePrefs(root), 0644); !st) {
    applog::Errorf("prefs write: {}", st.error().text());
  }
}

}  // namespace installroot
