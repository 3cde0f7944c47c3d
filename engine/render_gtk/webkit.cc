/*
 * Loads WebKitGTK at run time into a table of function pointers and builds web views through it.
 * The first call to api() opens the library and looks up every entry; later calls return the same
 * table or throw again. The other functions here fetch the table through api(), so callers need no
 * set-up step but must expect that exception from them.
 */
#include "engine/render_gtk/webkit.h"

#include <dlfcn.h>

#include "engine/channels/method_channel.h"

namespace ui::webkit {

// The static is initialised once, even with several threads calling. A failed load is remembered
// as null as well, so it is not tried again until the program restarts.
const Api& api() {
  static const Api* loaded = []() -> const Api* {
    // RTLD_NOW resolves the library's symbols here, so an unusable library fails at this call
    // rather than in the middle of a page. The handle is not closed, which keeps the pointers in
    // the table valid.
    void* lib = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return nullptr;
    auto* a = new Api{};
    bool complete = true;
    // Takes the pointer type from the field, so each entry has the signature declared in the
    // WebKit headers. One missing name makes `complete` false for good, whatever is found after
    // it.
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      complete = complete && fn;
    };
    // Every field of Api needs a line here. One left out would stay null from Api{} without
    // clearing `complete`, and the first call through it would crash.
    bind(a->settingsNew, "webkit_settings_new");
    bind(a->setJavaScript, "webkit_settings_set_enable_javascript");
    bind(a->setWebGl, "webkit_settings_set_enable_webgl");
    bind(a->setMediaNeedsGesture, "webkit_settings_set_media_playback_requires_user_gesture");
    bind(a->setAcceleration, "webkit_settings_set_hardware_acceleration_policy");
    bind(a->webViewNew, "webkit_web_view_new_with_settings");
    bind(a->loadUri, "webkit_web_view_load_uri");
    bind(a->loadHtml, "webkit_web_view_load_html");
    bind(a->evaluate, "webkit_web_view_evaluate_javascript");
    bind(a->evaluateFinish, "webkit_web_view_evaluate_javascript_finish");
    bind(a->valueToString, "jsc_value_to_string");
    bind(a->navigationAction, "webkit_navigation_policy_decision_get_navigation_action");
    bind(a->actionRequest, "webkit_navigation_action_get_request");
    bind(a->requestUri, "webkit_uri_request_get_uri");
    bind(a->ignore, "webkit_policy_decision_ignore");
    // All or nothing: a partly filled table is dropped, so callers can use any entry without
    // testing it for null.
    if (!complete) {
      delete a;
      return nullptr;
    }
    return a;
  }();
  // Thrown outside the initialiser on purpose: an exception inside it would leave the static
  // uninitialised, and every later call would open the library again.
  if (!loaded)
    throw PlatformException("unavailable", "the web view (WebKitGTK 4.1) cannot be loaded");
  return *loaded;
}

// Returns the widget with a floating reference, as GTK constructors do: the caller adds it to a
// container or sinks the reference. Throws what api() throws, before anything has been created.
GtkWidget* newWebView(bool partlyHidden) {
  const Api& w = api();
  WebKitSettings* settings = w.settingsNew();
  w.setJavaScript(settings, TRUE);
  w.setWebGl(settings, TRUE);
  w.setMediaNeedsGesture(settings, TRUE);
  // Set before the view is made, so that it starts without the compositor. Views made with the
  // default argument keep WebKit's own policy.
  if (partlyHidden) w.setAcceleration(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = w.webViewNew(settings);
  // The view holds its own reference to the settings, so the one from settingsNew() is given up
  // here.
  g_object_unref(settings);
  return view;
}

// The string belongs to the request inside the decision and is not to be freed; copy it to keep it
// longer than the decision. Does not return null: a missing URL gives "".
const char* decisionUri(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return "";
  const Api& w = api();
  // The cast holds only for the two types let through above, since other decisions are objects of
  // a different class.
  WebKitNavigationAction* action =
      w.navigationAction(reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
  const gchar* uri = w.requestUri(w.actionRequest(action));
  return uri ? uri : "";
}

}  // namespace ui::webkit
