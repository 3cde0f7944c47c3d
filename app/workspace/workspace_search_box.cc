/*
 * Builds a search field with a result list under it, and places that widget in a palette dialog, a
 * search screen and a new-tab screen. Typing goes through onChanged, which shows matching screens
 * at once and starts a timer; when it fires, run fetches the full list and puts it in their place.
 * The arrow keys move an index over that same list, and Enter or a tap hands one hit to open,
 * which calls the host's onOpen and then pushes the hit's route. Results, selection and loading
 * flag change inside setState, so the box is rebuilt with them.
 */
#include "app/workspace/workspace_search_box.h"

#include <algorithm>

#include "app/navigation/route_areas.h"
#include "app/services/documents/document_navigation.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/asking_state.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/navigator.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

namespace {

// Material symbols the icon set names no constant for.
const IconData kNorthEast{0xf1e1}, kReceiptLong{0xef6e}, kRequestQuote{0xf1b6},
    kInsights{0xf092};

// Returns the heading in mixed case; body turns it into capitals, so "Go to" appears as "GO TO".
// The switch has no default, which lets a compiler that checks enum switches report a new kind
// without a label.
const char* sectionLabel(SearchKind kind) {
  switch (kind) {
    case SearchKind::destination: return "Go to";
    case SearchKind::client: return "Clients";
    case SearchKind::job: return "Jobs";
    case SearchKind::part: return "Parts";
    case SearchKind::help: return "Help";
  }
  return "";
}

// As in sectionLabel, a value outside the listed kinds leaves the switch, and here it gets the
// plain search icon.
IconData kindIcon(SearchKind kind) {
  switch (kind) {
    case SearchKind::destination: return kNorthEast;
    case SearchKind::client: return Icons::person;
    case SearchKind::job: return Icons::work;
    case SearchKind::part: return Icons::inventory_2;
    case SearchKind::help: return Icons::help_outline;
  }
  return Icons::search;
}

// Counts code points rather than bytes, so the two-character minimum does not depend on the
// encoding: "é" takes two bytes in UTF-8 but counts as one.
std::size_t lengthOf(const std::string& text) {
  return codePoints(text).size();
}

}  // namespace

std::shared_ptr<StateBase> WorkspaceSearch::createState() const {
  return std::make_shared<WorkspaceSearchState>();
}

// The controller and focus node are made once per state, not in build, so the typed text and the
// focus survive rebuilds.
void WorkspaceSearchState::initState() {
  controller_ = TextEditingController::create();
  focusNode_ = FocusNode::create({.debugLabel = "workspace search"});
}

// Stops a search that is still waiting for its pause. One that has already started is not
// cancelled; run checks for itself whether the box is still shown.
void WorkspaceSearchState::dispose() {
  debounce_.cancel();
}

// Cancelling first makes the pause count from the last change. With "jo", "job" and "jobs" typed
// 100 ms apart, the first two timers are cancelled before their 180 ms are up, and only "jobs" is
// searched.
void WorkspaceSearchState::onChanged(const std::string& raw) {
  debounce_.cancel();
  const std::string text = trimText(raw);
  if (lengthOf(text) >= 2) {
    setState([&] {
      // The screens are found without waiting, so there is something to choose during the pause.
      // The loading flag is set here and not in run, so the progress bar covers the pause as well
      // as the search.
      results_ = WorkspaceSearchService::instance().destinationsFor(text);
      loading_ = true;
      selected_ = 0;
    });
    // The timer fires after this call has returned, so the text is captured by value, and the weak
    // pointer is checked before this is used.
    debounce_ = base::Timer::oneShot(kSearchDebounce, [self = weak_from_this(), this, text] {
      if (shownState(self)) base::unawaited(run(text));
    });
  } else {
    // Text below the minimum starts no search. The clear button comes here too, with an empty
    // text.
    setState([&] {
      results_.clear();
      loading_ = false;
      selected_ = 0;
    });
  }
}

// Fetches the full results from the search given in the props, or else from the workspace service.
// The text is taken by value because the coroutine still needs it after the caller's string may be
// gone.
base::Future<void> WorkspaceSearchState::run(std::string text) {
  // Each run takes the next number and compares it again after the wait. If runs 1, 2 and 3 are
  // under way and 3 answers first, the answers of 2 and 1 find runs_ at 3 and are dropped.
  const int mine = ++runs_;
  auto self = weak_from_this();
  std::vector<SearchHit> hits = widget().props.search
                                    ? co_await widget().props.search(text)
                                    : co_await WorkspaceSearchService::instance().search(text);
  // A later run, or a box that is gone, makes this answer stale.
  if (!shownState(self) || runs_ != mine) co_return;
  setState([&] {
    results_ = std::move(hits);
    loading_ = false;
    // A selection made among the early screens is kept where it fits: index 4 with an answer of
    // three hits becomes 2. An empty answer needs its own case, as the minimum would otherwise be
    // -1.
    selected_ = results_.empty() ? 0 : std::min(selected_, static_cast<int>(results_.size()) - 1);
  });
}

