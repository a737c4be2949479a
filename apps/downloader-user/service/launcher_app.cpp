/*
 * Turns one launcher row into the JSON object the page reads. Every field is always written under
 * a fixed snake_case key, even when it is empty.
 */
#include "service/launcher_app.h"

#include <nlohmann/json.hpp>

namespace service {

void to_json(nlohmann::json& j, const LauncherApp& a) {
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

}  // namespace service
