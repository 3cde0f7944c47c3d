// What a window drawn by GTK's own widgets gave a user, on the painted window under the test X
// server: cursor shapes, wheel and touchpad scrolling, keyboard focus and traversal, tooltips,
// menus and context menus, drag and drop, the desktop's and the app's dark mode, and the shipped
// fonts.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <any>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/focus.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/navigator.h"
#include "engine/core/theme.h"
#include "engine/render_gtk/embedder.h"
#include "engine/render_gtk/testing/painted_window.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/material.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/tooltip.h"

namespace ui::render_gtk {
namespace {

class PaintedParityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    w_.emplace(400, 300);
    w_->settle();
  }
  void TearDown() override { w_.reset(); }
  void show(Widget app) {
    w_->embedder().run(std::move(app));
    w_->settle();
  }
  Element& root() { return *w_->embedder().binding().rootElement(); }
  // The primitive showing text (the last one, on top, when there are several).
  Element* textElement(const std::string& text) {
    Element* found = nullptr;
    visitTree(root(), [&](Element& e) {
      if (auto* r = dynamic_cast<RenderElement*>(&e))
        if (auto* p = r->propsAs<RawTextProps>(); p && p->text == text) found = &e;
    });
    return found;
  }
  Offset centreOf(const Element& e) {
    auto r = laidOutRect(e);
    if (!r) throw std::logic_error("not laid out");
    return {r->left + r->width / 2, r->top + r->height / 2};
  }
  Offset centreOfText(const std::string& text) {
    Element* e = textElement(text);
    if (!e) throw std::logic_error("no text " + text);
    return centreOf(*e);
  }
  template <typename P>
  const P* propsOf() {
    const P* found = nullptr;
    visitTree(root(), [&](Element& e) {
      if (auto* r = dynamic_cast<RenderElement*>(&e))
        if (auto* p = r->propsAs<P>()) found = p;
    });
    return found;
  }
  std::vector<std::uint32_t> drawn(int scale, int* width = nullptr) {
    return w_->drawn(scale, width);
  }
  double luminanceAt(int x, int y) {
    int width = 0;
    auto px = drawn(1, &width);
    std::uint32_t p = px[std::size_t(y) * width + x];
    return 0.299 * ((p >> 16) & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * (p & 0xff);
  }

  std::optional<ui::testing::PaintedWindow> w_;
};

// The arrow over nothing, the hand over what a click runs, the text beam over a field that edits;
// the arrow again once the pointer has left the window.
TEST_F(PaintedParityTest, TheCursorFollowsWhatLiesUnderThePointer) {
  show(Column(
      {.crossAxisAlignment = CrossAxisAlignment::stretch,
       .children = {
           SizedBox({.height = 60, .child = InkWell({.onTap = [] {}, .child = Text("row")})}),
           SizedBox({.height = 60, .child = InkWell({.child = Text("plain")})}),
           SizedBox({.height = 60, .child = TextField({})}),
           SizedBox({.height = 60,
                     .child = ElevatedButton({.onPressed = [] {}, .child = Text("Save")})}),
       }}));
  auto cursorName = [&]() -> std::string {
    if (!gdk_window_get_cursor(gtk_widget_get_window(w_->surface()))) return "arrow";
    return w_->embedder().surfaceCursor();
  };
  struct Case {
    Offset at;
    const char* cursor;
  };
  const Case cases[] = {
      {{50, 30}, "pointer"}, {{50, 90}, "arrow"},    {{50, 20}, "pointer"},
      {{50, 150}, "text"},   {{50, 210}, "pointer"}, {{50, 280}, "arrow"},
  };
  for (const auto& c : cases) {
    w_->motion(c.at);
    EXPECT_EQ(cursorName(), c.cursor) << c.at.dx << "," << c.at.dy;
  }
  w_->motion({50, 150});
  w_->leave();
  EXPECT_EQ(cursorName(), "arrow") << "after leaving the window";
}

// A wheel notch, a touchpad's smooth delta (a fraction of a notch goes a fraction as far), Shift
// turning the wheel sideways, and the view stopping at its ends.
TEST_F(PaintedParityTest, WheelAndTouchpadScrollTheViewUnderThePointer) {
  auto down = std::make_shared<ScrollController>();
  auto across = std::make_shared<ScrollController>();
  std::vector<Widget> rows, cells;
  for (int i = 0; i < 60; ++i)
    rows.push_back(SizedBox({.height = 30, .child = Text("Row " + std::to_string(i))}));
  for (int i = 0; i < 30; ++i)
    cells.push_back(SizedBox({.width = 80, .child = Text("Cell " + std::to_string(i))}));
  show(App(
      {.home = Scaffold(
           {.body = Column({.children = {
                                SizedBox({.height = 40,
                                          .child = SingleChildScrollView(
                                              {.scrollDirection = Axis::horizontal,
                                               .controller = across,
                                               .child = Row({.children = std::move(cells)})})}),
                                Expanded({.child = SingleChildScrollView(
                                              {.controller = down,
                                               .child = Column({.children = std::move(rows)})})}),
                            }})})}));
  const Offset list{200, 200}, strip{200, 20};
  w_->scroll(list, GDK_SCROLL_DOWN);
  const double notch = down->offset();
  EXPECT_GT(notch, 20) << "a notch moves a few lines";
  w_->scroll(list, GDK_SCROLL_SMOOTH, {0, 0.5});
  EXPECT_NEAR(down->offset(), notch * 1.5, 1) << "half a notch from a touchpad";
  w_->scroll(list, GDK_SCROLL_SMOOTH, {0, -1.5});
  EXPECT_NEAR(down->offset(), 0, 1);
  w_->scroll(list, GDK_SCROLL_UP);
  EXPECT_EQ(down->offset(), 0) << "the top stops it";
  w_->scroll(strip, GDK_SCROLL_DOWN, {}, GDK_SHIFT_MASK);
  EXPECT_NEAR(across->offset(), notch, 1) << "Shift turns the wheel sideways";
  w_->scroll(strip, GDK_SCROLL_SMOOTH, {1, 0});
  EXPECT_NEAR(across->offset(), notch * 2, 1) << "a touchpad's sideways swipe";
  EXPECT_EQ(down->offset(), 0);
}

// Tab and Shift+Tab go through the controls in order; a focused button takes Space and Enter.
TEST_F(PaintedParityTest, TheKeyboardMovesTheFocusAndPressesTheFocusedButton) {
  auto first = FocusNode::create(), second = FocusNode::create(), save = FocusNode::create();
  int saved = 0;
  show(App({.home = Scaffold({.body = Column({.children = {
                                                  TextField({.focusNode = first}),
                                                  TextField({.focusNode = second}),
                                                  ElevatedButton({.onPressed = [&] { ++saved; },
                                                                  .focusNode = save,
                                                                  .child = Text("Save")}),
                                              }})})}));
  first->requestFocus();
  w_->settle();
  ASSERT_TRUE(first->hasPrimaryFocus());
  w_->press(GDK_KEY_Tab);
  EXPECT_TRUE(second->hasPrimaryFocus());
  w_->press(GDK_KEY_Tab);
  EXPECT_TRUE(save->hasPrimaryFocus());
  w_->press(GDK_KEY_space);
  w_->press(GDK_KEY_Return);
  EXPECT_EQ(saved, 2);
  w_->press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(second->hasPrimaryFocus()) << "Shift+Tab goes back";
  w_->press(GDK_KEY_a);
  EXPECT_EQ(saved, 2) << "typing in a field presses nothing";
}

// Keys no focused control takes reach the app's shortcuts, by their logical key and modifiers.
TEST_F(PaintedParityTest, KeysNoControlTakesReachTheShortcuts) {
  int saves = 0;
  show(CallbackShortcuts({.bindings = {{.activator = {.key = LogicalKey::keyS, .control = true},
                                        .action = [&] { ++saves; }}},
                          .child = Focus({.autofocus = true, .child = Text("document")})}));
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
    w_->press(c.keyval, c.state);
    EXPECT_EQ(saves, c.savesAfter) << gdk_keyval_name(c.keyval) << " " << c.state;
  }
}

