// The web view in the painted window under the test X server: a WebKit child over the rectangle
// its widget was laid out in, moved with a scroll, hidden while a page covers it, and statements
// run in its page.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/controllers.h"
#include "engine/core/focus.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/navigator.h"
#include "engine/render_gtk/testing/painted_window.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/web_view.h"

namespace ui::render_gtk {
namespace {

class WebViewGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    w_.emplace(800, 600);
  }
  void TearDown() override { w_.reset(); }
  // Long enough for a page transition to end.
  void settleFor(int milliseconds) {
    for (int i = 0; i < milliseconds / 20; ++i) w_->settle();
  }

  // The overlay's children other than the painted surface: a view's clip.
  GtkWidget* webChild() const {
    GtkWidget* overlay = gtk_widget_get_parent(w_->surface());
    GtkWidget* found = nullptr;
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* c = children; c; c = c->next)
      if (c->data != w_->surface()) found = GTK_WIDGET(c->data);
    return found;
  }
  // Where the child shows over the surface (the overlay gives each child a window of its own,
  // so its allocation alone does not tell).
  GdkRectangle placed(GtkWidget* child) const {
    GdkRectangle r{};
    gtk_widget_translate_coordinates(child, w_->surface(), 0, 0, &r.x, &r.y);
    r.width = gtk_widget_get_allocated_width(child);
    r.height = gtk_widget_get_allocated_height(child);
    return r;
  }
  template <typename T>
  void await(const base::Future<T>& f) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!f.isReady() && std::chrono::steady_clock::now() < until) {
      gtk_main_iteration_do(FALSE);
      g_usleep(1000);
    }
    ASSERT_TRUE(f.isReady()) << "the page did not answer";
  }
  // A statement's value, "error" when it fails.
  std::string ask(WebViewController& page, const std::string& statement) {
    auto f = page.runJavaScript(statement);
    await(f);
    return f.isReady() && !f.hasError() ? f.get() : std::string("error");
  }
  // Statements may run before the page has loaded.
  void awaitPage(WebViewController& page, const std::string& loaded) {
    for (int i = 0; i < 100 && ask(page, loaded) != "true"; ++i) settleFor(100);
    ASSERT_EQ(ask(page, loaded), "true") << "the page did not load";
  }

  std::optional<testing::PaintedWindow> w_;
};

TEST_F(WebViewGuiTest, AChildOverItsRectangleThatFollowsScrollsAndRoutes) {
  auto scroll = std::make_shared<ScrollController>();
  GlobalKey<NavigatorState> navigator;
  std::shared_ptr<WebViewController> page;
  w_->embedder().run(
      App({.navigatorKey = navigator,
           .home = SingleChildScrollView(
               {.controller = scroll,
                .child = Column(
                    {.children = {SizedBox({.height = 100}),
                                  WebView({.key = ValueKey("page"),
                                           .html = "<body style='margin:0;background:#0a0'></body>",
                                           .onCreated = [&](auto c) { page = std::move(c); }}),
                                  SizedBox({.height = 2000})}})})}));
  w_->settle();
  ASSERT_NE(page, nullptr);
  GtkWidget* child = webChild();
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(gtk_widget_get_visible(child));
  GdkRectangle at = placed(child);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 100);
  EXPECT_EQ(at.width, 800);
  EXPECT_EQ(at.height, 360);

  auto answer = page->runJavaScript("6 * 7");
  await(answer);
  EXPECT_EQ(answer.get(), "42");
  auto failure = page->runJavaScript("noSuchFunction()");
  await(failure);
  EXPECT_NE(failure.error(), nullptr);

  scroll->jumpTo(60);
  w_->settle();
  EXPECT_EQ(placed(child).y, 40);

  // Partly scrolled out: the clip holds the part that shows, the page lies above it.
  scroll->jumpTo(160);
  w_->settle();
  at = placed(child);
  EXPECT_EQ(at.y, 0);
  EXPECT_EQ(at.height, 300);
  g_autoptr(GList) inside = gtk_container_get_children(GTK_CONTAINER(child));
  ASSERT_NE(inside, nullptr);
  at = placed(GTK_WIDGET(inside->data));
  EXPECT_EQ(at.y, -60);
  EXPECT_EQ(at.height, 360);
  scroll->jumpTo(0);
  w_->settle();

  auto covered =
      navigator.currentState()->push(PageRoute([](BuildContext&) { return SizedBox({}); }));
  settleFor(1000);
  EXPECT_FALSE(gtk_widget_get_visible(child));
  navigator.currentState()->pop();
  settleFor(1000);
  EXPECT_TRUE(gtk_widget_get_visible(child));
}

