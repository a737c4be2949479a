// Ending the process at once. The standard library's immediate exit needs no OS
// header, so this one file serves every OS.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

void ExitNow(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace platform
