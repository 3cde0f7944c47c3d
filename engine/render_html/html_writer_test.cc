// Primitives as HTML: what each one becomes, and text that can never become markup.
#include "engine/render_html/html_writer.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/clock.h"
#include "engine/render_html/html_session.h"
#include "engine/core/default_tab_controller.h"
#include "engine/core/overlay.h"
#include "engine/core/semantics.h"
#include "engine/render_html/svg_canvas.h"
#include "engine/testing/sample_images.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace ui::html {
namespace {

// Builds a session for one widget, takes its body markup as a string and drops the session on
// return. The tests can therefore compare the HTML but not send events back to it. The widget is
// taken by value and moved in, so a caller's const table row is copied and stays intact.
std::string render(Widget w, Viewport v = {}) {
  HtmlSession s(std::move(w), v);
  return s.bodyHtml();
}

// Draws one opaque outline and one half-transparent fill, so a single SVG shows both ways a colour
// is written. It holds no state, and everything it draws follows from the arguments of paint.
class Diagonal : public CustomPainter {
 public:
  // The line ends at the given size, so a painting of 100 by 40 must come out with x2="100" and
  // y2="40". That shows the widget's size reaches the painter unscaled.
  void paint(Canvas& c, Size size) override {
    c.drawLine({0, 0}, {size.width, size.height}, {.color = Color(0xff336699), .strokeWidth = 2});
    // With no strokeWidth this is a fill. SVG gets the colour in two attributes, the opaque part
    // as fill="#ff0000" and the alpha as fill-opacity, unlike the rgba() form used in CSS.
    c.drawArc({0, 0, 20, 20}, 0, 3.14159, true, {.color = Color(0x80ff0000)});
  }
};

// Every picture loads as the one-pixel PNG.
class OnePixelLoader : public ImageLoader {
 public:
  // Ignores which source is asked for and returns a future that already holds its bytes, so no
  // network is touched and no waiting is needed.
  base::Future<std::shared_ptr<const std::vector<std::uint8_t>>> load(const ImageSource&) override {
    return base::Future<std::shared_ptr<const std::vector<std::uint8_t>>>::ready(
        std::make_shared<const std::vector<std::uint8_t>>(testing::onePixelPng()));
  }
};

// Renders each row by itself and looks for fragments of markup. Matching is by substring, so
// unrelated markup may change freely, but the order of attributes and declarations inside one
// fragment is fixed: "left:4px;top:8px" fails if top is written first.
TEST(HtmlWriter, EachPrimitiveBecomesItsElementAndStyle) {
  // Nothing takes the clock as an argument, so any effect it has comes from its existing. Declared
  // first, it is destroyed last, after the widgets in the table.
  base::FakeClock clock;
  // The loader is installed through a static call, not handed to a session, so it must be in place
  // before the image rows render and has to be taken out again at the end.
  ImageLoader::install(std::make_shared<OnePixelLoader>());
  // A row passes when all of has is found and none of hasNot is. The default for hasNot lets rows
  // leave it out. Fragments such as " checked" start with a space so that they match the bare
  // attribute and not the tail of a name like aria-checked.
  struct Case {
    const char* name;
    Widget widget;
    std::vector<std::string> has;
    std::vector<std::string> hasNot = {};
  } cases[] = {
      {"row", Row({.mainAxisAlignment = MainAxisAlignment::spaceBetween, .spacing = 8, .children = {Text("a")}}),
       {"class=\"row\"", "flex-direction:row", "justify-content:space-between", "gap:8px"}},
      {"column", Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = {Text("a")}}),
       {"class=\"col\"", "align-items:stretch"}},
      {"expanded", Row({.children = {Expanded({.flex = 2, .child = Text("a")})}}), {"flex:2 1 0", "min-width:0"}},
      {"stack", Stack({.children = {Text("under"), Positioned({.left = 4, .top = 8, .child = Text("over")})}}),
       {"class=\"stk\"", "class=\"pos\"", "left:4px;top:8px"}},
      {"padding", Padding({.padding = EdgeInsets::all(12), .child = Text("a")}), {"padding:12px 12px 12px 12px"}},
      {"sized", SizedBox({.width = 100, .height = 50}), {"width:100px", "height:50px"}},
      {"decorated", Container({.decoration = BoxDecoration{.color = Color(0xffff0000),
                                                          .border = Border::all({.color = Color(0xff00ff00), .width = 2}),
                                                          .borderRadius = BorderRadius::circular(8),
                                                          .boxShadow = {BoxShadow{.offset = {0, 2}, .blurRadius = 4}}},
                               .child = Text("a")}),
       {"background:#ff0000", "border-top:2px solid #00ff00", "border-radius:8px 8px 8px 8px", "box-shadow:0px 2px 4px 0px rgba(0,0,0,0.2)"}},
      {"text style", Text("Big", {.style = TextStyle{.fontSize = 20, .fontWeight = 700, .fontStyle = FontStyle::italic}}),
       {"<span", "font-size:20px", "font-weight:700", "font-style:italic", ">Big</span>"}},
      {"one line with ellipsis", Text("Long", {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
       {"white-space:nowrap", "text-overflow:ellipsis"}},
      {"rich text", RichText(TextSpan{.children = {{.text = "Read "}, {.text = "terms", .onTap = [] {}}}}),
       {"<span>Read </span>", "<a href=\"#\" data-s=\"1\"", ">terms</a>"}},
      {"icon", Icon(Icons::add, {.size = 18}), {"<i ", "&#xe145;", "Material Icons", "font-size:18px", "aria-hidden"}},
      {"text field", TextField({.decoration = {.labelText = "Name", .hintText = "Your name"}}),
       {"<input", "type=\"text\"", "placeholder=\"Your name\"", ">Name</span>", "data-c=\"text\""},
       {"<textarea", "data-p"}},
      {"password", TextField({.obscureText = true}), {"type=\"password\""}},
      {"multi-line", TextField({.maxLines = 4}), {"<textarea", "rows=\"3\""}},
      {"field error", TextField({.decoration = {.errorText = "Required"}}), {"aria-invalid=\"true\"", ">Required</span>"}},
      {"borderless field", TextField({.decoration = {.borderRadius = BorderRadius::circular(8), .borderless = true}}),
       {"class=\"fld bl\""}, {"fld outl"}},
      {"checkbox", Checkbox({.value = true, .onChanged = [](std::optional<bool>) {}}),
       {"type=\"checkbox\"", " checked", "data-t"}, {"role=\"switch\""}},
      {"switch", Switch({.value = false, .onChanged = [](bool) {}}), {"type=\"checkbox\"", "role=\"switch\""}, {" checked"}},
      {"radio", Radio({.selected = true, .onSelected = [] {}}), {"type=\"radio\"", " checked"}},
      {"disabled checkbox", Checkbox({.value = false}), {" disabled"}},
      {"drop-down", DropdownButton({.value = "b",
                                    .items = {{"a", Text("One")}, {"b", Text("Two")}},
                                    .onChanged = [](std::optional<std::string>) {}}),
       {"<select", "<option value=\"0\">One</option>", "<option value=\"1\" selected>Two</option>"}, {" disabled", "dd bl"}},
      {"borderless drop-down", DropdownButton({.items = {{"a", Text("One")}}, .decoration = {.borderless = true}}),
       {"class=\"dd bl\""}},
      {"button", ElevatedButton({.onPressed = [] {}, .child = Text("Go")}), {"<button", "type=\"button\"", "data-t", ">Go</span>"}, {"disabled"}},
      {"disabled button", ElevatedButton({.child = Text("Go")}), {"<button", " disabled"}},
      {"scroll view", SingleChildScrollView({.child = Text("a")}), {"data-sy", "overflow-y:auto"}},
      {"sideways scroll view", SingleChildScrollView({.scrollDirection = Axis::horizontal, .child = Text("a")}),
       {"data-sx", "overflow-x:auto"}},
      {"painting", CustomPaint({.painter = std::make_shared<Diagonal>(), .size = {100, 40}}),
       {"<svg", "viewBox=\"0 0 100 40\"", "<line x1=\"0\" y1=\"0\" x2=\"100\" y2=\"40\"", "stroke=\"#336699\"",
        "fill=\"#ff0000\" fill-opacity=\"0.502\""}},
      {"network image", ImageNetwork("https://example.com/a.png", {.width = 80, .height = 60}),
       {"<img", "src=\"https://example.com/a.png\"", "width:80px", "height:60px"}},
      {"script address", ImageNetwork("javascript:alert(1)"), {"<img"}, {"javascript:"}},
      {"image bytes", ImageMemory(std::make_shared<const std::vector<std::uint8_t>>(testing::onePixelPng())),
       {"src=\"data:image/png;base64,iVBORw0KGgo"}},
      {"opacity", Opacity({.opacity = 0.5, .child = Text("a")}), {"opacity:0.5"}},
      {"divider", Divider(), {"<hr"}},
      {"linear progress", LinearProgressIndicator({.value = 0.4}), {"role=\"progressbar\"", "aria-valuenow=\"40\""}},
      {"card", Card({.child = Text("a")}), {"<section", "class=\"card\""}},
      {"list tile", ListTile({.title = Text("T"), .subtitle = Text("S"), .onTap = [] {}}),
       {"class=\"tile tap\"", "data-slot=\"title\"", "data-slot=\"subtitle\""}},
      {"tabs", DefaultTabController({.length = 2, .initialIndex = 1,
                                     .child = Builder({.builder = [](BuildContext& c) {
                                       // maybeOf looks upward from the context it is given, so the
                                       // bar is built inside a Builder below the controller. With
                                       // initialIndex 1 the first tab must read
                                       // aria-selected="false" and the second "true".
                                       return TabBar({.controller = DefaultTabController::maybeOf(c),
                                                      .tabs = {{.text = "One"}, {.text = "Two"}}});
                                     }})}),
       {"role=\"tablist\"", "role=\"tab\" aria-selected=\"false\"", "role=\"tab\" aria-selected=\"true\""}},
      {"list", ListViewBuilder({.itemCount = 3, .itemBuilder = [](BuildContext&, int i) { return Text(std::to_string(i)); }}),
       {"data-sy", "data-lazy", "data-i=\"2\""}, {"data-p", "class=\"gap\""}},
      {"drawing surface", Listener({.onPointerDown = [](const PointerEvent&) {}, .child = SizedBox({.height = 9})}),
       {"class=\"b\" data-p"}},
      {"drag around controls (a sheet's handle)",
       GestureDetector({.onPanUpdate = [](DragUpdateDetails) {},
                        .child = Column({.children = {Text("Total"), ElevatedButton({.onPressed = [] {}, .child = Text("Accept")})}})}),
       {"<button"}, {"data-p"}},
      {"drag around a list", GestureDetector({.onPanUpdate = [](DragUpdateDetails) {}, .child = ListView({.children = {Text("a")}})}),
       {"data-lazy"}, {"data-p"}},
      {"hidden subtree", Offstage(true, Text("secret")), {"class=\"hide\""}, {"secret"}},
  };
  for (const auto& c : cases) {
    // Adds the row's name to any failure below, since all rows share the same two checks.
    SCOPED_TRACE(c.name);
    std::string html = render(c.widget);
    // EXPECT carries on after a failure, so one run lists every missing fragment, with the full
    // markup beside it.
    for (const auto& s : c.has) EXPECT_NE(html.find(s), std::string::npos) << s << "\n" << html;
    // An absence check would also pass on empty output, so rows that use hasNot name something in
    // has as well.
    for (const auto& s : c.hasNot) EXPECT_EQ(html.find(s), std::string::npos) << s << "\n" << html;
  }
  // Clears the loader so that later tests don't inherit it. The loop uses no ASSERT, which would
  // return early and skip this line.
  ImageLoader::install(nullptr);
}

// Puts the same text into element content, field values, hints, tooltips, labels and options, and
// requires it to come out escaped, with no script tag and no event handler attribute.
TEST(HtmlWriter, TextAndAttributesAreEscapedAndNoDataBecomesMarkupOrAHandler) {
  base::FakeClock clock;
  // Contains all five characters that need escaping. The trailing onerror= has no quote after it,
  // so it can remain as plain text without matching the handler pattern below.
  const std::string hostile = "<script>alert(1)</script> & \"x\" 'y' onerror=alert(2)";
  // Every character is escaped exactly once. Escaping twice would turn &lt; into &amp;lt; and the
  // search for this string would fail.
  const std::string escapedHostile = "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot; &#39;y&#39; onerror=alert(2)";
  // The name does more than label a failure here: the loop compares it to pick the check, so
  // renaming the "font family" row means changing that comparison too.
  struct Case {
    const char* name;
    Widget widget;
  } cases[] = {
      {"text", Text(hostile)},
      {"rich text", RichText(TextSpan{.children = {{.text = hostile, .onTap = [] {}}}})},
      {"field text and hint", TextField({.controller = TextEditingController::create(hostile),
                                         .decoration = {.labelText = hostile, .hintText = hostile}})},
      {"multi-line field", TextField({.controller = TextEditingController::create(hostile), .maxLines = 3})},
      {"tooltip", Tooltip({.message = hostile, .child = Text("t")})},
      {"semantics", Semantics({.semantics = {.label = hostile}, .child = Text("s")})},
      {"drop-down", DropdownButton({.items = {{hostile, Text(hostile)}}, .onChanged = [](std::optional<std::string>) {}})},
      {"font family", Text("f", {.style = TextStyle{.fontFamily = "x\";background:url(javascript:alert(1))"}})},
  };
  // Matches white space, a name starting with "on", an equals sign and a double quote, in any
  // letter case. It would find onclick="..." but not an unquoted handler or one in single quotes.
  const std::regex handler(R"(\son[a-z]+\s*=\s*")", std::regex::icase);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string html = render(c.widget);
    EXPECT_EQ(html.find("<script"), std::string::npos) << html;
    EXPECT_FALSE(std::regex_search(html, handler)) << html;
    // The name becomes a std::string because comparing two char pointers would compare addresses.
    // The font family row carries its own text, which closes the quote and adds a declaration, so
    // it is checked for a surviving url( instead.
    if (std::string(c.name) != "font family")
      EXPECT_NE(html.find(escapedHostile), std::string::npos) << html;
    else
      EXPECT_EQ(html.find("url("), std::string::npos) << html;
  }
}

