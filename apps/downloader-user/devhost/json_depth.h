// How deeply a JSON text nests, checked before any parser sees it.
//
// One pass over the bytes, counting array and object openings outside strings, with no
// allocation: a body of nothing but "[" costs nothing to refuse, where a parser would
// build one value per level first. Says nothing else about the text's validity.
#pragma once

#include <string_view>

namespace devhost {

inline constexpr int kMaxJSONDepth = 64;

// True when no array or object in `text` lies more than `maxDepth` levels deep (a
// top-level array is level 1).
bool JSONDepthWithin(std::string_view text, int maxDepth = kMaxJSONDepth);

}  // namespace devhost
