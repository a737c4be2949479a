/*
 * Reorders a request's component ids so dependencies come first, using Kahn's topological sort.
 * dependsOnForOrder supplies each id's edges, either from the catalogue's depends_on or from the
 * built-in plugin and companion rules. sortComponentIDsByDepends counts in-degrees only over ids
 * in the request, seeds a FIFO queue in input order and emits ids as their in-request dependencies
 * are emitted. Ids never freed, which are those on or behind a cycle, are appended afterwards in
 * input order.
 */
#include "installorder/install_order.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "componentkind/component_kind.h"

namespace installorder {

const manifest::Component* componentForOrder(const manifest::Manifest* m, std::string_view id) {
  if (!m) return nullptr;
  return m->ComponentByID(id);
}

std::vector<std::string> appendUniqueDeps(std::vector<std::string> list,
                                          const std::vector<std::string>& extra) {
  for (const auto& e : extra) {
    // A linear search keeps `list` in its order and appends only the ids of `extra` it lacks.
    // Duplicates already in `list` stay.
    if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
  }
  return list;
}

std::vector<std::string> dependsOnForOrder(const manifest::Component* c, std::string_view id) {
  std::vector<std::string> deps;
  // A non-empty depends_on replaces the plugin rule entirely. The plugin rule applies when either
  // the id or the component's category marks a plugin, and `c` may be null.
  if (c && !c->DependsOn.empty()) {
    deps = c->DependsOn;
  } else if (componentkind::componentKindOfID(id) == componentkind::ComponentKind::IdeaPlugin ||
             (c && componentkind::componentKind(*c) == componentkind::ComponentKind::IdeaPlugin)) {
    deps = {std::string(componentkind::kIdeaID)};
  }
  // The companion rule is added even on top of depends_on, without repeating "ios_center".
  if (componentkind::isIosCenterCompanion(id)) {
    deps = appendUniqueDeps(std::move(deps), {std::string(componentkind::kIosCenterID)});
  }
  return deps;
}

std::vector<std::string> sortComponentIDsByDepends(const manifest::Manifest* m,
                                                   const std::vector<std::string>& ids) {
  if (ids.size() < 2) return ids;

  // A repeated id shares one node; its edges are counted once per occurrence.
  const std::set<std::string, std::less<>> request(ids.begin(), ids.end());
  std::map<std::string, int, std::less<>> indegree;
  std::map<std::string, std::vector<std::string>, std::less<>> dependents;
  for (const auto& id : ids) indegree.try_emplace(id, 0);

  for (const auto& x : ids) {
    for (const auto& d : dependsOnForOrder(componentForOrder(m, x), x)) {
      // Dependencies outside the request are skipped, so they neither add ids nor hold anything
      // back.
      if (!request.contains(d)) continue;
      dependents[d].push_back(x);
      indegree[x]++;
    }
  }

  std::vector<std::string> result;
  std::deque<std::string> queue;
  for (const auto& id : ids) {
    // Seeding in input order is what keeps ties in input order.
    if (indegree[id] == 0) queue.push_back(id);
  }
  while (!queue.empty()) {
    std::string id = std::move(queue.front());
    queue.pop_front();
    result.push_back(id);
    for (const auto& dep : dependents[id]) {
      // A dependent is queued only when its last in-request dependency has been emitted.
      if (--indegree[dep] == 0) queue.push_back(dep);
    }
  }
  // Ids on a cycle, or waiting on one, never reach in-degree zero and are appended here in input
  // order.
  if (result.size() < ids.size()) {
    for (const auto& id : ids) {
      if (std::find(result.begin(), result.end(), id) == result.end()) result.push_back(id);
    }
  }
  return result;
}

}  // namespace installorder
