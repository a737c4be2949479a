/*
 * Answers registry reads for builds where the runtime is linked in, by matching against the same
 * key table the runtime check walks.
 */
#include "internal/webview2/registry.h"

#include "base/text.h"
#include "internal/webview2/webview2.h"

namespace webview2 {

tx::Result<std::string> LinkedRuntimeRegistry::ReadString(Root root, std::string_view keyPath,
                                                          std::string_view name) const {
  for (const auto& k : kRuntimeKeys) {
    if (k.root == root && tx::EqualFold(k.path, keyPath)) {  // registry names ignore case
      // A matching key with any value name other than pv falls through to the not-found failure.
      if (name != "pv") break;
      return version_;
    }
  }
  return tx::Fail("The system cannot find the file specified.", tx::ErrorKind::NotExist);
}

}  // namespace webview2
