/*
 * Shows HTML pages in WebKit widgets laid over a GtkOverlay, each inside a layout that cuts off
 * what should not be seen. place() stores the visible rectangle on that layout and queues a
 * resize; the overlay then emits get-child-position, and one handler shared by all views reads the
 * rectangle back. Script results come back through futures, and focus reaches the owner through
 * one callback shared by the views. Each view holds its own references to the overlay and the
 * callback, so it can outlive the factory that made it.
 */
#include "engine/render_gtk/web_views.h"

#include <cmath>
#include <stdexcept>

#include "engine/render_gtk/webkit.h"

namespace ui::render_gtk {

namespace {

// The rectangle a view is placed at, read by the overlay when it allocates its children.
constexpr const char* kPlacement = "baltrune-web-view-placement";

// Connected once per factory with no user data, so it finds the rectangle through the child
// itself. FALSE for a child without one leaves it to the overlay's default placement, so other
// overlay children are not disturbed.
gboolean onChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer) {
  auto* at = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(child), kPlacement));
  if (!at) return FALSE;
  *allocation = *at;
  return TRUE;
}

// One page with its clip. The raw `this` is handed to the signal handlers, so the destructor has
// to disconnect them before the object goes. Script callbacks get only their completer and may run
// after the object is gone.
class GtkWebView : public PlatformWebView {
 public:
  // New widgets come with a floating reference. Sinking it makes this object an owner, so clip_
  // and view_ stay valid pointers even after the window has destroyed the widgets.
  GtkWebView(GtkWidget* overlay, std::shared_ptr<std::function<void()>> pageFocused,
             const std::string& html, const std::string& baseUrl)
      : overlay_(GTK_WIDGET(g_object_ref(overlay))),
        pageFocused_(std::move(pageFocused)),
        clip_(GTK_WIDGET(g_object_ref_sink(gtk_layout_new(nullptr, nullptr)))),
        view_(GTK_WIDGET(g_object_ref_sink(webkit::newWebView(/*partlyHidden=*/true)))),
        cancel_(g_cancellable_new()) {
    // Connected before loadHtml below, because the handler lets the first navigation through and
    // that one has to be the page's own load.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    // The page becoming the window's focus widget, whether or not the window has the keyboard
    // (an inactive window sends no focus-in), and the window coming back to a page that has it.
    g_signal_connect(view_, "notify::is-focus", G_CALLBACK(onIsFocus), this);
    // Gaining focus in an active window can raise both this signal and the one above, so the
    // callback has to bear being called twice for one change.
    g_signal_connect(view_, "focus-in-event", G_CALLBACK(onFocusIn), this);
    // The position is provisional: place() moves the page within the clip. The page itself is
    // shown from the start, and only the clip's visibility is switched.
    gtk_layout_put(GTK_LAYOUT(clip_), view_, 0, 0);
    gtk_widget_show(view_);
    // Keeps a gtk_widget_show_all() on the window from revealing the clip before place() has given
    // it a rectangle, or while it is hidden on purpose.
    gtk_widget_set_no_show_all(clip_, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), clip_);
    // An empty base URL is passed as null, which WebKit takes as no base, so relative links in the
    // page have nothing to resolve against.
    webkit::api().loadHtml(reinterpret_cast<WebKitWebView*>(view_), html.c_str(),
                           baseUrl.empty() ? nullptr : baseUrl.c_str());
  }
  ~GtkWebView() override {
    // Evaluations still running end with a cancellation error, so their futures complete with an
    // error instead of staying open. onEvaluated does not touch this object, so it may arrive
    // later.
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    // Has to come before the widgets are taken apart: removing a focused page changes its focus,
    // and the handlers would then run on an object that is being destroyed.
    g_signal_handlers_disconnect_by_data(view_, this);
    // The window may have gone first, taking its children with it.
    if (gtk_widget_get_parent(clip_) == overlay_)
      gtk_container_remove(GTK_CONTAINER(overlay_), clip_);
    // Destroying the layout destroys the page inside it as well. The references taken in the
    // constructor keep both pointers usable until the unrefs below.
    gtk_widget_destroy(clip_);
    g_object_unref(view_);
    g_object_unref(clip_);
    g_object_unref(overlay_);
  }

  // The completer lives on the heap because the answer comes from the main loop after this method
  // has returned; onEvaluated takes it over and frees it. The future is fetched first, while the
  // completer is still owned here. The two null arguments choose the page's default script world,
  // so the statement sees the page's own globals, and give no source name.
  base::Future<std::string> runJavaScript(std::string statement) override {
    auto* pending = new base::Completer<std::string>();
    auto answer = pending->future();
    webkit::api().evaluate(reinterpret_cast<WebKitWebView*>(view_), statement.c_str(),
                           gssize(statement.size()), nullptr, nullptr, cancel_, onEvaluated,
                           pending);
    return answer;
  }

  // The clip is a layout of the visible part's size; the page lies in it at its whole size,
  // moved by what is clipped away above and to the left.
  void place(std::optional<WebViewPlacement> at) override {
    // Hiding keeps the stored rectangle and whole_, which is why the shortcut below must also look
    // at visibility.
    if (!at) {
      gtk_widget_hide(clip_);
      return;
    }
    // For a page at left 10, top -30, 300 by 200, of which the part from top 0 with height 170 is
    // visible, whole is {10, -30, 300, 200} and shown is {10, 0, 300, 170}.
    const GdkRectangle whole = pixels(at->rect), shown = pixels(at->visible);
    auto* kept = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(clip_), kPlacement));
    // Skips the relayout when nothing moved. Both rectangles count: scrolling can change the
    // hidden part while the visible one stays the same. Without the visibility test, a view hidden
    // and then placed at the same spot would stay hidden.
    if (kept && gdk_rectangle_equal(kept, &shown) && gdk_rectangle_equal(&whole_, &whole) &&
        gtk_widget_get_visible(clip_))
      return;
    // Kept here because the data on the clip holds only the visible rectangle, and the next call
    // compares both.
    whole_ = whole;
    // The widget owns this copy and frees it with g_free when it is replaced or the widget goes.
    // Setting it frees the previous rectangle, so `kept` must not be read after this line.
    g_object_set_data_full(G_OBJECT(clip_), kPlacement, g_memdup2(&shown, sizeof shown), g_free);
    // The layout gives its child the size it requests, so the page keeps its full size and does
    // not reflow as more or less of it is clipped.
    gtk_widget_set_size_request(view_, whole.width, whole.height);
    // With the numbers above the page goes to (0, -30) in the clip: its top 30 pixels lie outside
    // and the clip's origin shows row 30.
    gtk_layout_move(GTK_LAYOUT(clip_), view_, whole.x - shown.x, whole.y - shown.y);
    gtk_widget_show(clip_);
    // GTK does not know that the stored rectangle matters to layout. The resize makes the overlay
    // allocate again and so call onChildPosition with the new value.
    gtk_widget_queue_resize(clip_);
  }

 private:
  // Finishes one runJavaScript() call. The unique_ptr takes the completer back, so it is freed on
  // the error path and on the success path alike.
  static void onEvaluated(GObject* view, GAsyncResult* result, gpointer p) {
    std::unique_ptr<base::Completer<std::string>> pending(
        static_cast<base::Completer<std::string>*>(p));
    GError* error = nullptr;
    JSCValue* value =
        webkit::api().evaluateFinish(reinterpret_cast<WebKitWebView*>(view), result, &error);
    // A script exception, a cancellation or any other failure gives no value. The message is
    // copied before the GError that owns it is freed.
    if (!value) {
      std::string message = error ? error->message : "the statement failed";
      if (error) g_error_free(error);
      pending->completeError(std::make_exception_ptr(std::runtime_error(message)));
      return;
    }
    // The result is turned into text the way JavaScript does it: the number 42 gives "42", and a
    // statement without a result gives "undefined". The string and the value both belong to this
    // function and are released below.
    gchar* text = webkit::api().valueToString(value);
    pending->complete(std::string(text ? text : ""));
    g_free(text);
    g_object_unref(value);
  }

  // The page stays what it was made with: its own load passes, any other page or window is
  // refused.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer p) {
    // Other decisions, such as those about a response, are left to WebKit's default handling by
    // returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* self = static_cast<GtkWebView*>(p);
    // The flag is spent on the first navigation decision, the one loadHtml causes. After that a
    // clicked link or a script changing the location ends in the refusal below. A new-window
    // request is refused even before the first load and does not spend the flag.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !self->loaded_) {
      self->loaded_ = true;
      return FALSE;
    }
    // TRUE tells WebKit that the decision has been made here, so its default handler does not go
    // on to accept it.
    webkit::api().ignore(decision);
    return TRUE;
  }

  // The property notifies on loss as well as on gain, and only the gain is passed on.
  static void onIsFocus(GtkWidget* view, GParamSpec*, gpointer p) {
    if (gtk_widget_is_focus(view)) static_cast<GtkWebView*>(p)->tookFocus();
  }
  // Returns FALSE so that the event goes on to WebKit's own handler, which needs it to give the
  // page the keyboard.
  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer p) {
    static_cast<GtkWebView*>(p)->tookFocus();
    return FALSE;
  }
  // The function may be empty, and calling an empty std::function throws, which must not happen
  // inside a GTK signal handler.
  void tookFocus() {
    if (*pageFocused_) (*pageFocused_)();
  }

  // Rounds the edges and derives the size from them, so rectangles that share an edge still meet
  // without a gap or overlap. Left 10.4 with width 20.3 gives edges 10 and 31, so width 21;
  // rounding the width alone would give 20 and end a pixel short.
  static GdkRectangle pixels(Rect r) {
    const int left = int(std::lround(r.left)), top = int(std::lround(r.top));
    return {left, top, int(std::lround(r.left + r.width)) - left,
            int(std::lround(r.top + r.height)) - top};
  }

  // An owned reference, so the destructor can compare the clip's parent with it even when the
  // window has already been destroyed.
  GtkWidget* overlay_;
  // Shared with the factory and its other views, so it stays callable after the factory has gone.
  std::shared_ptr<std::function<void()>> pageFocused_;
  GtkWidget* clip_;
  GtkWidget* view_;
  // The page's full rectangle from the last place() that changed something, in the same
  // coordinates as the visible one. Its zero start is harmless, since the first call finds no
  // stored rectangle and goes through anyway.
  GdkRectangle whole_{};
  // One object for all of the view's evaluations: cancelling it ends them together, so it is used
  // only in the destructor.
  GCancellable* cancel_;
  bool loaded_ = false;
};

}  // namespace

