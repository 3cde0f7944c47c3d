/*
 * Draws material planning as three tabs, with a button that turns the shortages into a purchase
 * request. The state first fills in the sources the widget left empty, then loads requirements,
 * open order lines and BOMs together, and build() shows a spinner, a failure with a retry, or the
 * tabs. Changes to the tables behind the plan run the same load again without the spinner. The
 * what-if and the purchase request are coroutines of their own, with their own busy flags, so
 * neither puts the loading view up. After a wait, each coroutine checks that the screen is still
 * mounted before it touches it.
 */
#include "app/manufacturing/mrp_planning_screen.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/foundation/table_changes.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/controllers.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;

const IconData kMrpCartCheckout{0xeb88};
const IconData kTruck{0xe558};
const Color kGreen{0xff16a34a};

// One decimal in fixed notation, so 4 reads "4.0" and 38.46 reads "38.5". snprintf keeps within
// the buffer and cuts off a longer number.
std::string mrpDecimal(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Puts a middle dot between the parts: "Need 4.0" and "On hand 1.0" become "Need 4.0 · On hand
// 1.0". The separator depends on the text so far being empty, which is why callers leave out an
// empty description instead of passing it in first.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " \u00b7 ") + p;
  return out;
}

// Describes the exception now being handled, so it must be called from inside a catch block.
std::string mrpProblem() { return base::describeError(std::current_exception()); }

Widget shortMark(const WexloomTheme& theme, bool isShort) {
  return isShort ? Icon(Icons::warning, {.color = theme.error()})
                 : Icon(Icons::check_circle, {.color = kGreen});
}

// The short quantity in the error colour, or an empty widget for a line that is not short, which
// leaves the tile without a trailing part.
Widget shortTrailing(const WexloomTheme& theme, const MrpRequirementLine& l) {
  if (!l.isShort()) return {};
  return Text(mrpDecimal(l.netShort),
              {.style = theme.titleSmall().merge({.color = theme.error(), .fontWeight = 700})});
}

// Puts a divider before each row but the first, so three rows become five children. The rows are
// moved into the new list, which is why the vector is taken by value.
Widget divided(std::vector<Widget> rows) {
  std::vector<Widget> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out.push_back(Divider({.height = 1}));
    out.push_back(std::move(rows[i]));
  }
  return ListView({.children = std::move(out)});
}

// A what-if is of a number of builds above zero; anything else is said under the field.
const NumberRules kBuildQtyRules{.kind = NumberKind::quantity, .zero = false, .required = true};

}  // namespace

// The whole trimmed text has to be a number: " 2.5 " gives 2.5, while "12abc" stops at the "a" and
// gives 0. A negative number comes back as it is, so the caller still has to test for a quantity
// above zero.
double mrpBuildQuantity(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  double value = 0;
  // from_chars ignores the locale, so the decimal mark is a point everywhere, and it takes no
  // leading plus sign.
  const auto [at, error] = std::from_chars(text.data() + begin, text.data() + end, value);
  // The three tests catch different input: empty text or a number out of range sets the error,
  // leftover characters leave the pointer short of the end, and "inf" or "nan" parse well but are
  // not finite.
  if (error != std::errc() || at != text.data() + end || !std::isfinite(value)) return 0;
  return value;
}

// Holds what was loaded, the what-if and the flags for work under way. The flags are set before a
// wait and cleared after it, and the buttons read them to refuse a second tap.
class MrpPlanningScreenState : public State<MrpPlanningScreen> {
 public:
  void initState() override {
    // The defaults are filled into the state's own copy, so the widget's sources stay as they were
    // given. After the lines below each source can be called without a test for empty.
    sources_ = widget().sources;
    auto& mrp = MrpPlanningService::instance();
    if (!sources_.requirements) sources_.requirements = [&mrp] { return mrp.regenerateMrp(); };
    if (!sources_.onOrder) sources_.onOrder = [&mrp] { return mrp.partsOnOrder(); };
    if (!sources_.boms) sources_.boms = [] { return BuildOrderService::instance().listBoms(true); };
    if (!sources_.whatIf)
      sources_.whatIf = [&mrp](std::int64_t bom, double qty) { return mrp.whatIfBuild(bom, qty); };
    if (!sources_.request) sources_.request = [&mrp] { return mrp.generatePurchaseRequestFromShortages(); };
    _tabs = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
    // The tab controller changes on its own, so the screen is rebuilt from its notices. The id is
    // kept because dispose() needs it to remove the listener.
    listener_ = _tabs->addListener([this] {
      if (mounted()) setState();
    });
    // Starts at one build, so the what-if can be run without typing a quantity.
    quantity_ = TextEditingController::create("1");
    (void)_load();
    // Stock, orders and builds changed elsewhere change what is short.
    reloadWhenNotified(*this, TableChanges::ofEach({"parts", "build_orders", "purchase_orders"}),
                       [this] { return _load(/*quiet=*/true).future(); });
  }

