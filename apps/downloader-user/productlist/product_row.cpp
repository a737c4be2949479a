/*
 * Serialises a ProductRow to a JSON object with one snake_case key per field. nlohmann::json finds
 * this to_json through argument-dependent lookup in productlist.
 */
#include "productlist/product_row.h"

#include <nlohmann/json.hpp>

namespace productlist {

void to_json(nlohmann::json& j, const ProductRow& a) {
  j = nlohmann::json{
      {"id", a.ID},
      {"title", a.Title},
      {"description", a.Description},
      {"version", a.Version},
      {"local_version", a.LocalVersion},
      {"update_available", a.UpdateAvailable},
      {"size", a.Size},
      {"available", a.Available},
      {"installed", a.Installed},
      {"exe_path", a.ExePath},
      {"open_mode", a.OpenMode},
      {"status", a.Status},
      {"percent", a.Percent},
      {"message", a.Message},
  };
}

}  // namespace productlist
