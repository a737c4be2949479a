// The three addresses on the maker's web site, read from the environment once when
// the service is created (TX_MANIFEST_URL, TX_DOCS_BASE, TX_REFERER).
#pragma once

#include <string>

namespace service {

inline constexpr const char* kDefaultManifestURL = "https://www.tarvex.example/manifest.json";
inline constexpr const char* kDefaultDocsBase = "https://www.tarvex.example/";
inline constexpr const char* kDefaultReferer = "https://download.tarvex.example/";

struct Settings {
  std::string manifestURL = kDefaultManifestURL;
  std::string docsBase = kDefaultDocsBase;
  std::string referer = kDefaultReferer;

  static Settings FromEnvironment();
};

}  // namespace service
