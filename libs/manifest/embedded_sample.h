// The sample catalogue built into the program: the fallback when the maker's web site
// cannot be reached. Its source is sample_manifest.json beside this file; the build
// turns it into a constant, so no file is needed at run time.
#pragma once

#include <string_view>

namespace manifest {

// The sample's bytes; valid for the life of the process; thread-safe.
std::string_view EmbeddedSample();

}  // namespace manifest