KeyEventResult WorkspaceSearchState::onKey(const KeyEvent& event) {
  // Key releases are ignored so that one press does not move the selection twice. With no results
  // the arrows are left to the text field, and the remainders below never divide by zero.
  if (event.type == KeyEventType::up || results_.empty()) return KeyEventResult::ignored;
  const int count = static_cast<int>(results_.size());
  if (event.key == LogicalKey::arrowDown) {
    setState([&] { selected_ = (selected_ + 1) % count; });
    return KeyEventResult::handled;
  }
  if (event.key == LogicalKey::arrowUp) {
    // The count is added before taking the remainder because -1 % 3 is -1 in C++. From index 0 of
    // three hits this gives (0 - 1 + 3) % 3 = 2, the last row.
    setState([&] { selected_ = (selected_ - 1 + count) % count; });
    return KeyEventResult::handled;
  }
  return KeyEventResult::ignored;
}

void WorkspaceSearchState::open(const SearchHit& hit) {
  // On Enter the argument refers to an element of results_. The copy keeps the route and extra
  // usable whatever onOpen does to the box.
  const SearchHit chosen = hit;
  // The palette closes first; the page then opens over the page below it.
  // Popping the palette leaves this box in the tree until the next frame.
  if (widget().props.onOpen) widget().props.onOpen();
  // onOpen is the host's code and may have taken the box out of the tree, in which case there is
  // no context left to navigate from.
  if (mounted()) {
    base::unawaited(DocumentNavigation::pushDocument(context(), chosen.route, chosen.extra));
  }
}

// Chooses what stands under the field, in this order: the placeholder or hint for short text, a
// message while the list is empty, then the hits. The text is the trimmed one from build, so the
// length test here agrees with the one in onChanged.
Widget WorkspaceSearchState::body(BuildContext& context, const std::string& text) {
  const WexloomTheme& theme = WexloomTheme::of(context);
  auto note = [&](const std::string& message) {
    TextStyle style = theme.bodyMedium();
    style.color = theme.secondaryText();
    return Padding({.padding = EdgeInsets::all(16), .child = Text(message, {.style = style})});
  };
  if (lengthOf(text) < 2) {
    if (widget().props.placeholder) return widget().props.placeholder;
    return note("Type at least 2 characters.");
  }
  // An empty list means two things: before the answer it may just be that no screen matched, so
  // "Nothing matched" waits until loading_ is false.
  if (results_.empty()) {
    return note(loading_ ? "Searching…" : "Nothing matched \"" + text + "\".");
  }
  std::vector<Widget> rows;
  TextStyle label = theme.labelSmall();
  label.letterSpacing = 0.8;
  label.color = theme.secondaryText();
  for (std::size_t i = 0; i < results_.size(); ++i) {
    const SearchHit& hit = results_[i];
    // A heading goes before the first hit and wherever the kind differs from the hit before. Kinds
    // client, client, job give headings at 0 and 2. Hits of one kind must therefore stand together
    // in the list, or their heading is repeated.
    if (i == 0 || results_[i - 1].kind != hit.kind) {
      rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 4),
                              .child = Text(toUpperText(sectionLabel(hit.kind)), {.style = label})}));
    }
    Widget subtitle;
    if (hit.subtitle) {
      subtitle = Text(*hit.subtitle, {.maxLines = 1, .overflow = TextOverflow::ellipsis});
    }
    // The tap handler keeps its own copy of the hit, so a row opens what it displayed even if
    // results_ has been replaced since. The key is the row's position in the hit list, headings
    // not counted.
    rows.push_back(Container(
        {.key = ValueKey("search-hit-" + std::to_string(i)),
         .color = static_cast<int>(i) == selected_ ? std::optional(theme.primary().withOpacity(0.1))
                                                   : std::nullopt,
         .child = ListTile({.leading = Icon(kindIcon(hit.kind), {.color = theme.secondaryText()}),
                            .title = Text(hit.title, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                            .subtitle = subtitle,
                            .dense = true,
                            .onTap = [this, hit] { open(hit); }})}));
  }
  // The column takes its natural height inside the scroll view, so a list longer than the space
  // the host allows can be scrolled.
  return SingleChildScrollView(
      {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .children = std::move(rows)})});
}

