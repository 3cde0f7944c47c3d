/*
 * Renders small documents with render() and reads the PDF bytes back through a Read object,
 * comparing text, positions, page breaks, links, images, codes and fonts with what the blocks
 * asked for. Most tests build their blocks, wrap them with documentOf() and take the faces from
 * fonts(), the one FontSet they share. Expected positions are in points from the page's top left
 * corner and are worked out from the page size, margins, padding and gaps. Where font metrics
 * matter, a test measures a line first or compares two printed items instead of naming a height.
 * The last test checks little and leaves a picture for a person to look at.
 */
#include "platform/pdf/pdf.h"

#include "base/testing/build_paths.h"
#include "platform/pdf/testing/pdf_read.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <poppler.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace pdf {
namespace {

namespace fs = std::filesystem;
using namespace pdf::testing;  // NOLINT(google-build-using-namespace)

// The Nunito files scripts/assets installs in the source tree.
const FontSet& fonts() {
  // Loaded at the first call and kept until the process ends, because loading reads the font files
  // and nearly every test needs the set.
  static const std::shared_ptr<FontSet> set =
      FontSet::load({base::testing::sourcePath("assets/fonts")});
  return *set;
}

// Keeps the default Letter page and 40 point margins, so the body spans x 40 to 572 and y 40 to
// 752, which is 712 points high. Tests with literal coordinates count on these numbers. The
// constant creation date keeps the time of rendering out of the bytes.
Document documentOf(std::vector<Block> body) {
  Document doc;
  doc.body = std::move(body);
  doc.creationDate = "2026-03-01T10:00:00";
  return doc;
}

TEST(PdfText, ScriptsAndSymbolsRoundTrip) {
  const std::vector<std::string> texts = {
      "Plain Latin with accents: café, Müller, Ñandú",
      "Ελληνικά: Καλημέρα κόσμε",
      "Кириллица: Привет, мир",
      "Done ✓ and open ○",
  };
  std::vector<Block> body;
  for (const std::string& t : texts) body.push_back(Text{t});
  // The symbols here go through the bold face and through the underline and strike attributes as
  // well, where the fallback to another face has to work too.
  body.push_back(Text{"Bold ✓", TextStyle{.size = 14, .bold = true}});
  body.push_back(Text{"Struck ○", TextStyle{.underline = true, .strike = true}});
  Read read(render(documentOf(body), fonts()));
  ASSERT_TRUE(read.ok());
  std::string text = read.allText();
  for (const std::string& t : texts) EXPECT_NE(text.find(t), std::string::npos) << t;
  EXPECT_NE(text.find("Bold ✓"), std::string::npos);
  EXPECT_NE(text.find("Struck ○"), std::string::npos);
}

TEST(PdfText, MarkupCharactersPrintAsTheyAre) {
  // The tags and the ampersand must come back character for character. Had the text been parsed as
  // markup, the tags would be missing from the page or the layout would have failed.
  Read read(
      render(documentOf({Text{"<b>not bold</b> & <span foreground='red'>x</span>"}}), fonts()));
  EXPECT_NE(read.allText().find("<b>not bold</b> & <span foreground='red'>x</span>"),
            std::string::npos);
}

TEST(PdfText, ClampEndsInAnEllipsisAndMeasureFollowsWidth) {
  // Sixty words need far more than two lines at 300 points, so the clamp really has something to
  // cut.
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "word" + std::to_string(i) + " ";
  Text clamped{longText, TextStyle{.maxLines = 2}};
  Text one{"x"};
  // The height of a single line serves as the unit, so the expectations hold for whatever metrics
  // the loaded face has.
  double lineHeight = measure(one, 300, fonts()).height;
  EXPECT_NEAR(measure(clamped, 300, fonts()).height, 2 * lineHeight, 0.5);
  Text free{longText};
  EXPECT_GT(measure(free, 150, fonts()).height, measure(free, 400, fonts()).height);

  // The next block follows two lines down (the cut words stay in the PDF's text of the ellipsis).
  Read read(render(documentOf({Box{.children = {clamped}, .width = 300}, Text{"after"}}), fonts()));
  // The Box has no padding and the document no gap, so the distance between the two tops is
  // exactly the height of the clamped text.
  auto first = read.find(0, "word0"), after = read.find(0, "after");
  ASSERT_TRUE(first && after);
  EXPECT_NEAR(after->top - first->top, 2 * lineHeight, 1);
}

TEST(PdfText, CharacterNoFaceHasPrintsABox) {
  // U+13000, an Egyptian hieroglyph: neither Nunito nor DejaVu Sans has it.
  Read read(render(documentOf({Text{"\xF0\x93\x80\x80", TextStyle{.size = 30}}}), fonts()));
  // The glyph starts at the margin corner (40, 40) and is 30 points in size, so this region covers
  // it. An empty page would give no dark pixels at all.
  EXPECT_GT(read.darkPixels(0, 30, 30, 120, 90), 20);
}

TEST(PdfFlow, EveryRowAndLineAppearsOnceAcrossPages) {
  // Zero-padded tokens: none is part of another, and the text reader may glue cells together.
  auto token = [](char kind, int i, const char* tail = "") {
    // Token ('r', 7, "a") gives "r0007a". With a four digit number and a one letter tail that is
    // six characters and the terminator, well inside the buffer.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%04d%s", kind, i, tail);
    return std::string(buf);
  };
  Table table{.columns = {{3}, {1}}, .border = Color::hex(0xe0e0e0)};
  table.header.push_back(TableRow{{Text{"Description"}, Text{"Qty"}}});
  for (int i = 0; i < 300; ++i) {
    // The first cell has two lines, a and b, so a row cut between its lines would show them on
    // different pages.
    table.rows.push_back(TableRow{
        {Column{{Text{token('r', i, "a")}, Text{token('r', i, "b")}}}, Text{token('q', i)}}});
  }
  std::string paragraph;
  for (int i = 0; i < 900; ++i) paragraph += token('p', i) + " ";

  Read read(render(documentOf({table, Spacer{20}, Text{paragraph}}), fonts()));
  // Guards the checks below: on only a few pages there would be hardly any breaks at which a row
  // could be split or lost.
  ASSERT_GT(read.pages(), 5);
  // Each page's text is extracted once up front, because the loops below search it for 1800
  // tokens.
  std::vector<std::string> pages;
  for (int p = 0; p < read.pages(); ++p) pages.push_back(read.text(p));
  // The page holding the token, or -1 unless it is printed exactly once.
  auto pageOf = [&](const std::string& needle) {
    // `page` ends as the last page with a match and `seen` as the total over the pages. A token
    // missing (0) and a token printed twice (2) both give -1, so one check for a value of at least
    // 0 catches loss and repetition.
    int page = -1, seen = 0;
    for (int p = 0; p < int(pages.size()); ++p) {
      int n = count(pages[p], needle);
      if (n > 0) page = p;
      seen += n;
    }
    return seen == 1 ? page : -1;
  };
  for (int i = 0; i < 300; ++i) {
    int a = pageOf(token('r', i, "a"));
    ASSERT_GE(a, 0) << "row " << i;
    ASSERT_EQ(pageOf(token('r', i, "b")), a) << "row " << i << " was split";
    ASSERT_EQ(pageOf(token('q', i)), a) << "row " << i << " was split";
  }
  // The paragraph may break between any two lines, so its tokens are not tied to a page; each must
  // still be printed exactly once.
  for (int i = 0; i < 900; ++i) ASSERT_GE(pageOf(token('p', i)), 0) << i;
  // repeatHeader is off by default, so the header stays on the table's first page however many
  // pages follow.
  EXPECT_EQ(count(read.allText(), "Description"), 1);
}

// The rules of a table broken over pages close the part on each page and open the next one.
TEST(PdfFlow, TableRulesCloseEachPagesPartOfTheTable) {
  // Rows 32 points high: 22 fit from the top margin (40) to 744, the rest go on page two.
  Table table{.columns = {{1}, {1}}, .border = Color::hex(0x000000), .borderWidth = 2};
  // A 20 point Spacer plus the default cell padding of 6 above and below makes the 32 points. A
  // 23rd row would need 736 of the page's 712, so eight rows are left for page two.
  for (int i = 0; i < 30; ++i) table.rows.push_back(TableRow{{Spacer{20}, Spacer{20}}});
  Read read(render(documentOf({table}), fonts()));
  ASSERT_EQ(read.pages(), 2);
  // Dark at (x, y) in points on the page, drawn at 72 dpi on white.
  auto darkAt = [&](int pageIndex, int x, int y) {
    // One pixel per point, so the probes can use page coordinates directly as pixel indexes.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 612, 792);
    cairo_t* cr = cairo_create(surface);
    // Poppler paints only the page's content, and a new surface starts out black. Without the
    // white ground each probe would read as dark.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PopplerPage* page = read.page(pageIndex);
    poppler_page_render(page, cr);
    // The page comes with a reference that the caller has to give back.
    g_object_unref(page);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached the memory.
    cairo_surface_flush(surface);
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // RGB24 keeps each pixel in 32 bits, with blue in the lowest byte. The value is copied out
    // here because destroying the surface releases the data.
    std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
    cairo_surface_destroy(surface);
    // The rules are black on white, so a single channel tells them apart; half intensity leaves
    // room for smoothed edges.
    return (pixel & 0xff) < 128;
  };
  struct Probe {
    int page, x, y;
    bool dark;
    const char* what;
  };
  // x 306 is the middle of 40 to 572, where two equal columns meet. The horizontal rules are
  // probed at 300, beside that line, so a vertical rule cannot be mistaken for one. On page two
  // the last rule is at 40 + 8 × 32 = 296.
  for (const Probe& p : std::vector<Probe>{
           {0, 300, 40, true, "top rule"},
           {0, 40, 400, true, "left rule"},
           {0, 306, 400, true, "rule between the columns"},
           {0, 300, 744, true, "bottom rule of page one's part"},
           {0, 40, 760, false, "left rule running on below the last row"},
           {0, 300, 770, false, "rule below the last row"},
           {1, 300, 40, true, "top rule of page two's part"},
           {1, 572, 100, true, "right rule on page two"},
           {1, 300, 296, true, "bottom rule after the eighth row"},
           {1, 40, 320, false, "left rule running on below the table"},
       })
    EXPECT_EQ(darkAt(p.page, p.x, p.y), p.dark) << p.what;
}

// A repeated header opens every page the table runs onto, and only those; a table without it
// shows its header once.
TEST(PdfFlow, RepeatedHeaderOpensEachPageOfTheTable) {
  // Both settings run over the same content, so the difference in header counts comes from the
  // flag alone.
  for (const bool repeat : {true, false}) {
    Table table{.columns = {{1}, {1}}, .repeatHeader = repeat};
    table.header.push_back(TableRow{{Text{"Heading"}, Text{"Qty"}}});
    for (int i = 0; i < 120; ++i) table.rows.push_back(TableRow{{Text{"row"}, Text{"1"}}});
    Read read(render(documentOf({Text{"Before"}, table, Text{"After"}}), fonts()));
    // At least three pages are needed, so that the table both continues onto a page and runs on
    // from it again.
    ASSERT_GT(read.pages(), 2);
    for (int p = 0; p < read.pages(); ++p) {
      const std::string page = read.text(p);
      // A last page may hold nothing but "After", and a repeated header must not appear there.
      const bool hasRows = count(page, "row") > 0;
      // The conditional operator binds last, so this reads as ((repeat && hasRows) || p == 0) ? 1
      // : 0. Page one has the header in both settings.
      EXPECT_EQ(count(page, "Heading"), (repeat && hasRows) || p == 0 ? 1 : 0)
          << "page " << p << (repeat ? " repeated" : " once");
      if (repeat && hasRows) EXPECT_LT(page.find("Heading"), page.find("row")) << "page " << p;
    }
  }
}

TEST(PdfFlow, BlockTallerThanAPageDoesNotStopTheFlow) {
  std::vector<Block> lines;
  for (int i = 0; i < 120; ++i) lines.push_back(Text{"boxed " + std::to_string(i)});
  // Four ways to exceed a page: an empty box of set height, a box made tall by its lines, a row
  // with one tall child, and a picture without bytes that still keeps its 5000 points of space.
  const std::vector<std::pair<const char*, Block>> cases = {
      {"fixed box", Box{.fill = Color::hex(0xe3f2fd), .height = 2000}},
      {"box of lines", Box{.children = lines, .border = Color::hex(0xe0e0e0)}},
      {"row", Row{.children = {Box{.children = lines}, Text{"side"}}}},
      {"image", Image{.bytes = {}, .width = 100, .height = 5000}},
  };
  for (const auto& [name, block] : cases) {
    Read read(render(documentOf({Text{"before"}, block, Text{"after"}}), fonts()));
    ASSERT_TRUE(read.ok()) << name;
    ASSERT_GE(read.pages(), 2) << name;
    EXPECT_NE(read.text(0).find("before"), std::string::npos) << name;
    // Text after the tall block has to land on the last page, which shows that the flow went on
    // once the block was used up.
    EXPECT_NE(read.text(read.pages() - 1).find("after"), std::string::npos) << name;
    const std::string all = read.allText();
    // The box of set height and the picture contain no lines, so for them the check ends here.
    if (all.find("boxed") == std::string::npos) continue;
    // The line break in the searched text closes the number: "boxed 1" would otherwise also be
    // counted inside "boxed 10" and "boxed 119".
    for (int i = 0; i < 120; ++i)
      EXPECT_EQ(count(all, "boxed " + std::to_string(i) + "\n"), 1) << name << " line " << i;
  }
}

// A cell, box or paragraph longer than a page goes on over the next pages, cut between lines.
TEST(PdfFlow, ContentTallerThanAPageIsCutBetweenItsLines) {
  std::string paragraph;
  for (int i = 0; i < 300; ++i) paragraph += "word" + std::to_string(i) + " ";
  // A distinct last word shows that the final line was not dropped with the last cut.
  paragraph += "END";
  std::vector<Block> lines;
  for (int i = 0; i < 150; ++i) lines.push_back(Text{"line " + std::to_string(i)});
  // Both rows are taller than a page, one through a single large paragraph and one through a
  // Column of 150 short lines, so cuts fall inside a Text as well as between children.
  const Table table{.columns = {{.ratio = 3}, {.ratio = 1}},
                    .rows = {TableRow{.cells = {Text{paragraph, {.size = 30}}, Text{"$1.00"}}},
                             TableRow{.cells = {Column{.children = lines}, Text{"$2.00"}}}},
                    .border = Color::hex(0xe0e0e0)};
  // The same two kinds of tall content go through a table cell, a Box and a Row, since each of
  // these blocks has to be cut when it outgrows a page.
  const std::vector<std::pair<const char*, Block>> cases = {
      {"table", table},
      {"box", Box{.children = {Text{paragraph, {.size = 30}}, Column{.children = lines}},
                  .padding = Insets::all(8),
                  .border = Color::hex(0xe0e0e0)}},
      {"row", Row{.children = {Text{paragraph, {.size = 30}}, Column{.children = lines}}}},
  };
  for (const auto& [name, block] : cases) {
    Read read(render(documentOf({Text{"before"}, block, Text{"after"}}), fonts()));
    ASSERT_TRUE(read.ok()) << name;
    EXPECT_GE(read.pages(), 3) << name;
    const std::string all = read.allText();
    // "word3" but not "word30".
    auto words = [&](const std::string& word) {
      int n = 0;
      // The search moves on by one character after each match. The cast is needed because isdigit
      // is undefined for negative values, which a plain char can hold for non-ASCII bytes. At the
      // very end of the string the index yields the terminator, which is no digit.
      for (auto at = all.find(word); at != std::string::npos; at = all.find(word, at + 1))
        n += !std::isdigit(static_cast<unsigned char>(all[at + word.size()]));
      return n;
    };
    // A line cut in half could be painted on two pages and one skipped at a cut on none; a count
    // of exactly one excludes both.
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(words("word" + std::to_string(i)), 1) << name << " word " << i << all;
    EXPECT_EQ(count(all, "END"), 1) << name;
    for (int i = 0; i < 150; ++i)
      ASSERT_EQ(count(all, "line " + std::to_string(i) + "\n"), 1) << name << " line " << i;
    // Every page's text stays inside the page's margins.
    for (int p = 0; p < read.pages(); ++p)
      for (const char* probe : {"word", "line "})
        if (auto box = read.find(p, probe)) {
          // The body lies between 40 and 752; the extra point allows for rounding in the reported
          // text boxes.
          EXPECT_GE(box->top, 40 - 1) << name << " page " << p;
          EXPECT_LE(box->bottom, 792 - 40 + 1) << name << " page " << p;
        }
  }
}

TEST(PdfFlow, RunningHeaderOnEveryPageAndSpacersDroppedAtPageTop) {
  Document doc = documentOf({});
  doc.header = {Text{"Running head"}};
  // A gap follows each item, so a page break can fall right before a Spacer. If that Spacer were
  // kept, the page's first item would start 9 points lower, far outside the 0.5 allowed below.
  for (int i = 0; i < 200; ++i) {
    doc.body.push_back(Text{"item " + std::to_string(i)});
    doc.body.push_back(Spacer{9});
  }
  Read read(render(doc, fonts()));
  ASSERT_GE(read.pages(), 2);
  double firstTop = read.find(0, "item 0")->top;
  for (int p = 0; p < read.pages(); ++p) {
    EXPECT_EQ(count(read.text(p), "Running head"), 1) << p;
    // The page's first item starts where the first page's did: no gap above it.
    std::string text = read.text(p);
    // The match refers into `text`, so the string has to be a named variable that outlives it.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("item \\d+")));
    EXPECT_NEAR(read.find(p, m.str().c_str())->top, firstTop, 0.5) << p;
  }
}

TEST(PdfLayout, AlignmentsPlaceTextWhereAsked) {
  // The edges of the body: the margin of 40 and 612 - 40.
  const double left = 40, right = 572;
  // The two columns differ in height above their rules, so their labels share a bottom edge only
  // if the Row aligns its children at the bottom.
  Row signature{.children = {Column{{Text{"Signer Name"}, Spacer{4}, Rule{}, Text{"Signature"}}},
                             Column{{Spacer{14}, Rule{}, Text{"Date"}}}},
                .ratios = {5, 2},
                .gap = 16,
                .align = VAlign::Bottom};
  Read read(render(documentOf({
                       Text{"ToTheRight", TextStyle{.align = Align::Right}},
                       Text{"InTheMiddle", TextStyle{.align = Align::Center}},
                       Row{.children = {Text{"Seller"}, Text{"DocTitle"}}, .ratios = {1, 0}},
                       signature,
                   }),
                   fonts()));
  auto r = read.find(0, "ToTheRight");
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->right, right, 2);
  auto c = read.find(0, "InTheMiddle");
  ASSERT_TRUE(c);
  EXPECT_NEAR((c->left + c->right) / 2, (left + right) / 2, 2);
  auto t = read.find(0, "DocTitle");
  ASSERT_TRUE(t);
  // Ratio 0 gives the title its natural width and the ratio 1 neighbour takes the rest, which
  // pushes the title against the right margin.
  EXPECT_NEAR(t->right, right, 2);
  auto sig = read.find(0, "Signature"), date = read.find(0, "Date");
  ASSERT_TRUE(sig && date);
  EXPECT_NEAR(sig->bottom, date->bottom, 0.5);
  // The free width is 532 - 16 = 516. Five sevenths of it is about 368.6, so the second column
  // starts at 40 + 368.6 + 16, about 424.6.
  EXPECT_NEAR(date->left, left + (right - left - 16) * 5 / 7 + 16, 2);
}