// An autofocus field has the focus in the window's first picture; a read-only field runs its tap
// where an editable one would place the caret.
TEST_F(PaintedParityTest, AnAutofocusFieldIsFocusedAtOnceAndAReadOnlyOneRunsItsTap) {
  auto focus = FocusNode::create();
  int taps = 0;
  w_->embedder().run(App(
      {.home =
           Scaffold({.body = Column(
                         {.children = {
                              TextField({.focusNode = focus, .autofocus = true}),
                              TextField({.controller = TextEditingController::create("2026-12-16"),
                                         .readOnly = true,
                                         .onTap = [&] { ++taps; }}),
                          }})})}));
  EXPECT_TRUE(focus->hasPrimaryFocus()) << "before any later frame";
  EXPECT_FALSE(w_->embedder().binding().hasScheduledFrame());
  w_->settle();
  std::vector<Element*> fields;
  visitTree(root(), [&](Element& e) {
    if (auto* r = dynamic_cast<RenderElement*>(&e); r && r->propsAs<EditableTextProps>())
      fields.push_back(&e);
  });
  ASSERT_EQ(fields.size(), 2u);
  w_->click(1, centreOf(*fields[1]));
  EXPECT_EQ(taps, 1);
}

// A tooltip shows while the pointer rests on its button, inside the window, and goes when the
// pointer moves off it or leaves the window.
TEST_F(PaintedParityTest, ATooltipShowsWhileThePointerRestsOnItsButton) {
  show(
      App({.home = Scaffold({.body = Align({.alignment = Alignments::topLeft,
                                            .child = IconButton({.onPressed = [] {},
                                                                 .tooltip = "Add tool",
                                                                 .child = Icon(Icons::add)})})})}));
  ASSERT_NE(propsOf<TooltipPrimitiveProps>(), nullptr);
  EXPECT_FALSE(propsOf<TooltipPrimitiveProps>()->visible);
  for (int round = 0; round < 2; ++round) {
    w_->motion({20, 20});
    EXPECT_TRUE(propsOf<TooltipPrimitiveProps>()->visible);
    Element* message = textElement("Add tool");
    ASSERT_NE(message, nullptr);
    auto at = laidOutRect(*message);
    ASSERT_TRUE(at);
    EXPECT_GT(at->width, 20);
    // The button sits at the window's left edge: the box is moved in rather than cut off.
    const int band = int(at->top + 1);
    EXPECT_GT(luminanceAt(1, band), 200) << "the window's background left of the box";
    EXPECT_LT(luminanceAt(10, band), 160) << "the box's padding";
    if (round == 0)
      w_->motion({300, 250});
    else
      w_->leave();
    EXPECT_FALSE(propsOf<TooltipPrimitiveProps>()->visible) << round;
    EXPECT_EQ(textElement("Add tool"), nullptr);
  }
}

