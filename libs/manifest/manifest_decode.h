// Internal to the manifest library: the decoder shared by Parse and from_json.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "manifest/manifest.h"

namespace manifest {

// A value of the wrong JSON type; what() is the decoder's message.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Decodes an ordered document into m (which starts zero-valued); throws DecodeError.
void DecodeManifest(const nlohmann::ordered_json& j, Manifest& m);

}  // namespace manifest
