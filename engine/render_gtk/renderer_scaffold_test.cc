// The navigator's pages and the layers beside them.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

// The overlay's id is read from the element tree and the renderer turns it into a GTK widget, so
// the sizes compared are those GTK really allocated. Equality with the host in both directions
// means the snack bar layer takes no room from the pages.
TEST_F(RendererTest, PagesFillTheWindowBesideTheSnackBarLayer) {
  embedder_->run(App({.home = Column({.children = {Text("top")}})}));
  settleLayout();
  std::uint64_t overlay = 0;
  visitTree(*embedder_->binding().rootElement(), [&](Element& e) {
    // Elements of other classes give null from the cast and are passed over. Should several report
    // this kind, the last one visited gives the id.
    if (auto* r = dynamic_cast<RenderElement*>(&e); r && std::string(r->kind()) == "Overlay")
      overlay = r->id();
  });
  GtkWidget* pages = embedder_->renderer().widgetFor(overlay);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(gtk_widget_get_allocated_width(pages), gtk_widget_get_allocated_width(host_));
  EXPECT_EQ(gtk_widget_get_allocated_height(pages), gtk_widget_get_allocated_height(host_));
}

// A sheet sits on the window's bottom edge, as wide as the window and as tall as its content, in
// its own colour or white.
TEST_F(RendererTest, ABottomSheetSpansTheWindowAtTheBottomAsTallAsItsContent) {
  // Content of known height, so that a sheet as tall as its content must measure exactly 120.
  WidgetBuilder box = [](BuildContext&) -> Widget {
    return SizedBox({.height = 120, .child = Text("sheet")});
  };
  // Rows of text that would wrap at a narrow width: the sheet still sits on the bottom edge, not
  // below it.
  WidgetBuilder tiles = [](BuildContext&) -> Widget {
    std::vector<Widget> rows;
    for (const char* title : {"Standard export", "Payroll export", "Cancel"})
      rows.push_back(ListTile({.leading = Icon(Icons::add),
                               .title = Text(title),
                               .subtitle = Text("Employee, date and hours for the payroll import"),
                               .onTap = [] {}}));
    return Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
  };
  struct Case {
    const char* name;
    WidgetBuilder content;
    std::optional<Color> background;
    int windowWidth;
    int width;
    std::optional<int> height;  // none: whatever its content needs, less than the window's
    // The colour expected in the drawn pixel as 0xRRGGBB, without the alpha: a background of
    // 0xff00aa00 is compared as 0x00aa00.
    std::uint32_t drawn;
  };
  const Case cases[] = {
      {"a box of fixed height", box, Color(0xff00aa00), 400, 400, 120, 0x00aa00},
      {"list tiles with wrapping subtitles, no colour", tiles, std::nullopt, 400, 400,
       std::nullopt, 0xffffff},
      {"in a wide window", box, Color(0xffcc0000), 1000, 1000, 120, 0xcc0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gtk_window_resize(GTK_WINDOW(window_), c.windowWidth, 300);
    runPlainPage();
    // A resize is only a request until the main loop has handled it, so this lays out up to 50
    // times and stops once the host has the new width. The assertion after it keeps the sheet from
    // being measured against the width of the case before.
    for (int i = 0; i < 50 && gtk_widget_get_allocated_width(host_) != c.windowWidth; ++i)
      settleLayout();
    ASSERT_EQ(gtk_widget_get_allocated_width(host_), c.windowWidth);
    ASSERT_NE(page_, nullptr);
    (void)showModalBottomSheetAny(*page_,
                                  {.builder = c.content, .backgroundColor = c.background});
    settleLayout();
    GtkWidget* sheet = embedder_->renderer().widgetFor(idOf<BottomSheetProps>());
    ASSERT_NE(sheet, nullptr);
    // A kind without a native widget is shown as a label with its name in brackets, so finding
    // this label would mean that the sheet fell back to that.
    EXPECT_EQ(labelWithText(sheet, "[BottomSheet]"), nullptr);
    GtkAllocation a;
    gtk_widget_get_allocation(sheet, &a);
    EXPECT_EQ(a.width, c.width);
    // The height of wrapped text depends on the font, so the list tiles only have to stay below
    // the host's height.
    if (c.height)
      EXPECT_EQ(a.height, *c.height);
    else
      EXPECT_LT(a.height, gtk_widget_get_allocated_height(host_));
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(sheet, host_, 0, 0, &x, &y));
    EXPECT_EQ(x, (c.windowWidth - c.width) / 2);
    // Top edge plus height must give the host's height: in a host 300 high, a sheet of 120 has to
    // start at 180.
    EXPECT_EQ(y + a.height, gtk_widget_get_allocated_height(host_));
    // Failed EXPECT checks do not end the test by themselves. After one, in this case or an
    // earlier one, the pixel is not read, as a misplaced sheet would make its colour meaningless.
    if (HasFailure()) return;
    // One pixel is sampled, at mid width and just under the top edge: (200, 2) in a sheet 400
    // wide.
    EXPECT_EQ(drawnAt(window_, sheet, a.width / 2, 2), c.drawn) << "the sheet shows";
  }
}