// A field's right-click menu offers only what can be done (what cannot shows faded), and a menu
// button's menu reports the row clicked.
TEST_F(PaintedParityTest, MenusAndContextMenusOpenAndReportTheChoice) {
  auto text = TextEditingController::create("Ann María");
  std::string chosen;
  show(App({.home = Scaffold(
                {.body = Column(
                     {.children = {
                          SizedBox({.width = 300, .child = TextField({.controller = text})}),
                          PopupMenuButton({.itemBuilder =
                                               [](BuildContext&) {
                                                 return std::vector<PopupMenuItem>{
                                                     {"edit", Text("Edit")},
                                                     {"remove", Text("Remove")}};
                                               },
                                           .onSelected = [&](const std::string& v) { chosen = v; },
                                           .icon = Icon(Icons::more_vert)}),
                      }})})}));
  Element* field = nullptr;
  visitTree(root(), [&](Element& e) {
    if (auto* r = dynamic_cast<RenderElement*>(&e); r && r->propsAs<EditableTextProps>())
      field = &e;
  });
  ASSERT_NE(field, nullptr);
  auto faded = [&](const std::string& label) {
    double opacity = 1;
    for (Element* e = textElement(label); e; e = e->parent())
      if (auto* r = dynamic_cast<RenderElement*>(e))
        if (auto* o = r->propsAs<OpacityProps>()) opacity *= o->opacity;
    return opacity < 0.5;
  };
  w_->click(3, centreOf(*field));
  ASSERT_NE(propsOf<PopupMenuProps>(), nullptr) << "a right click opens the field's menu";
  struct Item {
    const char* label;
    bool faded;
  };
  for (const Item& item :
       {Item{"Cut", true}, Item{"Copy", true}, Item{"Paste", false}, Item{"Select all", false}}) {
    ASSERT_NE(textElement(item.label), nullptr) << item.label;
    EXPECT_EQ(faded(item.label), item.faded) << item.label << ": nothing is selected";
  }
  w_->click(1, centreOfText("Select all"));
  EXPECT_EQ(propsOf<PopupMenuProps>(), nullptr);
  EXPECT_EQ(text->selection(), (TextSelection{0, 9}));
  w_->click(3, centreOf(*field));
  EXPECT_FALSE(faded("Copy")) << "with the text selected";
  w_->press(GDK_KEY_Escape);
  EXPECT_EQ(propsOf<PopupMenuProps>(), nullptr) << "Escape closes it";

  Element* button = nullptr;
  visitTree(root(), [&](Element& e) {
    if (auto* r = dynamic_cast<RenderElement*>(&e); r && r->propsAs<ButtonProps>()) button = &e;
  });
  ASSERT_NE(button, nullptr);
  w_->click(1, centreOf(*button));
  ASSERT_NE(textElement("Remove"), nullptr);
  w_->click(1, centreOfText("Remove"));
  EXPECT_EQ(chosen, "remove");
  EXPECT_EQ(propsOf<PopupMenuProps>(), nullptr);
}

