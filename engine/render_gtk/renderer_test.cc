// The renderer on a real GTK window under the test X server.
#include "engine/render_gtk/renderer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/animation.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/text_input.h"
#include "engine/render_gtk/embedder.h"
#include "engine/render_gtk/layout_box.h"
#include "engine/render_gtk/text_attributes.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

// Under the address sanitizer, freed memory is overwritten, so a native widget read after it was
// freed fails GTK's type checks instead of passing unnoticed.
extern "C" const char* __asan_default_options() {
  return "max_free_fill_size=4096";
}

namespace ui::render_gtk {
namespace {

std::vector<GtkWidget*> widgetsOfType(GtkWidget* root, GType type) {
  std::vector<GtkWidget*> out;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (G_OBJECT_TYPE(w) == type) out.push_back(w);
    if (GTK_IS_CONTAINER(w)) {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* k = kids; k; k = k->next) walk(GTK_WIDGET(k->data));
      g_list_free(kids);
    }
  };
  walk(root);
  return out;
}

GtkWidget* labelWithText(GtkWidget* root, const std::string& text) {
  for (GtkWidget* l : widgetsOfType(root, GTK_TYPE_LABEL))
    if (text == gtk_label_get_text(GTK_LABEL(l))) return l;
  return nullptr;
}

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

class CounterPageState : public State<CounterPage> {
 public:
  Widget build(BuildContext&) override {
    Screen* s = widget().screen;
    return Column(
        {.children = {
             Text("count " + std::to_string(s->presses)),
             ElevatedButton({.onPressed = [this, s] { setState([s] { ++s->presses; }); },
                             .child = Text("Add")}),
             TextField({.controller = s->field}),
             Checkbox({.value = s->checked,
                       .onChanged =
                           [this, s](std::optional<bool> v) {
                             setState([&] { s->checked = v.value_or(false); });
                           }}),
             Switch({.value = s->checked,
                     .onChanged = [this, s](bool v) { setState([&] { s->checked = v; }); }}),
             s->presses % 2 == 0 ? Text("even") : nullptr,
         }});
  }
};

std::shared_ptr<StateBase> CounterPage::createState() const {
  return std::make_shared<CounterPageState>();
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    host_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), host_);
    gtk_widget_show_all(window_);
    embedder_ = std::make_unique<Embedder>(host_);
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
  std::unique_ptr<Embedder> embedder_;
};

TEST_F(RendererTest, RebuildsUpdateTheSameNativeWidgets) {
  Screen& screen = showCounter();
  GtkWidget* label = labelWithText(host_, "count 0");
  ASSERT_NE(label, nullptr);
  GtkWidget* entry = only(GTK_TYPE_ENTRY);
  GtkWidget* button = only(GTK_TYPE_BUTTON);
  ASSERT_TRUE(entry && button);
  gtk_widget_grab_focus(entry);
  gtk_editable_set_position(GTK_EDITABLE(entry), 2);

  gtk_button_clicked(GTK_BUTTON(button));
  settle();
  EXPECT_EQ(screen.presses, 1);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "count 1");  // same label, new text
  EXPECT_EQ(only(GTK_TYPE_ENTRY), entry);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), entry);
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(entry)), 2);
  EXPECT_EQ(labelWithText(host_, "even"), nullptr);  // a removed primitive leaves the window

  gtk_button_clicked(GTK_BUTTON(button));
  settle();
  EXPECT_NE(labelWithText(host_, "even"), nullptr);
}

TEST_F(RendererTest, ANewRootWidgetDestroysTheOldTreesWidgets) {
  embedder_->run(Column({.children = {Text("old")}}));
  settle();
  GtkWidget* old = labelWithText(host_, "old");
  ASSERT_NE(old, nullptr);
  bool destroyed = false;
  auto onFinalized = +[](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; };
  g_object_weak_ref(G_OBJECT(old), onFinalized, &destroyed);
  embedder_->run(Column({.children = {Text("new")}}));
  settle();
  EXPECT_NE(labelWithText(host_, "new"), nullptr);
  EXPECT_TRUE(destroyed) << "the renderer still holds the old label";
  if (!destroyed) g_object_weak_unref(G_OBJECT(old), onFinalized, &destroyed);
}

TEST_F(RendererTest, PointerOverAButtonGivesItsHoverState) {
  showCounter();
  GtkWidget* button = only(GTK_TYPE_BUTTON);
  ASSERT_NE(button, nullptr);
  auto hovered = [&] {
    auto* e = embedder_->binding().buildOwner().renderById(idOf<ButtonProps>());
    return e && e->propsAs<ButtonProps>()->states.hovered;
  };
  for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_LEAVE_NOTIFY}) {
    GdkEvent* ev = gdk_event_new(type);
    ev->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(button)));
    ev->crossing.detail = GDK_NOTIFY_ANCESTOR;
    gtk_widget_event(button, ev);
    gdk_event_free(ev);
    settle();
    EXPECT_EQ(hovered(), type == GDK_ENTER_NOTIFY);
  }
}

TEST_F(RendererTest, AnAutofocusFieldHasTheFocusInTheFirstPicture) {
  embedder_->run(Column({.children = {Text("Above"), TextField({.autofocus = true})}}));
  // Nothing more is drawn before GTK paints: the field must be focused already.
  GtkWidget* entry = only(GTK_TYPE_ENTRY);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(gtk_widget_is_focus(entry));
  EXPECT_FALSE(embedder_->binding().hasScheduledFrame());
}

TEST_F(RendererTest, FieldAndControllerFollowEachOther) {
  Screen& screen = showCounter();
  GtkWidget* entry = only(GTK_TYPE_ENTRY);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "start");

  gtk_entry_set_text(GTK_ENTRY(entry), "typed by the user");
  settle();
  EXPECT_EQ(screen.field->text(), "typed by the user");

  screen.field->setText("set by the app");
  settle();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "set by the app");
}

