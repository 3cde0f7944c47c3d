#include "plugins/webview_window/webview_window_plugin.h"

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <map>

#include "plugins/app_links/app_links_plugin.h"
#include "plugins/support/plugin_support.h"

namespace {

// WebKit is loaded with the first web window: linking it would add its start-up cost (several
// times that of GTK itself) to every start of the program. Only the declarations are used here.
struct WebKit {
  decltype(&webkit_web_view_new) webViewNew;
  decltype(&webkit_web_view_load_uri) loadUri;
  decltype(&webkit_navigation_policy_decision_get_navigation_action) navigationAction;
  decltype(&webkit_navigation_action_get_request) actionRequest;
  decltype(&webkit_uri_request_get_uri) requestUri;
  decltype(&webkit_policy_decision_ignore) ignore;
};

const WebKit& webKit() {
  static const WebKit* api = []() -> const WebKit* {
    void* lib = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return nullptr;
    auto* w = new WebKit{
        reinterpret_cast<decltype(WebKit::webViewNew)>(dlsym(lib, "webkit_web_view_new")),
        reinterpret_cast<decltype(WebKit::loadUri)>(dlsym(lib, "webkit_web_view_load_uri")),
        reinterpret_cast<decltype(WebKit::navigationAction)>(
            dlsym(lib, "webkit_navigation_policy_decision_get_navigation_action")),
        reinterpret_cast<decltype(WebKit::actionRequest)>(
            dlsym(lib, "webkit_navigation_action_get_request")),
        reinterpret_cast<decltype(WebKit::requestUri)>(dlsym(lib, "webkit_uri_request_get_uri")),
        reinterpret_cast<decltype(WebKit::ignore)>(dlsym(lib, "webkit_policy_decision_ignore")),
    };
    if (!w->webViewNew || !w->loadUri || !w->navigationAction || !w->actionRequest ||
        !w->requestUri || !w->ignore) {
      delete w;
      return nullptr;
    }
    return w;
  }();
  if (!api)
    throw ui::PlatformException("unavailable", "the web view (WebKitGTK 4.1) cannot be loaded");
  return *api;
}

class WebViewWindows : public std::enable_shared_from_this<WebViewWindows> {
 public:
  WebViewWindows(ui::MethodChannel channel, GtkWidget* view)
      : channel_(std::move(channel)), view_(view) {}
  ~WebViewWindows() {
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
      gtk_widget_destroy(it->second);  // "destroy" reports the close
      return base::Future<base::Json>::ready(nullptr);
    }
    plugins::unknownMethod(call);
  }

 private:
  struct Signal {
    WebViewWindows* self;
    std::int64_t id;
  };

  base::Json open(const ui::MethodCall& call) {
    auto url = ui::requireArgument<std::string>(call, "url");
    auto title = ui::optionalArgument<std::string>(call, "title", "Baltrune");
    auto width = ui::optionalArgument<int>(call, "width", 900);
    auto height = ui::optionalArgument<int>(call, "height", 700);
    if (width <= 0 || height <= 0)
      throw ui::PlatformException(ui::kBadArguments, "open: the size must be positive");
    g_autofree gchar* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme) throw ui::PlatformException(ui::kBadArguments, "open: not a URL: " + url);

    const WebKit& webkit = webKit();
    std::int64_t id = ++lastId_;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    if (GtkWindow* parent = view_.window())
      gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    GtkWidget* web = webkit.webViewNew();
    gtk_container_add(GTK_CONTAINER(window), web);
    auto* data = new Signal{this, id};
    g_signal_connect_data(
        web, "decide-policy", G_CALLBACK(onDecidePolicy), data,
        [](gpointer p, GClosure*) { delete static_cast<Signal*>(p); }, GConnectFlags(0));
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), this);
    g_object_set_data(G_OBJECT(window), "baltrune-window-id", reinterpret_cast<gpointer>(id));
    windows_[id] = window;
    gtk_widget_show_all(window);
    webkit.loadUri(reinterpret_cast<WebKitWebView*>(web), url.c_str());
    return {{"windowId", id}};
  }

  void notify(const char* method, base::Json args) {
    auto f = channel_.invokeMethod(method, std::move(args));
    f.onComplete([f] { (void)f.error(); });  // an app that does not listen is no fault
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer p) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* s = static_cast<Signal*>(p);
    const WebKit& webkit = webKit();
    WebKitNavigationAction* action =
        webkit.navigationAction(reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
    const gchar* uri = webkit.requestUri(webkit.actionRequest(action));
    std::string url = uri ? uri : "";
    s->self->notify("onNavigation", {{"windowId", s->id}, {"url", url}});
    if (plugins::isAppLink(url)) {
      plugins::deliverAppLink(url);
      webkit.ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static void onDestroy(GtkWidget* window, gpointer p) {
    auto* self = static_cast<WebViewWindows*>(p);
    auto id =
        reinterpret_cast<std::int64_t>(g_object_get_data(G_OBJECT(window), "baltrune-window-id"));
    self->windows_.erase(id);
    self->notify("onClose", {{"windowId", id}});
  }

  ui::MethodChannel channel_;
  plugins::ViewRef view_;
  std::map<std::int64_t, GtkWidget*> windows_;
  std::int64_t lastId_ = 0;
};

}  // namespace

void webview_window_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  auto windows = std::make_shared<WebViewWindows>(plugins::channelFor(registrar),
                                                  ui_plugin_registrar_get_view(registrar));
  plugins::serveChannel(registrar,
                        [windows](const ui::MethodCall& call) { return windows->handle(call); });
}