TEST(PdfLayout, WrapRowWrapsOntoRuns) {
  std::vector<Block> entries;
  for (int i = 0; i < 12; ++i)
    entries.push_back(
        Column{{Text{"Label" + std::to_string(i)}, Text{"Value" + std::to_string(i)}}});
  Read read(render(documentOf({WrapRow{.children = entries, .gap = 24, .runGap = 8}}), fonts()));
  auto first = read.find(0, "Label0"), second = read.find(0, "Label1"),
       last = read.find(0, "Label11");
  ASSERT_TRUE(first && second && last);
  EXPECT_NEAR(first->top, second->top, 0.5);
  // The gap of 24 less a point of tolerance. It is a lower bound because the entry is as wide as
  // the wider of its two lines, which may be the value rather than the label.
  EXPECT_GT(second->left, first->right + 23);
  // Twelve entries do not fit into 532 points, so the last one has to sit on a lower run.
  EXPECT_GT(last->top, first->top + 10);
}

TEST(PdfLayout, CardWithBottomPartAndCentredCodeColumn) {
  // 6 × 4 card: a text column whose second part sits at the bottom, a QR column at the right.
  Document doc = documentOf(
      {Row{.children = {Column{.children = {Text{"Headline", TextStyle{.size = 22, .bold = true}},
                                            Spacer{10}, Text{"Body text"}, Spacer{.expand = true},
                                            Box{.children = {Text{"Mention code: SPRING"}},
                                                .padding = Insets::symmetric(6, 10),
                                                .border = Color::hex(0x757575),
                                                .radius = 6,
                                                .fitContent = true}},
                               .height = 252},
                        Column{.children = {QrCode{"https://book.example", 90}, Spacer{4},
                                            Text{"Scan to book", TextStyle{.size = 9}}},
                               .align = Align::Center}},
           .ratios = {1, 0},
           .gap = 12}});
  // The margins leave 288 - 36 = 252 points of height, exactly the text column's own height, so
  // its expanding Spacer pushes the box down to the bottom margin.
  doc.page = PageFormat::card();
  doc.margins = Insets::all(18);
  Read read(render(doc, fonts()));
  ASSERT_EQ(read.pages(), 1);
  auto code = read.find(0, "Mention code: SPRING"), scan = read.find(0, "Scan to book");
  ASSERT_TRUE(code && scan);
  EXPECT_NEAR(code->bottom, 288 - 18 - 6, 3);  // the box's bottom padding above the margin
  // The QR code, at 90 points, is the widest child and sets the column's natural width. The column
  // ends at 432 - 18 = 414, so its centre is at 369.
  EXPECT_NEAR((scan->left + scan->right) / 2, 432 - 18 - 45, 1);
  EXPECT_NEAR(scan->top, 18 + 90 + 4, 3);
  // The box hugs its text: its border is drawn just right of the text, not across the column.
  int x = int(code->right + 10);
  // The horizontal padding is 10, so the border runs 10 points right of the text; the strip is
  // three wide to allow for rounding.
  EXPECT_GT(read.darkPixels(0, x - 1, int(code->top), x + 2, int(code->bottom)), 0);
  // The area reaches 8 points above and below the text, beyond the vertical padding of 6, so the
  // top and bottom borders of a box as wide as the column would show up in it.
  EXPECT_EQ(read.darkPixels(0, x + 20, int(code->top) - 8, x + 60, int(code->bottom) + 8), 0);
}

