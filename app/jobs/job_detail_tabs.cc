/*
 * Draws a tab bar above a tab view, both driven by one TabController that the state object owns.
 * The controller's index decides which label is drawn as selected, and a listener on the
 * controller rebuilds the state when it notifies. The controller's length has to equal the number
 * of labels and views, which depends on showMessages alone, so a change of that flag swaps the
 * controller before the next build. Cards are read from the widget's props at build time, so new
 * lists reach the pages without touching the controller.
 */
#include "app/jobs/job_detail_tabs.h"

#include <algorithm>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/controllers.h"
#include "engine/widgets/animated.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

const Color kBrandGreen(0xff4b986c);

// One tab's cards, in a scrolling column that stays built while the tab is out of view. A
// column rather than a lazy list, so cards below the fold keep their state too.
class _KeptTab : public StatefulWidget {
 public:
  _KeptTab(std::vector<Widget> cards, Key key)
      : StatefulWidget(std::move(key)), cards(std::move(cards)) {}
  std::vector<Widget> cards;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds no copy of the cards: build reads them from the current widget, so a parent rebuild with
// new cards shows up while this state stays in place.
class _KeptTabState : public State<_KeptTab> {
 public:
  Widget build(BuildContext&) override {
    return SingleChildScrollView(
        {.padding = EdgeInsets::fromLTRB(0, 4, 0, 32),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .children = widget().cards})});
  }
};

std::shared_ptr<StateBase> _KeptTab::createState() const {
  return std::make_shared<_KeptTabState>();
}

class _JobDetailTabsState : public State<JobDetailTabs> {
 public:
  // The controller has to exist before the first build, which reads its index and hands it to the
  // bar and the view.
  void initState() override { makeController(tabCount(widget().props.showMessages), 0); }

  void didUpdateWidget(const JobDetailTabs& old) override {
    // The Messages permission changed while the page is open: a controller of the new length,
    // on the same tab when it still exists.
    if (old.props.showMessages != widget().props.showMessages) {
      const int count = tabCount(widget().props.showMessages);
      // If Messages was open (index 3 of 4), min(3, 2) gives 2, the Notes tab. From Materials,
      // min(1, 2) keeps 1.
      const int index = std::min(_tabs->index(), count - 1);
      // The old controller goes first: makeController overwrites both _tabs and listener_, and the
      // id needed to remove the old listener would be lost.
      dropController();
      makeController(count, index);
    }
  }

  void dispose() override {
    // The listener captures this, so it is removed before the state itself is torn down.
    dropController();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& p = widget().props;
    const std::vector<std::string> labels = JobDetailTabs::labels(p.showMessages);
    std::vector<Tab> tabs;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const bool selected = static_cast<int>(i) == _tabs->index();
      tabs.push_back(
          // The bar pads its tabs itself.
          Tab{.child = Center(
                  Text(labels[i],
                       {.key = ValueKey("job-tab-" + labels[i]),
                        .style = theme.titleSmall().merge(
                            {.color = selected ? theme.primaryText() : theme.secondaryText()})}))});
    }
    // Same order as labels(), because the loop below pairs list i with label i. A new tab has to
    // be added here, in labels() and in tabCount().
    std::vector<std::vector<Widget>> lists = {p.jobCards, p.materialsCards, p.notesCards};
    if (p.showMessages) lists.push_back(p.messagesCards);
    std::vector<Widget> views;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      // The key is made from the label, so a page is matched by its name when Messages comes or
      // goes. KeepAlive holds the page while another one is in view.
      views.push_back(KeepAlive({.child = std::make_shared<const _KeptTab>(
                                     lists[i], ValueKey("job-tab-view-" + labels[i]))}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {
                       AnimatedContainer({.color = theme.secondaryBackground(),
                                          .duration = std::chrono::milliseconds(200),
                                          .child = TabBar({.key = ValueKey("job-detail-tab-bar"),
                                                           .controller = _tabs,
                                                           .tabs = std::move(tabs),
                                                           .isScrollable = true,
                                                           .labelColor = theme.primaryText(),
                                                           .indicatorColor = kBrandGreen})}),
                       Expanded({.child = TabBarView({.key = ValueKey("job-detail-tab-view"),
                                                      .controller = _tabs,
                                                      .children = std::move(views)})}),
                   }});
  }

 private:
  // Must match the size of labels() and of the lists in build for the same flag.
  static int tabCount(bool showMessages) { return showMessages ? 4 : 3; }

  void makeController(int count, int index) {
    _tabs = std::make_shared<TabController>(
        TabController::Options{.length = count, .initialIndex = index, .vsync = this});
    // Nothing is assigned before setState because build reads the index from the controller
    // itself. The mounted check skips a notification that arrives while the state is out of the
    // tree.
    listener_ = _tabs->addListener([this] {
      if (mounted()) setState();
    });
  }

  void dropController() {
    // A repeated call ends here, since reset leaves _tabs null.
    if (!_tabs) return;
    _tabs->removeListener(listener_);
    _tabs.reset();
  }

  std::shared_ptr<TabController> _tabs;
  base::Listenable::ListenerId listener_ = 0;
};

}  // namespace

// The base class is initialised before props, so p.key is read before p is moved from.
JobDetailTabs::JobDetailTabs(JobDetailTabsProps p) : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> JobDetailTabs::createState() const {
  return std::make_shared<_JobDetailTabsState>();
}

// A label's position is its tab index, and its text is also part of the widget keys
// ("job-tab-Notes", "job-tab-view-Notes"), so rewording one changes the keys too.
std::vector<std::string> JobDetailTabs::labels(bool showMessages) {
  std::vector<std::string> labels = {"Job", "Materials", "Notes"};
  if (showMessages) labels.push_back("Messages");
  return labels;
}

Widget makeJobDetailTabs(JobDetailTabsProps p) {
  return std::make_shared<const JobDetailTabs>(std::move(p));
}

}  // namespace app
