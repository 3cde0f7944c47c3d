/*
 * Answers "launch" in two stages: the link's scheme is checked at once, then GIO starts the
 * desktop's handler asynchronously. A Launch travels through GIO as the callback's data and
 * completes the future that the caller already holds.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include <gio/gio.h>

#include "plugins/support/plugin_support.h"

namespace {

struct Launch {
  plugins::Pending pending = plugins::makePending();
};

void onLaunched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back the object that handle allocated, so it is freed on the error path as well as on
  // success.
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    launch->pending->completeError(
        std::make_exception_ptr(ui::PlatformException("launch_failed", error->message)));
    g_error_free(error);
    return;
  }
  launch->pending->complete(base::Json(true));
}

base::Future<base::Json> handle(const ui::MethodCall& call) {
  ui::requireObjectArguments(call);
  if (call.method != "launch") plugins::unknownMethod(call);
  auto url = ui::requireArgument<std::string>(call, "url");
  g_autofree gchar* scheme = g_uri_parse_scheme(url.c_str());
  g_autofree gchar* lower = scheme ? g_ascii_strdown(scheme, -1) : nullptr;
  static const char* const kSchemes[] = {"http", "https", "mailto", "tel", "sms", "smsto"};
  bool allowed = false;
  for (const char* s : kSchemes) allowed = allowed || (lower && g_str_equal(lower, s));
  if (!allowed) {
    throw ui::PlatformException(
        "launch_failed",
        lower ? std::string("links of the kind \"") + lower + ":\" are not opened" : "not a link");
  }
  auto* launch = new Launch();
  // Taken before the launch starts, because from then on the callback owns launch and deletes it.
  auto future = launch->pending->future();
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, onLaunched, launch);
  return future;
}

}  // namespace

void url_launcher_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  plugins::serveChannel(registrar, handle);
}