TEST(PdfLayout, TableColumnsAutoRatioAndCellAlignment) {
  // Ratio 0 makes the first column as wide as its text and leaves the rest to the second. With
  // centred cells the single line has to sit level with "Two", the middle of the three lines
  // beside it.
  Table table{.columns = {{0}, {1}}, .border = Color::hex(0xe0e0e0), .cellAlign = VAlign::Center};
  table.rows.push_back(
      TableRow{{Text{"AutoCell"}, Column{.children = {Text{"One"}, Text{"Two"}, Text{"Three"}},
                                         .align = Align::Right}}});
  Read read(render(documentOf({table}), fonts()));
  auto autoCell = read.find(0, "AutoCell"), one = read.find(0, "One"), two = read.find(0, "Two"),
       three = read.find(0, "Three");
  ASSERT_TRUE(autoCell && one && two && three);
  EXPECT_NEAR(autoCell->left, 40 + 6, 1);
  EXPECT_NEAR(three->right, 572 - 6, 1);
  // The second column starts right after the first column's text and its padding.
  EXPECT_NEAR((autoCell->top + autoCell->bottom) / 2, (two->top + two->bottom) / 2, 1);
  // The 12 is the right padding of one cell plus the left padding of the next, so the left side is
  // where the second column's content begins. "Three" starting further right shows that it was
  // moved by the alignment and not just placed there.
  EXPECT_LT(autoCell->right + 12, 572 - 6 - (three->right - three->left));
}