TEST_F(RendererTest, TogglesShowTheValueTheAppKeeps) {
  Screen& screen = showCounter();
  GtkWidget* box = only(GTK_TYPE_CHECK_BUTTON);
  GtkWidget* toggle = only(GTK_TYPE_SWITCH);
  ASSERT_TRUE(box && toggle);
  auto boxOn = [&] { return bool(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box))); };
  auto switchOn = [&] { return bool(gtk_switch_get_active(GTK_SWITCH(toggle))); };
  // The user flips one; the app's value changes and both show it.
  const std::function<void()> flips[] = {
      [&] { gtk_button_clicked(GTK_BUTTON(box)); },
      [&] { gtk_switch_set_active(GTK_SWITCH(toggle), !switchOn()); },
      [&] { gtk_button_clicked(GTK_BUTTON(box)); },
      [&] { gtk_switch_set_active(GTK_SWITCH(toggle), !switchOn()); },
  };
  bool expected = false;
  for (const auto& flip : flips) {
    flip();
    settle();
    expected = !expected;
    EXPECT_EQ(screen.checked, expected);
    EXPECT_EQ(boxOn(), expected);
    EXPECT_EQ(switchOn(), expected);
  }
}

struct UnknownProps {
  static constexpr const char* kind = "Sparkles";
};

TEST_F(RendererTest, UnmappedPrimitiveShowsItsKindAndItsChildren) {
  embedder_->run(makePrimitive(UnknownProps{}, {Text("inside")}));
  settle();
  EXPECT_NE(labelWithText(host_, "[Sparkles]"), nullptr);
  EXPECT_NE(labelWithText(host_, "inside"), nullptr);
}

TEST_F(RendererTest, MaximumWidthHoldsAndTheBoxIsCentred) {
  std::string longText(60, 'x');
  for (int i = 0; i < 8; ++i) longText += " words that wrap";
  embedder_->run(
      Center(ConstrainedBox({.constraints = {.maxWidth = 200}, .child = Text(longText)})));
  gtk_window_resize(GTK_WINDOW(window_), 600, 400);
  GtkWidget* label = nullptr;
  GtkAllocation a{};
  for (int i = 0; i < 50; ++i) {
    settle();
    label = labelWithText(host_, longText);
    if (label) gtk_widget_get_allocation(label, &a);
    if (label && gtk_widget_get_allocated_width(host_) == 600 && a.width > 1) break;
    g_usleep(10000);
  }
  ASSERT_NE(label, nullptr);
  EXPECT_LE(a.width, 200);
  EXPECT_GT(a.width, 100);
  int left = 0, top = 0;
  gtk_widget_translate_coordinates(label, host_, 0, 0, &left, &top);
  EXPECT_NEAR(left + a.width / 2, 300, 2);
}

// The colour at (x, y) of a pixbuf as 0xRRGGBB.
std::uint32_t colourAt(GdkPixbuf* p, int x, int y) {
  const guchar* px = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p) +
                     x * gdk_pixbuf_get_n_channels(p);
  return std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
}

TEST_F(RendererTest, ImageBytesAreDecodedFittedAndCutToTheBox) {
  // 40x20: a red band, a green middle, a blue band.
  GdkPixbuf* source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 20);
  const std::pair<int, guint32> bands[] = {{0, 0xff0000ff}, {10, 0x00ff00ff}, {30, 0x0000ffff}};
  for (auto [x, colour] : bands) {
    GdkPixbuf* band = gdk_pixbuf_new_subpixbuf(source, x, 0, x == 10 ? 20 : 10, 20);
    gdk_pixbuf_fill(band, colour);
    g_object_unref(band);
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(source, &buffer, &size, "png", nullptr, nullptr));
  g_object_unref(source);
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(buffer, buffer + size);
  g_free(buffer);
  struct Case {
    ImageOptions options;
    int width, height;
    std::uint32_t left, right;  // colours at the picture's edges
  };
  const Case cases[] = {
      {{.width = 20.0}, 20, 10, 0xff0000, 0x0000ff},  // aspect kept
      // Fills the box; the overflow is cut off, the centre stays.
      {{.width = 20.0, .height = 20.0, .fit = BoxFit::cover}, 20, 20, 0x00ff00, 0x00ff00},
      {{.width = 40.0, .height = 40.0, .fit = BoxFit::cover}, 40, 40, 0x00ff00, 0x00ff00},
      {{.width = 20.0, .height = 20.0, .fit = BoxFit::fill}, 20, 20, 0xff0000, 0x0000ff},
      {{.width = 20.0, .height = 10.0, .fit = BoxFit::none}, 20, 10, 0x00ff00, 0x00ff00},
      {{}, 40, 20, 0xff0000, 0x0000ff},  // no box: as decoded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    embedder_->run(ImageMemory(bytes, c.options));
    settle();
    GtkWidget* image = only(GTK_TYPE_IMAGE);
    ASSERT_NE(image, nullptr);
    GdkPixbuf* shown = gtk_image_get_pixbuf(GTK_IMAGE(image));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(shown), c.width);
    EXPECT_EQ(gdk_pixbuf_get_height(shown), c.height);
    int mid = gdk_pixbuf_get_height(shown) / 2;
    EXPECT_EQ(colourAt(shown, 1, mid), c.left);
    EXPECT_EQ(colourAt(shown, gdk_pixbuf_get_width(shown) - 2, mid), c.right);
  }
}