// The drag handle a sheet asks for stands centred above its content; without it the content
// starts at the sheet's top.
TEST_F(RendererTest, ABottomSheetShowsItsDragHandleOnlyWhenAskedFor) {
  for (bool handle : {true, false}) {
    SCOPED_TRACE(handle ? "with a handle" : "without");
    runPlainPage();
    settleLayout();
    ASSERT_NE(page_, nullptr);
    (void)showModalBottomSheetAny(*page_, {.builder = [](BuildContext&) -> Widget {
                                            return Text("content");
                                          },
                                          .showDragHandle = handle});
    settleLayout();
    GtkWidget* sheet = embedder_->renderer().widgetFor(idOf<BottomSheetProps>());
    ASSERT_NE(sheet, nullptr);
    // The bar hangs on the sheet as object data and is expected in both passes: a sheet without a
    // handle hides its bar instead of lacking one. Hence the check below is on visibility.
    auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(sheet), "ui-drag-handle"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(gtk_widget_get_visible(bar), handle);
    GtkWidget* content = labelWithText(sheet, "content");
    ASSERT_NE(content, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(content, sheet, 0, 0, &x, &y));
    // A hidden bar must leave no gap, so the content starts at 0, and there is no bar geometry
    // left to measure in this pass.
    if (!handle) {
      EXPECT_EQ(y, 0);
      continue;
    }
    GtkAllocation b, s;
    gtk_widget_get_allocation(bar, &b);
    gtk_widget_get_allocation(sheet, &s);
    EXPECT_EQ(b.width, 32);
    EXPECT_EQ(b.height, 4);
    int bx = 0, by = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(bar, sheet, 0, 0, &bx, &by));
    // In a sheet 400 wide the bar starts at (400 - 32) / 2 = 184.
    EXPECT_EQ(bx, (s.width - 32) / 2);
    EXPECT_EQ(by, 9);
    // The bar covers the rows from 9 up to 13, so content at 22 or lower leaves at least 9 pixels
    // free beneath it.
    EXPECT_GE(y, 22) << "the content starts below the handle";
  }
}

}  // namespace
}  // namespace ui::render_gtk

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, AnAppBarKeepsItsHeightAndPlacesItsTitleAsAsked) {
  for (bool centered : {false, true}) {
    SCOPED_TRACE(centered ? "centred" : "at the start");
    embedder_->run(Scaffold({
        .appBar = AppBar({.leading = Center(Text("mark")),
                          .title = Text("Help"),
                          .centerTitle = centered}),
        .body = Text("short page"),
    }));
    settle();
    GtkWidget* title = labelWithText(host_, "Help");
    ASSERT_NE(title, nullptr);
    // The alignment is read as a widget property, so the check depends on neither the window's
    // width nor the font.
    EXPECT_EQ(gtk_widget_get_halign(title), centered ? GTK_ALIGN_CENTER : GTK_ALIGN_START);
    // The centred mark does not stretch the bar over the page.
    GtkWidget* mark = labelWithText(host_, "mark");
    // Without this check a bar that dropped its leading widget would pass the height test below
    // without having been put to it.
    ASSERT_NE(mark, nullptr);
    GtkAllocation a;
    // The height is taken from the widget that holds the title. Only an upper limit is set, so a
    // lower bar passes too.
    gtk_widget_get_allocation(gtk_widget_get_parent(title), &a);
    EXPECT_LE(a.height, 64);
  }
}

}  // namespace
}  // namespace ui::render_gtk

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, TheFloatingButtonFloatsOverTheBodyWhereItsLocationSays) {
  using L = FloatingActionButtonLocation;
  struct Case {
    const char* name;
    L location;
    bool centred;  // else at the end
  };
  for (const Case& c : {Case{"end", L::endFloat, false}, Case{"centre", L::centerFloat, true}}) {
    SCOPED_TRACE(c.name);
    embedder_->run(App({.home = Scaffold({
                            .body = SizedBox({.key = ValueKey("body")}),
                            .floatingActionButton = FloatingActionButton(
                                {.onPressed = [] {}, .child = Icon(Icons::add)}),
                            .floatingActionButtonLocation = c.location,
                        })}));
    settleLayout();
    GtkWidget* button = only(GTK_TYPE_BUTTON);
    ASSERT_NE(button, nullptr);
    GtkWidget* scaffold = embedder_->renderer().widgetFor(idOf<ScaffoldPrimitiveProps>());
    ASSERT_NE(scaffold, nullptr);
    int x = 0, y = 0;
    // The button's corner in the scaffold's own coordinates, so that the margins below are
    // measured from the scaffold's edges.
    ASSERT_TRUE(gtk_widget_translate_coordinates(button, scaffold, 0, 0, &x, &y));
    const int w = gtk_widget_get_allocated_width(scaffold), h = gtk_widget_get_allocated_height(scaffold);
    const int bw = gtk_widget_get_allocated_width(button), bh = gtk_widget_get_allocated_height(button);
    // In both locations the button's bottom edge stays 16 above the scaffold's. With a button 56
    // wide in a scaffold of 400, the end location gives x = 400 - 16 - 56 = 328 and the centre one
    // x = 172. The centre is allowed one pixel of error, since an odd remainder cannot be split
    // evenly.
    EXPECT_EQ(y + bh, h - 16);
    if (c.centred)
      EXPECT_NEAR(x + bw / 2.0, w / 2.0, 1);
    else
      EXPECT_EQ(x + bw, w - 16);
    // Stays 0 if no element carries the body's key, so a missing body fails the comparison below
    // instead of passing unnoticed.
    int bodyHeight = 0;
    visitTree(*embedder_->binding().rootElement(), [&](Element& e) {
      auto* r = dynamic_cast<RenderElement*>(&e);
      if (r && r->widget()->key() == ValueKey("body"))
        bodyHeight = gtk_widget_get_allocated_height(embedder_->renderer().widgetFor(r->id()));
    });
    EXPECT_EQ(bodyHeight, h) << "the button takes no room from the body";
  }
}

}  // namespace
}  // namespace ui::render_gtk
