/*
 * Hosts an app library inside a GTK box and links the two through a message hub. Creating the view
 * queues start_app() on the main loop, which loads the library, passes it its arguments and
 * endpoint, and then watches for the first painted frame to send "firstFrame". Plugins get
 * registrars on the platform endpoint, and their names are kept for queries. Dispose cancels
 * pending work and drops the handlers, and finalize frees the remaining state.
 */
#include "engine/embedding/ui_engine_view.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/channels/app_entry.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"

namespace {

// Allocated apart from the GObject instance, whose zero-filled memory runs no C++ constructors.
// hub must stay declared before app and platform, because their initialisers read it.
struct ViewState {
  std::unique_ptr<ui::MessageHub> hub = std::make_unique<ui::MessageHub>();
  // Stay valid after dispose: the hub then lives on (retired) or until finalize.
  ui::MessageEndpoint* app = &hub->app();
  ui::MessageEndpoint* platform = &hub->platform();
  std::vector<std::string> registered;
  guint start_source = 0;
  bool app_started = false;
  GdkFrameClock* clock = nullptr;
  gulong after_paint_handler = 0;
  gulong realize_handler = 0;
};

// The app may hold its endpoint after its window closes, so hubs of started apps stay for the
// life of the process (with their handlers dropped).
std::vector<std::unique_ptr<ui::MessageHub>>& retiredHubs() {
  // The vector is allocated and not deleted, so no static destructor takes the hubs away while the
  // process exits.
  static auto* hubs = new std::vector<std::unique_ptr<ui::MessageHub>>();
  return *hubs;
}

[[noreturn]] void failStart(const std::string& message) {
  std::fprintf(stderr, "Baltrune: %s\n", message.c_str());
  std::fflush(stderr);
  std::exit(EXIT_FAILURE);
}

}  // namespace

struct _UiEngineView {
  GtkBox parent_instance;
  UiEngineProject* project;
  ViewState* state;
};

static void ui_engine_view_registry_iface_init(UiPluginRegistryInterface* iface);

G_DEFINE_TYPE_WITH_CODE(UiEngineView, ui_engine_view, GTK_TYPE_BOX,
                        G_IMPLEMENT_INTERFACE(UI_TYPE_PLUGIN_REGISTRY,
                                              ui_engine_view_registry_iface_init))

static UiPluginRegistrar* get_registrar_for_plugin(UiPluginRegistry* registry, const gchar* name) {
  UiEngineView* self = UI_ENGINE_VIEW(registry);
  // Each request adds an entry, so a name requested twice is listed twice.
  self->state->registered.emplace_back(name);
  return ui_plugin_registrar_new(name, GTK_WIDGET(self), self->state->platform);
}

static void ui_engine_view_registry_iface_init(UiPluginRegistryInterface* iface) {
  iface->get_registrar_for_plugin = get_registrar_for_plugin;
}

// Disconnects before giving up the clock reference, since the handler id is meaningful only on
// that clock. Resetting each field makes repeated calls harmless, which dispose relies on because
// GObject may run it more than once.
static void stop_watching_frames(UiEngineView* self) {
  ViewState* s = self->state;
  if (s->after_paint_handler) g_signal_handler_disconnect(s->clock, s->after_paint_handler);
  if (s->clock) g_object_unref(s->clock);
  s->after_paint_handler = 0;
  s->clock = nullptr;
  if (s->realize_handler) g_signal_handler_disconnect(self, s->realize_handler);
  s->realize_handler = 0;
}

static void on_after_paint(GdkFrameClock*, gpointer data) {
  UiEngineView* self = UI_ENGINE_VIEW(data);
  // Disconnecting first makes this a one-shot: later paints send no further "firstFrame".
  stop_watching_frames(self);
  auto f = ui::MethodChannel(ui::kEngineChannel, self->state->platform).invokeMethod("firstFrame");
  // An app that does not listen for it is no fault.
  f.onComplete([f] { (void)f.error(); });
}

static void watch_first_frame(UiEngineView* self) {
  ViewState* s = self->state;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(self));
  // A widget has no frame clock until it is in a realized window. In that case the "realize"
  // signal calls this function again, and the stored id prevents a second connection.
  if (!clock) {
    if (!s->realize_handler)
      s->realize_handler =
          g_signal_connect_swapped(self, "realize", G_CALLBACK(watch_first_frame), self);
    return;
  }
  // Also removes the realize handler that may have led here, so a later realize does not start
  // another watch.
  stop_watching_frames(self);
  s->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
  s->after_paint_handler = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), self);
  // Requests a frame, so that "after-paint" arrives even if nothing else needs drawing.
  gtk_widget_queue_draw(GTK_WIDGET(self));
}

