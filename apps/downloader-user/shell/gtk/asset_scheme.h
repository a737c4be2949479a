// Serves the page's embedded files from the "tarvex" URI scheme.
//
// Only files the lookup knows are served (nothing from disk); "/" is the index
// document. An unknown path, or a host other than "app", answers 404. Register once per
// web context, on the main thread; requests are answered on the main thread.
#pragma once

#include <functional>
#include <string_view>

#include <webkit2/webkit2.h>

namespace shell {

struct EmbeddedFile {
  std::string_view mime;  // may be empty: then the type follows the extension
  std::string_view data;  // must stay valid for the life of the process
};
// Looks up an embedded file by its path ("/" stands for "/index.html"); false when none.
using AssetLookup = std::function<bool(std::string_view path, EmbeddedFile* out)>;

void RegisterAssetScheme(WebKitWebContext* context, AssetLookup lookup);

}  // namespace shell
