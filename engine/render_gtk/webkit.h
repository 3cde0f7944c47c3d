// WebKitGTK for every web view of the process (the painted window's pages, the web windows'
// sign-in pages). The library is opened with the first view: linking it would add its start-up
// cost (several times that of GTK itself) to every start of the program. Only its declarations
// are used here.
#pragma once

#include <webkit2/webkit2.h>

namespace ui::webkit {

struct Api {
  decltype(&webkit_settings_new) settingsNew;
  decltype(&webkit_settings_set_enable_javascript) setJavaScript;
  decltype(&webkit_settings_set_enable_webgl) setWebGl;
  decltype(&webkit_settings_set_media_playback_requires_user_gesture) setMediaNeedsGesture;
  decltype(&webkit_settings_set_hardware_acceleration_policy) setAcceleration;
  decltype(&webkit_web_view_new_with_settings) webViewNew;
  decltype(&webkit_web_view_load_uri) loadUri;
  decltype(&webkit_web_view_load_html) loadHtml;
  decltype(&webkit_web_view_evaluate_javascript) evaluate;
  decltype(&webkit_web_view_evaluate_javascript_finish) evaluateFinish;
  decltype(&jsc_value_to_string) valueToString;
  decltype(&webkit_navigation_policy_decision_get_navigation_action) navigationAction;
  decltype(&webkit_navigation_action_get_request) actionRequest;
  decltype(&webkit_uri_request_get_uri) requestUri;
  decltype(&webkit_policy_decision_ignore) ignore;
};

// Throws ui::PlatformException "unavailable" when WebKitGTK 4.1 cannot be loaded.
const Api& api();

// A web view with the app's settings: JavaScript and WebGL on, media only after a user action.
// partlyHidden: its parent may show only part of it (a page in a painted window's scroll view).
// Such a view is drawn without the GPU compositor: of a composited view partly hidden, GTK 3
// shows only a band.
GtkWidget* newWebView(bool partlyHidden = false);

// The URL a navigation or new-window decision is about ("" for other decisions).
const char* decisionUri(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

}  // namespace ui::webkit