TEST(PdfLayout, LabelGridBreaksBetweenRuns) {
  Grid grid{.columns = 3, .cellWidth = 180, .cellHeight = 144, .gapX = 6};
  for (int i = 0; i < 30; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "L%02d", i);
    grid.cells.push_back(Box{.children = {Text{name}}, .padding = Insets::all(8)});
  }
  Read read(render(documentOf({grid}), fonts()));
  // 712 points of page hold four runs of 144.
  ASSERT_EQ(read.pages(), 3);
  std::string all = read.allText();
  for (int i = 0; i < 30; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "L%02d", i);
    EXPECT_EQ(count(all, name), 1) << name;
  }
  auto l1 = read.find(0, "L01"), l3 = read.find(0, "L03"), l12 = read.find(1, "L12");
  ASSERT_TRUE(l1 && l3 && l12);
  // Margin, one cell, one gap and the box's padding: 40 + 180 + 6 + 8 = 234.
  EXPECT_NEAR(l1->left, 40 + 180 + 6 + 8, 1);
  // gapY is 0, so the second run starts exactly one cell height below the first.
  EXPECT_NEAR(l3->top - 144, read.find(0, "L00")->top, 1);
  EXPECT_NEAR(l12->top, read.find(0, "L00")->top, 1);
}

TEST(PdfLinks, OnlyAskedLinksWithTheirAddressIntact) {
  // Holds the characters that carry meaning on the way into the file: the quote in Cairo's
  // attribute syntax, parentheses and the backslash in a PDF string, and the space.
  const std::string tricky = "https://pay.example/i?n='x') /URI (evil\\";
  Read read(render(documentOf({
                       Text{tricky, TextStyle{.underline = true}, tricky},
                       Text{"https://plain.example/no-link"},
                       Text{"second", {}, "http://b.example/"},
                   }),
                   fonts()));
  std::vector<std::string> uris = read.uris();
  // The order in which links are reported is not part of the check. After sorting, "http:" comes
  // before "https" because ':' is less than 's'.
  std::sort(uris.begin(), uris.end());
  // Exactly two entries: the address printed without `link` must not become clickable by itself.
  EXPECT_EQ(uris, (std::vector<std::string>{"http://b.example/",
                                            "https://pay.example/i?n='x'%29%20/URI%20%28evil%5C"}));
}

