#include "manifest/manifest.h"

namespace productid {

std::string Canonical(std::string_view id) {
  // Old catalogues and old stamps name the AI workstation by its former id.
  if (id == "idevice_farm") return "corvyn_run";
  return std::string(id);
}

}  // namespace productid
