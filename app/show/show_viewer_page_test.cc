// The filled viewer page: defaults, start view, model links, escaping, the marker, and when the
// viewer reloads rather than moves the camera.
#include "app/show/show_viewer_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace app {
namespace {

using base::Json;

// Nothing but the marker stands between the tags, so configText can cut the configuration out by
// length alone.
const std::string kTemplate = "<script type=\"application/json\">__BALTRUNE_SHOW_CONFIG__</script>";

// The configuration text between the template's two halves.
std::string configText(const std::string& page) {
  const std::string head = "<script type=\"application/json\">";
  const std::string tail = "</script>";
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(page.rfind(head, 0), 0u) << page;
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail) << page;
  return page.substr(head.size(), page.size() - head.size() - tail.size());
}

// Sets only the id and name; the remaining fields keep the defaults of ShowCameraView.
ShowCameraView view(std::string id, std::string name) {
  ShowCameraView v;
  v.id = std::move(id);
  v.name = std::move(name);
  return v;
}

// Each row varies the link, the active id or the view list and states what must reach the page. An
// unknown or absent id falls back to the first view of the list in use: "nope" gives "hero" among
// the seven defaults but "deck" among the two own views. Links of other schemes, relative ones and
// blank ones all come out as "".
TEST(ShowViewerPage, ConfigurationByCase) {
  ShowCameraView deck = view("deck", "Deck");
  deck.position = {1, 2, 3};
  deck.target = {0.5, 0, -1};
  deck.highlightOptionIds = {"7", "9"};
  deck.photoUrl = "https://img.example/deck.jpg";
  std::vector<ShowCameraView> two = {deck, view("side", "Side")};

  struct Case {
    const char* what;
    std::optional<std::string> url, active;
    std::vector<ShowCameraView> views;
    std::string wantUrl, wantView;
    size_t wantCount;
  } cases[] = {
      {"no views, no id", std::nullopt, std::nullopt, {}, "", "hero", 7},
      {"no views, a default id", std::nullopt, "top", {}, "", "top", 7},
      {"no views, unknown id", std::nullopt, "nope", {}, "", "hero", 7},
      {"own views, unknown id", std::nullopt, "nope", two, "", "deck", 2},
      {"own views, second id", std::nullopt, "side", two, "", "side", 2},
      {"padded https", "  https://cdn.example/m.glb \n", std::nullopt, two,
       "https://cdn.example/m.glb", "deck", 2},
      {"http", "http://10.0.0.2/m.glb", std::nullopt, two, "http://10.0.0.2/m.glb", "deck", 2},
      {"HTTPS in capitals", "HTTPS://a.example/m.glb", std::nullopt, two, "HTTPS://a.example/m.glb",
       "deck", 2},
      {"javascript", "javascript:alert(1)", std::nullopt, two, "", "deck", 2},
      {"file", "file:///etc/passwd", std::nullopt, two, "", "deck", 2},
      {"data", "data:model/gltf-binary;base64,AAAA", std::nullopt, two, "", "deck", 2},
      {"relative", "models/m.glb", std::nullopt, two, "", "deck", 2},
      {"blank", "   ", std::nullopt, two, "", "deck", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Parsing the text also proves that each case yields valid JSON.
    Json config =
        Json::parse(configText(buildShowViewerHtml("kit", c.url, kTemplate, c.active, c.views)));
    EXPECT_EQ(config["glbUrl"], c.wantUrl);
    EXPECT_EQ(config["viewId"], c.wantView);
    EXPECT_EQ(config["kind"], "kit");
    EXPECT_EQ(config["showChips"], false);
    EXPECT_EQ(config["views"].size(), c.wantCount);
  }
}

// Compares the raw text, because parsing would hide key order and spacing. Whole coordinates
// appear as 2.0, since they are written as floating-point numbers, and only the view with a photo
// has a photoUrl key.
TEST(ShowViewerPage, WritesCompactJsonInKeyOrder) {
  ShowCameraView deck = view("deck", "Deck");
  deck.position = {1.5, 2, 3};
  deck.target = {0, 1.1, 0};
  deck.highlightOptionIds = {"7"};
  // Copied before the photo is set, so the two views differ in id, name and photo alone.
  ShowCameraView side = deck;
  side.id = "side";
  side.name = "Side";
  side.photoUrl = "https://img.example/s.jpg";
  std::string page =
      buildShowViewerHtml("equipment", std::nullopt, kTemplate, "side", {deck, side});
  EXPECT_EQ(
      configText(page),
      R"({"views":[{"id":"deck","name":"Deck","position":[1.5,2.0,3.0],"target":[0.0,1.1,0.0],)"
      R"("highlightOptionIds":["7"]},{"id":"side","name":"Side","position":[1.5,2.0,3.0],)"
      R"("target":[0.0,1.1,0.0],"highlightOptionIds":["7"],"photoUrl":"https://img.example/s.jpg"}],)"
      R"("glbUrl":"","viewId":"side","kind":"equipment","showChips":false})");
}

TEST(ShowViewerPage, TheDefaultViewsInOrder) {
  // An empty link is passed here in place of nullopt; neither gives the page a model.
  Json config =
      Json::parse(configText(buildShowViewerHtml("equipment", "", kTemplate, std::nullopt, {})));
  std::vector<std::string> ids;
  for (const auto& v : config["views"]) ids.push_back(v["id"]);
  // The order matters, as the first entry is the start view when no id matches.
  EXPECT_EQ(ids, (std::vector<std::string>{"hero", "front", "left", "right", "rear", "top",
                                           "attachment"}));
  EXPECT_EQ(config["views"][0]["name"], "Showroom");
  EXPECT_EQ(config["views"][0]["position"], Json::parse("[6.4,3.2,6.8]"));
  EXPECT_EQ(config["views"][6]["target"], Json::parse("[2.1,0.7,0.0]"));
  EXPECT_FALSE(config["views"][0].contains("photoUrl"));
}

// Puts "<" into the name, the photo link, the model link and the kind, so every route for text
// into the configuration is covered.
TEST(ShowViewerPage, NoRawLessThanReachesTheScriptBlock) {
  ShowCameraView v = view("a", "</script><script>alert(1)</script>");
  v.photoUrl = "https://x.example/<b>.jpg";
  std::string page =
      buildShowViewerHtml("<kind>", "https://x.example/a<b.glb", kTemplate, std::nullopt, {v});
  std::string text = configText(page);
  EXPECT_EQ(text.find('<'), std::string::npos) << text;
  // The escape must be undone by parsing, so the page still shows the name as it was typed.
  Json config = Json::parse(text);
  EXPECT_EQ(config["views"][0]["name"], "</script><script>alert(1)</script>");
  EXPECT_EQ(config["kind"], "<kind>");
  // Only "<" is escaped; ">" and "/" stay as they are, which is enough to keep a closing tag from
  // forming.
  EXPECT_NE(text.find(R"("name":"\u003c/script>\u003cscript>)"), std::string::npos) << text;
}

// The second marker has to survive as plain text, so replacing every occurrence would fail here.
TEST(ShowViewerPage, OnlyTheFirstMarkerIsFilled) {
  std::string page = buildShowViewerHtml("kit", std::nullopt,
                                         "a=__BALTRUNE_SHOW_CONFIG__;b=__BALTRUNE_SHOW_CONFIG__;",
                                         std::nullopt, {view("v", "V")});
  EXPECT_EQ(page.rfind("a={\"views\"", 0), 0u) << page;
  EXPECT_NE(page.find(";b=__BALTRUNE_SHOW_CONFIG__;"), std::string::npos) << page;
}

TEST(ShowViewerPage, AMissingMarkerIsAnError) {
  // The second template's marker is one underscore short, so a near match must count as missing
  // too.
  for (const std::string& tpl :
       {std::string(""), std::string("<html>__BALTRUNE_SHOW_CONFIG_</html>")}) {
    try {
      buildShowViewerHtml("kit", std::nullopt, tpl, std::nullopt, {});
      ADD_FAILURE() << "no error for " << tpl;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Show viewer template is missing the config marker.");
    }
  }
}

// The shipped page reads its configuration from a data block, which no content policy blocks.
TEST(ShowViewerPage, TheShippedTemplateTakesItsConfiguration) {
  std::ifstream in(BALTRUNE_SHOW_ASSETS "/viewer.html");
  // If the file cannot be opened the text is empty, and the build call below throws for the
  // missing marker.
  std::string tpl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string page = buildShowViewerHtml("kit", std::nullopt, tpl, "rear", {});
  const std::string open = R"(<script type="application/json" id="baltrune-show-config">)";
  auto at = page.find(open);
  ASSERT_NE(at, std::string::npos) << tpl;
  // The first closing tag after the opening one ends the block, because the configuration itself
  // holds no "<".
  auto end = page.find("</script>", at);
  Json config = Json::parse(page.substr(at + open.size(), end - at - open.size()));
  EXPECT_EQ(config["viewId"], "rear");
  // Holds only if the shipped template contains the marker exactly once, since a second one would
  // be left in place.
  EXPECT_EQ(page.find(kShowViewerConfigMarker), std::string::npos);
  // A policy in a meta tag governs only what follows it, so it must come before the first script.
  // If it were absent, find would return npos, the largest value, and the check would fail.
  EXPECT_LT(page.find("Content-Security-Policy"), page.find("<script"));
}

TEST(ShowViewerPage, SameViewsComparesOnlyWhatThePageDraws) {
  std::vector<ShowCameraView> base = {view("a", "A"), view("b", "B")};
  // Applies one edit to a fresh copy, so each case differs from the base list in a single respect.
  auto changed = [&](auto edit) {
    auto copy = base;
    edit(copy);
    return copy;
  };
  struct Case {
    const char* what;
    std::vector<ShowCameraView> other;
    bool same;
  } cases[] = {
      {"equal copy", base, true},
      {"highlights", changed([](auto& v) { v[1].highlightOptionIds = {"3"}; }), true},
      {"photo", changed([](auto& v) { v[0].photoUrl = "https://p.example/a.jpg"; }), true},
      {"id", changed([](auto& v) { v[1].id = "c"; }), false},
      {"name", changed([](auto& v) { v[0].name = "Front"; }), false},
      {"position", changed([](auto& v) { v[1].position[2] += 0.1; }), false},
      {"target", changed([](auto& v) { v[0].target[0] = 9; }), false},
      {"one fewer", changed([](auto& v) { v.pop_back(); }), false},
      {"reordered", changed([](auto& v) { std::swap(v[0], v[1]); }), false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(showSameViews(base, c.other), c.same);
    // The comparison has to give the same answer both ways round, which matters most for lists of
    // unequal length.
    EXPECT_EQ(showSameViews(c.other, base), c.same);
  }
  // The same list on both sides takes the address shortcut; the two empty lists below are separate
  // objects and match because there is nothing to compare.
  EXPECT_TRUE(showSameViews(base, base));
  EXPECT_TRUE(showSameViews({}, {}));
}

// The second id tries to close the call and start another, and its quotes must come out escaped.
// The third holds a real line break, which must become a backslash and an n, as a raw one cannot
// stand in a quoted script string.
TEST(ShowViewerPage, TheCameraStatementQuotesTheIdAsJson) {
  EXPECT_EQ(showApplyViewStatement("front"), R"(baltruneShowApplyView("front"))");
  EXPECT_EQ(showApplyViewStatement(R"(a"); evil("b)"),
            R"(baltruneShowApplyView("a\"); evil(\"b"))");
  EXPECT_EQ(showApplyViewStatement("x\ny\\"), R"(baltruneShowApplyView("x\ny\\"))");
}

}  // namespace
}  // namespace app
