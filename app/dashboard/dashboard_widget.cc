/*
 * Builds the overview page as one scrolling column: the live key-figure panel first, then cards
 * whose names, amounts and percentages are constants in this code. When the state starts, it
 * prepares the model and the two ring animations and queues the connectivity listener for after a
 * frame. A build then sorts the window width into a class, which decides the sections shown, their
 * maximum widths and the table columns. The free functions ahead of the state are shared building
 * blocks; table cards combine a column list with finished rows, and the flex numbers of both have
 * to agree. The buttons made here only write to the debug console.
 */
#include "app/dashboard/dashboard_widget.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/custom_code/actions/init_connectivity_listener.h"
#include "app/dashboard/dashboard_kpi_panel.h"
#include "app/dashboard/dashboard_model.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/page_animations.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "engine/core/binding.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/widgets/animated.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;
using namespace std::chrono_literals;

namespace {

// The sample content's own colours, the same in light and dark.
constexpr Color kSampleAccent{0xff4b39ef};  // buttons, the badge frame, the bar and the rings
constexpr Color kSampleMark{0xff39d2c0};    // figure icons, contact frames, "Complete" and "Paid"
const IconData kTrendingUp{0xe8e5};
constexpr const char* kSamplePicture = "assets/images/sample_avatar.png";
// How long the bar and the rings take to fill.
constexpr auto kFillDuration = 1200ms;

// These names serve twice: as keys of animations_ and, through ring(), as the widget keys of the
// rings. A further ring needs its name in the loop in initState as well, since ring() looks it up
// with at(), which throws std::out_of_range for an unknown key.
constexpr const char* kBalanceRing = "progressBarOnPageLoadAnimation1";
constexpr const char* kBudgetRing = "progressBarOnPageLoadAnimation2";

// The returned future is already complete, so a button that waits for its action has nothing to
// wait for.
base::Future<void> buttonPressed() {
  base::debugConsole("Button pressed ...");
  return base::readyFuture();
}

// Has a message of its own so that the console tells icon buttons from text buttons.
base::Future<void> iconButtonPressed() {
  base::debugConsole("IconButton pressed ...");
  return base::readyFuture();
}

// Takes the style by value and changes that copy, so the theme's own style keeps its colour.
TextStyle coloured(TextStyle style, Color colour) {
  style.color = colour;
  return style;
}

// A sample picture in a frame, or a person icon where the picture cannot be read.
Widget samplePicture(const WexloomTheme& theme, double size, Color frame, bool round) {
  // The padding of 2 on each side leaves size - 4 for the picture. A round picture of 40 has an
  // inner size of 36 and radii of 20 outside and 18 inside; a square one uses 12 and 10. In both
  // the radii differ by the padding, which keeps the frame equally thick around the corners.
  const double inner = size - 4;
  const BorderRadius radius = BorderRadius::circular(round ? inner / 2 : 10);
  return Container(
      {.padding = EdgeInsets::all(2),
       .decoration = BoxDecoration{.color = frame,
                                   .borderRadius = BorderRadius::circular(round ? size / 2 : 12)},
       .width = size,
       .height = size,
       .child = ClipRRect(
           {.borderRadius = radius,
            .child = ImageAsset(
                kSamplePicture,
                {.width = inner,
                 .height = inner,
                 .fit = BoxFit::cover,
                 .errorBuilder = [ground = theme.alternate(), ink = theme.secondaryText(),
                                  inner](BuildContext&) {
                   // The replacement has the same inner size as the picture, so a failed load does
                   // not shift the layout; for a picture of 40 the icon is 36 * 0.6 = 21.6. Both
                   // colours are captured as values because this runs later, when the theme
                   // reference passed to samplePicture may no longer be valid.
                   return Container(
                       {.color = ground,
                        .width = inner,
                        .height = inner,
                        .child = Center(Icon(Icons::person, {.size = inner * 0.6, .color = ink}))});
                 }})})});
}

// The Align matters inside a table cell: Expanded forces its child to the full column width, and
// without the Align the coloured background would stretch across the column instead of hugging the
// text.
Widget chip(const WexloomTheme& theme, const std::string& text, Color background) {
  return Align(
      {.alignment = Alignments::centerLeft,
       .child = Container(
           {.padding = EdgeInsets::symmetric(10, 4),
            .decoration =
                BoxDecoration{.color = background, .borderRadius = BorderRadius::circular(12)},
            .child = Text(text, {.style = coloured(theme.bodySmall(), theme.primaryText())})})});
}

// Aligned right to sit under the "Actions" heading, which the tables mark as a right-hand column.
// Callers pass a different key for each button, with the row number in it where a table has
// several rows.
Widget moreButton(const WexloomTheme& theme, const std::string& key) {
  return Align({.alignment = Alignments::centerRight,
                .child = WexloomIconButton({.key = ValueKey(key),
                                            .icon = Icons::more_vert,
                                            .iconColor = theme.secondaryText(),
                                            .iconSize = 20,
                                            .onPressed = iconButtonPressed,
                                            .borderRadius = 20,
                                            .extent = 36})});
}

// The label is plain white rather than a theme colour because the background, kSampleAccent, does
// not change with the theme either.
Widget addNewButton(const WexloomTheme& theme, const std::string& key) {
  return WxButton({.key = ValueKey(key),
                   .text = "Add New",
                   .onPressed = buttonPressed,
                   .options = {.textStyle = coloured(theme.labelLarge(), Colors::white),
                               .height = 40,
                               .padding = EdgeInsets::symmetric(16, 0),
                               .color = kSampleAccent,
                               .borderRadius = BorderRadius::circular(8)}});
}

// A card of the page: secondary background, rounded, a thin border.
Widget pageCard(const WexloomTheme& theme, const std::string& key, double maxWidth, Widget child,
                std::optional<double> height = std::nullopt) {
  // maxWidth is a limit, not a width: in a narrower parent the card shrinks with it. Without a
  // height the card is as tall as its child; figureWithRing is the one caller that fixes it.
  return Container({.key = ValueKey(key),
                    .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                .border = Border::all(BorderSide{
                                                    .color = theme.alternate(), .width = 1}),
                                                .borderRadius = BorderRadius::circular(12)},
                    .height = height,
                    .constraints = BoxConstraints{.maxWidth = maxWidth},
                    .child = child});
}

