/*
 * Decides a catalogue entry's kind from its category, id and install type, comparing each against
 * fixed texts byte for byte. componentKind applies the category rule first, then the id rules of
 * componentKindOfID, then the install type.
 */
#include "componentkind/component_kind.h"

#include "manifest/manifest.h"

namespace componentkind {

namespace {

constexpr std::string_view kPluginCategory = "plugin";
constexpr std::string_view kPluginIDSuffix = "_dev_plugin";
constexpr std::string_view kManualLinkType = "manual_link";
constexpr std::string_view kUnzipType = "unzip";

}  // namespace

ComponentKind componentKindOfID(std::string_view id) {
  if (id.ends_with(kPluginIDSuffix)) return ComponentKind::IdeaPlugin;
  if (id == kDiskImageID) return ComponentKind::DiskImage;
  if (id == kSignedIpaID) return ComponentKind::SignedIpa;
  return ComponentKind::Archive;
}

ComponentKind componentKind(const manifest::Component& c) {
  if (c.Category == kPluginCategory) return ComponentKind::IdeaPlugin;
  const ComponentKind byID = componentKindOfID(c.ID);
  // An id-based kind wins over manual_link, so the signed package stays SignedIpa even when it is
  // copied as a file.
  if (byID != ComponentKind::Archive) return byID;
  if (copiedAsFile(c)) return ComponentKind::ManualLink;
  return ComponentKind::Archive;
}

bool copiedAsFile(const manifest::Component& c) { return c.Install.Type == kManualLinkType; }

bool plainExtraction(const manifest::Component& c) { return c.Install.Type.empty() || c.Install.Type == kUnzipType; }

bool isIosCenterCompanion(std::string_view id) { return id == kDiskImageID || id == kSignedIpaID; }

}  // namespace componentkind
