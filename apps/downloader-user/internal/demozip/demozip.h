// Demo packages for components whose address lies on a placeholder domain, so that
// the whole download-and-install flow works with the sample catalogue.
//
// Paths are Windows-form. Errors are the file system's or the zip writer's. No state;
// any thread may call.
#pragma once

#include <string_view>

#include "base/error.h"

namespace demozip {

// True when the lower-cased address contains "example.invalid" or "example.com".
bool IsPlaceholderURL(std::string_view url);

// Writes (replacing any file there) a zip with two deflate entries: "README-Tarvex.txt"
// naming the component, and "<id with / as ->.placeholder.txt" holding a marker line.
// Creates the missing parent folders (0755); the file is created with 0666.
tx::Status EnsureDemoZip(std::string_view path, std::string_view id, std::string_view name);

}  // namespace demozip