// One heading of a table card. The trailing underscore keeps the name apart from the Column
// widget, which the using directive for ui makes visible here.
struct Column_ {
  std::string title;
  // A share of the row, not a size: with 4, 2, 2 and 1 the first column gets four ninths of the
  // width.
  int flex;
  // Affects the heading only. Whoever hides a column must also leave its cell out of each row.
  bool shown = true;
  // Aligns the heading text to the end of its column, for columns whose cells sit at the right.
  bool right = false;
};

Widget tableHeader(const WexloomTheme& theme, const std::vector<Column_>& columns) {
  std::vector<Widget> cells;
  for (const auto& c : columns) {
    // A hidden column gives its share to the others instead of leaving a gap. Dropping a 2 from 4,
    // 2, 2, 1 turns the first column from 4/9 into 4/7 of the width, so headings and cells line up
    // only if the rows drop the same column.
    if (!c.shown) continue;
    cells.push_back(Expanded(
        {.flex = c.flex,
         .child = Text(c.title, {.style = coloured(theme.labelMedium(), theme.secondaryText()),
                                 .textAlign = c.right ? TextAlign::end : TextAlign::start})}));
  }
  return Container({.padding = EdgeInsets::symmetric(16, 10),
                    .color = theme.primaryBackground(),
                    .child = Row({.children = std::move(cells)})});
}

// Each pair is a flex share and its cell. The shares must repeat those of the shown headings in
// the same order, and the horizontal padding of 16 must equal the one in tableHeader; if either
// differs, the cells drift away from their headings.
Widget tableRow(std::vector<std::pair<int, Widget>> cells) {
  std::vector<Widget> row;
  for (auto& [flex, cell] : cells) row.push_back(Expanded({.flex = flex, .child = cell}));
  return Padding(
      {.padding = EdgeInsets::symmetric(16, 8), .child = Row({.children = std::move(row)})});
}

// Flexible limits the two texts to what is left after the picture of 40 and the gap of 12, and one
// line each keeps a narrow column from making the row taller. The content is fixed, so each row
// that uses this cell shows the same person.
Widget personCell(const WexloomTheme& theme) {
  return Row(
      {.spacing = 12,
       .children = {
           samplePicture(theme, 40, kSampleAccent, true),
           Flexible(
               {.child = Column(
                    {.crossAxisAlignment = CrossAxisAlignment::start,
                     .mainAxisSize = MainAxisSize::min,
                     .children = {Text("Sample User", {.style = theme.bodyLarge(), .maxLines = 1}),
                                  Text("Business Name",
                                       {.style = coloured(theme.bodySmall(), theme.secondaryText()),
                                        .maxLines = 1})}})})}});
}

