// Test seam for the resolution beneath a folder (see platform.h).
#pragma once

namespace platform::posix {

// When true, resolution always walks element by element with openat(O_NOFOLLOW) instead
// of asking openat2 first, so tests cover the path taken on kernels without openat2.
// Set only from tests, before threads start.
void SetBeneathWalkOnly(bool walkOnly);

}  // namespace platform::posix
