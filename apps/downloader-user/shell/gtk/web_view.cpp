#include "shell/gtk/web_view.h"

namespace shell {

WebKitWebContext* AppWebContext(AssetLookup assets) {
  // The default context keeps the page's local storage (the remembered install root)
  // under the user's data folder, named after the program.
  WebKitWebContext* context = webkit_web_context_get_default();
  RegisterAssetScheme(context, std::move(assets));
  return context;
}

WebKitWebView* CreateAppWebView(WebKitWebContext* context, OpenExternalFn openExternal) {
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Painted on the CPU: the page is one small, fixed-size, flat document with no 3D,
  // video or canvas, and setting up GPU compositing (a GL context, shader compilation)
  // cost the first paint several times what painting it in software does.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The page is drawn in the system's own interface font: fontconfig's "sans-serif"
  // covers Chinese with whatever CJK family the system has. The page otherwise names
  // Windows' fonts, and looking each missing family up again for every weight and size
  // held the first layout back by tens of milliseconds.
  WebKitUserStyleSheet* fonts =
      webkit_user_style_sheet_new(":root { --tx-host-fonts: sans-serif; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view), fonts);
  webkit_user_style_sheet_unref(fonts);
  InstallNavigationLock(view, std::move(openExternal));
  return view;
}

}  // namespace shell
