/*
 * These tests send JSON argument arrays through Call on a ServiceTest fixture. They check that a
 * successful operation gives Kind::Ok, with null for a status-only result, that an operation's own
 * refusal becomes OpError, that malformed arguments become BadRequest, that unknown names become
 * Unknown, and that the table lists the expected names.
 */
#include "service/dispatch.h"

#include <gtest/gtest.h>

#include "service/testing/service_fixture.h"

namespace service {
namespace {

using DispatchTest = testing::ServiceTest;
using K = CallResult::Kind;

TEST_F(DispatchTest, CallsWithJSONArguments) {
  auto info = Call(*svc, "AppInfo", nlohmann::json::array());
  ASSERT_EQ(info.kind, K::Ok);
  EXPECT_EQ(info.result["name"], "Tarvex 启动器（用户版）");

  auto set = Call(*svc, "SetInstallRoot", nlohmann::json::array({"D:\\Tarvex"}));
  EXPECT_EQ(set.kind, K::Ok);
  EXPECT_TRUE(set.result.is_null());
  EXPECT_EQ(Call(*svc, "GetInstallRoot", nlohmann::json::array()).result, "D:\\Tarvex");

  // The space is rejected by SetInstallRoot itself, so this is OpError, not BadRequest.
  auto bad = Call(*svc, "SetInstallRoot", nlohmann::json::array({"D:\\a b"}));
  EXPECT_EQ(bad.kind, K::OpError);
  EXPECT_EQ(bad.error, "安装目录不能包含空格，请改用英文路径（如 D:\\Tarvex）");
}

TEST_F(DispatchTest, RejectsBadRequests) {
  // The cases are: a missing argument, a number instead of a string, an extra argument, an object
  // instead of an array, arguments given to AppInfo, and a bare string.
  const std::pair<std::string, nlohmann::json> cases[] = {
      {"SetInstallRoot", nlohmann::json::array()},
      {"SetInstallRoot", nlohmann::json::array({1})},
      {"SetInstallRoot", nlohmann::json::array({"a", "b"})},
      {"SetInstallRoot", nlohmann::json::object()},
      {"AppInfo", nlohmann::json::array({"extra"})},
      {"AppInfo", "not an array"},
  };
  for (const auto& [name, args] : cases) {
    EXPECT_EQ(Call(*svc, name, args).kind, K::BadRequest) << name << " " << args.dump();
  }
  EXPECT_EQ(Call(*svc, "NoSuchOperation", nlohmann::json::array()).kind, K::Unknown);
  // None of the malformed calls reached SetInstallRoot, so the root is still empty.
  EXPECT_EQ(svc->GetInstallRoot(), "");
}

TEST_F(DispatchTest, TableNamesOperations) {
  auto names = OperationNames();
  for (const char* n : {"AppInfo", "MinimizeWindow", "HideToTray", "QuitApp", "SetInstallRoot",
                        "SelectInstallDirectory", "ValidateInstallRoot", "GetLogDir"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  }
}

}  // namespace
}  // namespace service