TEST(PdfLinks, WebLinksAreHttpAndHttpsOnly) {
  // The scheme is matched in any letter case, but both slashes have to be there, so "http:/x" is
  // refused.
  const std::map<std::string, bool> cases = {
      {"https://a.example", true},
      {"HTTP://a.example", true},
      {"http:/x", false},
      {"mailto:a@b.example", false},
      {"javascript:alert(1)", false},
      {"tel:+15550100", false},
      {"", false},
      {"ftp://a.example", false},
  };
  for (const auto& [uri, web] : cases) EXPECT_EQ(isWebLink(uri), web) << uri;
  // é is two bytes in UTF-8, C3 A9, and each is encoded separately. The quote stays a quote but
  // gets a backslash for the attribute syntax, while the backslash of the address itself turns
  // into %5C.
  EXPECT_EQ(cairoLinkAttributes("https://a.example/é'x y\\"),
            "uri='https://a.example/%C3%A9\\'x%20y%5C'");
}

// Encodes the picture into memory. A failure is recorded without ending the test, since a function
// that returns a value cannot use the ASSERT macros, and the empty result then goes on as the
// case's bytes.
Bytes encoded(GdkPixbuf* pixbuf, const char* type) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr)) {
    ADD_FAILURE() << type << ": " << (error ? error->message : "failed");
    if (error) g_error_free(error);
    return {};
  }
  // Copies the data, because the buffer belongs to GLib's allocator and is released right after.
  Bytes out(buffer, buffer + size);
  g_free(buffer);
  return out;
}