  void dispose() override {
    // The listener captures this state, so it has to be gone before the state is torn down.
    _tabs->removeListener(listener_);
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Counts the short lines for the first tab's label: five lines of which two are short read
    // "Net requirements (2 short)".
    std::size_t shortCount = 0;
    for (const auto& l : requirements_) shortCount += l.isShort() ? 1 : 0;
    const std::vector<std::string> labels{
        "Net requirements (" + std::to_string(shortCount) + " short)",
        "On order (" + std::to_string(onOrder_.size()) + ")", "Build-N what-if"};
    std::vector<Tab> tabs;
    for (std::size_t i = 0; i < labels.size(); ++i)
      tabs.push_back(Tab{.child = Center(Text(labels[i], {.key = ValueKey("mrp-tab-" + std::to_string(i))}))});

    // Loading comes before a failure and a failure before the tabs, so a retry shows the spinner
    // in place of the old message.
    Widget body;
    if (loading_)
      body = Center(CircularProgressIndicator({.key = ValueKey("mrp-loading")}));
    else if (loadError_)
      body = BaltruneLoadFailure("Could not load material planning", *loadError_,
                                 [this] { (void)_load(); }, "mrp-retry");
    else
      body = TabBarView({.controller = _tabs,
                         .children = {requirementsTab(theme), onOrderTab(context, theme),
                                      whatIfTab(theme)}});

    // The handler is empty while a load or a request is under way, so a second tap cannot start
    // another purchase request before the first has answered.
    Widget fab = FloatingActionButton::extended(
        {.key = ValueKey("mrp-generate"),
         .onPressed = loading_ || generating_ ? std::function<void()>() : [this] { (void)_generatePr(); },
         .icon = generating_ ? Widget(SizedBox({.width = 18,
                                                .height = 18,
                                                .child = CircularProgressIndicator({.strokeWidth = 2})}))
                             : Icon(kMrpCartCheckout),
         .label = Text("Generate PR from shorts")});
    return Scaffold({
        .appBar = BaltruneAppBar(
            {.title = "MRP & parts on order",
             .actions = {IconButton({.key = ValueKey("mrp-refresh"),
                                     .onPressed = loading_ ? std::function<void()>() : [this] { (void)_load(); },
                                     .tooltip = "Refresh",
                                     .child = Icon(Icons::refresh)})},
             .leading = baltruneAppBarLeading(context)}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {TabBar({.controller = _tabs, .tabs = std::move(tabs), .isScrollable = true}),
                                     Expanded({.child = std::move(body)})}}),
        .floatingActionButton = std::move(fab),
    });
  }

 private:
  // Lists all requirement lines, short or not; the icon and the trailing number set the short ones
  // apart. Rows are keyed by part id, so a key stays with its part when a reload changes the
  // order.
  Widget requirementsTab(const WexloomTheme& theme) {
    if (requirements_.empty()) return Center(Text("No open build demand."));
    std::vector<Widget> rows;
    for (const MrpRequirementLine& l : requirements_) {
      std::vector<std::string> parts;
      if (!l.description.empty()) parts.push_back(l.description);
      parts.push_back("Need " + mrpDecimal(l.gross));
      parts.push_back("On hand " + mrpDecimal(l.onHand));
      parts.push_back("On order " + mrpDecimal(l.onOrder));
      if (l.needBy) parts.push_back("Need by " + intl::formatDate("yMMMd", *l.needBy));
      rows.push_back(ListTile({.key = ValueKey("mrp-line-" + std::to_string(l.partId)),
                               .leading = shortMark(theme, l.isShort()),
                               .title = Text(l.partNumber),
                               .subtitle = Text(joined(parts)),
                               .trailing = shortTrailing(theme, l)}));
    }
    return divided(std::move(rows));
  }

  // Open purchase order lines, marked when overdue. Rows are keyed by their place in the list, so
  // two lines for the same part still get different keys, but after a reload a key may stand for
  // another line.
  Widget onOrderTab(BuildContext& context, const WexloomTheme& theme) {
    if (onOrder_.empty()) return Center(Text("No open PO lines."));
    BuildContext* ctx = &context;
    std::vector<Widget> rows;
    // Read once, so that all rows are judged against the same moment.
    const base::DateTime today = base::DateTime::now();
    for (std::size_t i = 0; i < onOrder_.size(); ++i) {
      const PartsOnOrderLine& l = onOrder_[i];
      const bool overdue = l.overdueOn(today);
      std::vector<std::string> parts;
      if (!l.description.empty()) parts.push_back(l.description);
      // With 10 ordered and 4 remaining this reads "Remain 4.0 of 10.0".
      parts.push_back("Remain " + mrpDecimal(l.remaining()) + " of " + mrpDecimal(l.ordered));
      if (l.supplierName) parts.push_back(*l.supplierName);
      if (l.expectedDelivery) parts.push_back("Due " + intl::formatDate("yMMMd", *l.expectedDelivery));
      if (overdue) parts.push_back("Overdue");
      rows.push_back(ListTile({.key = ValueKey("mrp-po-" + std::to_string(i)),
                               .leading = overdue ? Icon(Icons::schedule, {.color = Color(0xffdc2626)})
                                                  : Icon(kTruck, {.color = theme.primary()}),
                               .title = Text(l.partLabel + " \u00b7 " + l.poNumber),
                               .subtitle = Text(joined(parts)),
                               .onTap = [ctx] { (void)Router::of(*ctx).push("/purchase-orders"); }}));
    }
    return divided(std::move(rows));
  }

  // The form for a what-if above its result. The BOMs offered are those of the last load that
  // succeeded, and the quantity sits in a form of its own so that running can validate it.
  Widget whatIfTab(const WexloomTheme& theme) {
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const AssemblyBom& bom : boms_) items.push_back({bom.id, Text(bom.name)});
    std::vector<Widget> children{
        DropdownButton<std::int64_t>({.key = ValueKey("mrp-bom"),
                                      .value = selectedBom_ ? std::optional(selectedBom_->id) : std::nullopt,
                                      .items = std::move(items),
                                      .onChanged = [this](std::optional<std::int64_t> id) { selectBom(id); },
                                      .decoration = {.labelText = "BOM"},
                                      .isExpanded = true}),
        Row({.crossAxisAlignment = CrossAxisAlignment::start,
             .spacing = 12,
             .children = {
                 Expanded({.child = Form({.key = quantityForm_,
                                          .child = NumberFormField({.key = ValueKey("mrp-qty"),
                                                                    .controller = quantity_,
                                                                    .decoration = {.labelText = "Build qty (N)"},
                                                                    .rules = kBuildQtyRules})})}),
                 FilledButton({.key = ValueKey("mrp-run"),
                               .onPressed = running_ ? std::function<void()>() : [this] { (void)_runWhatIf(); },
                               .child = running_ ? Widget(SizedBox({.width = 16,
                                                                    .height = 16,
                                                                    .child = CircularProgressIndicator({.strokeWidth = 2})}))
                                                 : Text("Run")}),
             }}),
    };
    // A failure hides earlier results instead of mixing with them. The lines in whatIf_ are kept
    // meanwhile and come back into view once the error is cleared.
    if (whatIfError_) {
      children.push_back(BaltruneLoadFailure("Could not run the what-if", *whatIfError_,
                                              [this] { (void)_runWhatIf(); }, "mrp-whatif-retry"));
    } else if (whatIf_.empty()) {
      children.push_back(Text("Pick a BOM and quantity to see net material impact."));
    } else {
      for (const MrpRequirementLine& l : whatIf_)
        children.push_back(ListTile({.key = ValueKey("mrp-whatif-" + std::to_string(l.partId)),
                                     .leading = shortMark(theme, l.isShort()),
                                     .title = Text(l.partNumber),
                                     .subtitle = Text("Need " + mrpDecimal(l.gross) + " \u00b7 OH " +
                                                      mrpDecimal(l.onHand) + " \u00b7 OO " + mrpDecimal(l.onOrder)),
                                     .trailing = shortTrailing(theme, l)}));
    }
    return SingleChildScrollView({.padding = EdgeInsets::all(16),
                                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .spacing = 12,
                                                   .children = std::move(children)})});
  }

  // Clears the choice before looking for the id, so a null id or one that is not in boms_ leaves
  // nothing selected, and a run then does nothing.
  void selectBom(std::optional<std::int64_t> id) {
    setState([&] {
      selectedBom_.reset();
      for (const auto& bom : boms_)
        if (id && bom.id == *id) selectedBom_ = bom;
    });
  }

  // A quiet load keeps the plan in view, and keeps it when it fails.
  Task<> _load(bool quiet = false) {
    if (!quiet)
      setState([&] {
        loading_ = true;
        loadError_.reset();
      });
    try {
      // All three at once.
      auto requirements = sources_.requirements();
      // The three reads are started before the first is awaited, so they overlap; awaiting each as
      // it is called would run them one after another.
      auto onOrder = sources_.onOrder();
      auto boms = sources_.boms();
      auto r = co_await requirements;
      auto o = co_await onOrder;
      auto b = co_await boms;
      if (!mounted()) co_return;
      // The results are stored only when all three reads have succeeded, so a failure in one
      // leaves the earlier plan whole and never half replaced.
      setState([&] {
        requirements_ = std::move(r);
        onOrder_ = std::move(o);
        boms_ = std::move(b);
        // Picks the first BOM only when nothing is selected, so a reload does not undo the user's
        // choice.
        if (!selectedBom_ && !boms_.empty()) selectedBom_ = boms_.front();
        loading_ = false;
      });
    } catch (...) {
      // The text is taken first, while the exception is still being handled.
      const std::string failure = mrpProblem();
      if (!mounted() || quiet) co_return;
      setState([&] {
        loading_ = false;
        loadError_ = failure;
      });
    }
  }

  // Asks for one purchase request and reports the outcome in a snack bar. An answer without an id
  // means there was nothing short; with an id the purchase requests screen is opened as well.
  Task<> _generatePr() {
    setState([&] { generating_ = true; });
    try {
      const auto id = co_await sources_.request();
      // The screen may have been left during the wait, and notice() and the router both need its
      // context.
      if (!mounted()) co_return;
      if (!id) {
        notice("No shortages to purchase.");
      } else {
        notice("Purchase request #" + std::to_string(*id) + " created.");
        (void)Router::of(context()).push("/purchase-requests");
      }
    } catch (...) {
      const std::string failure = mrpProblem();
      if (mounted()) notice("Could not create PR: " + failure);
    }
    // Stands after the try block so that success, no shortages and failure all free the button
    // again.
    if (mounted()) setState([&] { generating_ = false; });
  }

  // Runs the what-if for the selected BOM. Bad input returns before running_ is set, so the button
  // never gets stuck on its spinner.
  Task<> _runWhatIf() {
    // The form has no state while it is not built; validation is then skipped, and the quantity
    // test below still guards the call.
    auto* form = quantityForm_.currentState();
    if (form && !form->validateAndSave()) co_return;
    const double quantity = mrpBuildQuantity(quantity_->text());
    // Text that cannot be read has become 0 by now, so this one test stops it along with zero and
    // negative numbers.
    if (!selectedBom_ || !(quantity > 0)) co_return;
    const std::int64_t bom = selectedBom_->id;
    setState([&] {
      running_ = true;
      // Clearing the error also takes its retry button away, so a run under way cannot be started
      // a second time from there.
      whatIfError_.reset();
    });
    try {
      auto lines = co_await sources_.whatIf(bom, quantity);
      if (!mounted()) co_return;
      setState([&] {
        whatIf_ = std::move(lines);
        running_ = false;
      });
    } catch (...) {
      const std::string failure = mrpProblem();
      if (!mounted()) co_return;
      setState([&] {
        running_ = false;
        whatIfError_ = failure;
      });
    }
  }

  // Shows a message for four seconds without waiting for it to close. It looks up the messenger
  // through the context, so it may be called only while mounted.
  void notice(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  MrpPlanningSources sources_;
  std::shared_ptr<TabController> _tabs;
  base::Listenable::ListenerId listener_ = 0;
  std::shared_ptr<TextEditingController> quantity_;
  GlobalKey<FormState> quantityForm_;
  std::vector<MrpRequirementLine> requirements_, whatIf_;
  std::vector<PartsOnOrderLine> onOrder_;
  std::vector<AssemblyBom> boms_;
  // A copy and not a pointer into boms_, so it stays valid when a load replaces that list.
  std::optional<AssemblyBom> selectedBom_;
  std::optional<std::string> loadError_, whatIfError_;
  // Loading starts as true, so the first frame shows the spinner and not empty tabs.
  bool loading_ = true, generating_ = false, running_ = false;
};

std::shared_ptr<StateBase> MrpPlanningScreen::createState() const {
  return std::make_shared<MrpPlanningScreenState>();
}

}  // namespace app
