/*
 * Holds the launcher's fixed product list and the membership test for it. It also expands a
 * request to download the bundled product into the product plus those of its companions that the
 * catalogue lists with a URL.
 */
#include "service/launcher_products.h"

#include <algorithm>

#include "base/text.h"
#include "manifest/manifest.h"

namespace service {

// This order is the order of the launcher rows. Titles and descriptions are defaults that the
// catalogue's non-blank text replaces.
const std::array<LauncherProduct, 5> launcherProducts = {{
    {"ios_center", "iOS群控 USB版本", "iOS USB 中控与投屏"},
    {"corvyn_run", "CorvynRun", "手机自动化 AI 工作站"},
    {"harmony_center", "鸿蒙群控", "鸿蒙 Next 中控与投屏"},
    {"android_center", "安卓群控", "安卓中控投屏客户端"},
    {"vc_lib_zip", "VC 类库", "VC 运行库/类库；下载解压后打开目录"},
}};

namespace {

constexpr std::string_view kBundledProduct = "ios_center";
constexpr std::string_view kCompanions[] = {"ios_dev_image", "tj-signed-ipa"};

}  // namespace

bool isLauncherProduct(std::string_view id) {
  return std::ranges::any_of(launcherProducts, [&](const LauncherProduct& p) { return p.id == id; });
}

// For "ios_center" with both companions listed and their URLs set, this gives {"ios_center",
// "ios_dev_image", "tj-signed-ipa"}. A companion that is missing or has a blank URL is left out,
// and any other id is returned alone.
std::vector<std::string> expandLauncherDownloadIDs(const manifest::Manifest& m, std::string_view id) {
  std::vector<std::string> ids{std::string(id)};
  if (id != kBundledProduct) return ids;
  for (std::string_view companion : kCompanions) {
    const manifest::Component* c = m.ComponentByID(companion);
    if (c && !tx::TrimSpace(c->URL).empty()) ids.emplace_back(companion);
  }
  return ids;
}

}  // namespace service
