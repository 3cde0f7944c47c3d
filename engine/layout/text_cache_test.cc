// Shaped text kept across frames: paragraphs laid out from kept lines measure and paint as those
// laid out afresh, lines are kept per text, look and width, and the cache stays in its bound.
#include <gtest/gtest.h>

#include <cairo.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/layout/frame_layout.h"
#include "engine/layout/paragraph.h"
#include "engine/layout/render_tree.h"
#include "engine/layout/text_cache.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

// Long enough to take more than two lines at 180 px, which the first test checks.
const char* kLong =
    "The crew arrives between eight and ten, checks the furnace, replaces the filter and leaves "
    "the invoice on the kitchen table.";

// Paragraphs that break in each way a paragraph can.
Widget Texts() {
  // The fixed width is what makes the long text break. Three of the paragraphs share text and
  // width and differ only in line limit and overflow, so a cache that ignored those would mix them
  // up.
  auto sized = [](double w, Widget child) { return SizedBox({.width = w, .child = std::move(child)}); };
  return App({.home = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {
                       Text("Invoice", {.key = ValueKey("short")}),
                       sized(180, Text(kLong, {.key = ValueKey("wrapped")})),
                       sized(180, Text(kLong, {.key = ValueKey("ellipsis"),
                                               .maxLines = 2,
                                               .overflow = TextOverflow::ellipsis})),
                       sized(180, Text(kLong, {.key = ValueKey("cut"), .maxLines = 1})),
                       sized(300, Text("Due", {.key = ValueKey("centred"),
                                               .textAlign = TextAlign::center})),
                       RichText(TextSpan{.children = {{.text = "Paid "},
                                                      {.text = "in full",
                                                       .style = TextStyle{.color = Colors::red,
                                                                          .fontWeight = 700}}}},
                                {.key = ValueKey("rich")}),
                       sized(300, Text(kLong, {.key = ValueKey("large"),
                                               .style = TextStyle{.fontSize = 20}})),
                       Text(kLong, {.key = ValueKey("unwrapped"), .softWrap = false}),
                   }})});
}

// Each key must belong to a paragraph in Texts, since layOut looks up every one. Their number is
// also the least count of hits the first test expects.
const char* const kKeys[] = {"short", "ellipsis", "wrapped", "cut", "centred", "rich", "large",
                             "unwrapped"};

struct Picture {
  std::map<std::string, Rect> rects;
  std::map<std::string, int> lines;
  std::vector<unsigned char> pixels;
};

// Lays Texts out in a tester of its own and paints it.
Picture layOut() {
  // A new tester for each call gives a new tree, so a second call has to make its paragraphs
  // again.
  WidgetTester t(TesterOptions{.size = {600, 500}});
  t.pumpWidget(Texts());
  RenderTree& tree = EngineLayout::of(t.binding())->tree();
  Picture p;
  for (const char* key : kKeys) {
    // The cast gives null for any other kind of box. The failure is then reported with its key,
    // and the loop goes on to the remaining paragraphs.
    auto* box = dynamic_cast<RenderParagraph*>(
        EngineLayout::of(t.binding())->boxOf(t.findOne(find::byKey(ValueKey(key)))));
    EXPECT_TRUE(box) << key;
    if (!box) continue;
    p.rects[key] = box->globalRect();
    p.lines[key] = box->lineCount();
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 500);
  cairo_t* cr = cairo_create(s);
  tree.paint(cr, Colors::white);
  // Cairo asks for a flush before the pixels are read directly.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // The stride is the length of a row in bytes, at least 600 * 4 = 2400, so 500 rows come to
  // 1,200,000 bytes or more. They are copied because the surface owns them and is destroyed below.
  p.pixels.assign(data, data + cairo_image_surface_get_stride(s) * 500);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return p;
}

