// The product list's fixed table (the five products the page shows as cards, in the
// order it shows them, and the only ids that UpgradeProduct and UninstallProduct accept)
// and the bundles that a product expands into. Constant data and pure functions.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace manifest {
struct Manifest;
}

namespace productlist {

struct Product {
  std::string_view id;           // catalogue component id, compared byte for byte
  std::string_view title;        // shown when the catalogue has no name
  std::string_view description;  // shown when the catalogue has no description
};

// The library package: it has nothing to run, so it opens its folder and counts as
// installed as soon as its folder holds anything.
inline constexpr std::string_view kVCLibID = "vc_lib_zip";

extern const std::array<Product, 5> products;

bool isListedProduct(std::string_view id);

// The bundle of a product: the id itself, then for "ios_center" its companions
// "ios_dev_image" and "tj-signed-ipa", each only when the catalogue offers it with a
// non-blank URL. The id itself is not looked up.
std::vector<std::string> productBundle(const manifest::Manifest& m, std::string_view id);

}  // namespace productlist
