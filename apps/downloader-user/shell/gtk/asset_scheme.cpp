#include "shell/gtk/asset_scheme.h"

#include <string>

#include "base/text.h"
#include "shell/gtk/app_origin.h"

namespace shell {

namespace {

void Finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string_view mime,
            std::string_view data) {
  // The data is static (embedded in the executable), so the stream can point at it.
  GInputStream* stream = g_memory_input_stream_new_from_data(data.data(), static_cast<gssize>(data.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(data.size()));
  webkit_uri_scheme_response_set_status(response, status, reason);
  const std::string type(mime);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The same type as a header too, so the page's fetch() sees it like over HTTP.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void OnRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& lookup = *static_cast<AssetLookup*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  EmbeddedFile file;
  std::string assetPath = (uri && IsAppURI(uri) && path) ? AssetPath(path) : "";
  if (assetPath.empty() || !lookup(assetPath, &file)) {
    Finish(request, 404, "Not Found", "text/plain; charset=utf-8", "not found");
    return;
  }
  if (assetPath == "/") assetPath = "/index.html";
  const std::string mime = file.mime.empty() ? MimeForPath(assetPath) : std::string(file.mime);
  Finish(request, 200, "OK", mime, file.data);
}

void DeleteLookup(gpointer data) { delete static_cast<AssetLookup*>(data); }

}  // namespace

void RegisterAssetScheme(WebKitWebContext* context, AssetLookup lookup) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, OnRequest, new AssetLookup(std::move(lookup)),
                                         DeleteLookup);
  // A secure, CORS-enabled scheme gives the page a normal origin of its own: module
  // scripts, fetch of its own files and local storage work as over https.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace shell