TEST_F(RendererTest, UnhandledKeysReachTheEnginesShortcuts) {
  int saves = 0;
  embedder_->run(
      CallbackShortcuts({.bindings = {{.activator = {.key = LogicalKey::keyS, .control = true},
                                       .action = [&] { ++saves; }}},
                         .child = Focus({.autofocus = true, .child = Text("document")})}));
  settle();
  struct Case {
    guint keyval;
    GdkModifierType state;
    int savesAfter;
  };
  const Case cases[] = {
      {GDK_KEY_s, GDK_CONTROL_MASK, 1},
      {GDK_KEY_s, GdkModifierType(0), 1},                                  // no control
      {GDK_KEY_s, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), 1},  // extra shift
      {GDK_KEY_S, GDK_CONTROL_MASK, 2},  // caps lock gives the upper-case keyval
  };
  for (const auto& c : cases) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    ev->key.keyval = c.keyval;
    ev->key.state = c.state;
    gtk_widget_event(host_, ev);
    gdk_event_free(ev);
    settle();
    EXPECT_EQ(saves, c.savesAfter) << gdk_keyval_name(c.keyval) << " " << c.state;
  }
}

TEST_F(RendererTest, LazyListScrollsThroughAllItsRows) {
  auto controller = ScrollController::create();
  embedder_->run(ListViewBuilder(
      {.controller = controller,
       .itemCount = 1000,
       .itemBuilder =
           [](BuildContext&, int i) {
             return SizedBox({.height = 56.0, .child = Text("row " + std::to_string(i))});
           },
       .itemExtent = 56}));
  GtkWidget* scrolled = nullptr;
  for (int i = 0; i < 50 && !scrolled; ++i) {
    settle();
    auto all = widgetsOfType(host_, GTK_TYPE_SCROLLED_WINDOW);
    if (!all.empty() && gtk_widget_get_allocated_height(all[0]) > 1) scrolled = all[0];
  }
  ASSERT_NE(scrolled, nullptr);
  EXPECT_NE(labelWithText(host_, "row 0"), nullptr);
  EXPECT_EQ(labelWithText(host_, "row 500"), nullptr);  // not built until in view
  GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  for (int i = 0; i < 50 && gtk_adjustment_get_upper(adj) < 50000; ++i) settle();
  EXPECT_GE(gtk_adjustment_get_upper(adj), 1000 * 56.0);  // the whole list's length

  gtk_adjustment_set_value(adj, 500 * 56.0);
  settle();
  EXPECT_NEAR(controller->offset(), 500 * 56.0, 1);
  EXPECT_NE(labelWithText(host_, "row 500"), nullptr);
  EXPECT_EQ(labelWithText(host_, "row 0"), nullptr);

  controller->jumpTo(10 * 56.0);  // the app scrolls: the window follows
  settle();
  EXPECT_NEAR(gtk_adjustment_get_value(adj), 10 * 56.0, 1);
  EXPECT_NE(labelWithText(host_, "row 10"), nullptr);
}

// A horizontal strip in a start-aligned column: it is as wide as its content lets it be, and its
// controller and the native view follow each other both ways.
TEST_F(RendererTest, ScrollViewAndItsControllerFollowEachOther) {
  auto controller = ScrollController::create();
  std::vector<Widget> tabs;
  for (int i = 0; i < 12; ++i)
    tabs.push_back(SizedBox({.width = 100.0, .child = Text("tab " + std::to_string(i))}));
  embedder_->run(
      Column({.crossAxisAlignment = CrossAxisAlignment::start,
              .children = {SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                                  .controller = controller,
                                                  .child = Row({.children = std::move(tabs)})})}}));
  settleLayout();
  GtkWidget* scrolled = only(GTK_TYPE_SCROLLED_WINDOW);
  ASSERT_NE(scrolled, nullptr);
  EXPECT_GE(gtk_widget_get_allocated_width(scrolled), 390) << "squeezed to its minimum";
  GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scrolled));
  EXPECT_NEAR(controller->maxScrollExtent(),
              gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj), 1);
  EXPECT_GE(controller->maxScrollExtent(), 700);

  controller->jumpTo(300);  // outside a frame, as an animation's tick is
  EXPECT_NEAR(gtk_adjustment_get_value(adj), 300, 1);
  gtk_adjustment_set_value(adj, 120);  // the user scrolls
  settle();
  EXPECT_NEAR(controller->offset(), 120, 1);
  EXPECT_NEAR(gtk_adjustment_get_value(adj), 120, 1) << "an echo moved it back";
}

std::vector<GtkWidget*> childrenOf(GtkWidget* w) {
  std::vector<GtkWidget*> out;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* k = kids; k; k = k->next) out.push_back(GTK_WIDGET(k->data));
  g_list_free(kids);
  return out;
}

// Fixed children keep their natural width; the rest of the row is shared by flex factor, whatever
// the flex children's own content asks for.
TEST_F(RendererTest, FlexSharesTheRoomByFlexFactor) {
  embedder_->run(Row({.children = {
                          SizedBox({.width = 40.0}),
                          Expanded({.child = Text("M")}),
                          Expanded({.child = Text("Wednesday, the long one")}),
                          Expanded({.flex = 2, .child = Text("x")}),
                          Flexible({.child = Text("ab")}),
                      }}));
  settleLayout();
  auto kids = childrenOf(host_);
  ASSERT_EQ(kids.size(), 1u);
  auto cells = childrenOf(kids[0]);
  ASSERT_EQ(cells.size(), 5u);
  std::vector<int> w;
  for (GtkWidget* c : cells) w.push_back(gtk_widget_get_allocated_width(c));
  int abNatural = 0;
  gtk_widget_get_preferred_width(cells[4], nullptr, &abNatural);
  EXPECT_EQ(w[0], 40);
  EXPECT_EQ(w[4], abNatural) << "a loose child stays at its own width within its share";
  EXPECT_NEAR(w[1], w[2], 1) << "equal flex, equal width";
  EXPECT_NEAR(w[3], 2 * w[1], 2);
  EXPECT_NEAR(w[1], (400 - 40) / 5, 1) << "the loose child's share is kept for it, not handed on";
}