TEST(PdfImages, DecodableFormatsDrawnAndGarbageDropped) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 40, 20);
  // A new pixbuf has undefined contents, so it is filled before use. The value is RGBA, an opaque
  // blue.
  gdk_pixbuf_fill(pixbuf, 0x1565c0ff);
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"png", encoded(pixbuf, "png")},
      {"jpeg", encoded(pixbuf, "jpeg")},
      {"webp", encoded(pixbuf, "webp")},
      {"garbage", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
      // Decodable by an installed loader, but not a format documents take.
      {"bmp", encoded(pixbuf, "bmp")},
  };
  // The cases hold encoded copies by now, so the pixbuf is no longer needed.
  g_object_unref(pixbuf);
  for (const auto& [name, bytes] : cases) {
    const bool drawn = name != "garbage" && name != "bmp";
    Read read(render(documentOf({Image{bytes, 120, 56}, Text{"below"}}), fonts()));
    ASSERT_TRUE(read.ok()) << name;
    EXPECT_EQ(read.images(0), drawn ? 1 : 0) << name;
    EXPECT_EQ(imagePixelSize(bytes, 4096).has_value(), drawn) << name;
    // Undecodable bytes must cost no more than the picture: the block after it is still printed.
    EXPECT_NE(read.text(0).find("below"), std::string::npos) << name;
    // Fitted by height (56 of 120 × 56): 112 wide, centred, blue.
    if (drawn) {
      // The 40 × 20 picture is scaled by 56 / 20 = 2.8 to 112 × 56. Centred in 120 points it
      // leaves 4 on either side, so it starts at x 44. The first patch lies inside the picture,
      // and the strip from 40 to 44 must stay blank; a picture stretched to the full width would
      // darken it.
      EXPECT_GT(read.darkPixels(0, 44 + 40, 42, 44 + 72, 92), 1000) << name;
      EXPECT_EQ(read.darkPixels(0, 40, 42, 44, 92), 0) << name;
    }
  }
}

// A PNG whose header claims `width` × `height` pixels over the pixel data of a 1 × 1 picture.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
  const std::string one = testing::pngBytes(1, 1);
  Bytes png(one.begin(), one.end());
  // Writes a 32-bit number with the highest byte first, as PNG stores it: 4097 becomes 00 00 10
  // 01.
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
  };
  // The 8 byte signature, 4 byte chunk length and 4 byte chunk type put the width at offset 16 and
  // the height right after it.
  put(16, width);
  put(20, height);
  std::uint32_t crc = 0xffffffffu;  // over the IHDR chunk's type and data
  // The chunk type takes bytes 12 to 15 and its 13 bytes of data take 16 to 28. The checksum has
  // to match the new size, or a decoder could refuse the file as damaged and the size limit would
  // go untested.
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    // The inner subtraction gives all ones when the lowest bit is set and zero otherwise, so the
    // polynomial is applied only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  // PNG stores the complement of the running value, directly behind the chunk's data.
  put(29, ~crc);
  return png;
}

TEST(PdfImages, SizeComesFromTheHeaderAndTooLargeIsRefusedUndecoded) {
  // The 1 × 1 case goes through the same header rewriting and must be accepted. This shows that
  // the other two are refused for their claimed size and not for a malformed file. 4097 is one
  // over the limit, and on one side only.
  const struct {
    std::uint32_t width, height;
    int maxSide;
    bool usable;
  } cases[] = {
      {1, 1, 4096, true},
      {4097, 1, 4096, false},
      {60000, 60000, 4096, false},  // would take gigabytes if it were decoded
  };
  for (const auto& c : cases) {
    const auto size = imagePixelSize(pngClaiming(c.width, c.height), c.maxSide);
    EXPECT_EQ(size.has_value(), c.usable) << c.width << " x " << c.height;
    if (size) EXPECT_EQ(size->width, c.width);
  }
}

TEST(PdfDocument, FixedCreationDateGivesIdenticalBytes) {
  auto make = [] {
    // Mixes fallback glyphs, a QR code, a barcode and a link, so the comparison covers the
    // different kinds of objects written to the file.
    Document doc = documentOf({Text{"Same ✓ Ελληνικά"}, QrCode{"https://a.example"}, Code128{"A-1"},
                               Text{"link", {}, "https://a.example"}});
    doc.title = "Sample";
    return render(doc, fonts());
  };
  Bytes first = make();
  Bytes second = make();
  EXPECT_EQ(first, second);
  Read read(first);
  // The returned date belongs to the caller and is released at the end of the test.
  GDateTime* created = poppler_document_get_creation_date_time(read.doc());
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(g_date_time_get_year(created), 2026);
  EXPECT_EQ(g_date_time_get_month(created), 3);
  g_date_time_unref(created);
}

TEST(PdfDocument, PageFormats) {
  const std::vector<std::pair<PageFormat, std::pair<double, double>>> cases = {
      {PageFormat::letter(), {612, 792}},
      {PageFormat::letterLandscape(), {792, 612}},
      {PageFormat::card(), {432, 288}},
  };
  for (const auto& [format, size] : cases) {
    Document doc = documentOf({Text{"Mention code: SPRING"}});
    doc.page = format;
    doc.margins = Insets::all(18);
    Read read(render(doc, fonts()));
    PopplerPage* page = read.page(0);
    double w, h;
    poppler_page_get_size(page, &w, &h);
    g_object_unref(page);
    EXPECT_DOUBLE_EQ(w, size.first);
    EXPECT_DOUBLE_EQ(h, size.second);
    // The text begins at the 18 point margin whichever format is used, so the margins do not
    // depend on the page size.
    EXPECT_NEAR(read.find(0, "Mention")->left, 18, 1);
  }
}

