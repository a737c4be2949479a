/*
 * Builds Settings from the compiled defaults and replaces each one with its environment variable
 * when that variable's trimmed value is non-empty.
 */
#include "service/settings.h"

#include "base/text.h"
#include "platform/platform.h"

namespace service {

Settings Settings::FromEnvironment() {
  Settings s;
  auto read = [](const char* name, std::string& into) {
    if (auto v = platform::Getenv(name)) {
      std::string t = tx::TrimSpace(*v);
      // A variable that is set but blank keeps the default.
      if (!t.empty()) into = t;
    }
  };
  read("TX_MANIFEST_URL", s.manifestURL);
  read("TX_DOCS_BASE", s.docsBase);
  read("TX_REFERER", s.referer);
  return s;
}

}  // namespace service