TEST_F(RendererTest, TransformMovesTheChildByPixelsAndFractions) {
  struct Case {
    Offset translate, fraction;
    double dxPerWidth, dx, dy;  // expected move: dxPerWidth * host width + dx, dy
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, 0, 0, 0},
      {{30, 10}, {0, 0}, 0, 30, 10},
      {{0, 0}, {0.5, 0}, 0.5, 0, 0},
      {{-20, 0}, {0.25, 0}, 0.25, -20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.translate.dx) + "," + std::to_string(c.fraction.dx));
    embedder_->run(
        Transform({.translate = c.translate,
                   .fractionalTranslate = c.fraction,
                   .child = Align({.alignment = Alignments::topLeft, .child = Text("moved")})}));
    settleLayout();
    int x = 0, y = 0;
    GtkWidget* label = labelWithText(host_, "moved");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(gtk_widget_translate_coordinates(label, host_, 0, 0, &x, &y));
    int width = gtk_widget_get_allocated_width(host_);
    EXPECT_NEAR(x, c.dxPerWidth * width + c.dx, 1);
    EXPECT_NEAR(y, c.dy, 1);
  }
}

TEST_F(RendererTest, ListTileLaysOutItsPartsAndTakesTaps) {
  int taps = 0;
  embedder_->run(ListTile({.leading = Text("L"),
                           .title = Text("Title"),
                           .subtitle = Text("Subtitle"),
                           .trailing = Text("T"),
                           .onTap = [&] { ++taps; }}));
  settleLayout();
  auto at = [&](const char* text) {
    int x = -1, y = -1;
    GtkWidget* l = labelWithText(host_, text);
    EXPECT_TRUE(l && gtk_widget_translate_coordinates(l, host_, 0, 0, &x, &y)) << text;
    return std::pair{x, y};
  };
  EXPECT_LT(at("L").first, at("Title").first);
  EXPECT_LT(at("Title").first, at("T").first);
  EXPECT_EQ(at("Title").first, at("Subtitle").first);
  EXPECT_LT(at("Title").second, at("Subtitle").second);

  GtkWidget* tile = only(GTK_TYPE_EVENT_BOX);
  ASSERT_NE(tile, nullptr);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* ev = gdk_event_new(type);
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(tile)));
    ev->button.button = 1;
    ev->button.x_root = ev->button.y_root = 10;
    gtk_widget_event(tile, ev);
    gdk_event_free(ev);
  }
  settle();
  EXPECT_EQ(taps, 1);
}

// A part of a tile's slot that goes away must leave the slot's own list too: the next sync reads
// every widget on it. Freed memory is overwritten (below), so reading one makes GTK complain.
TEST_F(RendererTest, APartThatLeavesAListTileLeavesItsSlot) {
  int complaints = 0;
  guint handler = g_log_set_handler(
      "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      +[](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &complaints);
  bool withSubtitle = true;
  StateSetter set;
  embedder_->run(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
    set = s;
    return ListTile(
        {.title = Text("Title"), .subtitle = withSubtitle ? Text("Subtitle") : nullptr});
  }}));
  settle();
  ASSERT_NE(labelWithText(host_, "Subtitle"), nullptr);
  for (bool shown : {false, true, false}) {
    set([&] { withSubtitle = shown; });
    settle();
    EXPECT_EQ(labelWithText(host_, "Subtitle") != nullptr, shown);
    EXPECT_NE(labelWithText(host_, "Title"), nullptr);
  }
  g_log_remove_handler("Gtk", handler);
  EXPECT_EQ(complaints, 0);
}

TEST_F(RendererTest, WindowSizeReachesTheTree) {
  gtk_window_resize(GTK_WINDOW(window_), 640, 480);
  for (int i = 0; i < 50 && embedder_->binding().metrics().size.width != 640; ++i) {
    g_usleep(10000);
    settle();
  }
  EXPECT_EQ(embedder_->binding().metrics().size, (Size{640, 480}));
}

TEST_F(RendererTest, DesktopDarkPreferenceReachesTheTree) {
  GtkSettings* settings = gtk_settings_get_default();
  for (bool dark : {true, false}) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    settle();
    EXPECT_EQ(embedder_->binding().metrics().platformBrightness,
              dark ? Brightness::dark : Brightness::light);
  }
}

// What widget shows now, row by row as 0xRRGGBB (drawn with its window).
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  bool operator==(const Picture&) const = default;
};

Picture pictureOf(GtkWidget* window, GtkWidget* widget) {
  int wx = 0, wy = 0;
  gtk_widget_translate_coordinates(widget, window, 0, 0, &wx, &wy);
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, gtk_widget_get_allocated_width(window),
                                 gtk_widget_get_allocated_height(window));
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  Picture out{gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), {}};
  for (int y = 0; y < out.height; ++y) {
    auto* row = reinterpret_cast<const std::uint32_t*>(
        cairo_image_surface_get_data(surface) + (wy + y) * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < out.width; ++x) out.pixels.push_back(row[wx + x] & 0xffffff);
  }
  cairo_surface_destroy(surface);
  return out;
}

// The colour drawn at (x, y) of widget.
std::uint32_t drawnAt(GtkWidget* window, GtkWidget* widget, int x, int y) {
  return pictureOf(window, widget).at(x, y);
}

// The same as 0..255 luminance.
double luminanceAt(GtkWidget* window, GtkWidget* widget, int x, int y) {
  std::uint32_t pixel = drawnAt(window, widget, x, y);
  return 0.299 * ((pixel >> 16) & 0xff) + 0.587 * ((pixel >> 8) & 0xff) + 0.114 * (pixel & 0xff);
}

