// The catalogue: what the launcher can download and install.
//
// Records are plain values with the field names the rest of the code uses; their JSON
// keys and write-back rules live in manifest_json.cpp (to_json / from_json, found by ADL
// from nlohmann::json). A parsed Manifest owns its lists.
//
// Parse is the only operation that fails:
//   "parse manifest: <decoder message>"     bytes that are not a JSON object of this shape
//   "unsupported manifest_version: <n>"     a version of 0 or less
// Lookups return a pointer into the catalogue (valid while it is unchanged) or nullptr.
// Nothing here has state; every function may be called from any thread on a catalogue
// that no other thread is changing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"

namespace manifest {

struct SystemDep {
  std::string ID;
  std::string Name;
  std::string Check;
  std::string InstallURL;
  std::string Guide;
  bool operator==(const SystemDep&) const = default;
};

struct GuideStep {
  std::string Title;
  std::string Body;
  std::string Action;  // "none" or "open_folder" in practice
  bool operator==(const GuideStep&) const = default;
};

struct Shortcut {
  std::string Exe;  // relative to the component's target directory, "/" or "\" separators
  std::string Name;
  bool operator==(const Shortcut&) const = default;
};

struct Install {
  std::string Type;  // "unzip", "manual_link" or empty
  bool operator==(const Install&) const = default;
};

struct Component {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Category;
  std::vector<std::string> Platforms;
  std::string Version;
  std::string URL;
  std::string MD5;
  int64_t Size = 0;
  manifest::Install Install;
  std::string TargetDir;
  std::vector<std::string> DependsOn;
  std::optional<manifest::Shortcut> Shortcut;  // absent: no "shortcut" key is written
  std::vector<GuideStep> GuideSteps;
  std::string DocsURL;
  std::string SourceFile;  // "_source_file"; carried only
  bool operator==(const Component&) const = default;
};

struct Suite {
  std::string ID;
  std::string Name;
  std::string Description;
  std::vector<std::string> BusinessLines;
  std::vector<std::string> ComponentIDs;
  std::string Group;
  std::string DocsURL;
  bool Recommended = false;
  bool operator==(const Suite&) const = default;
};

struct Manifest {
  int64_t ManifestVersion = 0;
  std::string UpdatedAt;
  std::string MinDownloaderVersion;
  std::string DocsBase;
  std::vector<SystemDep> SystemDeps;
  std::vector<Component> Components;
  std::vector<Suite> Suites;

  // First component / suite whose id equals `id` byte for byte, or nullptr.
  const Component* ComponentByID(std::string_view id) const;
  Component* ComponentByID(std::string_view id);
  const Suite* SuiteByID(std::string_view id) const;
  // Replaces the first component with c.ID in place, else appends a copy.
  void UpsertComponent(const Component& c);
  // Removes the first component with that id; false (and no change) when there is none.
  bool RemoveComponent(std::string_view id);
  // Copies of the components that list exactly "windows-x64", in catalogue order.
  std::vector<Component> FilterWindows() const;

  bool operator==(const Manifest&) const = default;
};

// Decodes a catalogue (keys matched without regard to letter case, unknown keys
// ignored, null = zero value, wrong JSON types fail) and applies the version rule.
// Does not normalise legacy ids: callers run manifestdir::NormalizeProductIDs.
tx::Result<Manifest> Parse(std::string_view bytes);

// JSON as written back to the page (ADL hooks for nlohmann::json). from_json throws
// nlohmann exceptions on wrong types; Parse catches them at the edge.
void to_json(nlohmann::json& j, const SystemDep& v);
void to_json(nlohmann::json& j, const GuideStep& v);
void to_json(nlohmann::json& j, const Shortcut& v);
void to_json(nlohmann::json& j, const Install& v);
void to_json(nlohmann::json& j, const Component& v);
void to_json(nlohmann::json& j, const Suite& v);
void to_json(nlohmann::json& j, const Manifest& v);
void from_json(const nlohmann::json& j, SystemDep& v);
void from_json(const nlohmann::json& j, GuideStep& v);
void from_json(const nlohmann::json& j, Shortcut& v);
void from_json(const nlohmann::json& j, Install& v);
void from_json(const nlohmann::json& j, Component& v);
void from_json(const nlohmann::json& j, Suite& v);
void from_json(const nlohmann::json& j, Manifest& v);

}  // namespace manifest

namespace productid {
// The current id for a legacy component id ("idevice_farm" -> "corvyn_run"), else `id`.
std::string Canonical(std::string_view id);
}  // namespace productid

namespace manifestdir {
// Rewrites component ids, depends_on entries and suite component_ids to their canonical
// form, in place. Nothing else changes. A null argument does nothing.
void NormalizeProductIDs(manifest::Manifest* m);
}  // namespace manifestdir
