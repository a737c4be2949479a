/*
 * Defines the five-entry product table and derives a product's bundle from the catalogue. Only
 * ios_center expands, taking its two companions in fixed order, each only when the catalogue
 * offers it with a non-blank URL.
 */
#include "productlist/product_list.h"

#include <algorithm>

#include "base/text.h"
#include "componentkind/component_kind.h"
#include "manifest/manifest.h"

namespace productlist {

const std::array<Product, 5> products = {{
    {"ios_center", "iOS群控 USB版本", "iOS USB 中控与投屏"},
    {"corvyn_run", "CorvynRun", "手机自动化 AI 工作站"},
    {"harmony_center", "鸿蒙群控", "鸿蒙 Next 中控与投屏"},
    {"android_center", "安卓群控", "安卓中控投屏客户端"},
    {"vc_lib_zip", "VC 类库", "VC 运行库/类库；下载解压后打开目录"},
}};

namespace {

// The one product with companions, in the order they join its bundle.
constexpr std::string_view kBundledProduct = componentkind::kIosCenterID;
constexpr std::string_view kCompanions[] = {componentkind::kDiskImageID, componentkind::kSignedIpaID};

}  // namespace

bool isListedProduct(std::string_view id) {
  // Ids are compared exactly, so "IOS_CENTER" is not listed.
  return std::ranges::any_of(products, [&](const Product& p) { return p.id == id; });
}

std::vector<std::string> productBundle(const manifest::Manifest& m, std::string_view id) {
  std::vector<std::string> ids{std::string(id)};
  if (id != kBundledProduct) return ids;
  for (std::string_view companion : kCompanions) {
    const manifest::Component* c = m.ComponentByID(companion);
    // A companion that is missing or has a blank URL is skipped. The order comes from kCompanions,
    // not from the catalogue.
    if (c && !tx::TrimSpace(c->URL).empty()) ids.emplace_back(companion);
  }
  return ids;
}

}  // namespace productlist
