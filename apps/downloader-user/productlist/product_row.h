// One row of the product list (one card) as the page receives it. A plain value.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace productlist {

struct ProductRow {
  std::string ID;
  std::string Title;
  std::string Description;
  std::string Version;       // the catalogue version as stored
  std::string LocalVersion;  // from the installed-version stamp
  bool UpdateAvailable = false;
  int64_t Size = 0;
  bool Available = false;  // in the catalogue with a download address
  bool Installed = false;
  std::string ExePath;          // the executable found; the folder for the library package
  std::string OpenMode = "run";  // "run" or "folder"
  std::string Status = "idle";   // the job's status, else "installed" or "idle"
  double Percent = 0;
  std::string Message;

  bool operator==(const ProductRow&) const = default;
};

// Exactly the fourteen keys, always present.
void to_json(nlohmann::json& j, const ProductRow& a);

}  // namespace productlist
