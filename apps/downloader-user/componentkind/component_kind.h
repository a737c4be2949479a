// What kind of component a catalogue entry is, decided in one place, and the component
// ids that carry rules of their own. Everything that treats a component by its kind
// (the installer, the download queue, the install-path preview, the dependency order,
// the product card's progress) asks here instead of comparing ids, categories or
// install types itself.
//
// Pure functions over constant data; any thread.
#pragma once

#include <string_view>

namespace manifest {
struct Component;
}

namespace componentkind {

inline constexpr std::string_view kIdeaID = "idea_dev";            // the IDEA that plugins need
inline constexpr std::string_view kIosCenterID = "ios_center";     // the iOS center product
inline constexpr std::string_view kDiskImageID = "ios_dev_image";  // its developer disk image
inline constexpr std::string_view kSignedIpaID = "tj-signed-ipa";  // its signed offline package

enum class ComponentKind {
  IdeaPlugin,  // category "plugin", or an id ending in "_dev_plugin": goes into IDEA's plugin folder
  DiskImage,   // the developer disk image: goes into every DeveloperDiskImage folder
  SignedIpa,   // the signed offline package: installed like any package, then fills the iOS centers' cache
  ManualLink,  // install type "manual_link": the package file is copied, not extracted
  Archive,     // anything else: extracted into its folder under the install root
};

// The kind of a catalogue entry, first match in the order of the enum.
ComponentKind componentKind(const manifest::Component& c);
// The kind when only the id is known (no catalogue, or an id the catalogue lacks):
// the rules by id alone; never ManualLink.
ComponentKind componentKindOfID(std::string_view id);
// Whether the package file is copied as it is rather than extracted (install type
// "manual_link"), whatever the kind.
bool copiedAsFile(const manifest::Component& c);
// Whether the install type asks for plain extraction: empty or "unzip".
bool plainExtraction(const manifest::Component& c);
// The iOS center's companions: the disk image and the signed package.
bool isIosCenterCompanion(std::string_view id);

}  // namespace componentkind