Widget WorkspaceSearchState::build(BuildContext& context) {
  const WexloomTheme& theme = WexloomTheme::of(context);
  // The text is read from the controller on every build rather than kept in a second field that
  // could drift from it.
  const std::string text = trimText(controller_->text());
  Widget clear;
  // The test uses the trimmed text, so a field holding nothing but spaces offers no clear button.
  if (!text.empty()) {
    clear = IconButton({.onPressed =
                            [this] {
                              controller_->clear();
                              // Emptying the controller alone would leave the old results and a
                              // waiting timer behind; onChanged resets both. Focus then goes back
                              // to the field, since the click was on the button.
                              onChanged("");
                              focusNode_->requestFocus();
                            },
                        .tooltip = "Clear",
                        .child = Icon(Icons::close, {.size = 18})});
  }
  std::vector<Widget> children = {
      Padding({.padding = EdgeInsets::all(12),
               .child = Focus({.onKeyEvent = [this](FocusNode&,
                                                    const KeyEvent& e) { return onKey(e); },
                               .child = TextField(
                                   {.controller = controller_,
                                    .focusNode = focusNode_,
                                    .decoration = {.hintText = "Search clients, jobs, parts and screens",
                                                   .prefixIcon = Icon(Icons::search,
                                                                      {.color = theme.secondaryText()}),
                                                   .suffixIcon = clear},
                                    .autofocus = true,
                                    .textInputAction = TextInputAction::search,
                                    .onChanged = [this](const std::string& t) { onChanged(t); },
                                    // The field takes Enter (and the keypad's) as its action.
                                    .onSubmitted =
                                        [this](const std::string&) {
                                          // This return has to come before the clamp, whose upper
                                          // bound would be -1 for an empty list, below its lower
                                          // bound of 0.
                                          if (results_.empty()) return;
                                          open(results_[static_cast<std::size_t>(std::clamp(
                                              selected_, 0, static_cast<int>(results_.size()) - 1))]);
                                        }})})}),
  };
  if (loading_) {
    children.push_back(LinearProgressIndicator({.shape = ProgressProps::Shape::linear,
                                                .minHeight = 2}));
  }
  // Flexible gives the body the height left over by the field and the progress bar, so the results
  // scroll instead of running past the host's limit.
  children.push_back(Flexible({.child = body(context, text)}));
  return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min,
                 .children = std::move(children)});
}

// ---- The palette ----

namespace {

// Lays the search box out near the top of the screen, at most 640 wide and 520 high. The box knows
// nothing of dialogs: closing is passed to it as onOpen, which open calls before it pushes the
// page.
Widget paletteDialog(BuildContext& context) {
  const WexloomTheme& theme = WexloomTheme::of(context);
  BuildContext* dialogContext = &context;
  return Align(
      {.alignment = Alignments::topCenter,
       .child = Padding(
           {.padding = EdgeInsets::fromLTRB(24, 80, 24, 80),
            .child = ConstrainedBox(
                {.constraints = BoxConstraints{.maxWidth = 640, .maxHeight = 520},
                 .child = Container(
                     {.decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                  .borderRadius = BorderRadius::circular(14)},
                      .clipBehavior = Clip::antiAlias,
                      .child = std::make_shared<WorkspaceSearch>(WorkspaceSearchProps{
                          .key = ValueKey("search-palette"),
                          .onOpen =
                              [dialogContext] {
                                // The navigator is looked up from the dialog's own context when a
                                // hit is opened. The canPop check avoids popping when there is
                                // nothing to go back to.
                                NavigatorState& nav = Navigator::of(*dialogContext);
                                if (nav.canPop()) nav.pop();
                              }})})})})});
}

}  // namespace

// The returned future completes once the awaited dialog call does, so a caller can wait for the
// palette to be done.
base::Future<void> showSearchPalette(BuildContext& context) {
  co_await showDialogAny(context, {.builder = [](BuildContext& c) { return paletteDialog(c); },
                                   .barrierDismissible = true,
                                   .barrierColor = Colors::black.withOpacity(0.54)});
}

// ---- The screens ----

Widget SearchScreen::build(BuildContext&) const {
  // No onOpen is given here, so a hit's page is pushed while this screen stays below it.
  return Scaffold({.appBar = BaltruneAppBar({.title = "Search"}),
                   .body = Align({.alignment = Alignments::topCenter,
                                  .child = ConstrainedBox(
                                      {.constraints = BoxConstraints{.maxWidth = 640},
                                       .child = std::make_shared<WorkspaceSearch>(
                                           WorkspaceSearchProps{})})})});
}

