/*
 * Keeps the native web windows behind the channel, each a GTK window with one web view, known to
 * the app by a number. Requests come in through handle; navigations and closes go out through
 * notify as calls to the app. Every close takes the same path, whether the app or the user asked
 * for it: GTK's "destroy" signal removes the window from the map and reports it.
 */
#include "plugins/webview_window/webview_window_plugin.h"

#include <map>

#include "engine/render_gtk/webkit.h"
#include "plugins/app_links/app_links_plugin.h"
#include "plugins/support/plugin_support.h"

namespace {

class WebViewWindows : public std::enable_shared_from_this<WebViewWindows> {
 public:
  WebViewWindows(ui::MethodChannel channel, GtkWidget* view)
      : channel_(std::move(channel)), view_(view) {}
  ~WebViewWindows() {
    // The handlers are disconnected first, so destroying a window here neither calls back into an
    // object that is going away nor reports a close.
    auto open = std::move(windows_);
    for (auto& [id, window] : open) {
      g_signal_handlers_disconnect_by_data(window, this);
      gtk_widget_destroy(window);
    }
  }

  base::Future<base::Json> handle(const ui::MethodCall& call) {
    ui::requireObjectArguments(call);
    if (call.method == "open") return base::Future<base::Json>::ready(open(call));
    if (call.method == "close") {
      auto id = ui::requireArgument<std::int64_t>(call, "windowId");
      auto it = windows_.find(id);
      if (it == windows_.end())
        throw ui::PlatformException("unknown_window", "no web window " + std::to_string(id));
      // The signal handler erases the map entry during this call, so the iterator must not be used
      // after it. The onClose report is therefore sent before close is answered.
      gtk_widget_destroy(it->second);  // "destroy" reports the close
      return base::Future<base::Json>::ready(nullptr);
    }
    plugins::unknownMethod(call);
  }

 private:
  // Data for one web view's policy handler, which needs the window's id as well as the object. It
  // is freed together with the signal connection.
  struct Signal {
    WebViewWindows* self;
    std::int64_t id;
  };

  base::Json open(const ui::MethodCall& call) {
    auto url = ui::requireArgument<std::string>(call, "url");
    auto title = ui::optionalArgument<std::string>(call, "title", "Baltrune");
    auto width = ui::optionalArgument<int>(call, "width", 900);
    auto height = ui::optionalArgument<int>(call, "height", 700);
    // Arguments are checked before a number is taken or a widget is made, so a refused open leaves
    // nothing behind.
    if (width <= 0 || height <= 0)
      throw ui::PlatformException(ui::kBadArguments, "open: the size must be positive");
    // Only the presence of a scheme is tested: "about:blank" passes and "no link at all" does not.
    g_autofree gchar* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme) throw ui::PlatformException(ui::kBadArguments, "open: not a URL: " + url);

    const ui::webkit::Api& webkit = ui::webkit::api();
    // The first window gets 1 and numbers are not reused, so a late close for an old window cannot
    // hit a newer one.
    std::int64_t id = ++lastId_;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    // Without a parent, when the main view is gone or in no window, the web window simply stands
    // alone.
    if (GtkWindow* parent = view_.window())
      gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    GtkWidget* web = ui::webkit::newWebView();
    gtk_container_add(GTK_CONTAINER(window), web);
    auto* data = new Signal{this, id};
    g_signal_connect_data(
        web, "decide-policy", G_CALLBACK(onDecidePolicy), data,
        [](gpointer p, GClosure*) { delete static_cast<Signal*>(p); }, GConnectFlags(0));
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), this);
    // The number itself is stored in the pointer, so there is nothing to free; onDestroy turns it
    // back.
    g_object_set_data(G_OBJECT(window), "baltrune-window-id", reinterpret_cast<gpointer>(id));
    windows_[id] = window;
    gtk_widget_show_all(window);
    // Loading starts last, with the handlers connected and the window in the map, so the first
    // navigation is reported too.
    webkit.loadUri(reinterpret_cast<WebKitWebView*>(web), url.c_str());
    return {{"windowId", id}};
  }

  void notify(const char* method, base::Json args) {
    auto f = channel_.invokeMethod(method, std::move(args));
    f.onComplete([f] { (void)f.error(); });  // an app that does not listen is no fault
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer p) {
    // Other decisions, such as those about responses, are left to WebKit: FALSE lets its default
    // handling go on.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* s = static_cast<Signal*>(p);
    std::string url = ui::webkit::decisionUri(decision, type);
    // Reported before the app-link check, so the listener hears of app links as well as ordinary
    // pages.
    s->self->notify("onNavigation", {{"windowId", s->id}, {"url", url}});
    if (plugins::isAppLink(url)) {
      plugins::deliverAppLink(url);
      // The app takes the link over, so the web view must not try to load it. TRUE tells WebKit
      // that the decision has been made.
      ui::webkit::api().ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static void onDestroy(GtkWidget* window, gpointer p) {
    auto* self = static_cast<WebViewWindows*>(p);
    auto id =
        reinterpret_cast<std::int64_t>(g_object_get_data(G_OBJECT(window), "baltrune-window-id"));
    // Removed before the report goes out, so a close sent in reply to it finds no window and is
    // answered with "unknown_window".
    self->windows_.erase(id);
    self->notify("onClose", {{"windowId", id}});
  }

  ui::MethodChannel channel_;
  plugins::ViewRef view_;
  // Plain pointers without a reference: GTK owns the windows, and an entry stays valid because
  // onDestroy removes it.
  std::map<std::int64_t, GtkWidget*> windows_;
  std::int64_t lastId_ = 0;
};

}  // namespace

void webview_window_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  auto windows = std::make_shared<WebViewWindows>(plugins::channelFor(registrar),
                                                  ui_plugin_registrar_get_view(registrar));
  // The handler's shared pointer is what keeps the object alive once this function returns; when
  // the handler is dropped, the destructor closes the windows still open.
  plugins::serveChannel(registrar,
                        [windows](const ui::MethodCall& call) { return windows->handle(call); });
}
