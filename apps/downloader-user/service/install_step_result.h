// What InstallComponent did for one component, as the page sees it.
// A plain value; "steps" is null when no step was taken.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace service {

struct InstallStepResult {
  std::string ComponentID;
  bool OK = false;
  std::string Message;
  std::string TargetDir;
  std::vector<std::string> Steps;

  bool operator==(const InstallStepResult&) const = default;
};

inline void to_json(nlohmann::json& j, const InstallStepResult& r) {
  j = nlohmann::json{{"component_id", r.ComponentID},
                     {"ok", r.OK},
                     {"message", r.Message},
                     {"target_dir", r.TargetDir},
                     {"steps", r.Steps.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.Steps)}};
}

}  // namespace service