namespace {

// The two pointers refer to string literals, which live as long as the program.
struct StartDestination {
  const char* title;
  const char* path;
  IconData icon;
};

// The list is built on the first call and deliberately never freed, so the returned reference
// stays valid until the program ends. Its order is the order of the cards.
const std::vector<StartDestination>& startDestinations() {
  static const auto* list = new std::vector<StartDestination>{
      {"Clients", "/ClientList", Icons::people},
      {"Jobs", "/jobs", Icons::work},
      {"Schedule", "/schedule", Icons::calendar_month},
      {"Inventory", "/PartList", Icons::inventory_2},
      {"Make", "/make", Icons::precision_manufacturing},
      {"Finance", "/finance", kReceiptLong},
      {"Invoices", "/invoices", kRequestQuote},
      {"Quotes", "/estimates", Icons::description},
      {"Reports", "/reports", kInsights},
      {"Settings", "/settings", Icons::settings},
  };
  return *list;
}

// A path that belongs to no area is open to everybody; otherwise the role service decides. The
// null test must come first, because area is dereferenced after it.
bool isOpenTo(const char* path) {
  auto area = areaForPath(path);
  return !area || RoleAccessService::instance().can(*area);
}

Widget destinationCard(BuildContext& context, const StartDestination& d) {
  const WexloomTheme& theme = WexloomTheme::of(context);
  const std::string path = d.path;
  return SizedBox(
      {.width = 160,
       .child = Container(
           {.decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                        .border = Border::all({theme.alternate(), 1}),
                                        .borderRadius = BorderRadius::circular(12)},
            .child = InkWell({.onTap =
                                  [&context, path] {
                                    // A tap does nothing where no router is found above the card.
                                    // The path was copied into a string, so the handler does not
                                    // refer to the list entry.
                                    if (Router* router = Router::maybeOf(context)) router->go(path);
                                  },
                              .child = Padding(
                                  {.padding = EdgeInsets::all(16),
                                   .child = Column(
                                       {.crossAxisAlignment = CrossAxisAlignment::start,
                                        .mainAxisSize = MainAxisSize::min,
                                        .children = {Icon(d.icon, {.color = theme.primary()}),
                                                     SizedBox({.height = 10}),
                                                     Text(d.title, {.style = theme.titleSmall(),
                                                                    .maxLines = 1,
                                                                    .overflow = TextOverflow::ellipsis})}})})})})});
}

}  // namespace

Widget NewTabScreen::build(BuildContext& context) const {
  const WexloomTheme& theme = WexloomTheme::of(context);
  std::vector<Widget> cards;
  // The role check runs on every build, and a destination the user may not open gets no card at
  // all rather than a disabled one.
  for (const auto& d : startDestinations()) {
    if (isOpenTo(d.path)) cards.push_back(destinationCard(context, d));
  }
  TextStyle line = theme.bodyMedium();
  line.color = theme.secondaryText();
  // The page scrolls as a whole, and the search box inside it is held to a height of 360, so a
  // long result list scrolls within its own frame and does not push the cards far down. The 8-high
  // placeholder takes the place of the box's typing hint, as the line above the field already says
  // what to do.
  return Scaffold(
      {.body = SingleChildScrollView(
           {.child = Align(
                {.alignment = Alignments::topCenter,
                 .child = ConstrainedBox(
                     {.constraints = BoxConstraints{.maxWidth = 720},
                      .child = Padding(
                          {.padding = EdgeInsets::all(32),
                           .child = Column(
                               {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .children = {
                                    Text("New tab", {.style = theme.headlineMedium()}),
                                    SizedBox({.height = 6}),
                                    Text("Search for a client, job or part, or pick somewhere to start.",
                                         {.style = line}),
                                    SizedBox({.height = 20}),
                                    ConstrainedBox(
                                        {.constraints = BoxConstraints{.maxHeight = 360},
                                         .child = Container(
                                             {.decoration =
                                                  BoxDecoration{.color = theme.secondaryBackground(),
                                                                .borderRadius = BorderRadius::circular(14)},
                                              .clipBehavior = Clip::antiAlias,
                                              .child = std::make_shared<WorkspaceSearch>(
                                                  WorkspaceSearchProps{
                                                      .placeholder = SizedBox({.height = 8})})})}),
                                    SizedBox({.height = 24}),
                                    Wrap({.spacing = 12, .runSpacing = 12, .children = std::move(cards)}),
                                }})})})})})});
}

}  // namespace app
