/*
 * Rewrites every product id in a manifest to its canonical form: each component's own id, each of
 * its dependencies and each suite's component list.
 */
#include "manifest/manifest.h"

namespace manifestdir {

void NormalizeProductIDs(manifest::Manifest* m) {
  if (!m) return;
  for (auto& c : m->Components) {
    c.ID = productid::Canonical(c.ID);
    for (auto& d : c.DependsOn) d = productid::Canonical(d);
  }
  for (auto& s : m->Suites) {
    for (auto& id : s.ComponentIDs) id = productid::Canonical(id);
  }
}

}  // namespace manifestdir
