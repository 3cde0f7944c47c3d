/*
 * Opens windows by starting this program again, with the launch text in an environment variable.
 * The presence of that variable tells a process whether it is the main window (id 0) or a further
 * one, whose id is its process id. Each process keeps a table of the children it started:
 * createWindow adds to it, a child watch removes from it, and showWindow looks ids up in it.
 */
#include "plugins/multi_window/multi_window_plugin.h"

#include <gio/gio.h>
#include <signal.h>

#include <map>

#include "plugins/support/plugin_support.h"

namespace {

MultiWindowCreatedCallback g_windowCreated = nullptr;

// Windows this process started, by id (the child's process id), while they run.
std::map<std::int64_t, GPid>& children() {
  static auto* map = new std::map<std::int64_t, GPid>();
  return *map;
}

std::string ownArguments() {
  const gchar* text = g_getenv(MULTI_WINDOW_ARGUMENTS_ENV);
  return text ? text : "";
}

// Presence decides, not content: a window created with empty arguments still has its process id as
// id.
std::int64_t ownWindowId() {
  return g_getenv(MULTI_WINDOW_ARGUMENTS_ENV) ? getpid() : 0;
}

base::Json createWindow(const ui::MethodCall& call) {
  auto arguments = ui::requireArgument<std::string>(call, "arguments");
  // The new window shows itself when its engine starts; the flag is accepted for callers that set
  // it.
  (void)ui::optionalArgument<bool>(call, "hiddenAtLaunch", false);

  g_autofree gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) throw ui::PlatformException("failed", "cannot find this program to start again");
  // No arguments are passed on, so a link this process was started with is not taken up again by
  // the new window.
  gchar* argv[] = {program, nullptr};
  // Set in a copy of the environment; in this process's own it would change what ownWindowId
  // answers here.
  g_auto(GStrv) env =
      g_environ_setenv(g_get_environ(), MULTI_WINDOW_ARGUMENTS_ENV, arguments.c_str(), TRUE);
  GPid pid = 0;
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the child would not be left for the watch below to reap.
  if (!g_spawn_async(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                     &error)) {
    ui::PlatformException e("failed", std::string("cannot open a window: ") + error->message);
    g_error_free(error);
    throw e;
  }
  children()[pid] = pid;
  g_child_watch_add(
      pid,
      [](GPid done, gint, gpointer) {
        children().erase(done);
        g_spawn_close_pid(done);
      },
      nullptr);
  return {{"windowId", static_cast<std::int64_t>(pid)}};
}

base::Json showWindow(const ui::MethodCall& call, const plugins::ViewRef& view) {
  auto id = ui::requireArgument<std::int64_t>(call, "windowId");
  if (id == ownWindowId()) {
    if (GtkWindow* w = view.window()) gtk_window_present(w);
    return nullptr;
  }
  // The table holds this process's own children only: a child asking for id 0, the main window,
  // gets unknown_window.
  if (!children().count(id))
    throw ui::PlatformException("unknown_window", "no window " + std::to_string(id));
  return nullptr;  // a window process shows itself once started
}

}  // namespace

void multi_window_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  auto view = std::make_shared<plugins::ViewRef>(ui_plugin_registrar_get_view(registrar));
  plugins::serveChannel(registrar, [view](const ui::MethodCall& call) {
    ui::requireObjectArguments(call);
    base::Json result;
    if (call.method == "createWindow")
      result = createWindow(call);
    else if (call.method == "showWindow")
      result = showWindow(call, *view);
    else if (call.method == "currentWindow")
      result = {{"windowId", ownWindowId()}, {"arguments", ownArguments()}};
    else
      plugins::unknownMethod(call);
    return base::Future<base::Json>::ready(std::move(result));
  });
}

void multi_window_plugin_set_window_created_callback(MultiWindowCreatedCallback callback) {
  g_windowCreated = callback;
}
