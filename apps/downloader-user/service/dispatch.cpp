#include "service/dispatch.h"

#include <exception>

namespace service {

namespace {

const OpTable& Table() {
  static const OpTable table = [] {
    OpTable t;
    RegisterAppOps(t);
    RegisterInstallRootOps(t);
    RegisterCatalogueOps(t);
    RegisterPipelineOps(t);
    RegisterProductListOps(t);
    // Operation files add their registration call here as they land.
    return t;
  }();
  return table;
}

}  // namespace

CallResult Call(DownloaderService& svc, std::string_view name, const nlohmann::json& args) {
  const auto& t = Table();
  auto it = t.find(name);
  if (it == t.end()) return {CallResult::Kind::Unknown, nullptr, "unknown operation: " + std::string(name)};
  try {
    return it->second(svc, args);
  } catch (const std::exception& e) {
    // A library that throws must not take the bridge down; report it as the call's error.
    return {CallResult::Kind::OpError, nullptr, e.what()};
  }
}

std::vector<std::string> OperationNames() {
  std::vector<std::string> out;
  for (const auto& [name, fn] : Table()) out.push_back(name);
  return out;
}

}  // namespace service