TEST_F(RendererTest, ContainersPaintTheirDecoration) {
  const ContainerProps cases[] = {
      {.color = Color(0xffcc0000), .width = 60.0, .height = 30.0},
      {.decoration = BoxDecoration{.color = Color(0xff0000cc)}, .width = 60.0, .height = 30.0},
      // A maximum size puts the container in a limit box: it still paints.
      {.color = Color(0xff00cc00),
       .constraints =
           BoxConstraints{.minWidth = 60, .maxWidth = 80, .minHeight = 30, .maxHeight = 40}},
  };
  for (const auto& c : cases) {
    embedder_->run(Align({.alignment = Alignments::topLeft, .child = Container(c)}));
    settleLayout();
    GtkWidget* box = embedder_->renderer().widgetFor(idOf<ContainerProps>());
    ASSERT_NE(box, nullptr);
    Color want = c.decoration ? *c.decoration->color : *c.color;
    EXPECT_EQ(drawnAt(window_, box, 20, 10), want.argb & 0xffffff);
  }
}

TEST_F(RendererTest, ChipsDrawTheirOwnColoursAndSelectedState) {
  ThemeData theme = ThemeData::light();
  theme.colorScheme.outline = Color(0xff00aa00);
  struct Case {
    const char* what;
    ChipProps chip;
    Color background, border;
  };
  const Case cases[] = {
      {"plain, in the theme's outline",
       {.label = Text("chip"), .backgroundColor = Color(0xffcc0000)},
       Color(0xffcc0000),
       Color(0xff00aa00)},
      {"selected, with a border of its own",
       {.label = Text("chip"),
        .selected = true,
        .selectedColor = Color(0xff0000cc),
        .borderColor = Color(0xffaa00aa)},
       Color(0xff0000cc),
       Color(0xffaa00aa)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    embedder_->run(
        Theme({.data = theme,
               .child = Align({.alignment = Alignments::topLeft, .child = Chip(c.chip)})}));
    settleLayout();
    GtkWidget* chip = embedder_->renderer().widgetFor(idOf<ChipPrimitiveProps>());
    ASSERT_NE(chip, nullptr);
    int middle = gtk_widget_get_allocated_height(chip) / 2;
    EXPECT_EQ(drawnAt(window_, chip, 0, middle), c.border.argb & 0xffffff);
    EXPECT_EQ(drawnAt(window_, chip, 5, middle), c.background.argb & 0xffffff);
    EXPECT_EQ(bool(gtk_widget_get_state_flags(chip) & GTK_STATE_FLAG_CHECKED), c.chip.selected);
  }
}

// A button with the app's colours shows them as given, not the desktop theme's over them.
TEST_F(RendererTest, FilledButtonsDrawTheirOwnColours) {
  const Color background(0xff1565c0), foreground(0xffffffff);
  ButtonStyle style{.backgroundColor = [=](const WidgetStates&) { return background; },
                    .foregroundColor = [=](const WidgetStates&) { return foreground; }};
  for (const ThemeData& theme : {ThemeData::light(), ThemeData::dark()}) {
    for (bool filled : {true, false}) {
      SCOPED_TRACE(std::string(theme.brightness == Brightness::dark ? "dark " : "light ") +
                   (filled ? "filled" : "elevated"));
      ButtonArgs args{.onPressed = [] {}, .style = style, .child = Text("Save")};
      embedder_->run(Theme(
          {.data = theme,
           .child = Scaffold(
               {.body = Align({.alignment = Alignments::topLeft,
                               .child = filled ? FilledButton(args) : ElevatedButton(args)})})}));
      settleLayout();
      GtkWidget* button = only(GTK_TYPE_BUTTON);
      ASSERT_NE(button, nullptr);
      Picture pic = pictureOf(window_, button);
      EXPECT_EQ(pic.at(pic.width / 2, 3), background.argb & 0xffffff);
      // The label's strokes reach the given foreground somewhere.
      GtkWidget* label = labelWithText(button, "Save");
      ASSERT_NE(label, nullptr);
      Picture text = pictureOf(window_, label);
      EXPECT_NE(std::find(text.pixels.begin(), text.pixels.end(), foreground.argb & 0xffffff),
                text.pixels.end());
    }
  }
}

TEST_F(RendererTest, TheThemesBrightnessPaintsTheWindowAndTheNativeWidgets) {
  GtkSettings* settings = gtk_settings_get_default();
  struct Case {
    bool desktopDark;
    ThemeData theme;
    bool scaffold;
  };
  const Case cases[] = {
      {false, ThemeData::dark(), true},  {false, ThemeData::light(), true},
      {false, ThemeData::dark(), false},  // no scaffold: the host itself shows the theme
      {true, ThemeData::light(), true},   // the app's light theme on a dark desktop
      {true, ThemeData::dark(), true},
  };
  for (const auto& c : cases) {
    bool dark = c.theme.brightness == Brightness::dark;
    SCOPED_TRACE(std::string(c.desktopDark ? "dark desktop, " : "light desktop, ") +
                 (dark ? "dark" : "light") + (c.scaffold ? " scaffold" : " bare"));
    g_object_set(settings, "gtk-application-prefer-dark-theme", c.desktopDark, nullptr);
    Widget content = Column({.children = {TextField({}), Text("below")}});
    embedder_->run(Theme(
        {.data = c.theme,
         .child = c.scaffold ? Scaffold({.body = content})
                             : Align({.alignment = Alignments::topLeft,
                                      .child = SizedBox({.width = 200.0, .child = content})})}));
    settleLayout();
    GtkWidget* entry = only(GTK_TYPE_ENTRY);
    ASSERT_NE(entry, nullptr);
    double background = luminanceAt(window_, host_, gtk_widget_get_allocated_width(host_) - 5,
                                    gtk_widget_get_allocated_height(host_) - 5);
    double field = luminanceAt(window_, entry, gtk_widget_get_allocated_width(entry) - 8,
                               gtk_widget_get_allocated_height(entry) / 2);
    if (dark) {
      EXPECT_LT(background, 80);
      EXPECT_LT(field, 100);
    } else {
      EXPECT_GT(background, 200);
      EXPECT_GT(field, 200);
    }
    // The desktop's preference is left alone and still reaches the tree as the desktop's.
    gboolean preferDark = !c.desktopDark;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, nullptr);
    EXPECT_EQ(bool(preferDark), c.desktopDark);
    EXPECT_EQ(embedder_->binding().metrics().platformBrightness,
              c.desktopDark ? Brightness::dark : Brightness::light);
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

// Where a labelled box landed inside the one layout box on screen.
struct Box {
  int x, y, width, height;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

// Where widget is inside box; none when the two are not in one window.
std::optional<Box> placedIn(GtkWidget* box, GtkWidget* widget) {
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget, box, 0, 0, &x, &y)) return std::nullopt;
  return Box{x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

Widget labelled(const std::string& text, std::optional<double> width,
                std::optional<double> height) {
  return SizedBox({.width = width, .height = height, .child = Text(text)});
}

TEST_F(RendererTest, StackPlacesChildrenByTheirEdgesAndSizes) {
  struct Case {
    const char* what;
    StackProps stack;
    Box expected;
  };
  // A 300x200 stack: its first, unplaced child gives the size.
  auto stack = [](StackFit fit, Alignment alignment, Widget child) {
    return StackProps{.alignment = alignment,
                      .fit = fit,
                      .children = {SizedBox({.width = 300.0, .height = 200.0}), child}};
  };
  const Case cases[] = {
      {"left top",
       stack(StackFit::loose, Alignments::topLeft,
             Positioned({.left = 10, .top = 20, .child = labelled("c", 50, 30)})),
       {10, 20, 50, 30}},
      {"right bottom sized",
       stack(StackFit::loose, Alignments::topLeft,
             Positioned({.right = 10,
                         .bottom = 20,
                         .width = 40,
                         .height = 25,
                         .child = labelled("c", {}, {})})),
       {250, 155, 40, 25}},
      {"both sides",
       stack(StackFit::loose, Alignments::topLeft,
             Positioned({.left = 5, .top = 0, .right = 15, .child = labelled("c", {}, 30)})),
       {5, 0, 280, 30}},
      {"unplaced centred",
       stack(StackFit::loose, Alignments::center, labelled("c", 100, 50)),
       {100, 75, 100, 50}},
      {"unplaced at the end",
       stack(StackFit::loose, Alignments::bottomRight, labelled("c", 100, 50)),
       {200, 150, 100, 50}},
      {"expand",
       stack(StackFit::expand, Alignments::center, labelled("c", 100, 50)),
       {0, 0, 300, 200}},
      {"placed on one axis, aligned on the other",
       stack(StackFit::loose, Alignments::center,
             Positioned({.top = 8, .child = labelled("c", 60, 20)})),
       {120, 8, 60, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    embedder_->run(Align({.alignment = Alignments::topLeft, .child = Stack(c.stack)}));
    settleLayout();
    GtkWidget* box = only(UI_TYPE_LAYOUT_BOX);
    GtkWidget* label = labelWithText(host_, "c");
    ASSERT_TRUE(box && label);
    auto placed = placedIn(box, label);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(*placed, c.expected);
    EXPECT_EQ(gtk_widget_get_allocated_width(box), 300);
    EXPECT_EQ(gtk_widget_get_allocated_height(box), 200);
  }
}

TEST_F(RendererTest, WrapBreaksChildrenIntoRunsByTheirWidths) {
  struct Case {
    const char* what;
    Axis direction;
    Size room;
    std::vector<Box> expected;  // of children "0", "1", ...
    WrapAlignment alignment = WrapAlignment::start;
  };
  gtk_window_resize(GTK_WINDOW(window_), 700, 400);
  const Case cases[] = {
      {"three to a run",
       Axis::horizontal,
       {350, 300},
       {{0, 0, 100, 20},
        {110, 0, 100, 20},
        {220, 0, 100, 20},
        {0, 25, 100, 20},
        {110, 25, 100, 20}}},
      {"three to a run, centred",
       Axis::horizontal,
       {350, 300},
       {{15, 0, 100, 20},
        {125, 0, 100, 20},
        {235, 0, 100, 20},
        {70, 25, 100, 20},
        {180, 25, 100, 20}},
       WrapAlignment::center},
      {"three to a run, at the end",
       Axis::horizontal,
       {350, 300},
       {{30, 0, 100, 20},
        {140, 0, 100, 20},
        {250, 0, 100, 20},
        {140, 25, 100, 20},
        {250, 25, 100, 20}},
       WrapAlignment::end},
      {"one to a run",
       Axis::horizontal,
       {150, 300},
       {{0, 0, 100, 20}, {0, 25, 100, 20}, {0, 50, 100, 20}, {0, 75, 100, 20}, {0, 100, 100, 20}}},
      {"all in one run",
       Axis::horizontal,
       {600, 300},
       {{0, 0, 100, 20},
        {110, 0, 100, 20},
        {220, 0, 100, 20},
        {330, 0, 100, 20},
        {440, 0, 100, 20}}},
      {"columns",
       Axis::vertical,
       {400, 50},
       {{0, 0, 100, 20},
        {0, 30, 100, 20},
        {105, 0, 100, 20},
        {105, 30, 100, 20},
        {210, 0, 100, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Widget> kids;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      kids.push_back(labelled(std::to_string(i), 100, 20));
    // The room is a maximum: the wrap's natural width is all its children in one run.
    embedder_->run(Align({.alignment = Alignments::topLeft,
                          .child = ConstrainedBox({.constraints = {.maxWidth = c.room.width,
                                                                   .maxHeight = c.room.height},
                                                   .child = Wrap({.direction = c.direction,
                                                                  .spacing = 10,
                                                                  .runSpacing = 5,
                                                                  .alignment = c.alignment,
                                                                  .children = kids})})}));
    settleLayout();
    GtkWidget* box = only(UI_TYPE_LAYOUT_BOX);
    ASSERT_NE(box, nullptr);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      GtkWidget* label = labelWithText(host_, std::to_string(i));
      ASSERT_NE(label, nullptr);
      auto placed = placedIn(box, label);
      ASSERT_TRUE(placed.has_value());
      EXPECT_EQ(*placed, c.expected[i]) << "child " << i;
    }
  }
}

TEST(WrapBoxTest, AlignmentSharesTheRunsFreeSpace) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  struct Case {
    WrapAlign alignment;
    std::vector<int> xs;  // two 100-wide children in a 400-wide box, 10 apart
  };
  const Case cases[] = {
      {WrapAlign::start, {0, 110}},        {WrapAlign::end, {190, 300}},
      {WrapAlign::center, {95, 205}},      {WrapAlign::spaceBetween, {0, 300}},
      {WrapAlign::spaceAround, {48, 253}}, {WrapAlign::spaceEvenly, {63, 237}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.alignment));
    GtkWidget* box = newWrapBox();
    g_object_ref_sink(box);
    setWrapLayout(box, {.spacing = 10, .alignment = c.alignment});
    std::vector<GtkWidget*> kids;
    for (int i = 0; i < 2; ++i) {
      GtkWidget* k = gtk_label_new("");
      gtk_widget_set_size_request(k, 100, 20);
      gtk_widget_show(k);
      gtk_container_add(GTK_CONTAINER(box), k);
      kids.push_back(k);
    }
    gtk_widget_show(box);
    int min = 0, nat = 0;
    gtk_widget_get_preferred_width(box, &min, &nat);
    gtk_widget_get_preferred_height_for_width(box, 400, &min, &nat);
    GtkAllocation a{0, 0, 400, 20};
    gtk_widget_size_allocate(box, &a);
    for (std::size_t i = 0; i < kids.size(); ++i) {
      GtkAllocation k;
      gtk_widget_get_allocation(kids[i], &k);
      EXPECT_NEAR(k.x, c.xs[i], 1) << "child " << i;
    }
    g_object_unref(box);
  }
}

TEST_F(RendererTest, AnimationsRepaintTheirWidgetsWithoutLayingOutTheRest) {
  auto c = std::make_shared<AnimationController>(
      AnimationControllerOptions{.duration = std::chrono::milliseconds(300)});
  embedder_->run(
      Column({.children = {
                  Text("still"),
                  FadeTransition({.opacity = c,
                                  .child = ScaleTransition({.scale = c, .child = Text("moving")})}),
                  Text("below")}}));
  settleLayout();
  std::uint64_t fadeId = idOf<OpacityProps>();
  GtkWidget* fade = embedder_->renderer().widgetFor(fadeId);
  GtkWidget* column = embedder_->renderer().widgetFor(idOf<FlexProps>());
  ASSERT_TRUE(fade && column);
  int layouts = 0;
  auto onAllocate = +[](GtkWidget*, GdkRectangle*, gpointer count) { ++*static_cast<int*>(count); };
  gulong handler = g_signal_connect(column, "size-allocate", G_CALLBACK(onAllocate), &layouts);

  std::set<double> seen;
  (void)c->forward();
  for (int i = 0; i < 400 && gtk_widget_get_opacity(fade) < 1; ++i) {
    settle();
    seen.insert(gtk_widget_get_opacity(fade));
    EXPECT_EQ(embedder_->renderer().widgetFor(fadeId), fade);  // the same widget, repainted
    g_usleep(5000);
  }
  g_signal_handler_disconnect(column, handler);
  EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(fade), 1);
  EXPECT_GT(seen.size(), 3u) << "frames between the start and the end";
  EXPECT_EQ(layouts, 0) << "opacity and scale need no new layout";
}

TEST_F(RendererTest, PagesFillTheWindowBesideTheSnackBarLayer) {
  embedder_->run(App({.home = Column({.children = {Text("top")}})}));
  settleLayout();
  std::uint64_t overlay = 0;
  visitTree(*embedder_->binding().rootElement(), [&](Element& e) {
    if (auto* r = dynamic_cast<RenderElement*>(&e); r && std::string(r->kind()) == "Overlay")
      overlay = r->id();
  });
  GtkWidget* pages = embedder_->renderer().widgetFor(overlay);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(gtk_widget_get_allocated_width(pages), gtk_widget_get_allocated_width(host_));
  EXPECT_EQ(gtk_widget_get_allocated_height(pages), gtk_widget_get_allocated_height(host_));
}

TEST_F(RendererTest, AnIndeterminateBarKeepsMovingAndADeterminateOneStays) {
  for (bool indeterminate : {true, false}) {
    SCOPED_TRACE(indeterminate ? "indeterminate" : "at a half");
    embedder_->run(LinearProgressIndicator(
        {.value = indeterminate ? std::nullopt : std::optional<double>(0.5)}));
    settleLayout();
    GtkWidget* bar = only(GTK_TYPE_PROGRESS_BAR);
    ASSERT_NE(bar, nullptr);
    Picture before = pictureOf(window_, bar);
    for (int i = 0; i < 10; ++i) {
      settle();
      g_usleep(30000);  // the pulse goes by the frame clock's time
    }
    EXPECT_EQ(pictureOf(window_, bar) != before, indeterminate);
  }
}

// The glyphs of a one-line layout, with the family of the font that drew the first run.
struct Shaped {
  std::vector<PangoGlyph> glyphs;
  std::string family;
  int weight = 0;
  int unknown = 0;
};

Shaped shape(PangoLayout* layout) {
  Shaped out;
  out.unknown = pango_layout_get_unknown_glyphs_count(layout);
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  for (GSList* r = line ? line->runs : nullptr; r; r = r->next) {
    auto* run = static_cast<PangoGlyphItem*>(r->data);
    for (int i = 0; i < run->glyphs->num_glyphs; ++i)
      out.glyphs.push_back(run->glyphs->glyphs[i].glyph);
    if (out.family.empty()) {
      PangoFontDescription* d = pango_font_describe(run->item->analysis.font);
      out.family = pango_font_description_get_family(d);
      out.weight = pango_font_description_get_weight(d);
      pango_font_description_free(d);
    }
  }
  return out;
}

TEST_F(RendererTest, IconsDrawGlyphsOfTheirFontNotBoxes) {
  struct Case {
    const char* name;  // the font's own name for the glyph (a ligature); empty: none
    IconData icon;
  };
  const Case cases[] = {
      {"add", Icons::add},
      {"arrow_back", Icons::arrow_back},
      {"check", Icons::check},
      {"close", Icons::close},
      {"delete", Icons::delete_},
      {"edit", Icons::edit},
      {"menu", Icons::menu},
      {"more_vert", Icons::more_vert},
      {"search", Icons::search},
      {"visibility", Icons::visibility},
      {"visibility_off", Icons::visibility_off},
      {"expand_more", Icons::expand_more},
      {"refresh", Icons::refresh},
      {"fingerprint", Icons::fingerprint},
      {"dns", Icons::dns},
      {"terminal", Icons::terminal},
      {"error", Icons::error},
      {"image", Icons::image},
      {"keyboard_arrow_down", Icons::keyboard_arrow_down},
      {"chevron_left", Icons::chevron_left},
      {"chevron_right", Icons::chevron_right},
      {"calendar_today", Icons::calendar_today},
      {"", FontAwesome::google},
      {"", FontAwesome::apple},
  };
  std::vector<Widget> icons;
  for (const auto& c : cases) icons.push_back(Icon(c.icon, {.size = 24}));
  embedder_->run(Wrap({.children = icons}));
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.icon.fontFamily);
    gchar utf8[8] = {};
    g_unichar_to_utf8(gunichar(c.icon.codePoint), utf8);
    GtkWidget* label = labelWithText(host_, utf8);
    ASSERT_NE(label, nullptr) << "the icon shows a stand-in symbol";
    Shaped drawn = shape(gtk_label_get_layout(GTK_LABEL(label)));
    EXPECT_EQ(drawn.unknown, 0);
    EXPECT_EQ(drawn.family, c.icon.fontFamily);
    ASSERT_EQ(drawn.glyphs.size(), 1u);
    if (!*c.name) continue;
    // The same glyph as the font gives for the icon's name: the code point is the right one.
    PangoLayout* byName = gtk_widget_create_pango_layout(label, c.name);
    PangoFontDescription* font = pango_font_description_from_string(c.icon.fontFamily.c_str());
    pango_font_description_set_absolute_size(font, 24 * PANGO_SCALE);
    pango_layout_set_font_description(byName, font);
    pango_font_description_free(font);
    EXPECT_EQ(shape(byName).glyphs, drawn.glyphs);
    g_object_unref(byName);
  }
}

// The app's text fonts ship as WOFF/WOFF2 beside the icon fonts; each weight is a file of its own.
TEST_F(RendererTest, TextDrawsWithTheAppsFontsInEachOfTheirWeights) {
  struct Case {
    std::string family;
    int weight;
    std::string text() const { return family + " " + std::to_string(weight); }
  };
  std::vector<Case> cases;
  for (const char* family : {"Urbanist", "Plus Jakarta Sans"})
    for (int weight : {400, 500, 600, 700, 800}) cases.push_back({family, weight});
  std::vector<Widget> lines;
  for (const auto& c : cases)
    lines.push_back(
        Text(c.text(),
             {.style = TextStyle{.fontSize = 16, .fontWeight = c.weight, .fontFamily = c.family}}));
  embedder_->run(Column({.children = lines}));
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text());
    GtkWidget* label = labelWithText(host_, c.text());
    ASSERT_NE(label, nullptr);
    Shaped drawn = shape(gtk_label_get_layout(GTK_LABEL(label)));
    EXPECT_EQ(drawn.family, c.family);
    EXPECT_EQ(drawn.weight, c.weight) << "a weight of its own, not one made bolder";
    EXPECT_EQ(drawn.unknown, 0);
  }
}

TEST(PangoTextMeasurerTest, WidthsFollowTheGlyphsAndTheStyle) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  PangoTextMeasurer m;
  TextStyle regular{.fontSize = 20};
  TextStyle bold{.fontSize = 20, .fontWeight = 700};
  TextStyle spaced{.fontSize = 20, .letterSpacing = 4};
  TextStyle larger{.fontSize = 40};
  struct Case {
    const char* narrowText;
    TextStyle narrowStyle;
    const char* wideText;
    TextStyle wideStyle;
  };
  const Case cases[] = {
      {"iiiiii", regular, "WWWWWW", regular},  // same length, different glyphs
      {"Total", regular, "Total", bold},
      {"Total", regular, "Total", spaced},
      {"Total", regular, "Total", larger},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.narrowText) + " / " + c.wideText);
    EXPECT_LT(m.lineWidth(c.narrowText, c.narrowStyle), m.lineWidth(c.wideText, c.wideStyle));
  }
  EXPECT_EQ(m.lineWidth("", regular), 0);
}

}  // namespace
}  // namespace ui::render_gtk
