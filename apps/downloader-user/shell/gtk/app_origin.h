// The launcher page's own address space, and which other addresses may leave it.
//
// The page is served from the custom scheme "tarvex" under the host "app"; that origin
// is the only one whose pages may reach the native bridge or stay in the window.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace shell {

inline constexpr const char* kAppScheme = "tarvex";
inline constexpr const char* kStartURI = "tarvex://app/";

// True for "tarvex://app/..." exactly (scheme and host compared without regard to case,
// no user part, no port).
bool IsAppURI(std::string_view uri);

// True for http and https addresses: the only ones handed to the default browser when
// the page tries to navigate away. Anything else (data:, file:, javascript:, custom
// schemes) is simply refused, so a navigation can never open local files or handlers.
bool IsExternalAddress(std::string_view uri);

// The embedded file path for the path part of an app URI: percent escapes decoded, the
// query and fragment dropped. "" for a path that cannot name an embedded file (not
// starting with "/", a NUL, a bad escape).
std::string AssetPath(std::string_view uriPath);

// Content type by file extension ("text/html; charset=utf-8", "text/javascript", ...);
// "application/octet-stream" when unknown.
std::string MimeForPath(std::string_view path);

}  // namespace shell
