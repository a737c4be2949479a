/*
 * Each method holds `mu_` for its whole body. `list` returns a copy so callers can iterate without
 * the lock, and `add` replaces the vector with the one `appendUniquePath` builds.
 */
#include "service/chosen_dirs.h"

#include <algorithm>

#include "centerhome/centerhome.h"

namespace service {

void ChosenDirs::add(std::string_view path) {
  std::lock_guard lock(mu_);
  dirs_ = centerhome::appendUniquePath(std::move(dirs_), path);
}

std::vector<std::string> ChosenDirs::list() const {
  std::lock_guard lock(mu_);
  return dirs_;
}

bool ChosenDirs::contains(std::string_view dir) const {
  std::lock_guard lock(mu_);
  return std::find(dirs_.begin(), dirs_.end(), dir) != dirs_.end();
}

}  // namespace service