// A card dragged with the mouse onto a target is taken; dropped beside it, it is not.
TEST_F(PaintedParityTest, ThePointerDragsAndDropsOntoATarget) {
  std::vector<std::string> taken;
  std::vector<bool> ended;
  bool hovering = false;
  show(App({.home = Scaffold(
                {.body = Row(
                     {.crossAxisAlignment = CrossAxisAlignment::start,
                      .children = {
                          Draggable({.data = std::string("job 7"),
                                     .feedback = SizedBox(
                                         {.width = 60, .height = 40, .child = Text("moving")}),
                                     .onDragEnd = [&](bool accepted) { ended.push_back(accepted); },
                                     .child = SizedBox(
                                         {.width = 100, .height = 60, .child = Text("Job 7")})}),
                          SizedBox({.width = 100}),
                          DragTarget(
                              {.onAccept =
                                   [&](const std::any& v) {
                                     taken.push_back(std::any_cast<std::string>(v));
                                   },
                               .builder =
                                   [&](BuildContext&, bool over) {
                                     hovering = over;
                                     return SizedBox({.width = 120,
                                                      .height = 120,
                                                      .child = Text(over ? "Drop here" : "Done")});
                                   }}),
                      }})})}));
  const Offset card = centreOfText("Job 7"), target = centreOfText("Done");
  struct Case {
    Offset dropAt;
    bool accepted;
  };
  for (const Case& c : {Case{target, true}, Case{{card.dx, 250}, false}}) {
    w_->button(GDK_BUTTON_PRESS, 1, card);
    for (int step = 1; step <= 6; ++step) {
      const double f = step / 6.0;
      w_->motion({card.dx + (c.dropAt.dx - card.dx) * f, card.dy + (c.dropAt.dy - card.dy) * f},
                 GDK_BUTTON1_MASK);
    }
    EXPECT_NE(textElement("moving"), nullptr) << "the feedback follows the pointer";
    EXPECT_EQ(hovering, c.accepted);
    w_->button(GDK_BUTTON_RELEASE, 1, c.dropAt, GDK_BUTTON1_MASK);
    EXPECT_EQ(textElement("moving"), nullptr);
    g_usleep(400000);  // not a double click
  }
  EXPECT_EQ(taken, std::vector<std::string>{"job 7"});
  EXPECT_EQ(ended, (std::vector<bool>{true, false}));
}