// A titled table card: title and subtitle with "Add New" at the right, the header, the rows.
Widget tableCard(const WexloomTheme& theme, const std::string& key, const std::string& title,
                 const std::string& subtitle, double maxWidth, const std::vector<Column_>& columns,
                 std::vector<Widget> rows) {
  // The order of this list is the order on the card: title block, headings, rows, closing space.
  // Expanded around the titles takes the spare width and so pushes the button to the right edge.
  // The button's key is the card's key plus "-add", which makes it unique as long as the card keys
  // are.
  std::vector<Widget>
      children{
          Padding({.padding = EdgeInsets::fromLTRB(16, 16, 16, 12),
                   .child = Row({.children = {Expanded({.child = Column({.crossAxisAlignment =
                                                                             CrossAxisAlignment::
                                                                                 start,
                                                                         .mainAxisSize =
                                                                             MainAxisSize::min,
                                                                         .spacing = 4,
                                                                         .children =
                                                                             {
                                                                                 Text(
                                                                                     title,
                                                                                     {.style = theme.headlineSmall()}),
                                                                                 Text(subtitle, {.style = coloured(theme
                                                                                                                       .bodySmall(),
                                                                                                                   theme
                                                                                                                       .secondaryText())}),
                                                                             }})}),
                                              addNewButton(theme, key + "-add")}})}),
          tableHeader(theme, columns),
      };
  // The rows arrive by value, so they can be moved out here; `rows` holds nothing useful
  // afterwards.
  for (auto& row : rows) children.push_back(std::move(row));
  // Together with the 8 below each row this leaves 16 under the last one, the same as the margin
  // at the sides.
  children.push_back(SizedBox({.height = 8}));
  // Stretching gives each child the full card width, so the coloured band behind the headings runs
  // from edge to edge.
  return pageCard(theme, key, maxWidth,
                  Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .children = std::move(children)}));
}

// A ring filling from empty to `value`, the percentage in its centre.
Widget progressRing(const WexloomTheme& theme, const std::string& key, double value,
                    const std::string& label) {
  // The label is not worked out from the value: a caller passes 0.55 and "55%" separately and has
  // to change both together. It also stands at its final text from the start, while only the ring
  // behind it fills.
  return SizedBox(
      {.key = ValueKey(key),
       .width = 90,
       .height = 90,
       .child =
           Stack({.alignment = Alignments::center,
                  .children = {
                      // The track, then the fill over it.
                      SizedBox({.width = 90,
                                .height = 90,
                                .child = CircularProgressIndicator(
                                    {.value = 1, .color = theme.alternate(), .strokeWidth = 8})}),
                      TweenAnimationBuilder<double>(
                          {.tween = {0, value},
                           .duration = kFillDuration,
                           .curve = Curves::easeInOut,
                           .builder =
                               [](BuildContext&, const double& v, const Widget&) {
                                 // Called again for each step of the animation, with v going from
                                 // 0 to the ring's value. Size and stroke repeat those of the
                                 // track, so the fill lies exactly over it. Nothing is captured:
                                 // the colour is a constant, so no theme reference has to outlive
                                 // the build.
                                 return SizedBox(
                                     {.width = 90,
                                      .height = 90,
                                      .child = CircularProgressIndicator(
                                          {.value = v, .color = kSampleAccent, .strokeWidth = 8})});
                               }}),
                      Text(label, {.style = theme.bodyMedium()}),
                  }})});
}