// The shared cache at a capacity for one test, as it was afterwards.
class CacheCapacity {
 public:
  // The old capacity is read in the initialiser, before the body changes it. Clearing first keeps
  // layouts from earlier tests out of this one.
  explicit CacheCapacity(std::size_t bytes) : before_(TextLayoutCache::shared().capacity()) {
    TextLayoutCache::shared().clear();
    TextLayoutCache::shared().setCapacity(bytes);
  }
  ~CacheCapacity() {
    // Without this, the test's layouts would stay in the shared cache as far as the restored
    // capacity allows.
    TextLayoutCache::shared().clear();
    TextLayoutCache::shared().setCapacity(before_);
  }

 private:
  std::size_t before_;
};

TEST(TextLayoutCache, ParagraphsFromKeptLinesMeasureAndPaintAsThoseLaidOutAfresh) {
  Picture fresh;
  {
    // At capacity 0 insert returns at once, so every paragraph here is laid out without the cache.
    // The inner block ends this setting before the next one starts.
    CacheCapacity none(0);
    fresh = layOut();
    EXPECT_EQ(TextLayoutCache::shared().size(), 0u);
  }
  CacheCapacity some(8u << 20);
  Picture first = layOut();
  // Clearing the cache does not reset its counters, so only the difference across the second
  // layOut means anything.
  auto hits = TextLayoutCache::shared().stats().hits;
  Picture again = layOut();
  EXPECT_GE(TextLayoutCache::shared().stats().hits, hits + std::size(kKeys))
      << "the second tree takes every paragraph's lines from the cache";
  for (const char* key : kKeys) {
    EXPECT_EQ(first.rects[key], fresh.rects[key]) << key;
    EXPECT_EQ(again.rects[key], fresh.rects[key]) << key;
    EXPECT_EQ(again.lines[key], fresh.lines[key]) << key;
  }
  // More than two lines here shows that the limit of 2 on the same text at the same width really
  // cuts something off.
  EXPECT_GT(fresh.lines["wrapped"], 2);
  EXPECT_EQ(fresh.lines["ellipsis"], 2);
  // Compared inside EXPECT_TRUE so that a failure does not print the pixel vectors.
  EXPECT_TRUE(first.pixels == fresh.pixels);
  EXPECT_TRUE(again.pixels == fresh.pixels);
}

TEST(TextLayoutCache, LinesAreKeptPerTextLookAndWidth) {
  CacheCapacity some(8u << 20);
  // Width and font size are notifiers, so one paragraph in one tree is laid out again as they
  // change, where the first test builds a new tree each time.
  auto width = std::make_shared<ValueNotifier<double>>(400.0);
  auto size = std::make_shared<ValueNotifier<double>>(14.0);
  WidgetTester t(TesterOptions{.size = {600, 500}});
  t.pumpWidget(App({.home = Align(
                        {.alignment = Alignments::topLeft,
                         .child = ListenableBuilder(
                             {.listenable = width, .builder = [&](BuildContext&, const Widget&) {
                                return ListenableBuilder(
                                    {.listenable = size, .builder = [&](BuildContext&, const Widget&) {
                                       return SizedBox(
                                           {.width = width->value(),
                                            .child = Text(kLong, {.key = ValueKey("it"),
                                                                  .style = TextStyle{
                                                                      .fontSize = size->value()}})});
                                     }});
                              }})})}));
  // Looks the box up at each call, so no reference is held across a pump. A box of another kind
  // makes the cast throw.
  auto paragraph = [&]() -> RenderParagraph& {
    return dynamic_cast<RenderParagraph&>(
        *EngineLayout::of(t.binding())->boxOf(t.findOne(find::byKey(ValueKey("it")))));
  };
  struct Step {
    double width, size;
  };
  // Each look and width once, then each again: the second time lays out the same as the first.
  const Step steps[] = {{400, 14}, {150, 14}, {400, 20}, {150, 20}};
  std::vector<std::pair<Size, int>> seen;
  for (int round = 0; round < 2; ++round) {
    for (const Step& s : steps) {
      width->setValue(s.width);
      size->setValue(s.size);
      t.pump();
      std::pair<Size, int> got{paragraph().size(), paragraph().lineCount()};
      // s refers into steps, so &s - steps is its index: {150, 14} has index 1 and is held against
      // seen[1]. Copying s in the loop would break this.
      if (round == 0)
        seen.push_back(got);
      else
        EXPECT_EQ(got, seen[&s - steps]) << s.width << " px wide at " << s.size << " px";
    }
  }
  // The rounds would also agree if every step got the same lines, so these checks show that the
  // steps differ. Steps 0 and 1 differ only in width, 0 and 2 only in size.
  EXPECT_GT(seen[1].second, seen[0].second) << "narrower breaks more lines";
  EXPECT_GT(seen[2].first.height, seen[0].first.height) << "larger is taller";
  EXPECT_GT(seen[3].second, seen[2].second);
}

