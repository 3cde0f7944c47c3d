// Tabs and pages: a tab view whose pages swipe and keep their state, a page view driven by its
// buttons or by dragging, and a button that scrolls a row into view.
#include <string>

#include "engine/core/theme.h"
#include "engine/gallery/gallery_pages.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/tabs.h"

namespace gallery {
namespace {

using namespace ui;

// Its count lives in its state, so it shows whether the page was kept.
class TapCounter : public StatefulWidget {
 public:
  // The parameter hides the member of the same name, so std::move here takes from the parameter
  // and leaves the member holding the text.
  explicit TapCounter(std::string label) : label(std::move(label)) {}
  std::string label;
  std::shared_ptr<StateBase> createState() const override;
};

// Counts taps for one instance of the page. The count goes with this object: if the tab view
// discards the page and builds it again, createState() supplies a new object that starts from 0.
class TapCounterState : public State<TapCounter> {
 public:
  Widget build(BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    return Center(
        Column({.mainAxisSize = MainAxisSize::min,
                .spacing = 12,
                .children = {Text(widget().label, {.style = theme.textTheme.titleMedium}),
                             Text("Tapped " + std::to_string(count_) + " times"),
                             FilledButton({.onPressed = [this] { setState([this] { ++count_; }); },
                                           .child = Text("Tap")})}}));
  }

 private:
  int count_ = 0;
};

// Defined out of line because TapCounterState is only complete from here on; the widget class
// above could not construct it.
std::shared_ptr<StateBase> TapCounter::createState() const {
  return std::make_shared<TapCounterState>();
}

class PagesPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Owns both controllers and the number of the page on show. The widgets are rebuilt on every
// setState, while the controllers stay the same objects, so the selected tab and page position
// outlast a rebuild.
class PagesPageState : public State<PagesPage> {
 public:
  void initState() override {
    // The length has to equal both the number of tabs and the number of TabBarView children in
    // build(), three of each. Adding a tab means changing all three places.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
    pages_ = PageController::create();
  }

  // The first two children are wrapped in KeepAlive and the third is not, which is what makes the
  // two counters behave differently when their tab is left and visited again.
  Widget build(BuildContext& context) override {
    return Scaffold(
        {.appBar =
             AppBar({.title = Text("Tabs and pages"),
                     .bottom = TabBar(
                         {.controller = tabs_,
                          .tabs = {{.text = "Pages"}, {.text = "Kept"}, {.text = "Dropped"}}})}),
         .body = TabBarView({.controller = tabs_,
                             .children = {KeepAlive({.child = pagesDemo(context)}),
                                          KeepAlive({.child = make<TapCounter>(
                                                         "Kept while you visit other tabs")}),
                                          make<TapCounter>("Starts again on each visit")}})});
  }

 private:
  Widget pagesDemo(BuildContext& context) {
    const ColorScheme& cs = Theme::of(context).colorScheme;
    // One colour per page, indexed by the loop below up to kPages - 1. Raising kPages without
    // adding a colour here would read past the end of the array.
    const Color fills[] = {cs.primary.withOpacity(0.25), cs.secondary.withOpacity(0.25),
                           cs.error.withOpacity(0.2), cs.outline.withOpacity(0.25)};
    std::vector<Widget> pages;
    for (int i = 0; i < kPages; ++i)
      pages.push_back(Container(
          {.color = fills[i],
           .child = Center(Text("Page " + std::to_string(i + 1),
                                {.style = Theme::of(context).textTheme.headlineSmall}))}));
    // Takes a zero-based page. With "Page 2 of 4" on show, shown_ is 1, so Next asks for page 2,
    // the third one. The buttons do not set shown_ themselves; onPageChanged does, so dragging and
    // buttons update the label the same way.
    auto go = [this](int page) {
      (void)pages_->animateToPage(page, std::chrono::milliseconds(500), Curves::ease);
    };
    Widget rows = rowsDemo(context);
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .children = {
             SizedBox({.height = 220,
                       .child = PageView(
                           {.controller = pages_,
                            .onPageChanged = [this](int p) { setState([&] { shown_ = p; }); },
                            .children = pages})}),
             Padding(
                 {.padding = EdgeInsets::all(12),
                  .child = Row({.mainAxisAlignment = MainAxisAlignment::spaceBetween,
                                .children =
                                    {
                                        OutlinedButton({.onPressed = [go, this] { go(shown_ - 1); },
                                                        .child = Text("Previous")}),
                                        Text("Page " + std::to_string(shown_ + 1) + " of " +
                                             std::to_string(kPages)),
                                        OutlinedButton({.onPressed = [go, this] { go(shown_ + 1); },
                                                        .child = Text("Next")}),
                                    }})}),
             Expanded({.child = rows}),
         }});
  }

  Widget rowsDemo(BuildContext&) {
    std::vector<Widget> rows;
    rows.push_back(
        Padding({.padding = EdgeInsets::all(12),
                 .child = Align({.alignment = Alignments::centerLeft,
                                 .child = TextButton({.onPressed =
                                                          [this] {
                                                            // The key has a context only while its row is
                                                            // mounted, hence the null check before scrolling.
                                                            if (auto* c = target_.currentContext())
                                                              Scrollable::ensureVisible(*c);
                                                          },
                                                      .child = Text("Show row 30")})})}));
    // Row 30 alone carries the global key, since such a key may sit on one mounted widget at a
    // time; the others get an empty key.
    for (int i = 1; i <= 40; ++i)
      rows.push_back(ListTile(
          {.key = i == 30 ? Key(target_) : Key(), .title = Text("Row " + std::to_string(i))}));
    // The column builds all 40 rows up front, so row 30 has a context to scroll to even while it
    // is far off screen. A list that builds rows on demand might not have it.
    return SingleChildScrollView(
        {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = rows})});
  }

  static constexpr int kPages = 4;
  std::shared_ptr<TabController> tabs_;
  std::shared_ptr<PageController> pages_;
  // Ties the "Show row 30" button to its row; it must live in the state so that it stays the same
  // key across rebuilds.
  GlobalKey<> target_;
  int shown_ = 0;
};

std::shared_ptr<StateBase> PagesPage::createState() const {
  return std::make_shared<PagesPageState>();
}

// Constructed during static initialisation, which hands the title and a factory to RegisterPage.
// The factory makes a new page widget on each call.
const RegisterPage page("Tabs and pages", [] { return make<PagesPage>(); });

}  // namespace
}  // namespace gallery
