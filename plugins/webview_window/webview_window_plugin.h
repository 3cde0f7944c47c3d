// A top-level window showing a web page (sign-in pages). Channel "baltrune/webview_window":
//   open {url, title?, width?, height?} -> {windowId};  close {windowId} -> null
// and calls to the app on the same channel:
//   onNavigation {windowId, url}  for every navigation the page starts; links with the schemes
//                                 "baltrune" and "oskendel" are reported, not loaded, and
//                                 handed to the app links channel as well
//   onClose {windowId}            once the window is gone
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS
void webview_window_plugin_register_with_registrar(UiPluginRegistrar* registrar);
G_END_DECLS
