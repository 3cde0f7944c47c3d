// A page session driven by the script's messages: events reach the tree's handlers and each
// frame sends only the subtrees that changed.
#include "engine/render_html/html_session.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/clock.h"
#include "engine/render_html/test_page.h"
#include "engine/core/default_tab_controller.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace ui::html {
namespace {

bool has(const std::string& html, const std::string& needle) {
  return html.find(needle) != std::string::npos;
}

class Counter : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// The three texts depend on separate fields, and each handler sets one of them, so a test can tell
// from a patch which text was rebuilt. "Fixed heading" depends on no field and serves as the
// control that must stay out of patches.
class CounterState : public State<Counter> {
 public:
  // Made once here and not in build, so the rebuilds that setState causes hand the text field the
  // same controller instead of a fresh, empty one.
  void initState() override { name_ = TextEditingController::create(); }
  Widget build(BuildContext&) override {
    return Column({.children = {
                       Text("Fixed heading"),
                       Text("Count " + std::to_string(count_)),
                       ElevatedButton({.key = ValueKey("add"),
                                       .onPressed = [this] { setState([&] { ++count_; }); },
                                       .child = Text("Add")}),
                       TextField({.key = ValueKey("name"),
                                  .controller = name_,
                                  .onChanged = [this](const std::string& v) { setState([&] { typed_ = v; }); },
                                  .onSubmitted = [this](const std::string& v) { setState([&] { submitted_ = v; }); }}),
                       Text("Typed " + typed_),
                       Text("Submitted " + submitted_),
                   }});
  }
  std::shared_ptr<TextEditingController> name_;
  int count_ = 0;
  std::string typed_, submitted_;
};

std::shared_ptr<StateBase> Counter::createState() const {
  return std::make_shared<CounterState>();
}

TEST(HtmlSession, ATapAndTypedTextReachTheirHandlersAndOnlyChangedNodesAreSent) {
  // Declared before the page so that it exists while the tree is mounted and is destroyed after
  // it, since locals go in reverse order. The other tests keep the same order.
  base::FakeClock clock;
  TestPage page(make<Counter>());
  ASSERT_TRUE(has(page.body, "Count 0"));

  page.click(ValueKey("add"));
  // Taking the HTML also empties page.sent, so the next take holds just what came after it. The
  // size check further down relies on this.
  std::string html = page.takeHtml();
  EXPECT_TRUE(has(html, "Count 1")) << html;
  EXPECT_FALSE(has(html, "Fixed heading")) << "a node that writes the same markup stays";
  EXPECT_FALSE(has(html, "Typed")) << html;

  // The angle brackets check that typed text comes back escaped. The count has not changed since
  // the last patch, so "Count 1" must be absent from this one although it is still on the page.
  page.type(ValueKey("name"), "Ann <b>");
  html = page.takeHtml();
  EXPECT_TRUE(has(html, "Typed Ann &lt;b&gt;")) << html;
  EXPECT_FALSE(has(html, "Count 1")) << html;
  EXPECT_EQ(page.sent.size(), 0u);

  // The key message carries no text, so the submitted value has to come from what the earlier
  // input message left in the session.
  page.send({{"t", "key"}, {"k", "Enter"}, {"n", page.node(ValueKey("name"))}});
  EXPECT_TRUE(has(page.takeHtml(), "Submitted Ann &lt;b&gt;"));
}

TEST(HtmlSession, APatchAcknowledgesTheLastInputItHandled) {
  base::FakeClock clock;
  TestPage page(make<Counter>());
  page.type(ValueKey("name"), "A");
  ASSERT_FALSE(page.sent.empty());
  // No "q" is passed in this test; the page helper numbers its messages, and the first typed text
  // is expected to be number 1.
  EXPECT_EQ(page.sent.back()["ack"], 1);
  page.type(ValueKey("name"), "Ab");
  EXPECT_EQ(page.sent.back()["ack"], 2) << "the script keeps newer typing over an older patch";
}

TEST(HtmlSession, MalformedAndUnknownMessagesAreIgnored) {
  base::FakeClock clock;
  TestPage page(make<Counter>());
  // These run from text that does not parse, through JSON of the wrong shape, to messages with a
  // missing, mistyped or unmatched field. They are raw strings given straight to handleMessage,
  // because page.send takes a JSON value and could not carry the first two.
  const std::string messages[] = {
      "",
      "not json",
      "[1,2]",
      R"({"t":5})",
      R"({"t":"click"})",
      R"({"t":"click","n":"12"})",
      R"({"t":"click","n":-3})",
      R"({"t":"click","n":999999999})",
      R"({"t":"input","n":1})",
      R"({"t":"strokes","n":1,"strokes":"x"})",
      R"({"t":"scroll","n":1,"y":"far"})",
      R"({"t":"resize","w":"wide"})",
      R"({"t":"launch-missiles"})",
  };
  for (const auto& m : messages) page.session.handleMessage(m);
  page.settle();
  EXPECT_TRUE(page.sent.empty());
  // A real click after all the bad ones shows that they left the tree, its handlers and the count
  // as they were: the result is 1, not more.
  page.click(ValueKey("add"));
  EXPECT_TRUE(has(page.takeHtml(), "Count 1")) << "the session still answers";
}

// What the browser's own controls report reaches the widgets' handlers; a choice the list does
// not hold, or a value of the wrong kind, changes nothing.
TEST(HtmlSession, ChoicesFromSelectsTogglesAndSlidersReachTheirHandlers) {
  base::FakeClock clock;
  // Holds one entry per handler call. Comparing the whole vector makes a handler that fires twice
  // fail, as well as one that stays silent.
  std::vector<std::string> heard;
  auto note = [&heard](std::string s) { heard.push_back(std::move(s)); };
  // The handlers note what they hear and never change the values given here, so every case starts
  // from the same controls: "a" picked, the box clear, the switch on. That is why one click means
  // "tick on" for the box and "switch off" for the switch.
  TestPage page(Column({.children = {
      DropdownButton({.key = ValueKey("pick"),
                      .value = "a",
                      .items = {{"a", Text("One")}, {"b", Text("Two")}, {"c", Text("Off"), false}},
                      .onChanged = [note](std::optional<std::string> v) { note("pick " + v.value_or("none")); },
                      .noValue = Text("None")}),
      Checkbox({.key = ValueKey("tick"), .value = false,
                .onChanged = [note](std::optional<bool> v) { note(std::string("tick ") + (v.value_or(false) ? "on" : "off")); }}),
      Switch({.key = ValueKey("switch"), .value = true,
              .onChanged = [note](bool v) { note(std::string("switch ") + (v ? "on" : "off")); }}),
      Slider({.key = ValueKey("level"), .value = 0.5, .min = 0, .max = 10,
              .onChanged = [note](double v) { note("level " + std::to_string(static_cast<int>(v))); }}),
  }}));
  // A select reports the position of an entry as text: "1" is the second entry, so its value "b"
  // is heard, and "" means no value. "2" names the entry marked false, "9" is past the three
  // entries and "1x" is not wholly a number, so nothing is heard. The slider takes "7" as text or
  // 40 as a number, and holds 40 to its maximum of 10.
  const struct {
    const char* key;  // the primitive under it that the page reports
    base::Json message;
    const char* heard;  // empty: nothing
  } cases[] = {
      {"pick", {{"t", "change"}, {"v", "1"}}, "pick b"},
      {"pick", {{"t", "change"}, {"v", ""}}, "pick none"},
      {"pick", {{"t", "change"}, {"v", "2"}}, ""},
      {"pick", {{"t", "change"}, {"v", "9"}}, ""},
      {"pick", {{"t", "change"}, {"v", "1x"}}, ""},
      {"tick", {{"t", "click"}}, "tick on"},
      {"switch", {{"t", "click"}}, "switch off"},
      {"level", {{"t", "change"}, {"v", "7"}}, "level 7"},
      {"level", {{"t", "change"}, {"v", 40}}, "level 10"},
      {"level", {{"t", "change"}, {"v", "loud"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    heard.clear();
    base::Json m = c.message;
    // The dropdown's key sits on a widget above the node that the page reports, so its lookup also
    // names the kind of primitive wanted. The other controls are found by key alone.
    m["n"] = std::string(c.key) == "pick" ? page.node(ValueKey(c.key), "Dropdown") : page.node(ValueKey(c.key));
    page.send(m);
    // An empty expectation means no call at all, so it becomes an empty vector and not a vector
    // holding one empty string.
    EXPECT_EQ(heard, std::string(c.heard).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.heard});
  }
}

Widget ThreeTabs() {
  // The Builder gives a context below DefaultTabController. maybeOf(c) searches upward from there,
  // so it can find the controller that the tab strip is given.
  return DefaultTabController(
      {.length = 3,
       .child = Builder({.builder = [](BuildContext& c) {
         return Column({.children = {
                            TabBar({.key = ValueKey("tabs"),
                                    .controller = DefaultTabController::maybeOf(c),
                                    .tabs = {{.text = "Invoices"}, {.text = "Quotes"}, {.text = "Work"}}}),
                            Expanded({.child = TabBarView({.children = {Text("Invoice list"), Text("Quote list"),
                                                                        Text("Work list")}})}),
                        }});
       }})});
}

// The third tab's own box (the tab strip's third child).
std::uint64_t thirdTab(TestPage& page) {
  std::uint64_t third = 0;
  int seen = 0;
  // The tabs have no keys, so they are found by their parent's props. The counter comes last in
  // the condition and so advances just for children of the tab strip; the third one's id is kept.
  // With fewer than three the result stays 0, which the callers assert against before they click.
  visitTree(*page.session.binding().rootElement(), [&](Element& e) {
    auto* r = e.asRender();
    if (r && r->renderParent() && r->renderParent()->propsAs<TabBarPrimitiveProps>() && ++seen == 3) third = r->id();
  });
  return third;
}

// Tabs over a tab view: a click on a tab shows its page and hides the one before.
TEST(HtmlSession, ATabShowsItsPage) {
  base::FakeClock clock;
  TestPage page(ThreeTabs());
  EXPECT_TRUE(has(page.body, "Invoice list"));
  EXPECT_FALSE(has(page.body, "Work list"));
  const std::uint64_t third = thirdTab(page);
  ASSERT_NE(third, 0u);
  page.send({{"t", "click"}, {"n", third}});
  // Gives any slide between the tabs a full second to end before the page is read. The test after
  // this one makes the same click with no time passing.
  clock.advance(std::chrono::seconds(1));
  page.settle();
  // Reads the whole tree and not the patch: a patch leaves out what did not change, so text
  // missing from it would not prove that the old tab's page is gone.
  std::string body = page.session.bodyHtml();
  EXPECT_TRUE(has(body, "Work list")) << body;
  EXPECT_FALSE(has(body, "Invoice list")) << "the page before is offstage";
  const auto selected = body.find("aria-selected=\"true\"");
  ASSERT_NE(selected, std::string::npos);
  // Cuts the text from the selected marker to the first run of three closing tags after it: with
  // the marker at 100 and the run at 180, 80 characters are searched. Looking for the label in the
  // whole body would pass whichever tab was selected. If the run is missing, the length is huge
  // and substr stops at the end of the text.
  EXPECT_TRUE(has(body.substr(selected, body.find("</div></div></div>", selected) - selected), ">Work<"))
      << "the third tab is the current one";
}

// The tab's page comes in the click's own patch: a page's animations go to their end at once,
// so neither a frame's pace nor the tab's slide keeps it waiting.
TEST(HtmlSession, ATabsPageComesWithTheClickWithoutWaitingForItsSlide) {
  base::FakeClock clock;
  TestPage page(ThreeTabs());
  const std::uint64_t third = thirdTab(page);
  ASSERT_NE(third, 0u);
  page.send({{"t", "click"}, {"n", third}, {"q", 1}});
  EXPECT_TRUE(has(page.takeHtml(), "Work list")) << "with the clock where it was";
  // With no ticker left running, no later frame is needed to finish the change of tab.
  EXPECT_FALSE(page.session.binding().hasActiveTickers());
}

// A page with a button that opens a dialog whose buttons close it.
Widget DialogPage() {
  return App({.home = Builder({.builder = [](BuildContext& c) {
                 // The button's handler runs after this builder has returned and keeps this
                 // pointer, so the context must live as long as the button can be pressed.
                 BuildContext* ctx = &c;
                 return Scaffold({.body = Center(ElevatedButton(
                                      {.key = ValueKey("open"),
                                       .onPressed =
                                           [ctx] {
                                             (void)showDialog<int>(
                                                 *ctx, {.builder = [](BuildContext& d) {
                                                   // This is the dialog's own context, so the pop
                                                   // starts its search from inside the dialog and not
                                                   // from the page that opened it.
                                                   BuildContext* dc = &d;
                                                   return AlertDialog(
                                                       {.title = Text("Delete it?"),
                                                        .actions = {TextButton(
                                                            {.key = ValueKey("close"),
                                                             .onPressed = [dc] { Navigator::pop(*dc); },
                                                             .child = Text("Close")})}});
                                                 }});
                                           },
                                       .child = Text("Open")}))});
               }})});
}

TEST(HtmlSession, ADialogOpensAsADialogElementAndClosesByButtonEscapeOrBack) {
  base::FakeClock clock;
  TestPage page(DialogPage());
  EXPECT_FALSE(has(page.body, "<dialog"));
  // The button is a click on a node, while Escape and back name no node and must find the open
  // dialog themselves. All three rounds use one page, so each also shows that the close before it
  // left the page able to open the dialog again.
  const struct {
    const char* how;
    std::function<void(TestPage&)> close;
  } ways[] = {
      {"button", [](TestPage& p) { p.click(ValueKey("close")); }},
      {"Escape", [](TestPage& p) { p.send({{"t", "key"}, {"k", "Escape"}}); }},
      {"back", [](TestPage& p) { p.send({{"t", "back"}}); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    page.click(ValueKey("open"));
    ASSERT_FALSE(page.sent.empty());
    EXPECT_EQ(page.sent.back()["d"], 2) << "the script adds a history entry for the browser's back";
    // With the variable set, each round hands the open page to writeCapture under the name
    // dialog-button, dialog-Escape or dialog-back. With it unset, getenv gives null and the test
    // runs without this step.
    if (const char* dir = std::getenv("BALTRUNE_HTML_CAPTURE"))
      writeCapture(dir, std::string("dialog-") + way.how, page.session);
    std::string opened = page.takeHtml();
    EXPECT_TRUE(has(opened, "<dialog")) << opened;
    EXPECT_TRUE(has(opened, "Delete it?"));
    EXPECT_TRUE(has(opened, "class=\"barrier"));
    way.close(page);
    std::string closed = page.takeHtml();
    EXPECT_FALSE(has(closed, "<dialog")) << closed;
    // The patch could lack the dialog merely because nothing was said about it, so the whole tree
    // is checked as well.
    EXPECT_FALSE(has(page.session.bodyHtml(), "Delete it?"));
  }
}

Widget LongList(std::vector<int>* built) {
  // The builder notes each index it is asked for, repeats included, so the vector's size counts
  // the rows built. The vector belongs to the caller and must outlive the widget. Row height and
  // itemExtent are both 56, so row i starts at i * 56.
  return ListViewBuilder({.key = ValueKey("list"),
                          .itemCount = 10000,
                          .itemBuilder = [built](BuildContext&, int i) {
                            built->push_back(i);
                            return SizedBox({.height = 56, .child = Text("Row " + std::to_string(i))});
                          },
                          .itemExtent = 56});
}

TEST(HtmlSession, ALazyListOfTenThousandRowsSendsOnlyTheWindowInView) {
  base::FakeClock clock;
  std::vector<int> built;
  // A view 560 high holds ten rows of 56, rows 0 to 9. Row 12 can therefore appear just because of
  // a margin past the view, while row 40 lies well beyond it.
  TestPage page(LongList(&built), {.width = 390, .height = 560});
  EXPECT_TRUE(has(page.body, ">Row 0<"));
  EXPECT_TRUE(has(page.body, ">Row 12<")) << "the view and its margin";
  EXPECT_FALSE(has(page.body, ">Row 40<"));
  EXPECT_LT(page.body.size(), 20000u);
  EXPECT_TRUE(has(page.body, "class=\"gap\" style=\"height:")) << "the rest is one gap";

  // The message describes a view scrolled to row 5000: its offset is 5000 * 56 = 280000, and the
  // furthest offset is the full 560000 less the 560 in view, 559440. The jump skips thousands of
  // rows, none of which may be built on the way.
  page.send({{"t", "scroll"}, {"n", page.node(ValueKey("list"))}, {"y", 5000 * 56}, {"h", 560},
             {"m", 10000 * 56 - 560}, {"a", 5000}, {"b", 5010}});
  std::string html = page.takeHtml();
  EXPECT_TRUE(has(html, ">Row 5000<")) << html.substr(0, 400);
  EXPECT_TRUE(has(html, ">Row 5009<"));
  EXPECT_FALSE(has(html, ">Row 0<"));
  EXPECT_FALSE(has(html, ">Row 5100<"));
  EXPECT_LT(html.size(), 20000u);
  // The count covers the first window and the one after the jump together.
  EXPECT_LT(built.size(), 100u) << "rows out of view are never built";
}

class Later : public StatefulWidget {
 public:
  // The future is handed in from outside, so the test that holds its completer decides when the
  // tree gets its data.
  explicit Later(base::Future<std::string> f) : future(std::move(f)) {}
  base::Future<std::string> future;
  std::shared_ptr<StateBase> createState() const override;
};

class LaterState : public State<Later> {
 public:
  Widget build(BuildContext&) override {
    return FutureBuilder<std::string>(FutureBuilderProps<std::string>
        {.future = widget().future, .builder = [](BuildContext&, const AsyncSnapshot<std::string>& s) {
           // The data is read just when the snapshot has some. A future that failed would
           // therefore go on showing "Loading".
           return Text(s.hasData() ? "Loaded " + *s.data : std::string("Loading"));
         }});
  }
};

std::shared_ptr<StateBase> Later::createState() const {
  return std::make_shared<LaterState>();
}

TEST(HtmlSession, AFutureThatCompletesLaterSendsAPatchOfItsOwn) {
  base::FakeClock clock;
  base::Completer<std::string> done;
  TestPage page(make<Later>(done.future()));
  EXPECT_TRUE(has(page.body, "Loading"));
  // A future still waiting changes nothing on the page, so settling must send no message, not even
  // an empty patch.
  page.settle();
  EXPECT_TRUE(page.sent.empty());
  done.complete("invoices");
  page.settle();
  EXPECT_TRUE(has(page.takeHtml(), "Loaded invoices"));
}

TEST(HtmlSession, WhatChangesBeforeThePageConnectsIsSentOnceItDoes) {
  base::FakeClock clock;
  base::Completer<std::string> done;
  // Built directly and not through the page helper, so that no send function is set while the
  // future completes.
  HtmlSession session(make<Later>(done.future()), {});
  EXPECT_NE(session.bodyHtml().find("Loading"), std::string::npos);
  done.complete("invoices");
  // The condition does the work: it drains a round of tasks and stops when a round reports nothing
  // done. The limit of ten keeps tasks that queue more tasks from holding the test forever.
  for (int i = 0; i < 10 && base::drainPendingTasks(); ++i) {
  }
  std::vector<std::string> sent;
  session.setOnSend([&sent](std::string json) { sent.push_back(std::move(json)); });
  // Nothing is drained after setOnSend, so the call itself must send the change that was waiting,
  // and in a single message.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("Loaded invoices"), std::string::npos);
}

// A subtree of another type under a composite: its new node goes in with the one above it.
class Switcher : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class SwitcherState : public State<Switcher> {
 public:
  Widget build(BuildContext&) override {
    return Column({.children = {
                       Text("Stays"),
                       Builder({.builder = [this](BuildContext&) {
                         // The click turns a text into a row, a node of a different kind in the
                         // same place, which cannot be treated as the old node with new content.
                         return row_ ? Row({.children = {Text("Now a row")}}) : Text("A text");
                       }}),
                       ElevatedButton({.key = ValueKey("switch"),
                                       .onPressed = [this] { setState([&] { row_ = true; }); },
                                       .child = Text("Switch")}),
                   }});
  }
  bool row_ = false;
};

std::shared_ptr<StateBase> Switcher::createState() const {
  return std::make_shared<SwitcherState>();
}

TEST(HtmlSession, ANodeOfANewKindReplacesTheOldOneThroughTheNodeAboveIt) {
  base::FakeClock clock;
  TestPage page(make<Switcher>());
  page.click(ValueKey("switch"));
  ASSERT_FALSE(page.sent.empty());
  // The browser can replace just the elements it already has. A patch that named the new row's own
  // id would find no element to replace, so the ids sent must be ones the page was first written
  // with.
  for (const auto& n : page.sent.back()["nodes"]) {
    // The closing quote is part of the search, so id 1 does not match data-n="12".
    std::string id = "data-n=\"" + std::to_string(n["n"].get<std::uint64_t>()) + "\"";
    EXPECT_TRUE(has(page.body, id)) << "every node a patch replaces is on the page: " << id;
  }
  EXPECT_TRUE(has(page.takeHtml(), "Now a row"));
}

TEST(HtmlSession, TheBrowsersDarkPreferenceAndSizeReachTheTree) {
  base::FakeClock clock;
  // A function and not one widget, because two pages are built from it. The text joins brightness
  // and width, so a single search such as "dark 1280" shows that both reached the tree.
  auto probe = [] {
    return App({.home = Builder({.builder = [](BuildContext& c) {
                  const auto& mq = MediaQuery::of(c);
                  return Scaffold({.body = Text(std::string(mq.platformBrightness == Brightness::dark ? "dark" : "light") +
                                                " " + std::to_string(static_cast<int>(mq.size.width)))});
                }})});
  };
  TestPage light(probe(), {.width = 390});
  EXPECT_TRUE(has(light.body, "light 390"));
  const std::string lightBg = cssColor(ThemeData::light().scaffoldBackgroundColor);
  const std::string darkBg = cssColor(ThemeData::dark().scaffoldBackgroundColor);
  // If the two themes shared a background, the colour checks below would pass without showing that
  // anything had changed.
  ASSERT_NE(lightBg, darkBg);
  EXPECT_TRUE(has(light.body, "background:" + lightBg));

  EXPECT_TRUE(has(light.body, "<div id=\"app\" style=\"--bg:" + lightBg)) << "the page's own colours are the tree's theme";
  light.send({{"t", "resize"}, {"w", 1280}, {"h", 800}, {"dark", true}});
  ASSERT_FALSE(light.sent.empty());
  // The page's own box is no node of the tree, so its colours travel in "v", beside the nodes. A
  // patch without "v" reads as an empty string here and fails the check instead of throwing.
  EXPECT_TRUE(has(light.sent.back().value("v", ""), "--bg:" + darkBg)) << "and follow it when it turns dark";
  std::string html = light.takeHtml();
  EXPECT_TRUE(has(html, "dark 1280")) << html;
  EXPECT_TRUE(has(html, "background:" + darkBg)) << "the dark theme's colours";

  TestPage dark(probe(), {.width = 1280, .dark = true});
  EXPECT_TRUE(has(dark.body, "dark 1280"));
  std::string head = dark.session.headHtml();
  EXPECT_TRUE(has(head, "prefers-color-scheme:dark")) << "the page's own colours follow the browser before the script runs";
  EXPECT_TRUE(has(head, "url(/_/fonts/material-icons-latin-400-normal.woff2)"));
}

TEST(HtmlSession, SessionsInOneProcessKeepTheirOwnTrees) {
  base::FakeClock clock;
  TestPage a(make<Counter>());
  TestPage b(make<Counter>());
  // The clicks are uneven on purpose: a mix-up between the sessions, or a count they shared, would
  // not give 2 and 1.
  a.click(ValueKey("add"));
  a.click(ValueKey("add"));
  b.click(ValueKey("add"));
  EXPECT_TRUE(has(a.session.bodyHtml(), "Count 2"));
  EXPECT_TRUE(has(b.session.bodyHtml(), "Count 1"));
  EXPECT_EQ(Binding::maybeInstance(), nullptr) << "no session stays the process's binding";
}

// A press whose gesture is decided later (a tap that waits out a double tap) finds its handler
// in its own session's tree, whichever session ran last.
TEST(HtmlSession, AGestureDecidedByATimerReachesItsOwnSession) {
  base::FakeClock clock;
  int taps = 0;
  // Having both handlers makes a single tap ambiguous, so it has to wait until a second one can no
  // longer come.
  TestPage a(GestureDetector({.key = ValueKey("pad"),
                              .onTap = [&taps] { ++taps; },
                              .onDoubleTap = [] {},
                              .child = SizedBox({.width = 40, .height = 40})}));
  TestPage b(make<Counter>());
  a.click(ValueKey("pad"));
  // This makes the other page the last one to run before the first page's tap is decided, so a
  // lookup that went by the latest session would miss the handler.
  b.click(ValueKey("add"));
  EXPECT_EQ(taps, 0) << "a second tap may still come";
  clock.advance(std::chrono::milliseconds(400));
  a.settle();
  EXPECT_EQ(taps, 1);
}

// A view the page scrolled is not told back where it is; one the tree scrolls itself moves.
TEST(HtmlSession, AScrollTheTreeMakesReachesThePageAndThePagesOwnIsNotEchoed) {
  base::FakeClock clock;
  auto controller = ScrollController::create();
  TestPage page(Column({.children = {
      ElevatedButton({.key = ValueKey("top"), .onPressed = [controller] { controller->jumpTo(0); }, .child = Text("Top")}),
      Expanded({.child = SingleChildScrollView({.key = ValueKey("view"), .controller = controller,
                                                .child = SizedBox({.height = 3000})})}),
  }}));
  const auto view = page.node(ValueKey("view"));
  // The numbers agree with the tree: content 3000 high in a view of 500 leaves 2500 as the
  // furthest offset.
  page.send({{"t", "scroll"}, {"n", view}, {"y", 300}, {"h", 500}, {"m", 2500}, {"q", 1}});
  EXPECT_EQ(controller->offset(), 300);
  for (const auto& m : page.sent) EXPECT_FALSE(m.contains("s")) << m.dump();
  // Drops whatever the page's own scroll caused, so that the message examined next can come just
  // from the button.
  page.sent.clear();
  page.click(ValueKey("top"));
  ASSERT_FALSE(page.sent.empty());
  // The whole list is compared, so the patch must name this one view, at offset 0, and no other.
  EXPECT_EQ(page.sent.back()["s"], (base::Json::array({{{"n", view}, {"y", 0}}})));
}

// A payment button: the address comes from the backend later, and the page that asked goes there.
class Checkout : public StatefulWidget {
 public:
  Checkout(base::Future<std::string> address, base::Stream<std::string> pushed)
      : address(std::move(address)), pushed(std::move(pushed)) {}
  base::Future<std::string> address;
  base::Stream<std::string> pushed;  // addresses the backend pushes (a realtime channel)
  std::shared_ptr<StateBase> createState() const override;
};

class CheckoutState : public State<Checkout> {
 public:
  void initState() override {
    listen<std::string>(widget().pushed, [](const std::string& url) {
      // The address comes from outside any click, so the page is looked up when the event arrives.
      // The lookup gives null when no session is at work, hence the test before use.
      if (HtmlSession* page = HtmlSession::current()) page->openUrl(url);
    });
  }
  Widget build(BuildContext&) override {
    return ElevatedButton({.key = ValueKey("pay"), .onPressed = [this] { (void)pay(); }, .child = Text("Pay")});
  }
  Task<> pay() {
    // The page is looked up after the await and not saved before it, so it is the resumed work,
    // long after the click has returned, that has to find its own session.
    std::string url = co_await widget().address;
    if (HtmlSession* page = HtmlSession::current()) page->openUrl(url);
  }
};

std::shared_ptr<StateBase> Checkout::createState() const {
  return std::make_shared<CheckoutState>();
}

TEST(HtmlSession, WorkThatResumesLaterFindsItsOwnPage) {
  base::FakeClock clock;
  base::Completer<std::string> address;
  base::StreamController<std::string> pushed;
  TestPage paying(make<Checkout>(address.future(), pushed.stream()));
  TestPage other(make<Counter>());
  paying.click(ValueKey("pay"));
  other.click(ValueKey("add"));
  // Empties what the other page sent for its own click, so the later check that it sent nothing
  // covers just the time after the address arrived.
  other.takeNodes();
  // Between messages no session is current, so what resumes below cannot be relying on one left
  // over from the clicks.
  EXPECT_EQ(HtmlSession::current(), nullptr);
  address.complete("https://pay.example/checkout/1");
  paying.settle();
  ASSERT_FALSE(paying.sent.empty());
  EXPECT_EQ(paying.sent.back(), (base::Json{{"t", "open"}, {"u", "https://pay.example/checkout/1"}}));
  EXPECT_TRUE(other.sent.empty());
  pushed.add("https://pay.example/checkout/2");
  paying.settle();
  EXPECT_EQ(paying.sent.back(), (base::Json{{"t", "open"}, {"u", "https://pay.example/checkout/2"}}))
      << "a stream's events too";
  // Any scheme but http and https is turned down, and the false result tells the caller that the
  // browser goes nowhere.
  EXPECT_FALSE(paying.session.openUrl("javascript:alert(1)"));
}

// Strokes drawn on a surface that listens to the pointer arrive as local points.
TEST(HtmlSession, StrokesReachAListenerAsPointerDownMovesAndUp) {
  base::FakeClock clock;
  std::vector<std::string> events;
  // Makes one handler per event name. The name is copied as a pointer to a literal, while the list
  // is shared by reference so that the three handlers write into one sequence and their order can
  // be checked.
  auto record = [&events](const char* what) {
    return [&events, what](const PointerEvent& e) {
      // An event without a local position is noted as -1,-1, which matches no expected entry, so
      // the comparison shows it.
      Offset p = e.localPosition.value_or(Offset{-1, -1});
      events.push_back(std::string(what) + " " + std::to_string(int(p.dx)) + "," + std::to_string(int(p.dy)));
    };
  };
  TestPage page(Listener({.key = ValueKey("pad"),
                          .onPointerDown = record("down"),
                          .onPointerMove = record("move"),
                          .onPointerUp = record("up"),
                          .child = SizedBox({.height = 100})}));
  EXPECT_TRUE(has(page.body, "data-p")) << page.body;
  // Each stroke is a flat list of x and y pairs. The first has three points: down at 1,2, moves at
  // 10,20 and 30,40, then up where the last move ended. The second has a single point, so it gives
  // a down and an up at 5,5 with no move between.
  page.send({{"t", "strokes"}, {"n", page.node(ValueKey("pad"))}, {"strokes", {{1, 2, 10, 20, 30, 40}, {5, 5}}}});
  EXPECT_EQ(events, (std::vector<std::string>{"down 1,2", "move 10,20", "move 30,40", "up 30,40",
                                              "down 5,5", "up 5,5"}));
}

}  // namespace
}  // namespace ui::html

namespace ui::html {
namespace {

// Stands in for the shared backend client: a request counts as a load of the page at work as it
// is sent, and ends once its answer has been handed on.
struct FakeBackend {
  struct Request {
    base::Completer<std::string> answer;
    std::function<void()> end;
  };
  // Oldest first and shared by every page using this backend, so answers go out in the order the
  // requests were sent, whichever page sent them.
  std::deque<Request> inFlight;
  base::Future<std::string> request() {
    HtmlSession* page = HtmlSession::current();
    // The page is read as the request is sent, so request() has to be called while that page's
    // tree is at work. With no page at work the end function stays empty, and answer() tests for
    // that before calling it.
    inFlight.push_back({{}, page ? page->beginLoad() : std::function<void()>()});
    return inFlight.back().answer.future();
  }
  void answer(std::string value) {
    // The request leaves the queue before it is completed, so work that its answer sets off can
    // add a new request without disturbing this one. There must be a request in flight, as front()
    // on an empty deque is undefined.
    Request r = std::move(inFlight.front());
    inFlight.pop_front();
    r.answer.complete(std::move(value));
    // Ended after the answer is completed, so the load still counts while the answer is being
    // handed on.
    if (r.end) r.end();
  }
};

// Asks for its client, then (after that await) for the client's invoices.
class Loads : public StatefulWidget {
 public:
  explicit Loads(FakeBackend* backend) : backend(backend) {}
  // Not owned: the backend must outlive the widgets that use it, so the test declares it before
  // its pages.
  FakeBackend* backend;
  std::shared_ptr<StateBase> createState() const override;
};

class LoadsState : public State<Loads> {
 public:
  // Started while the tree is being mounted, so the first request finds its page through current()
  // and counts as a load from the beginning.
  void initState() override { (void)load(); }
  Widget build(BuildContext&) override { return Text(shown_); }
  Task<> load() {
    std::string client = co_await widget().backend->request();
    // Sent just after the first answer is back, so the first load may end before this one begins.
    // A page must not be taken as loaded in that gap.
    std::string invoices = co_await widget().backend->request();
    setState([&] { shown_ = client + ": " + invoices; });
  }

 private:
  std::string shown_ = "Loading";
};

std::shared_ptr<StateBase> Loads::createState() const {
  return std::make_shared<LoadsState>();
}

TEST(HtmlSession, APageIsLoadedOnceTheRequestsItsTreeSentAreBack) {
  base::FakeClock clock;
  FakeBackend backend;
  TestPage page(make<Loads>(&backend));
  std::vector<std::string> answers;
  // Stores the whole page as it is at the moment of the call. The number of entries then counts
  // the calls, and the content shows whether the frame with the answers had been built by then.
  page.session.setOnLoaded([&] { answers.push_back(page.session.bodyHtml()); });
  TestPage other(make<Loads>(&backend));
  EXPECT_TRUE(page.session.loading());
  EXPECT_TRUE(other.session.loading());

  // The queue now holds page's first request, then other's. This answer leads page to send its
  // second, behind other's first; "Ann" then leads other to send its own second. "2 invoices"
  // therefore goes to page, and other's second request stays in flight.
  backend.answer("Robin");
  page.settle();
  EXPECT_TRUE(page.session.loading()) << "its second request, sent after the first's await";
  EXPECT_TRUE(answers.empty());
  // The other page's first request was sent second: it is answered next, and counts for it only.
  backend.answer("Ann");
  other.settle();
  backend.answer("2 invoices");
  page.settle();
  EXPECT_FALSE(page.session.loading());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(has(answers[0], "Robin: 2 invoices")) << answers[0];
  EXPECT_TRUE(other.session.loading());

  TestPage still(make<Counter>());
  EXPECT_FALSE(still.session.loading()) << "a page that loads nothing";
}

// What the session asks the browser: the ask goes out, the browser's answer settles it.
class HtmlSessionAsks : public ::testing::Test {
 public:
  base::Json lastAsk() {
    // Searched from the newest, because patches may stand among the asks and a test may have made
    // several. A null value means that no ask was sent.
    for (auto it = page.sent.rbegin(); it != page.sent.rend(); ++it)
      if ((*it)["t"] == "ask") return *it;
    return nullptr;
  }
  base::Future<ChosenFile> choose(std::size_t max = 100) {
    auto f = page.session.chooseFile({.accept = "image/png,image/jpeg", .capture = true, .maxBytes = max});
    // Remembers the ask that chunk() and the tests answer. Each call overwrites it, so a test that
    // needs an earlier id must copy it first.
    id = lastAsk()["id"].get<std::int64_t>();
    return f;
  }
  void chunk(std::size_t at, const std::string& text) {
    page.send({{"t", "chunk"}, {"id", id}, {"at", at}, {"d", text}});
  }

  // The clock stands before the page because members are built in this order and destroyed in
  // reverse, so it covers the page's whole life.
  base::FakeClock clock;
  TestPage page{make<Counter>()};
  std::int64_t id = 0;
};

TEST_F(HtmlSessionAsks, AFileArrivesInChunksWithTheBrowsersTypeAsAHint) {
  auto f = choose();
  const base::Json ask = lastAsk();
  EXPECT_EQ(ask["what"], "file");
  EXPECT_EQ(ask["accept"], "image/png,image/jpeg");
  EXPECT_EQ(ask["capture"], true);
  EXPECT_EQ(ask["max"], 100);
  page.send({{"t", "file"}, {"id", id}, {"size", 9}, {"type", "image/png"}});
  chunk(0, "YWJj");  // abc
  EXPECT_FALSE(f.isReady());
  // The offset counts decoded bytes, not Base64 characters: the four characters of the first chunk
  // gave three bytes, so this one starts at 3. Its eight characters give six more, which makes the
  // nine announced, and the future completes without any closing message.
  chunk(3, "ZGVmZ2hp");  // defghi
  ASSERT_TRUE(f.isReady());
  EXPECT_EQ(f.get().outcome, ChosenFile::Outcome::chosen);
  EXPECT_EQ(f.get().bytes, "abcdefghi");
  EXPECT_EQ(f.get().type, "image/png");

  auto empty = choose();
  // A size of 0 is already complete, so the future settles on this message with no chunk to
  // follow. An empty file counts as chosen, not as cancelled.
  page.send({{"t", "file"}, {"id", id}, {"size", 0}});
  ASSERT_TRUE(empty.isReady());
  EXPECT_EQ(empty.get().outcome, ChosenFile::Outcome::chosen);
  EXPECT_EQ(empty.get().bytes, "");
}

TEST_F(HtmlSessionAsks, AFileTooLargeOrSentWrongIsRefusedBeforeItsBytesAreKept) {
  using Outcome = ChosenFile::Outcome;
  // Four characters over the limit, 49156 against 49152. The length is still a multiple of four
  // and every character is valid Base64, so the length is the one thing wrong with it.
  const std::string tooLong(kFileChunkText + 4, 'A');
  // A case without a send function must be settled by the announced size alone, before any chunk.
  // In the others the first chunk is at fault: it starts at 3 when nothing has arrived, holds a
  // space, or decodes to six bytes where two were announced.
  struct Case {
    const char* what;
    std::size_t max;
    std::size_t size;
    std::function<void(HtmlSessionAsks&)> send;
    Outcome outcome;
  } cases[] = {
      {"one byte over the limit", 100, 101, nullptr, Outcome::tooLarge},
      {"over the hard limit whatever was asked", kMaxChosenFileBytes * 2, kMaxChosenFileBytes + 1,
       nullptr, Outcome::tooLarge},
      {"a chunk out of order", 100, 6, [](HtmlSessionAsks& t) { t.chunk(3, "YWJj"); }, Outcome::unreadable},
      {"not Base64", 100, 6, [](HtmlSessionAsks& t) { t.chunk(0, "YW J"); }, Outcome::unreadable},
      {"more than was said", 100, 2, [](HtmlSessionAsks& t) { t.chunk(0, "YWJjZGVm"); }, Outcome::unreadable},
      {"a chunk longer than a message holds", kMaxChosenFileBytes, kMaxChosenFileBytes,
       [&](HtmlSessionAsks& t) { t.chunk(0, tooLong); }, Outcome::unreadable},
      {"nothing chosen", 100, 0, [](HtmlSessionAsks& t) { t.page.send({{"t", "answer"}, {"id", t.id}}); },
       Outcome::cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = choose(c.max);
    // A person who picks nothing causes no file message, so the cancelled case goes straight to
    // its answer.
    if (c.outcome != Outcome::cancelled)
      page.send({{"t", "file"}, {"id", id}, {"size", c.size}, {"type", "image/jpeg"}});
    if (c.send) c.send(*this);
    ASSERT_TRUE(f.isReady());
    EXPECT_EQ(f.get().outcome, c.outcome);
    EXPECT_TRUE(f.get().bytes.empty());
    // What the browser still sends for it is let go.
    chunk(0, "YWJj");
  }
}

TEST_F(HtmlSessionAsks, OnlyTheLatestFileAskIsAnsweredAndAPageWithoutItsScriptChoosesNothing) {
  auto first = choose();
  const std::int64_t firstId = id;
  auto second = choose();
  // The second ask settles the first by itself; the browser has sent nothing yet.
  ASSERT_TRUE(first.isReady());
  EXPECT_EQ(first.get().outcome, ChosenFile::Outcome::cancelled);
  // A complete and valid answer under the old id: three bytes announced and three sent. Matching
  // by anything other than the id would give these bytes to the second ask.
  page.send({{"t", "file"}, {"id", firstId}, {"size", 3}});
  page.send({{"t", "chunk"}, {"id", firstId}, {"at", 0}, {"d", "YWJj"}});
  EXPECT_FALSE(second.isReady()) << "an answer to the ask before";
  page.send({{"t", "file"}, {"id", id}, {"size", 3}});
  EXPECT_GT(page.session.approximateBytes(), 0u);
  // Decodes to "xyz", unlike the "abc" sent under the old id, so the bytes show which answer was
  // used.
  chunk(0, "eHl6");
  ASSERT_TRUE(second.isReady());
  EXPECT_EQ(second.get().bytes, "xyz");

  HtmlSession alone(make<Counter>(), {});
  auto none = alone.chooseFile({});
  ASSERT_TRUE(none.isReady());
  EXPECT_EQ(none.get().outcome, ChosenFile::Outcome::cancelled);
  // Without a script to ask, the twenty seconds are not waited out: the future is ready although
  // the clock has not moved.
  auto nowhere = alone.currentPosition(std::chrono::seconds(20));
  ASSERT_TRUE(nowhere.isReady());
  EXPECT_FALSE(nowhere.get().has_value());
}

TEST_F(HtmlSessionAsks, ThePositionIsTheBrowsersOrNoneWhenItGivesNoneInTime) {
  auto fix = page.session.currentPosition(std::chrono::seconds(20));
  base::Json ask = lastAsk();
  EXPECT_EQ(ask["what"], "position");
  EXPECT_EQ(ask["limit"], 20000);
  page.send({{"t", "answer"}, {"id", ask["id"]}, {"lat", 33.1}, {"lng", -111.9}, {"acc", 12.5}});
  // The first test keeps get() from being called on a future still waiting; the second checks that
  // the optional holds a position.
  ASSERT_TRUE(fix.isReady() && fix.get());
  EXPECT_DOUBLE_EQ(fix.get()->latitude, 33.1);
  EXPECT_DOUBLE_EQ(fix.get()->longitude, -111.9);
  EXPECT_DOUBLE_EQ(fix.get()->accuracyMeters, 12.5);

  // An answer gives a position just when both numbers are there and in range: latitude ends at 90,
  // so 91 is refused, and a latitude without a longitude counts as none.
  struct Case {
    const char* what;
    base::Json answer;
  } refused[] = {
      {"refused", {{"t", "answer"}}},
      {"off the globe", {{"t", "answer"}, {"lat", 91}, {"lng", 10}}},
      {"half a position", {{"t", "answer"}, {"lat", 10}}},
  };
  for (auto& c : refused) {
    SCOPED_TRACE(c.what);
    auto none = page.session.currentPosition(std::chrono::seconds(20));
    // Filled in here because each round makes a new ask with its own id, which the table cannot
    // know beforehand.
    c.answer["id"] = lastAsk()["id"];
    page.send(c.answer);
    ASSERT_TRUE(none.isReady());
    EXPECT_FALSE(none.get().has_value());
  }

  auto late = page.session.currentPosition(std::chrono::seconds(20));
  const base::Json lateAsk = lastAsk();
  // Goes to the last millisecond before the limit, where the ask must still be open. One more
  // makes 20000, and the future settles with none at exactly the limit.
  clock.advance(std::chrono::milliseconds(19999));
  EXPECT_FALSE(late.isReady());
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(late.isReady());
  EXPECT_FALSE(late.get().has_value());
  // An answer that comes after the limit finds its ask already settled and must simply be let go.
  page.send({{"t", "answer"}, {"id", lateAsk["id"]}, {"lat", 1}, {"lng", 2}});
}

}  // namespace
}  // namespace ui::html