static gboolean start_app(gpointer data) {
  UiEngineView* self = UI_ENGINE_VIEW(data);
  ViewState* s = self->state;
  // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first. Otherwise dispose
  // would try to remove a source that no longer exists.
  s->start_source = 0;
  const gchar* path = ui_engine_project_get_app_library(self->project);
  // Without a library the view still serves plugins and channels, but no app starts and no first
  // frame is watched.
  if (!path) return G_SOURCE_REMOVE;

  // RTLD_NOW makes unresolved functions fail here, with a message, instead of at their first call.
  // RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded later.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) failStart(std::string("cannot load the application library: ") + dlerror());
  auto entry = reinterpret_cast<ui::AppEntry>(dlsym(library, ui::kAppEntrySymbol));
  if (!entry)
    failStart(std::string("the application library ") + path + " has no entry point " +
              ui::kAppEntrySymbol);

  ui::AppLaunch launch;
  for (gchar** a = ui_engine_project_get_entry_arguments(self->project); *a; ++a)
    launch.arguments.emplace_back(*a);
  launch.endpoint = s->app;
  launch.view = self;
  // The app library shares this engine, so its channels reach the window even before it attaches.
  ui::setAppEndpoint(s->app);
  // Set before the entry point runs, because from then on the app may hold the endpoint and
  // dispose must retire the hub rather than leave it to finalize.
  s->app_started = true;
  try {
    entry(&launch);
  } catch (const std::exception& e) {
    failStart(std::string("the application failed to start: ") + e.what());
  }
  watch_first_frame(self);
  return G_SOURCE_REMOVE;
}

static void ui_engine_view_dispose(GObject* object) {
  UiEngineView* self = UI_ENGINE_VIEW(object);
  ViewState* s = self->state;
  if (s) {
    if (s->start_source) g_source_remove(s->start_source);
    s->start_source = 0;
    stop_watching_frames(self);
    if (s->hub) {
      // Handlers go first, since they may refer to this view while a retired hub outlives it.
      // Moving the hub out leaves s->hub null, so a second dispose skips this block. The hub of an
      // app that was not started stays here until finalize deletes the state.
      s->hub->clearHandlers();
      if (s->app_started) retiredHubs().push_back(std::move(s->hub));
    }
  }
  g_clear_object(&self->project);
  G_OBJECT_CLASS(ui_engine_view_parent_class)->dispose(object);
}

static void ui_engine_view_finalize(GObject* object) {
  delete UI_ENGINE_VIEW(object)->state;
  G_OBJECT_CLASS(ui_engine_view_parent_class)->finalize(object);
}

static void ui_engine_view_class_init(UiEngineViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = ui_engine_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = ui_engine_view_finalize;
}

static void ui_engine_view_init(UiEngineView* self) {
  self->state = new ViewState();
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
  gtk_widget_set_hexpand(GTK_WIDGET(self), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(self), TRUE);
  // The handler captures self without a reference, which holds because dispose clears the hub's
  // handlers before the view is freed.
  ui::MethodChannel(ui::kEngineChannel, &self->state->hub->platform())
      .setMethodCallHandler([self](const ui::MethodCall& call) -> base::Future<base::Json> {
        if (call.method != "registeredPlugins")
          throw ui::PlatformException(ui::kNotImplemented, call.method);
        return base::Future<base::Json>::ready(base::Json(self->state->registered));
      });
}

UiEngineView* ui_engine_view_new(UiEngineProject* project) {
  g_return_val_if_fail(UI_IS_ENGINE_PROJECT(project), nullptr);
  auto* self = UI_ENGINE_VIEW(
      g_object_new(UI_TYPE_ENGINE_VIEW, "orientation", GTK_ORIENTATION_VERTICAL, nullptr));
  self->project = UI_ENGINE_PROJECT(g_object_ref(project));
  // Ahead of GTK's layout and paint, so the app's first build lands in the window's first frame.
  self->state->start_source = g_idle_add_full(G_PRIORITY_DEFAULT, start_app, self, nullptr);
  return self;
}

UiEngineProject* ui_engine_view_get_project(UiEngineView* view) {
  g_return_val_if_fail(UI_IS_ENGINE_VIEW(view), nullptr);
  return view->project;
}

// The pointer is stored separately from hub, so it can still be read after dispose has moved the
// hub away, until finalize frees the state.
ui::MessageEndpoint* ui_engine_view_get_app_endpoint(UiEngineView* view) {
  return view->state->app;
}

const std::vector<std::string>& ui_engine_view_get_registered_plugins(UiEngineView* view) {
  return view->state->registered;
}