TEST(PdfCodes, QrAndCode128Decode) {
  if (!hasTool("pdftoppm") || !hasTool("zbarimg")) {
    GTEST_SKIP() << "pdftoppm or zbarimg is not installed (poppler-utils, zbar-tools)";
  }
  ScratchDir dir;
  const std::string url = "https://book.example/s?shop=7&code=SPRING";
  // The Spacer keeps the barcode away from the QR code, which needs a light margin to be found by
  // the scanner.
  Bytes bytes =
      render(documentOf({QrCode{url, 120}, Spacer{40}, Code128{"PO-10045", 220, 50}}), fonts());
  Read read(bytes);
  // The text under the bars is printed as real text, so it can be read back without decoding the
  // symbol.
  EXPECT_NE(read.allText().find("PO-10045"), std::string::npos);
  fs::path png = pageOnePng(bytes, dir.path(), "codes");
  ASSERT_FALSE(png.empty());
  std::string decoded = run("zbarimg --quiet " + png.string());
  // zbarimg prints the kind of symbol before its content, so these checks also tell which of the
  // two symbols was decoded.
  EXPECT_NE(decoded.find("QR-Code:" + url), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("CODE-128:PO-10045"), std::string::npos) << decoded;
}

TEST(PdfFonts, NunitoEmbeddedWhenFoundDejaVuAloneWithout) {
  // The checks below mean nothing without the installed files, so the test stops here with the
  // loader's own explanation.
  ASSERT_TRUE(fonts().hasNunito()) << fonts().problem() << " (run scripts/assets)";
  EXPECT_EQ(fonts().families(), "Nunito, DejaVu Sans");
  // The regular text includes Greek to bring in the fallback face. The names are joined into one
  // string so that part of a name can be searched for.
  auto names = [](const FontSet& set) {
    Read read(
        render(documentOf({Text{"Hello Ελληνικά"}, Text{"Bold", TextStyle{.bold = true}}}), set));
    std::string all;
    for (const std::string& n : read.fontNames()) all += n + " ";
    return all;
  };
  std::string withNunito = names(fonts());
  EXPECT_NE(withNunito.find("Nunito"), std::string::npos) << withNunito;
  EXPECT_NE(withNunito.find("DejaVu"), std::string::npos) << withNunito;  // the Greek

  // A folder without the files is no error: the set still loads, explains itself in problem() and
  // uses DejaVu Sans for everything.
  std::shared_ptr<FontSet> bare = FontSet::load({"/nonexistent/fonts"});
  EXPECT_FALSE(bare->hasNunito());
  EXPECT_FALSE(bare->problem().empty());
  EXPECT_EQ(bare->families(), "DejaVu Sans");
  std::string without = names(*bare);
  EXPECT_EQ(without.find("Nunito"), std::string::npos) << without;
  EXPECT_NE(without.find("DejaVu"), std::string::npos) << without;
}

TEST(PdfFonts, NimbusSansChosenByTheDocumentDejaVuForOtherGlyphs) {
  ASSERT_TRUE(fonts().hasNimbusSans()) << "fonts-urw-base35 is not installed";
  EXPECT_EQ(fonts().families(Faces::nimbusSans), "Nimbus Sans, DejaVu Sans");
  Document doc = documentOf({Text{"PART 42 שלום"}, Text{"Bold", TextStyle{.bold = true}}});
  doc.faces = Faces::nimbusSans;
  std::string all;
  // The same shared set served Nunito in the other tests, so the faces named here follow from the
  // document's own choice.
  for (const std::string& n : Read(render(doc, fonts())).fontNames()) all += n + " ";
  EXPECT_NE(all.find("NimbusSans-Regular"), std::string::npos) << all;
  EXPECT_NE(all.find("NimbusSans-Bold"), std::string::npos) << all;
  EXPECT_NE(all.find("DejaVu"), std::string::npos) << all;  // the Hebrew
  EXPECT_EQ(all.find("Nunito"), std::string::npos) << all;

  // Metrics follow the face: the same text measures differently in the two sets.
  Text line{"Part number and description"};
  // 600 points are wider than the line in either face, so both calls return its natural, unwrapped
  // width.
  EXPECT_NE(measure(line, 600, fonts(), Faces::nimbusSans).width,
            measure(line, 600, fonts()).width);

  // Without the Nimbus Sans folder the choice of that face is still accepted and falls back to
  // DejaVu Sans alone.
  std::shared_ptr<FontSet> bare = FontSet::load({}, "/usr/share/fonts/truetype/dejavu", "/nowhere");
  EXPECT_FALSE(bare->hasNimbusSans());
  EXPECT_EQ(bare->families(Faces::nimbusSans), "DejaVu Sans");
}

TEST(PdfCodes, Code128HeightHoldsBarsAndText) {
  // Both heights are below the default barHeight of 40, so the symbol can only measure as asked if
  // `height` wins and the bars shrink to what the text leaves.
  for (double height : {28.0, 36.0}) {
    Code128 code{.text = "ABC-1", .width = 150, .height = height, .textSize = 7};
    Size size = measure(code, 400, fonts());
    // The code's own width holds although 400 points are offered.
    EXPECT_DOUBLE_EQ(size.width, 150);
    EXPECT_DOUBLE_EQ(size.height, height);
  }
}

