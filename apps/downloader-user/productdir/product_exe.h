// Finding the program of an installed product inside its folder: first by its known
// file names, then by a bounded search for those names, last by a bounded search for
// any ".exe". Nothing records which file starts a product, so this runs (and walks
// the disk) each time it is asked; nothing is cached.
//
// The walks are depth-first, pre-order, entries in byte order of their names; they
// enter folders up to `depth` levels below the root, test files only, never enter a
// linked folder and stop at the first match. Unreadable folders are passed over; no
// error is reported. Plain functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manifest {
struct Component;
}

namespace productdir {

inline constexpr int kProductExeSearchDepth = 3;

// The built-in name of the component's id (if any) first, then the trimmed shortcut
// exe unless it is blank or equals the built-in name ignoring case.
std::vector<std::string> productExeCandidates(const manifest::Component& c);

// The first file whose name (letter case ignored) is the last element of a candidate;
// "" when none, or when no candidate has a name.
std::string findNamedRunnableUnder(std::string_view root, const std::vector<std::string>& candidates, int depth);

// The first file whose name ends in ".exe" (letter case ignored); "" when none.
std::string findRunnableUnder(std::string_view root, int depth);

// The executable of an installed product, or nullopt: a candidate as a relative path
// inside the product folder, else the named search, else the ".exe" search.
// A candidate that would lead out of the product folder ("..\x.exe") is not tried.
std::optional<std::string> productExePath(std::string_view installRoot, const manifest::Component* c);

}  // namespace productdir
