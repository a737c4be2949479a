#include "service/job_state.h"

namespace service {

void to_json(nlohmann::json& j, const JobState& s) {
  j = nlohmann::json{
      {"component_id", s.ComponentID}, {"name", s.Name},         {"version", s.Version},
      {"status", s.Status},            {"received", s.Received}, {"total", s.Total},
      {"percent", s.Percent},          {"message", s.Message},   {"zip_path", s.ZipPath},
      {"target_dir", s.TargetDir},
  };
}

}  // namespace service