// A bottom sheet spans the window at its bottom edge, as tall as its content; one without a colour
// of its own leaves the card to its content and casts no shadow above it. A click beside it closes
// it, one on it does not.
TEST_F(PaintedParityTest, ABottomSheetSpansTheWindowAndATransparentOneCastsNoShadow) {
  BuildContext* page = nullptr;
  show(App({.home = Scaffold({.body = Builder({.builder = [&](BuildContext& c) {
                                page = &c;
                                return SizedBox({});
                              }})})}));
  ASSERT_NE(page, nullptr);
  int width = 0;
  auto pixelAt = [&](int x, int y) {
    auto px = drawn(1, &width);
    return px[std::size_t(y) * width + x];
  };
  const std::uint32_t barrierOverPage = [&] {
    (void)showModalBottomSheetAny(*page,
                                  {.builder = [](BuildContext&) { return SizedBox({.height = 1}); },
                                   .backgroundColor = Colors::transparent});
    w_->settle();
    const std::uint32_t shown = pixelAt(200, 20);
    Navigator::of(*page).pop();
    w_->settle();
    return shown;
  }();
  struct Case {
    std::optional<Color> background;
    std::uint32_t content;
  };
  for (const Case& c : {Case{Color(0xff00aa00), 0x00aa00}, Case{Colors::transparent, 0xcc0000}}) {
    SCOPED_TRACE(c.content);
    (void)showModalBottomSheetAny(
        *page, {.builder =
                    [&c](BuildContext&) {
                      return Padding({.padding = EdgeInsets::fromLTRB(0, 40, 0, 0),
                                      .child = Container(
                                          {.color = Color(0xff000000 | c.content), .height = 80})});
                    },
                .backgroundColor = c.background});
    w_->settle();
    EXPECT_EQ(pixelAt(2, 260), c.content) << "at the window's left edge";
    EXPECT_EQ(pixelAt(397, 299), c.content) << "down to the bottom, at the right edge";
    EXPECT_EQ(pixelAt(200, 150), barrierOverPage) << "above the sheet, the barrier only";
    if (c.background->alpha() == 0)
      EXPECT_EQ(pixelAt(200, 200), barrierOverPage)
          << "where the sheet has no colour, nor a shadow";
    else
      EXPECT_EQ(pixelAt(200, 200), c.content) << "the sheet's own colour above its content";
    // A click on the sheet leaves it open; one beside it, on the barrier, closes it.
    w_->click(1, {2, 260});
    EXPECT_NE(propsOf<BottomSheetProps>(), nullptr);
    g_usleep(400000);  // not a double click
    w_->click(1, {200, 100});
    for (int i = 0; i < 20 && propsOf<BottomSheetProps>(); ++i) w_->settle();
    EXPECT_EQ(propsOf<BottomSheetProps>(), nullptr);
  }
}

// The desktop's preference (its setting, or GTK_THEME naming a dark variant) reaches the tree;
// the window shows the app theme's background where nothing else paints, with or without a
// scaffold, whatever the desktop prefers.
TEST_F(PaintedParityTest, DarkModeFollowsTheDesktopAndTheAppTheme) {
  GtkSettings* settings = gtk_settings_get_default();
  for (bool dark : {true, false}) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    w_->settle();
    EXPECT_EQ(w_->embedder().binding().metrics().platformBrightness,
              dark ? Brightness::dark : Brightness::light);
  }
  setenv("GTK_THEME", "Adwaita:dark", 1);
  g_object_notify(G_OBJECT(settings), "gtk-theme-name");
  w_->settle();
  EXPECT_EQ(w_->embedder().binding().metrics().platformBrightness, Brightness::dark)
      << "GTK_THEME=Adwaita:dark";
  unsetenv("GTK_THEME");
  g_object_notify(G_OBJECT(settings), "gtk-theme-name");
  w_->settle();
  EXPECT_EQ(w_->embedder().binding().metrics().platformBrightness, Brightness::light);

  struct Case {
    bool desktopDark;
    ThemeMode mode;
    bool scaffold;
    bool dark;
  };
  const Case cases[] = {
      {false, ThemeMode::dark, true, true},   {false, ThemeMode::light, true, false},
      {false, ThemeMode::dark, false, true},  // no scaffold: the window itself shows the theme
      {true, ThemeMode::light, true, false},  // the app's light theme on a dark desktop
      {true, ThemeMode::system, false, true}, {false, ThemeMode::system, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.desktopDark ? "dark desktop, " : "light desktop, ") +
                 std::to_string(int(c.mode)) + (c.scaffold ? " scaffold" : " bare"));
    g_object_set(settings, "gtk-application-prefer-dark-theme", c.desktopDark, nullptr);
    Widget content = Column({.children = {TextField({}), Text("below")}});
    show(
        App({.themeMode = c.mode,
             .home = c.scaffold ? Scaffold({.body = content})
                                : Align({.alignment = Alignments::topLeft,
                                         .child = SizedBox({.width = 200.0, .child = content})})}));
    const double background = luminanceAt(395, 295);
    if (c.dark)
      EXPECT_LT(background, 80);
    else
      EXPECT_GT(background, 200);
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

