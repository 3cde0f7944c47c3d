// What the renderer's tests share: a window under the test X server with an embedder in it, and
// ways to find and look at the native widgets the renderer made.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"
#include "engine/render_gtk/embedder.h"

namespace ui::render_gtk {

std::vector<GtkWidget*> widgetsOfType(GtkWidget* root, GType type);
GtkWidget* labelWithText(GtkWidget* root, const std::string& text);

// A small screen: a counter label, a button that counts, a field with a controller, a checkbox,
// and a line that shows only while the count is even.
struct Screen {
  int presses = 0;
  bool checked = false;
  std::shared_ptr<TextEditingController> field = TextEditingController::create("start");
};

class CounterPage : public StatefulWidget {
 public:
  explicit CounterPage(Screen* s) : screen(s) {}
  std::shared_ptr<StateBase> createState() const override;
  Screen* screen;
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    host_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), host_);
    gtk_widget_show_all(window_);
    // These tests look at the native widgets, which only the native renderer makes.
    setenv("BALTRUNE_NATIVE", "1", 1);
    embedder_ = std::make_unique<Embedder>(host_);
    unsetenv("BALTRUNE_NATIVE");
  }
  void TearDown() override {
    embedder_.reset();
    if (window_) gtk_widget_destroy(window_);
    while (gtk_events_pending()) gtk_main_iteration();
  }
  // Lets GTK and the engine catch up (frames, layout).
  void settle() {
    for (int i = 0; i < 5; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      if (embedder_->binding().hasScheduledFrame()) embedder_->drawFrameNow();
    }
  }
  // Layout runs on GTK's frame clock, which needs real time to pass.
  void settleLayout() {
    for (int i = 0; i < 20; ++i) {
      settle();
      g_usleep(5000);
    }
  }
  Screen& showCounter() {
    embedder_->run(make<CounterPage>(&screen_));
    settle();
    return screen_;
  }
  // An app whose one page shows "page"; once built, page_ is its context, to open sheets and
  // dialogs over it.
  void runPlainPage();
  // The id of the (last) primitive on screen with props P.
  template <typename P>
  std::uint64_t idOf() {
    std::uint64_t id = 0;
    visitTree(*embedder_->binding().rootElement(), [&](Element& e) {
      if (auto* r = dynamic_cast<RenderElement*>(&e); r && r->propsAs<P>()) id = r->id();
    });
    return id;
  }
  GtkWidget* only(GType type) {
    auto all = widgetsOfType(host_, type);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all[0];
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* host_ = nullptr;
  Screen screen_;
  BuildContext* page_ = nullptr;
  std::unique_ptr<Embedder> embedder_;
};

// What widget shows now, row by row as 0xRRGGBB (drawn with its window).
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  bool operator==(const Picture&) const = default;
};

Picture pictureOf(GtkWidget* window, GtkWidget* widget);

// The colour drawn at (x, y) of widget.
std::uint32_t drawnAt(GtkWidget* window, GtkWidget* widget, int x, int y);

}  // namespace ui::render_gtk
