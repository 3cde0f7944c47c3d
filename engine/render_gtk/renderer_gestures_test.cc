// Event boxes that hand pointer events to the engine: list tiles and chips.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, ListTileLaysOutItsPartsAndTakesTaps) {
  int taps = 0;
  embedder_->run(ListTile({.leading = Text("L"),
                           .title = Text("Title"),
                           .subtitle = Text("Subtitle"),
                           .trailing = Text("T"),
                           .onTap = [&] { ++taps; }}));
  settleLayout();
  // Gives the top left of a label in the host's coordinates, or -1, -1 when it is missing. It uses
  // EXPECT because gtest's ASSERT macros return without a value and so do not compile in a lambda
  // that returns one.
  auto at = [&](const char* text) {
    int x = -1, y = -1;
    GtkWidget* l = labelWithText(host_, text);
    EXPECT_TRUE(l && gtk_widget_translate_coordinates(l, host_, 0, 0, &x, &y)) << text;
    return std::pair{x, y};
  };
  // From left to right: leading, title, trailing. The subtitle shares the title's left edge and
  // lies below it.
  EXPECT_LT(at("L").first, at("Title").first);
  EXPECT_LT(at("Title").first, at("T").first);
  EXPECT_EQ(at("Title").first, at("Subtitle").first);
  EXPECT_LT(at("Title").second, at("Subtitle").second);

  GtkWidget* tile = only(GTK_TYPE_EVENT_BOX);
  ASSERT_NE(tile, nullptr);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* ev = gdk_event_new(type);
    // The event owns a reference to its window, which gdk_event_free drops. Without the extra
    // g_object_ref the widget's own reference would be released.
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(tile)));
    ev->button.button = 1;
    // Press and release carry the same place, so no movement lies between them.
    ev->button.x_root = ev->button.y_root = 10;
    gtk_widget_event(tile, ev);
    gdk_event_free(ev);
  }
  settle();
  // A press with its release makes one tap, not one for each event.
  EXPECT_EQ(taps, 1);
}

// Presses the mouse button (GDK's number) on the event box and lets it go.
void click(GtkWidget* box, guint button) {
  // The box must be realized, as gtk_widget_get_window gives null before that; the callers settle
  // the layout first. The reference taken for the event's window is dropped again by
  // gdk_event_free.
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* ev = gdk_event_new(type);
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(box)));
    ev->button.button = button;
    ev->button.x_root = ev->button.y_root = 10;
    gtk_widget_event(box, ev);
    gdk_event_free(ev);
  }
}

TEST_F(RendererTest, ListenersLearnWhereThePointerIsOnThemselves) {
  // Keeps the events in order of arrival, so the comparison at the end checks their sequence as
  // well as their places.
  std::vector<std::pair<PointerEventType, std::optional<Offset>>> seen;
  auto keep = [&](const PointerEvent& e) { seen.push_back({e.type, e.localPosition}); };
  // The padding moves the listener 30 right and 20 down from the host's corner. Had it been at the
  // corner, positions in the host would pass for positions in the listener.
  embedder_->run(Padding(
      {.padding = EdgeInsets{.left = 30, .top = 20},
       .child = Align({.alignment = Alignments::topLeft,
                       .child = Listener({.onPointerDown = keep,
                                          .onPointerMove = keep,
                                          .onPointerUp = keep,
                                          .child = SizedBox({.width = 200, .height = 100})})})}));
  settleLayout();
  GtkWidget* box = embedder_->renderer().widgetFor(idOf<ListenerPrimitiveProps>());
  ASSERT_NE(box, nullptr);
  // Where the listener's top left lies on the screen, by way of the window.
  int wx = 0, wy = 0, ox = 0, oy = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(box, window_, 0, 0, &wx, &wy));
  gdk_window_get_origin(gtk_widget_get_window(window_), &ox, &oy);
  // Screen position is the window's origin on the screen plus the listener's place within the
  // window.
  const double left = ox + wx, top = oy + wy;
  // Takes x and y in the listener's own coordinates and sends them as screen coordinates, so the
  // engine has to work its way back to the local position.
  auto send = [&](GdkEventType type, double x, double y) {
    GdkEvent* ev = gdk_event_new(type);
    // The type and window fields lie at the same place in every GdkEvent struct, so the window can
    // be set through any before the kind of event is told apart.
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(box)));
    // Motion and button events are different structs in the union, so the coordinates must be
    // written through the member that fits the type.
    if (type == GDK_MOTION_NOTIFY) {
      ev->motion.x_root = left + x;
      ev->motion.y_root = top + y;
      // The held button travels in the state mask, since a motion event has no button field.
      ev->motion.state = GDK_BUTTON1_MASK;
    } else {
      ev->button.button = 1;
      ev->button.x_root = left + x;
      ev->button.y_root = top + y;
    }
    gtk_widget_event(box, ev);
    gdk_event_free(ev);
  };
  // The press goes out at left + 15, top + 25 and must come back as 15, 25. The move and the
  // release then share a second place.
  send(GDK_BUTTON_PRESS, 15, 25);
  send(GDK_MOTION_NOTIFY, 60, 70);
  send(GDK_BUTTON_RELEASE, 60, 70);
  settle();
  using P = std::pair<PointerEventType, std::optional<Offset>>;
  EXPECT_EQ(seen, (std::vector<P>{{PointerEventType::down, Offset{15, 25}},
                                  {PointerEventType::move, Offset{60, 70}},
                                  {PointerEventType::up, Offset{60, 70}}}));
}