// A composition with most blocks, written beside the test as a PNG for looking at.
TEST(PdfSample, PageOneAsPicture) {
  if (!hasTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed (poppler-utils)";
  const Color grey = Color::hex(0x616161), line = Color::hex(0xe0e0e0), blue = Color::hex(0x1565c0);
  // Builds a bordered box with a bold title, a larger first line and the remaining lines in the
  // default size. `lines` needs at least one entry because the first is read unconditionally.
  auto party = [&](const char* title, std::vector<const char*> lines) {
    Box box{.padding = Insets::all(12), .border = line, .radius = 4};
    box.children.push_back(Text{title, TextStyle{.bold = true}});
    box.children.push_back(Spacer{4});
    box.children.push_back(Text{lines[0], TextStyle{.size = 12}});
    for (std::size_t i = 1; i < lines.size(); ++i) box.children.push_back(Text{lines[i]});
    return box;
  };
  auto meta = [&](const char* label, const char* value) {
    return Column{
        {Text{label, TextStyle{.size = 9, .color = grey}}, Text{value, TextStyle{.bold = true}}}};
  };
  Table items{.columns = {{3}, {1}, {1}, {1}}, .headerFill = Color::hex(0xeeeeee), .border = line};
  items.header.push_back(TableRow{
      {Text{"Description", TextStyle{.bold = true}}, Text{"Qty", TextStyle{.bold = true}},
       Text{"Unit Price", TextStyle{.bold = true}}, Text{"Total", TextStyle{.bold = true}}}});
  // The figures agree with each other: $120.00 less 15% is $102.00, and two of them make $204.00.
  // With 2.5 hours at $95.00, or $237.50, the total is $441.50.
  items.rows.push_back(TableRow{
      {Column{{Text{"Brake pads — front axle, ceramic"},
               Text{"List $120.00 / 15% off", TextStyle{.size = 9, .color = grey}}}},
       Text{"2"},
       Column{{Text{"$120.00", TextStyle{.size = 9, .color = Color::hex(0x757575), .strike = true}},
               Text{"$102.00"}}},
       Text{"$204.00"}}});
  items.rows.push_back(TableRow{
      {Text{"Labour ✓ Ελληνικά Кириллица"}, Text{"2.5 hours"}, Text{"$95.00"}, Text{"$237.50"}}});
  // The address appears twice on purpose: the first is the text that is printed, the last is the
  // `link` member that makes it clickable.
  Box pay{.children = {Text{"Pay this invoice online", TextStyle{.bold = true}}, Spacer{4},
                       Text{"Open this link to pay securely with card:", TextStyle{.size = 10}},
                       Spacer{4},
                       Text{"https://pay.example/inv/1001",
                            TextStyle{.size = 9, .color = blue, .underline = true},
                            "https://pay.example/inv/1001"}},
          .padding = Insets::all(12),
          .fill = Color::hex(0xe3f2fd),
          .radius = 4};
  // Each column ends with a Rule, a 4 point gap and a label of the same size, so aligning the
  // bottoms also brings the three rules level.
  Row signature{
      .children = {Column{{Text{"Ada Lovelace", TextStyle{.size = 11}}, Spacer{4}, Rule{},
                           Spacer{4}, Text{"Signature", TextStyle{.size = 9, .color = grey}}}},
                   Column{{Spacer{14}, Rule{}, Spacer{4},
                           Text{"Date", TextStyle{.size = 9, .color = grey}}}},
                   Column{{Spacer{14}, Rule{}, Spacer{4},
                           Text{"Time", TextStyle{.size = 9, .color = grey}}}}},
      .ratios = {5, 2, 2},
      .gap = 16,
      .align = VAlign::Bottom};
  Document doc = documentOf({
      Row{.children = {Column{{Text{"Sample Workshop", TextStyle{.size = 18, .bold = true}},
                               Spacer{6}, Text{"12 Main Street"}, Text{"Phone: 555-0100"}}},
                       Column{{Text{"INVOICE", TextStyle{.size = 22, .bold = true, .color = blue}},
                               Spacer{8}, Text{"#1001"}},
                              0,
                              0,
                              Align::Right}},
          .ratios = {1, 0}},
      Spacer{24},
      Row{.children = {party("Bill To", {"Jane Client", "1 Elm Road", "Springfield, IL, 62701"}),
                       party("Vehicle", {"2019 Truck", "VIN: 1FTEW1EP5KFA00000"})},
          .gap = 12},
      Spacer{20},
      WrapRow{.children = {meta("Due Date", "Mar 31, 2026"), meta("Terms", "Net 30"),
                           meta("Status", "sent"), meta("Paid", "$0.00"),
                           meta("Balance Due", "$441.50")},
              .gap = 24,
              .runGap = 8},
      Spacer{20},
      items,
      Spacer{12},
      Text{"Total: $441.50", TextStyle{.size = 14, .bold = true, .align = Align::Right}},
      Spacer{20},
      pay,
      Spacer{20},
      Row{.children = {QrCode{"https://pay.example/inv/1001", 72}, Code128{"INV-1001", 160, 36}},
          .ratios = {0, 0},
          .gap = 24},
      Spacer{20},
      Text{"Customer signature", TextStyle{.size = 11, .bold = true}},
      Spacer{16},
      signature,
  });
  // Written to the current directory and left there, so that it can be opened after the run; the
  // only check is that a picture was made.
  fs::path png = pageOnePng(render(doc, fonts()), fs::current_path(), "pdf_sample");
  ASSERT_FALSE(png.empty());
  std::printf("sample page: %s\n", png.c_str());
}

}  // namespace
}  // namespace pdf