// A page the scroll view cuts off shows the whole of the part that is not cut (drawn through the
// GPU compositor, GTK 3 showed only a band of it).
TEST_F(WebViewGuiTest, APageCutOffByTheScrollViewShowsAllOfTheRest) {
  struct Case {
    const char* name;
    double scroll;
    int top;  // the rows of the window where the page shows: top to top + 200
  };
  const Case cases[] = {{"its foot cut off", 0, 400}, {"its head cut off", 560, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w_.emplace(800, 600);
    // In the screen's bottom right corner, clear of the other tests' windows at its top left.
    GdkWindow* root = gdk_get_default_root_window();
    gtk_window_move(GTK_WINDOW(w_->window()), gdk_window_get_width(root) - 800,
                    gdk_window_get_height(root) - 600);
    auto scroll = std::make_shared<ScrollController>();
    std::shared_ptr<WebViewController> page;
    w_->embedder().run(
        App({.home = SingleChildScrollView(
                 {.controller = scroll,
                  .child = Column({.children = {
                                       SizedBox({.height = 400}),
                                       WebView({.html = "<body style='margin:0;"
                                                        "background:#00ff00'></body>",
                                                .onCreated = [&](auto v) { page = std::move(v); }}),
                                       SizedBox({.height = 2000}),
                                   }})})}));
    w_->settle();
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(awaitPage(*page, "String(document.readyState === 'complete')"));
    scroll->jumpTo(c.scroll);
    w_->settle();
    auto green = [&] {
      gdk_window_raise(gtk_widget_get_window(w_->window()));
      GdkPixbuf* shot =
          gdk_pixbuf_get_from_window(gtk_widget_get_window(w_->window()), 0, c.top, 800, 200);
      if (!shot) return 0.0;
      const int w = gdk_pixbuf_get_width(shot), h = gdk_pixbuf_get_height(shot);
      const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
      const guchar* pixels = gdk_pixbuf_get_pixels(shot);
      int count = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const guchar* p = pixels + y * stride + x * channels;
          if (p[0] < 40 && p[1] > 215 && p[2] < 40) ++count;
        }
      g_object_unref(shot);
      return double(count) / (double(w) * h);
    };
    double share = 0;
    for (int i = 0; i < 50 && (share = green()) < 0.99; ++i) settleFor(100);
    EXPECT_GT(share, 0.99);
  }
}

TEST_F(WebViewGuiTest, ThePageStaysItsOwnWithWebGl) {
  std::shared_ptr<WebViewController> page;
  w_->embedder().run(App({.home = WebView({.html = "<body data-page='ours'></body>",
                                           .baseUrl = "file:///tmp/",
                                           .onCreated = [&](auto c) { page = std::move(c); }})}));
  w_->settle();
  ASSERT_NE(page, nullptr);
  auto ask = [&](const std::string& statement) { return this->ask(*page, statement); };
  ASSERT_NO_FATAL_FAILURE(
      awaitPage(*page, "String(!!document.body && document.body.dataset.page === 'ours')"));
  EXPECT_EQ(ask("!!document.createElement('canvas').getContext('webgl')"), "true");

  // Links, scripts and new windows do not take the view away from its page.
  ask("window.location.href = 'about:blank'; 1");
  ask("window.open('about:blank'); 1");
  settleFor(500);
  EXPECT_EQ(ask("document.body.dataset.page"), "ours");
}

// The page taking the window's focus takes it from the engine, and a press on the surface takes it
// back, also while the window does not have the keyboard (GTK then sends no focus-in). Other tests
// on the display may move the pointer and with it the keyboard: nothing here depends on where the
// keyboard is, only on the window's focus widget, where GTK sends the keys it gets.
TEST_F(WebViewGuiTest, TheFocusGoesToThePageAndComesBack) {
  for (bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard ? "the window has the keyboard" : "another window has the keyboard");
    w_.emplace(800, 600);
    w_->keyboard(keyboard);
    auto text = TextEditingController::create();
    auto field = FocusNode::create();
    std::shared_ptr<WebViewController> page;
    w_->embedder().run(App(
        {.home = Column(
             {.children = {
                  TextField({.controller = text, .focusNode = field, .autofocus = true}),
                  Expanded({.child = WebView(
                                {.html = "<body onkeydown='window.keys = (window.keys || \"\") + "
                                         "event.key'></body>",
                                 .onCreated = [&](auto c) { page = std::move(c); }})})}})}));
    w_->settle();
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        awaitPage(*page, "String(!!document.body && document.body.hasAttribute('onkeydown'))"));
    GtkWidget* clip = webChild();
    ASSERT_NE(clip, nullptr);
    g_autoptr(GList) inside = gtk_container_get_children(GTK_CONTAINER(clip));
    ASSERT_NE(inside, nullptr);
    ASSERT_TRUE(field->hasPrimaryFocus());

    gtk_widget_grab_focus(GTK_WIDGET(inside->data));
    w_->settle();
    EXPECT_FALSE(gtk_widget_is_focus(w_->surface()));
    EXPECT_FALSE(field->hasPrimaryFocus());
    // The page answers a statement after the key before it: what it left unhandled has come
    // back to the window by then.
    w_->pressInWindow(GDK_KEY_x);
    EXPECT_EQ(ask(*page, "String(window.keys)"), "x");
    w_->settle();
    EXPECT_EQ(text->text(), "") << "a key for the page reached the field";
    EXPECT_FALSE(field->hasPrimaryFocus()) << "a key for the page took the focus back";

    w_->click(1, {100, 20});
    EXPECT_TRUE(gtk_widget_is_focus(w_->surface()));
    EXPECT_TRUE(field->hasPrimaryFocus());
    w_->pressInWindow(GDK_KEY_y);
    EXPECT_EQ(text->text(), "y");
  }
}

}  // namespace
}  // namespace ui::render_gtk