// The field's own widget already carries its prefix and suffix texts, as painted.
TEST(HtmlWriter, AFieldShowsEachAffixOnce) {
  base::FakeClock clock;
  // The field absent may be null, meaning the row has nothing to rule out. In the last row an icon
  // and a prefix text are both set, and the icon must be shown without the text.
  struct Case {
    const char* name;
    InputDecoration decoration;
    const char* shown;
    const char* absent;
  } cases[] = {
      {"prefix", {.labelText = "Amount", .prefixText = "$"}, ">$</span>", nullptr},
      {"suffix", {.labelText = "Weight", .suffixText = "kg"}, ">kg</span>", nullptr},
      {"icon before the prefix text", {.prefixText = "$", .prefixIcon = Icon(Icons::add)}, "&#xe145;", ">$</span>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html = render(TextField({.decoration = c.decoration}));
    const std::string shown = c.shown;
    const auto first = html.find(shown);
    // Must be an ASSERT: if nothing were found, first + 1 would wrap round to 0, and the search
    // below would find nothing either and pass.
    ASSERT_NE(first, std::string::npos) << html;
    // Searching again from one past the first match proves that there is no second copy.
    EXPECT_EQ(html.find(shown, first + 1), std::string::npos) << html;
    if (c.absent) EXPECT_EQ(html.find(c.absent), std::string::npos) << html;
  }
}

TEST(HtmlWriter, OnlyWebAndImageAddressesAreLinked) {
  // The refused rows include near misses: a leading space, mixed case, a data: address that isn't
  // an image, and "//" and "/\", which start like a same-site path but which browsers read as the
  // start of another host.
  const std::pair<const char*, bool> urls[] = {
      {"https://example.com/a.png", true},
      {"http://example.com/a.png", true},
      {"HTTPS://EXAMPLE.COM/A.PNG", true},
      {"data:image/png;base64,AAAA", true},
      {"/_/fonts/a.woff2", true},
      {"javascript:alert(1)", false},
      {" javascript:alert(1)", false},
      {"JaVaScRiPt:alert(1)", false},
      {"data:text/html,<script>", false},
      {"//evil.example/x.png", false},
      {"/\\evil.example", false},
      {"", false},
  };
  for (const auto& [url, safe] : urls) EXPECT_EQ(safeUrl(url), safe) << url;
}

TEST(HtmlWriter, NumbersAndColoursAreWrittenForCss) {
  EXPECT_EQ(cssNumber(12), "12");
  // The sum is 0.30000000000000004 as a double, so rounding to three decimals must also drop the
  // trailing zeros.
  EXPECT_EQ(cssNumber(0.1 + 0.2), "0.3");
  // Rounds to negative zero, which must lose its sign.
  EXPECT_EQ(cssNumber(-0.0001), "0");
  EXPECT_EQ(cssNumber(1e300 * 1e300), "0") << "an infinite size writes no CSS that breaks the rule";
  // The colour is packed as alpha, red, green, blue. Alpha ff is opaque, so it is left out and 10,
  // 20, 30 remain.
  EXPECT_EQ(cssColor(Color(0xff102030)), "#102030");
  // The channels turn decimal, 0x10 to 16, 0x20 to 32 and 0x30 to 48, and alpha 0x80 is 128 / 255
  // = 0.50196, written as 0.502.
  EXPECT_EQ(cssColor(Color(0x80102030)), "rgba(16,32,48,0.502)");
}

TEST(SvgCanvas, ClipsCloseWithTheirRestoreAndAFullTurnIsAnEllipse) {
  SvgCanvas c;
  c.save();
  c.clipRRect({0, 0, 10, 10}, 2);
  // The four numbers are x, y, width and height: the expected markup has width="2", where left and
  // right edges of 1 and 2 would give 1. The empty paint means a black fill.
  c.drawRect({1, 1, 2, 2}, {});
  // Has to close the group that the clip opened, otherwise the circle and everything after it
  // would be clipped too.
  c.restore();
  c.drawCircle({5, 5}, 3, {.strokeWidth = 1});
  // 6.2832 is just over a full turn (6.283185). An SVG arc whose ends meet draws nothing, so this
  // becomes an ellipse: the 10 by 20 box gives centre 5,10 and radii 5 and 10.
  c.drawArc({0, 0, 10, 20}, 0, 6.2832, false, {});
  c.drawText({1, 2}, "a<b", {});
  std::string svg = c.svg({10, 10}, false);
  EXPECT_NE(svg.find("<clipPath id=\"k1\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" rx=\"2\"/></clipPath>"),
            std::string::npos) << svg;
  // The fragment runs on into "<circle" to pin down where the group ends: right after the
  // rectangle and before the next shape.
  EXPECT_NE(svg.find("<g clip-path=\"url(#k1)\"><rect x=\"1\" y=\"1\" width=\"2\" height=\"2\" fill=\"#000000\"/></g><circle"),
            std::string::npos) << svg;
  EXPECT_NE(svg.find("fill=\"none\" stroke=\"#000000\" stroke-width=\"1\""), std::string::npos);
  EXPECT_NE(svg.find("<ellipse cx=\"5\" cy=\"10\" rx=\"5\" ry=\"10\""), std::string::npos) << svg;
  EXPECT_NE(svg.find(">a&lt;b</text>"), std::string::npos);
}

}  // namespace
}  // namespace ui::html