// The window's size and the desktop's animation setting reach the tree as they change.
TEST_F(PaintedParityTest, TheWindowsSizeAndTheAnimationSettingReachTheTree) {
  gtk_window_resize(GTK_WINDOW(w_->window()), 640, 480);
  for (int i = 0; i < 50 && w_->embedder().binding().metrics().size.width != 640; ++i) w_->settle();
  EXPECT_EQ(w_->embedder().binding().metrics().size, (Size{640, 480}));
  GtkSettings* settings = gtk_settings_get_default();
  gboolean before = TRUE;
  g_object_get(settings, "gtk-enable-animations", &before, nullptr);
  for (bool enabled : {true, false}) {
    g_object_set(settings, "gtk-enable-animations", enabled, nullptr);
    w_->settle();
    EXPECT_EQ(w_->embedder().binding().metrics().disableAnimations, !enabled);
  }
  g_object_set(settings, "gtk-enable-animations", before, nullptr);
}

// The app's text fonts (each weight a file of its own) and the icon fonts ship with the program;
// the painted window's text finds them in each weight, and the icons' code points are glyphs.
TEST_F(PaintedParityTest, TheShippedFontsDrawTheTextInEachWeightAndTheIcons) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  struct Shaped {
    std::string family;
    int weight = 0;
    int unknown = 0;
  };
  auto shape = [&](const std::string& text, const std::string& family, int weight) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family.c_str());
    pango_font_description_set_weight(font, PangoWeight(weight));
    pango_font_description_set_absolute_size(font, 16 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    Shaped out;
    out.unknown = pango_layout_get_unknown_glyphs_count(layout);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (line && line->runs) {
      auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
      PangoFontDescription* d = pango_font_describe(run->item->analysis.font);
      out.family = pango_font_description_get_family(d);
      out.weight = pango_font_description_get_weight(d);
      pango_font_description_free(d);
    }
    g_object_unref(layout);
    return out;
  };
  for (const char* family : {"Urbanist", "Plus Jakarta Sans"})
    for (int weight : {400, 500, 600, 700, 800}) {
      SCOPED_TRACE(std::string(family) + " " + std::to_string(weight));
      Shaped s = shape("Invoice 42", family, weight);
      EXPECT_EQ(s.family, family);
      EXPECT_EQ(s.weight, weight) << "a weight of its own, not one made bolder";
      EXPECT_EQ(s.unknown, 0);
    }
  for (const IconData& icon :
       {Icons::add, Icons::search, Icons::calendar_today, FontAwesome::google}) {
    gchar utf8[8] = {};
    g_unichar_to_utf8(gunichar(icon.codePoint), utf8);
    Shaped s = shape(utf8, icon.fontFamily, 400);
    EXPECT_EQ(s.family, icon.fontFamily);
    EXPECT_EQ(s.unknown, 0) << icon.fontFamily << " " << icon.codePoint;
  }
  g_object_unref(context);

  // Painted, the two families differ: the text is not drawn in a fallback for both.
  show(Column(
      {.children = {
           Text("Invoice 42", {.style = TextStyle{.fontSize = 24, .fontFamily = "Urbanist"}}),
           Text("Invoice 42",
                {.style = TextStyle{.fontSize = 24, .fontFamily = "Plus Jakarta Sans"}}),
       }}));
  std::vector<Element*> lines;
  visitTree(root(), [&](Element& e) {
    if (auto* r = dynamic_cast<RenderElement*>(&e); r && r->propsAs<RawTextProps>())
      lines.push_back(&e);
  });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(laidOutRect(*lines[0])->width, laidOutRect(*lines[1])->width);
}

}  // namespace
}  // namespace ui::render_gtk
