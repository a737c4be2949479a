// The one table from bound operation name to a call over JSON arguments. Both bridges
// (the GTK shell's script handler and the dev host) call through it, so they cannot
// drift apart.
//
// Call() is thread-safe (the table is built once, on first use, and never changes);
// the operation itself runs on the caller's thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "service/downloader_service.h"

namespace service {

struct CallResult {
  enum class Kind {
    Ok,          // `result` holds the operation's JSON result (null when it has none)
    OpError,     // the operation returned an error; `error` is the text the page shows
    BadRequest,  // arguments not an array, wrong count or wrong type; `error` says which
    Unknown,     // no operation of that name
  };
  Kind kind = Kind::Ok;
  nlohmann::json result;
  std::string error;
};

using OpFn = std::function<CallResult(DownloaderService&, const nlohmann::json& args)>;
using OpTable = std::map<std::string, OpFn, std::less<>>;

CallResult Call(DownloaderService& svc, std::string_view name, const nlohmann::json& args);
std::vector<std::string> OperationNames();

// ---- registration (one function per operation file; called by dispatch.cpp) ----
void RegisterAppOps(OpTable& t);          // app_ops.cpp: AppInfo, window ops
void RegisterCatalogueOps(OpTable& t);    // catalogue_ops.cpp
void RegisterInstallRootOps(OpTable& t);  // install_root_ops.cpp
void RegisterPipelineOps(OpTable& t);     // pipeline_ops.cpp: jobs, queue, install, disk images, preview
void RegisterProductListOps(OpTable& t);  // product_list_ops.cpp: product cards, shell open

// ---- binding a member function with typed arguments ----
namespace bind_detail {

struct ArgError {
  std::string text;
};

template <class T>
T FromArg(const nlohmann::json& a, size_t index);

template <>
inline std::string FromArg<std::string>(const nlohmann::json& a, size_t index) {
  if (!a.is_string()) throw ArgError{"argument " + std::to_string(index + 1) + " must be a string"};
  return a.get<std::string>();
}

template <>
inline std::vector<std::string> FromArg<std::vector<std::string>>(const nlohmann::json& a, size_t index) {
  std::vector<std::string> out;
  if (a.is_null()) return out;  // a missing list reads as empty
  if (!a.is_array()) throw ArgError{"argument " + std::to_string(index + 1) + " must be an array of strings"};
  for (const auto& e : a) {
    if (!e.is_string()) throw ArgError{"argument " + std::to_string(index + 1) + " must be an array of strings"};
    out.push_back(e.get<std::string>());
  }
  return out;
}

template <class T>
nlohmann::json ToJSON(const T& v) {
  if constexpr (requires { v.get(); *v; typename T::element_type; }) {
    if (!v) return nullptr;
    return nlohmann::json(*v);
  } else {
    return nlohmann::json(v);
  }
}

template <class R>
CallResult FromReturn(R&& r) {
  CallResult out;
  using D = std::decay_t<R>;
  if constexpr (std::is_same_v<D, tx::Status>) {
    if (!r) return CallResult{CallResult::Kind::OpError, nullptr, r.error().text()};
    out.result = nullptr;
  } else if constexpr (requires { typename D::value_type; typename D::error_type; }) {
    if (!r) return CallResult{CallResult::Kind::OpError, nullptr, r.error().text()};
    out.result = ToJSON(*r);
  } else {
    out.result = ToJSON(r);
  }
  return out;
}

}  // namespace bind_detail

template <class R, class... A>
void Bind(OpTable& t, std::string name, R (DownloaderService::*m)(A...)) {
  t[std::move(name)] = [m](DownloaderService& svc, const nlohmann::json& args) -> CallResult {
    if (!args.is_array()) return {CallResult::Kind::BadRequest, nullptr, "arguments must be a JSON array"};
    if (args.size() != sizeof...(A)) {
      return {CallResult::Kind::BadRequest, nullptr,
              "expected " + std::to_string(sizeof...(A)) + " arguments, got " + std::to_string(args.size())};
    }
    try {
      return [&]<size_t... I>(std::index_sequence<I...>) -> CallResult {
        std::tuple<std::decay_t<A>...> parsed{bind_detail::FromArg<std::decay_t<A>>(args[I], I)...};
        if constexpr (std::is_void_v<R>) {
          (svc.*m)(std::get<I>(parsed)...);
          return CallResult{CallResult::Kind::Ok, nullptr, ""};
        } else {
          return bind_detail::FromReturn((svc.*m)(std::get<I>(parsed)...));
        }
      }(std::index_sequence_for<A...>{});
    } catch (const bind_detail::ArgError& e) {
      return {CallResult::Kind::BadRequest, nullptr, e.text};
    }
  };
}

}  // namespace service