TEST(TextLayoutCache, StaysWithinItsBoundLettingTheLeastRecentlyUsedGo) {
  // A text of about 133 bytes counts 768 + 50 * 133 = 7418 plus 96 a line, so these 65,536 bytes
  // hold at most eight.
  TextLayoutCache cache(64 * 1024);
  auto text = [](int i) {
    RawTextProps p;
    p.text = "Job " + std::to_string(i) + " · " + kLong;
    p.style.fontSize = 14;
    return p;
  };
  // The style goes only into the key; the layout itself gets just text and width. insert takes its
  // own reference, so the one made here is dropped, which frees the layout if the cache declined
  // it.
  auto lay = [&](const RawTextProps& p, int width) {
    PangoLayout* l = pango_layout_new(layoutPangoContext());
    pango_layout_set_text(l, p.text.c_str(), int(p.text.size()));
    pango_layout_set_width(l, width);
    cache.insert(p, l);
    g_object_unref(l);
  };
  lay(text(0), 200 * PANGO_SCALE);
  // No ellipsizing and a height of -1 are Pango's defaults for a new layout, hence what insert
  // read from it. The lookups below each change one part of this key.
  ASSERT_TRUE(cache.find(text(0), 200 * PANGO_SCALE, PANGO_ELLIPSIZE_NONE, -1));
  EXPECT_FALSE(cache.find(text(0), 300 * PANGO_SCALE, PANGO_ELLIPSIZE_NONE, -1)) << "other width";
  EXPECT_FALSE(cache.find(text(0), 200 * PANGO_SCALE, PANGO_ELLIPSIZE_END, -1)) << "ellipsized";
  RawTextProps bold = text(0);
  bold.style.fontWeight = 700;
  EXPECT_FALSE(cache.find(bold, 200 * PANGO_SCALE, PANGO_ELLIPSIZE_NONE, -1)) << "other look";

  std::size_t most = 0;
  for (int i = 1; i < 200; ++i) {
    lay(text(i), 200 * PANGO_SCALE);
    // The first one is used all along and stays; the others go oldest first.
    EXPECT_TRUE(cache.find(text(0), 200 * PANGO_SCALE, PANGO_ELLIPSIZE_NONE, -1)) << i;
    most = std::max(most, cache.bytes());
    EXPECT_LE(cache.bytes(), cache.capacity());
  }
  EXPECT_LT(cache.size(), 199u) << "some were let go";
  // Shows that eviction stops once there is room: a cache that emptied itself at each insert would
  // pass the bound check too.
  EXPECT_GT(most, cache.capacity() / 2);
  // The last text put in is still there, while text 1, never looked up since its insertion, has
  // long gone.
  EXPECT_TRUE(cache.find(text(199), 200 * PANGO_SCALE, PANGO_ELLIPSIZE_NONE, -1));
  EXPECT_FALSE(cache.find(text(1), 200 * PANGO_SCALE, PANGO_ELLIPSIZE_NONE, -1));

  cache.setCapacity(0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  lay(text(1), 200 * PANGO_SCALE);
  EXPECT_EQ(cache.size(), 0u) << "a capacity of 0 keeps nothing";
}

}  // namespace
}  // namespace ui
