// Where a catalogue component lives on disk under the install root.
// Plain functions; any thread. Paths are Windows-form texts.
#pragma once

#include <string>
#include <string_view>

namespace manifest {
struct Component;
}

namespace productdir {

// The component's folder: its target_dir ("/" read as "\", not trimmed) joined to the
// install root and cleaned; the root itself for an empty target_dir. Nothing checks
// that the result stays inside the root: installing, creating and deleting go through
// installpath::checkInsideRoot.
std::string componentDir(std::string_view installRoot, const manifest::Component& c);

// componentDir, or "" when the root is empty or there is no component.
std::string productTargetDir(std::string_view installRoot, const manifest::Component* c);

// Whether productTargetDir names a folder that can be listed and holds any entry.
bool productDirPresent(std::string_view installRoot, const manifest::Component* c);

}  // namespace productdir
