/*
 * Looks up embedded files by a linear search of the generated table, mapping "/" to the index
 * page.
 */
#include "page_assets/page_assets.h"

#include "page_assets/page_assets_table.h"

namespace page_assets {

std::span<const Asset> All() { return detail::Table(); }

const Asset* Find(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const Asset& asset : detail::Table()) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::string_view AppIconPng() {
  const Asset* icon = Find("/appicon.png");
  // An empty view when the table has no icon.
  return icon ? icon->data : std::string_view{};
}

}  // namespace page_assets
