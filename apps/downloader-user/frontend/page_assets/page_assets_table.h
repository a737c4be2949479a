#pragma once
// The table of embedded files; defined by the source that the build generates
// from the page's output folder. Internal to tx_page_assets.
#include <span>

#include "page_assets/page_assets.h"

namespace page_assets::detail {

std::span<const Asset> Table();

}  // namespace page_assets::detail