// Keeps the model and the animation records from one build to the next. Everything else on the
// page is made anew in build from the theme, the width and constants.
class DashboardWidgetState : public State<DashboardWidget> {
 public:
  // animations_ must be complete before setupAnimations receives its entries and before the first
  // build, in which ring() looks them up.
  void initState() override {
    model_ = createModel(context(), [] { return std::make_shared<DashboardModel>(); });
    // Passed on as a function, not as a finished list, so each call yields a fresh set of effects.
    // The ring fades in, slides 50 to the right into its place and grows from 0.7 to full size.
    // Each effect lasts 600 ms, half of kFillDuration, so the filling goes on longer than any one
    // of them.
    const auto ringEffects = [] {
      return std::vector<AnimationEffect>{
          {.kind = AnimationEffect::Kind::fade,
           .duration = 600ms,
           .curve = Curves::easeInOut,
           .begin = 0,
           .end = 1},
          {.kind = AnimationEffect::Kind::move,
           .duration = 600ms,
           .curve = Curves::easeInOut,
           .beginOffset = {-50, 0},
           .endOffset = {0, 0}},
          {.kind = AnimationEffect::Kind::scale,
           .duration = 600ms,
           .curve = Curves::easeInOut,
           .begin = 0.7,
           .end = 1},
      };
    };
    for (const char* name : {kBalanceRing, kBudgetRing})
      animations_[name] =
          AnimationInfo{.trigger = AnimationTrigger::onPageLoad, .effects = ringEffects};
    // These are pointers into the map. A std::map does not move its entries when others are added,
    // so they stay valid as long as the entries are not erased; in a vector they would dangle once
    // it grew.
    std::vector<AnimationInfo*> all;
    for (auto& [name, info] : animations_) all.push_back(&info);
    setupAnimations(all, *this);
    // Waits until a frame has been drawn, so starting the listener does not hold up the first one.
    // The weak pointer lets the page be destroyed while the callback is still queued, and
    // mounted() covers a state that is still referenced but has already left the tree. The cast is
    // sound because the pointer came from this very object.
    Binding::instance().addPostFrameCallback([weak = std::weak_ptr<StateBase>(shared_from_this())] {
      if (auto self = weak.lock(); self && self->mounted())
        static_cast<DashboardWidgetState&>(*self).startConnectivity();
    });
  }