TEST_F(RendererTest, MouseButtonsReachListenersAsTheirMaskAndOnlyThePrimaryOneTaps) {
  int taps = 0;
  std::vector<int> pressed;
  // The listener encloses the tile, so one click can be offered to both: the tile decides whether
  // it is a tap, the listener records the button mask.
  embedder_->run(
      Listener({.onPointerDown = [&](const PointerEvent& e) { pressed.push_back(e.buttons); },
                .child = ListTile({.title = Text("Title"), .onTap = [&] { ++taps; }})}));
  settleLayout();
  GtkWidget* tile = embedder_->renderer().widgetFor(idOf<ListTilePrimitiveProps>());
  GtkWidget* outer = embedder_->renderer().widgetFor(idOf<ListenerPrimitiveProps>());
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(outer, nullptr);
  // GDK numbers the back and forward buttons 8 and 9.
  for (guint button : {8u, 9u, 2u, 3u}) click(tile, button);
  // Pressed straight on the listener's own box, without passing through the tile; this gives the
  // fifth entry below.
  click(outer, 8);
  settle();
  // Follows the order of the clicks: 8, 9, 2 and 3 on the tile, then 8 on the listener. A press
  // counted twice on its way up would lengthen the list.
  EXPECT_EQ(pressed, (std::vector<int>{kBackButton, kForwardButton, kMiddleButton, kSecondaryButton,
                                       kBackButton}));
  // Four full clicks on the tile have gone by, none of them with the primary button.
  EXPECT_EQ(taps, 0);
  click(tile, 1);
  settle();
  EXPECT_EQ(taps, 1);
}

// Tiles in a column keep the painted layout's row heights, take the column's width and start their
// title past the leading part's room.
TEST_F(RendererTest, ListTilesInAColumnTakeTheRowHeightsAndTheWidth) {
  // The height is the whole row's, and titleX is the title label's left edge measured from the
  // row's.
  struct Case {
    const char* name;
    ListTileProps tile;
    int height;
    int titleX;
  };
  const Case cases[] = {
      {"one line", {.title = Text("Title")}, 56, 16},
      {"with a subtitle", {.title = Text("Title"), .subtitle = Text("Sub")}, 72, 16},
      {"three lines", {.title = Text("Title"), .subtitle = Text("Sub"), .isThreeLine = true}, 88, 16},
      {"dense", {.title = Text("Title"), .dense = true}, 48, 16},
      {"dense with a subtitle", {.title = Text("Title"), .subtitle = Text("Sub"), .dense = true}, 64, 16},
      {"with a leading icon", {.leading = Icon(Icons::add), .title = Text("Title")}, 56, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the tap handler goes on a copy.
    ListTileProps tile = c.tile;
    tile.onTap = [] {};
    embedder_->run(Column({.mainAxisSize = MainAxisSize::min, .children = {ListTile(tile)}}));
    settleLayout();
    // Looked up anew for each case, because every run hands the embedder a new tree.
    GtkWidget* row = embedder_->renderer().widgetFor(idOf<ListTilePrimitiveProps>());
    GtkWidget* title = labelWithText(host_, "Title");
    ASSERT_TRUE(row && title);
    EXPECT_EQ(gtk_widget_get_allocated_height(row), c.height);
    EXPECT_EQ(gtk_widget_get_allocated_width(row), gtk_widget_get_allocated_width(host_));
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(title, row, 0, 0, &x, &y));
    EXPECT_EQ(x, c.titleX);
  }
}

TEST_F(RendererTest, ChipsDrawTheirOwnColoursAndSelectedState) {
  ThemeData theme = ThemeData::light();
  // A colour of the test's own, so the first case's border can be matched to the theme and not to
  // some default.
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
  // The first case leaves the border to the theme and is not selected; the second sets both its
  // selected colour and its border, which must win over the theme's outline.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    embedder_->run(
        Theme({.data = theme,
               .child = Align({.alignment = Alignments::topLeft, .child = Chip(c.chip)})}));
    settleLayout();
    GtkWidget* chip = embedder_->renderer().widgetFor(idOf<ChipPrimitiveProps>());
    ASSERT_NE(chip, nullptr);
    // Half the height keeps the sampled points away from the corners.
    int middle = gtk_widget_get_allocated_height(chip) / 2;
    // Column 0 lies on the left border and column 5 past it, on the background. The mask drops the
    // alpha byte, so 0xffcc0000 is compared as 0xcc0000.
    EXPECT_EQ(drawnAt(window_, chip, 0, middle), c.border.argb & 0xffffff);
    EXPECT_EQ(drawnAt(window_, chip, 5, middle), c.background.argb & 0xffffff);
    // Selection is expressed as GTK's checked state, so it can be read from the widget without
    // looking at its colours.
    EXPECT_EQ(bool(gtk_widget_get_state_flags(chip) & GTK_STATE_FLAG_CHECKED), c.chip.selected);
    EXPECT_TRUE(gtk_widget_is_sensitive(chip));
  }
  // A disabled chip is insensitive, so accessibility reads it as disabled too.
  embedder_->run(
      Align({.alignment = Alignments::topLeft,
             .child = Chip({.label = Text("chip"), .selected = true, .enabled = false})}));
  settleLayout();
  GtkWidget* chip = embedder_->renderer().widgetFor(idOf<ChipPrimitiveProps>());
  ASSERT_NE(chip, nullptr);
  EXPECT_FALSE(gtk_widget_is_sensitive(chip));
  // Disabling must not clear the selection: the two states are kept side by side.
  EXPECT_TRUE(gtk_widget_get_state_flags(chip) & GTK_STATE_FLAG_CHECKED);
}

}  // namespace
}  // namespace ui::render_gtk
