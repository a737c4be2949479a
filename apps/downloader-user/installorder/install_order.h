// Dependency order of the components of one download request.
//
// Ids are reordered so that each comes after the ids of the same request that it
// depends on (catalogue depends_on, plus the built-in rules: plugins depend on
// "idea_dev", the iOS center's companions on "ios_center"). Dependencies never add
// ids. Ties keep input order; ids on a cycle go last, in input order.
// Pure and thread-safe; never fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.h"

namespace installorder {

// The same ids in dependency order. `m` may be null (only the rules by id apply).
std::vector<std::string> sortComponentIDsByDepends(const manifest::Manifest* m,
                                                   const std::vector<std::string>& ids);

// The component used for ordering: null without a catalogue, else ComponentByID.
const manifest::Component* componentForOrder(const manifest::Manifest* m, std::string_view id);

// What `id` depends on: its depends_on, or the plugin rule when that is empty, then
// "ios_center" for the two iOS center companions.
std::vector<std::string> dependsOnForOrder(const manifest::Component* c, std::string_view id);

// `list` with each id of `extra` appended that it does not hold yet.
std::vector<std::string> appendUniqueDeps(std::vector<std::string> list,
                                          const std::vector<std::string>& extra);

}  // namespace installorder
