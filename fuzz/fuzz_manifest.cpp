// The catalogue parser answers every input with a catalogue or an error, never a crash.
#include <cstdint>
#include <string_view>

#include "manifest/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = manifest::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)m;
  return 0;
}