  // What initState set up is released first, and the base class comes last. The call on the model
  // is the counterpart of createModel, so it should stay even while DashboardModel has nothing to
  // release.
  void dispose() override {
    disposeAnimations(animations_);
    model_->dispose();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Measured from the whole window, not from the space a section gets, so all sections of one
    // build agree on the same class.
    const WidthClass width = widthClassFor(MediaQuery::sizeOf(context).width);
    const bool phone = width == WidthClass::phone;
    const bool desktop = width == WidthClass::desktop;

    // The list order is the page order from top to bottom. The sections padded here have 16 above
    // and none below, so neighbouring gaps do not add up to 32.
    std::vector<Widget> sections{
        make<DashboardKpiPanel>(),
        titleRow(theme, phone),
        figureStrip(theme),
        Padding({.padding = EdgeInsets::fromLTRB(16, 16, 16, 0), .child = todaysJobs(theme)}),
        Padding({.padding = EdgeInsets::fromLTRB(16, 16, 16, 0), .child = lowStock(theme)}),
        lowerSections(context, theme, width),
    };
    // The widths without a desktop layout get this table; on desktop lowerSections shows the
    // outstanding invoices instead. One of the two is shown at any width, not both.
    if (!desktop) {
      sections.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(16, 16, 16, 0), .child = cardHeader(theme, phone)}));
    }
    // The sections bring no space below themselves, so the end of the page needs its own.
    sections.push_back(SizedBox({.height = 24}));

    // The scroll view lies outside the width limit, so it covers the full window and scrolling
    // also works over the side margins. Align then centres the content, which stops growing at
    // 1370: a window 1920 wide leaves (1920 - 1370) / 2 = 275 free on each side.
    return Scaffold(
        {.key = ValueKey("dashboard-page"),
         .body = GestureDetector(
             {.onTap =
                  [] {
                    // A tap on the page takes the focus from whatever holds it. Often nothing
                    // does; primaryFocus is then null and the tap has no effect.
                    if (auto* node = Binding::instance().focusManager().primaryFocus())
                      node->unfocus();
                  },
              .child = SingleChildScrollView(
                  {.key = ValueKey("dashboard-scroll"),
                   .child = Align(
                       {.alignment = Alignments::topCenter,
                        .child = ConstrainedBox(
                            {.constraints = BoxConstraints{.maxWidth = 1370},
                             .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .children = std::move(sections)})})})})}),
         .backgroundColor = theme.secondaryBackground()});
  }

 private:
  // Uses no member before or after the wait, so it needs nothing from the page if that closes in
  // the meantime.
  Task<> startConnectivity() { co_await initConnectivityListener(); }

  // Heading at the left, badge at the right. Expanded gives the heading all the width the badge
  // leaves, and the badge's minimal main size keeps it as narrow as its content.
  Widget titleRow(const WexloomTheme& theme, bool phone) {
    std::vector<Widget> badge{samplePicture(theme, 50, kSampleAccent, false)};
    // On a phone the badge shrinks to its picture, which leaves the width to the heading.
    if (!phone) {
      badge.push_back(Column(
          {.key = ValueKey("overview-badge-name"),
           .crossAxisAlignment = CrossAxisAlignment::start,
           .mainAxisSize = MainAxisSize::min,
           .children = {Text("Sample User", {.style = theme.titleMedium()}),
                        Text("sample.user@example.com",
                             {.style = coloured(theme.bodySmall(), theme.secondaryText())})}}));
    }
    return Padding(
        {.padding = EdgeInsets::fromLTRB(16, 8, 16, 0),
         .child = Row(
             {.children = {
                  Expanded({.child = Column(
                                {.crossAxisAlignment = CrossAxisAlignment::start,
                                 .mainAxisSize = MainAxisSize::min,
                                 .spacing = 4,
                                 .children = {Text("Overview", {.style = theme.headlineMedium()}),
                                              Text("Below is a company overview",
                                                   {.style = coloured(theme.bodyMedium(),
                                                                      theme.secondaryText())})}})}),
                  Row({.key = ValueKey("overview-badge"),
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 12,
                       .children = std::move(badge)}),
              }})});
  }

  // A strip that scrolls sideways instead of wrapping. Four cards of at most 270 with three gaps
  // of 16 make 1128, and 1160 with the padding at both ends, so a narrower window has to scroll.
  Widget figureStrip(const WexloomTheme& theme) {
    struct Figure {
      const char* label;
      const char* value;
    };
    std::vector<Widget> cards;
    for (const Figure& f : {Figure{"Income this Month", "$567,402"}, Figure{"Total Jobs", "2,208"},
                            Figure{"Total Orders", "2,208"}, Figure{"Total Orders", "2,208"}}) {
      // The key takes the number of cards already in the list, read before this one is added, so
      // the keys end in 0 to 3. The label could not serve as a key because "Total Orders" appears
      // twice.
      cards.push_back(Container(
          {.key = ValueKey("overview-figure-" + std::to_string(cards.size())),
           .padding = EdgeInsets::all(16),
           .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                       .border = Border::all(
                                           BorderSide{.color = theme.alternate(), .width = 1}),
                                       .borderRadius = BorderRadius::circular(12)},
           .height = 120,
           .constraints = BoxConstraints{.maxWidth = 270},
           .child = Row(
               {.spacing = 12,
                .children =
                    {Icon(kTrendingUp, {.size = 40, .color = kSampleMark}),
                     Expanded({.child = Column(
                                   {.mainAxisAlignment = MainAxisAlignment::center,
                                    .crossAxisAlignment = CrossAxisAlignment::start,
                                    .spacing = 4,
                                    .children = {
                                        Text(f.label, {.style = coloured(theme.bodySmall(),
                                                                         theme.secondaryText())}),
                                        Text(f.value, {.style = theme.headlineSmall()})}})})}})}));
    }
    // The padding belongs to the scroll view and not to a wrapper around it, so cards slide out at
    // the window's edge instead of being cut off 16 before it.
    return SingleChildScrollView(
        {.key = ValueKey("overview-figures"),
         .scrollDirection = Axis::horizontal,
         .padding = EdgeInsets::fromLTRB(16, 16, 16, 0),
         .child = Row(
             {.mainAxisSize = MainAxisSize::min, .spacing = 16, .children = std::move(cards)})});
  }

  // A fixed sample, independent of the live panel, which has a card and a list under the same
  // title. The shares 4, 2 and 1 stand in the headings and again in the row, and must be changed
  // in both.
  Widget todaysJobs(const WexloomTheme& theme) {
    return tableCard(theme, "overview-todays-jobs", "Today's Jobs",
                     "Create tables and ui elements that work below.", 1370,
                     {{"Assigned User", 4}, {"Status", 2}, {"Actions", 1, true, true}},
                     {tableRow({{4, personCell(theme)},
                                {2, chip(theme, "Complete", kSampleMark)},
                                {1, moreButton(theme, "overview-todays-jobs-more")}})});
  }

  // Built like todaysJobs but with shares of 2, 2 and 1, so part number and status get two fifths
  // of the width each.
  Widget lowStock(const WexloomTheme& theme) {
    return tableCard(theme, "overview-low-stock", "Low Stock",
                     "Create tables and ui elements that work below.", 1370,
                     {{"Part Number", 2}, {"Status", 2}, {"Actions", 1, true, true}},
                     {tableRow({{2, Text("PN: SAMPLE-001", {.style = theme.bodyLarge()})},
                                {2, chip(theme, "Complete", kSampleMark)},
                                {1, moreButton(theme, "overview-low-stock-more")}})});
  }

  // Cards 6a to 6c in a column, and on desktop the outstanding invoices beside it.
  Widget lowerSections(BuildContext& context, const WexloomTheme& theme, WidthClass width) {
    // The conditions name different classes, so at most one applies and their order does not
    // matter; desktop keeps 1000. There the limit has no effect, since the column gets only a
    // third of the page, about 440 at the full page width.
    double maxWidth = 1000;
    if (width == WidthClass::phone) maxWidth = 700;
    if (width == WidthClass::tablet) maxWidth = 900;
    if (width == WidthClass::tabletLandscape) maxWidth = 450;
    // The rings are left out on a tablet in landscape, the class with the narrowest cards at 450.
    // ring() is then not called at all, and the empty Widget passed in its place tells
    // figureWithRing to show the text alone.
    const bool rings = responsiveVisibility(context, {.tabletLandscape = false});
    Widget column = Column(
        {.crossAxisAlignment = CrossAxisAlignment::start,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 16,
         .children = {
             accountOverview(theme, maxWidth),
             figureWithRing(theme, "overview-outstanding-balance", "Outstanding Balance",
                            "$529,204", maxWidth,
                            rings ? ring(theme, kBalanceRing, 0.55, "55%") : Widget()),
             figureWithRing(theme, "overview-budget", "Budget Overview", "$242,102", maxWidth,
                            rings ? ring(theme, kBudgetRing, 0.25, "25%") : Widget())}});
    // Without a desktop width the column stands by itself, and the invoices table is not built.
    if (width != WidthClass::desktop) {
      return Padding({.padding = EdgeInsets::fromLTRB(16, 16, 16, 0), .child = column});
    }
    // Shares of 6 and 12 give the cards one third and the invoices two thirds. At the full page
    // width of 1370 the padding leaves 1338 and the gap 1322, so about 441 and 881. Aligning at
    // the start keeps the shorter side at the top.
    return Padding(
        {.padding = EdgeInsets::fromLTRB(16, 16, 16, 0),
         .child =
             Row({.crossAxisAlignment = CrossAxisAlignment::start,
                  .spacing = 16,
                  .children = {Expanded({.flex = 6, .child = column}),
                               Expanded({.flex = 12, .child = outstandingInvoices(theme)})}})});
  }

  // The name picks both the widget key and the animation record. Two animations are layered here:
  // the page-load effects move the ring as a whole, while the tween inside progressRing fills it.
  // Expects one of the names entered in initState.
  Widget ring(const WexloomTheme& theme, const char* animation, double value,
              const std::string& label) {
    return animateOnPageLoad(progressRing(theme, animation, value, label),
                             animations_.at(animation));
  }

  // Shows a balance, a monthly goal with its bar, a forecast and a strip of contacts. All amounts
  // are constants, so nothing here follows the live figures above.
  Widget accountOverview(const WexloomTheme& theme, double maxWidth) {
    const TextStyle small = coloured(theme.bodySmall(), theme.secondaryText());
    std::vector<Widget> contacts;
    // Numbers the contacts from 1 to 4. The number is what tells the two entries with the role
    // "Manager" apart.
    int n = 0;
    for (const char* role : {"Manager", "Designer", "Manager", "Front End Dev"}) {
      ++n;
      // A fixed width of 96 gives the contacts even spacing whatever their role is called, and a
      // longer text stays on one line. Four of them with gaps of 8 take 4 * 96 + 3 * 8 = 408, so
      // the strip scrolls sideways when the card has less room inside.
      contacts.push_back(SizedBox(
          {.width = 96,
           .child = Column({.mainAxisSize = MainAxisSize::min,
                            .spacing = 4,
                            .children = {samplePicture(theme, 56, kSampleMark, true),
                                         Text("Contact " + std::to_string(n),
                                              {.style = theme.bodyMedium(), .maxLines = 1}),
                                         Text(role, {.style = small, .maxLines = 1})}})}));
    }
    // Fills from 0 to 0.62 of the width of 250, which is 155. The percentage in the text above the
    // bar is a constant of its own, so a new goal means changing both.
    Widget bar = TweenAnimationBuilder<double>(
        {.key = ValueKey("overview-goal-bar"),
         .tween = {0, 0.62},
         .duration = kFillDuration,
         .curve = Curves::easeInOut,
         .builder = [track = theme.alternate()](BuildContext&, const double& v, const Widget&) {
           // The track colour was captured as a value because this runs at each step of the
           // animation, long after accountOverview has returned with its theme reference. The
           // corner radius of 6 is half the height of 12, which makes the ends of the bar fully
           // round.
           return SizedBox(
               {.width = 250,
                .height = 12,
                .child = ClipRRect({.borderRadius = BorderRadius::circular(6),
                                    .child = LinearProgressIndicator({.value = v,
                                                                      .color = kSampleAccent,
                                                                      .backgroundColor = track,
                                                                      .minHeight = 12})})});
         }});
    // In both rows with a button, Expanded around the text pushes the button to the right edge.
    // `small` is shared by the minor captions, so changing it restyles them together. The contacts
    // are moved into their strip, so the list cannot be used after this statement.
    return pageCard(theme, "overview-account", maxWidth,
                    Padding({.padding = EdgeInsets::all(16),
                             .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 8,
                                              .children = {
                                                  Text("Account Overview",
                                                       {.style = theme.headlineSmall()}),
                                                  Row({.children = {Expanded({.child = Column({.crossAxisAlignment =
                                                                                                   CrossAxisAlignment::start,
                                                                                               .mainAxisSize = MainAxisSize::min,
                                                                                               .children = {Text("Your Balance", {.style = small}), Text("$6,424.20", {.style = theme
                                                                                                                                                                                    .displaySmall()})}})}),
                                                                    WxButton({.key =
                                                                                  ValueKey("overvie"
                                                                                           "w-"
                                                                                           "transfe"
                                                                                           "r"),
                                                                              .text = "Transfer"
                                                                                      " Balanc"
                                                                                      "e",
                                                                              .onPressed = buttonPressed,
                                                                              .options = {.textStyle = coloured(theme
                                                                                                                    .labelLarge(),
                                                                                                                Colors::white),
                                                                                          .height =
                                                                                              40,
                                                                                          .padding =
                                                                                              EdgeInsets::
                                                                                                  symmetric(16,
                                                                                                            0),
                                                                                          .color =
                                                                                              kSampleAccent,
                                                                                          .borderRadius = BorderRadius::circular(
                                                                                              8)}})}}),
                                                  Divider({.color = theme.alternate()}),
                                                  Row({.children =
                                                           {Expanded({.child = Column({.crossAxisAlignment =
                                                                                           CrossAxisAlignment::start,
                                                                                       .mainAxisSize = MainAxisSize::min,
                                                                                       .spacing = 4,
                                                                                       .children =
                                                                                           {
                                                                                               Text("Monthly Goal", {.style =
                                                                                                                         small}),
                                                                                               Row({.mainAxisSize =
                                                                                                        MainAxisSize::
                                                                                                            min,
                                                                                                    .children =
                                                                                                        {
                                                                                                            Text("62.2% /", {.style = theme
                                                                                                                                          .titleLarge()}),
                                                                                                            Text(" $12,000", {.style = coloured(theme
                                                                                                                                                    .titleLarge(),
                                                                                                                                                theme
                                                                                                                                                    .secondaryText())}),
                                                                                                        }}),
                                                                                           }})}),
                                                            OutlinedButton(
                                                                {.key = ValueKey("overview-edit"),
                                                                 .onPressed =
                                                                     [] {
                                                                       // This button takes a callback without a result, so
                                                                       // the future is dropped explicitly instead of being
                                                                       // returned as for the other buttons.
                                                                       base::unawaited(
                                                                           buttonPressed());
                                                                     },
                                                                 .child = Text("Edit")})}}),
                                                  bar,
                                                  Row({.mainAxisSize = MainAxisSize::min,
                                                       .children =
                                                           {Text("Forecasted income is: ",
                                                                 {.style = small}),
                                                            Text("$3,502",
                                                                 {.style = theme.bodyMedium()})}}),
                                                  Divider({.color = theme.alternate()}),
                                                  Text("Top Friends",
                                                       {.style = theme.titleMedium()}),
                                                  SingleChildScrollView(
                                                      {.key = ValueKey("overview-friends"),
                                                       .scrollDirection = Axis::horizontal,
                                                       .child =
                                                           Row({.mainAxisSize = MainAxisSize::min,
                                                                .spacing = 8,
                                                                .children = std::move(contacts)})}),
                                              }})}));
  }

  // The parameter named ring hides the member function of that name inside this method: here it is
  // a finished widget, possibly an empty one.
  Widget figureWithRing(const WexloomTheme& theme, const std::string& key, const std::string& title,
                        const std::string& figure, double maxWidth, Widget ring) {
    std::vector<Widget> row{Expanded(
        {.child = Column({.mainAxisAlignment = MainAxisAlignment::center,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .spacing = 4,
                          .children = {Text(title, {.style = coloured(theme.bodyMedium(),
                                                                      theme.secondaryText())}),
                                       Text(figure, {.style = theme.headlineMedium()})}})})};
    // An empty widget means no ring. It must not reach the row as a child; without it the Expanded
    // text simply takes the whole width.
    if (ring) row.push_back(std::move(ring));
    // The height of 120 is matched to the ring: the padding of 12 above and below and the border
    // of 1 leave 94 for its 90. A taller ring needs a taller card. The height is the same without
    // a ring, so the cards keep their shape at every width.
    return pageCard(theme, key, maxWidth,
                    Padding({.padding = EdgeInsets::symmetric(16, 12),
                             .child = Row({.children = std::move(row)})}),
                    120);
  }

  // Used on desktop alone, next to the cards from lowerSections. It gets two thirds of the row
  // there, about 881 at the full page width, so it stays below its limit of 1270.
  Widget outstandingInvoices(const WexloomTheme& theme) {
    return tableCard(
        theme, "overview-invoices", "Outstanding Invoices",
        "Below are some of the outstanding invoices for your clients.", 1270,
        {{"Sent To:", 4}, {"Contract Amount", 2}, {"Status", 2}, {"Actions", 1, true, true}},
        {tableRow({{4, personCell(theme)},
                   {2, Text("$2,100", {.style = theme.bodyLarge()})},
                   {2, chip(theme, "Paid", kSampleMark)},
                   {1, moreButton(theme, "overview-invoices-more")}})});
  }

  // The contract amount is dropped on a phone in two places that belong together: the cell is left
  // out of the rows, and the heading is marked as not shown. Changing just one of them would put
  // the status chips under the wrong heading.
  Widget cardHeader(const WexloomTheme& theme, bool phone) {
    std::vector<Widget> rows;
    for (int i = 1; i <= 7; ++i) {
      std::vector<std::pair<int, Widget>> cells{{4, personCell(theme)}};
      // The cells must be added in the order of the headings, so the amount goes between person
      // and status. With it the shares are 4, 2, 2, 1; without it 4, 2, 1.
      if (!phone) cells.emplace_back(2, Text("$2,100", {.style = theme.bodyLarge()}));
      // Rows 1 to 4 are "Paid" and rows 5 to 7 "Pending". The pending chip takes its background
      // from the theme, so unlike the other it changes between light and dark.
      cells.emplace_back(2, i <= 4 ? chip(theme, "Paid", kSampleMark)
                                   : chip(theme, "Pending", theme.primaryBackground()));
      // The row number makes the key unique, ending in 1 to 7; the rows are otherwise alike apart
      // from their status.
      cells.emplace_back(1, moreButton(theme, "overview-card-header-more-" + std::to_string(i)));
      rows.push_back(tableRow(std::move(cells)));
    }
    return tableCard(theme, "overview-card-header", "Card Header",
                     "Create tables and ui elements that work below.", 1370,
                     {{"Assigned User", 4},
                      {"Contract Amount", 2, !phone},
                      {"Status", 2},
                      {"Actions", 1, true, true}},
                     std::move(rows));
  }

  // Set in initState and used again in dispose; between the two the page reads nothing from it.
  std::shared_ptr<DashboardModel> model_;
  // Filled once in initState and not added to later, so each build finds the same two records and
  // a rebuild does not replace them. The key is the name that ring() receives.
  std::map<std::string, AnimationInfo> animations_;
};

}  // namespace

// Has to stand after the state class and in this file, because the unnamed namespace keeps
// DashboardWidgetState from being named anywhere else. Each call gives a new state, so two pages
// would not share a model or animations.
std::shared_ptr<StateBase> DashboardWidget::createState() const {
  return std::make_shared<DashboardWidgetState>();
}

}  // namespace app
