// Where a catalogue component lives on disk under the install root.
// Plain functions; any thread. Paths are Windows-form texts.
#pragma once

#include <string>
#include <string_view>

namespace manifest {
struct Component;
}

namespace service {

// The component's folder: its target_dir ("/" read as "\", not trimmed) joined to the
// install root and cleaned; the root itself for an empty target_dir. "" when the root
// is empty or there is no component. Nothing checks that the result stays inside the
// root: installing, creating and deleting go through checkInsideRoot (inside_root.h).
std::string productTargetDir(std::string_view installRoot, const manifest::Component* c);

// Whether productTargetDir names a folder that can be listed and holds any entry.
bool productDirPresent(std::string_view installRoot, const manifest::Component* c);

}  // namespace service