// Each factory connects one placement handler for all of its views. The callback is wrapped in a
// shared pointer so that views can hold it without holding the factory.
GtkWebViews::GtkWebViews(GtkWidget* overlay, std::function<void()> pageFocused)
    : overlay_(GTK_WIDGET(g_object_ref(overlay))),
      pageFocused_(std::make_shared<std::function<void()>>(std::move(pageFocused))) {
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(onChildPosition), nullptr);
}

// The handler is matched by function and null data, just as it was connected. Views that are still
// alive keep their own reference to the overlay, but it no longer asks for their stored
// rectangles, so they are best released first.
GtkWebViews::~GtkWebViews() {
  g_signal_handlers_disconnect_by_func(overlay_, gpointer(onChildPosition), nullptr);
  g_object_unref(overlay_);
}

// Returns null when the view cannot be made, for example because WebKit does not load, so the
// caller has to check the result. The reason goes only to the log.
std::shared_ptr<PlatformWebView> GtkWebViews::create(const std::string& html,
                                                     const std::string& baseUrl) {
  try {
    return std::make_shared<GtkWebView>(overlay_, pageFocused_, html, baseUrl);
  } catch (const std::exception& e) {
    g_warning("web view: %s", e.what());
    return nullptr;
  }
}

}  // namespace ui::render_gtk
