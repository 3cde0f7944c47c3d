/*
 * Builds a page that lists engineering change orders with check boxes, prices the ticked ones
 * together, and shows the saving or added cost for one machine and for a year. The list is loaded
 * once when the state starts; ticking changes the selection and drops the last result, and the
 * price button sends the selection to the report service and keeps the answer. One stored result
 * feeds the cards and the table that the copy and export actions hand on. The yearly figure is
 * worked out at display time, so a new machine count needs no new pricing.
 */
#include "app/manufacturing/change_savings_screen.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "app/services/engineering/eco_service.h"
#include "app/utils/money.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/controllers.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;

const IconData kCalculate{0xea5f};
const IconData kAddCircle{0xe147};
const IconData kRemoveCircle{0xe15c};
const IconData kHelp{0xe887};
const IconData kWarning{0xe002};

// Two decimals, "-" for negatives, no grouping.
std::string plain(double value) { return Money::fromDouble(value).toString(2); }

// Reads a whole number with an optional sign and nothing else: "12", "+12" and "-12" parse, while
// "", "-", "1.5" and " 12" give none.
std::optional<int> wholeNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Tested before the multiplication, so the running value is at most 100,000,000 here and the
    // next step gives at most 1,000,000,009, which fits a 32-bit int.
    if (value > 100'000'000) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -value : value;
}

// Must be called inside a catch block, since std::current_exception holds nothing outside one.
std::string problemText() { return base::describeError(std::current_exception()); }

// A light shade of the colour over the card's own, opaque, so the card's shadow cannot show
// through it.
Color shade(Color colour, Color surface, double amount) {
  // Moves a channel from the surface towards the colour by the given share; adding 0.5 before the
  // cast rounds to nearest. A colour channel of 0 over a surface of 255 at 0.14 gives 255 - 35.7 +
  // 0.5 = 219.8, cut to 219.
  const auto mix = [&](int a, int b) { return static_cast<int>(b + (a - b) * amount + 0.5); };
  return Color::fromARGB(255, mix(colour.red(), surface.red()), mix(colour.green(), surface.green()),
                         mix(colour.blue(), surface.blue()));
}

}  // namespace

// The plus is decided on the amount rounded to cents, so 0.004 shows as zero without one; for a
// negative amount the currency format writes its own sign.
std::string savingsMoney(double amount, bool withSign) {
  const std::string text = intl::formatCurrency(Money::fromDouble(amount).toString(2), "USD");
  return withSign && Money::fromDouble(amount).roundedTo(2).units() > 0 ? "+" + text : text;
}

// With no result this gives a table that has a title but neither headers nor rows. Its cells use
// plain digits instead of the currency text shown on the page.
ReportTable changeSavingsTable(const ChangeSavings* result, int machinesPerYear) {
  if (!result) return {.title = "Change savings"};
  ReportTable table{.title = "Change savings per machine",
                    .headers = {"Change", "Part", "Description", "Qty change", "Unit cost",
                                "Cost change per machine", "Priced"}};
  std::string numbers;
  for (const auto& n : result->ecoNumbers) numbers += (numbers.empty() ? "" : ", ") + n;
  table.subtitle = numbers;
  // An unpriced line keeps its row but leaves both cost cells blank, so a missing cost cannot be
  // read as a cost of zero; the last cell says why.
  for (const SavingsLine& line : result->lines)
    table.rows.push_back({line.action, line.partNumber,
                          line.description + (line.rolledUp ? " (assembly, rolled up)" : ""),
                          plain(line.qtyChange), line.priced ? plain(line.unitCost) : "",
                          line.priced ? plain(line.costChange()) : "",
                          line.priced ? "yes" : "NO COST ON FILE"});
  // The closing rows put their figure in the cost change column, yet count the other way: a saving
  // is positive here, while a line that makes the machine cheaper has a negative cost change.
  // 25.00 saved at 40 machines gives 1000.00 a year.
  const double saved = result->savedPerMachine();
  table.rows.push_back({"Saved per machine", "", "", "", "", plain(saved), ""});
  table.rows.push_back({"Saved per year at " + std::to_string(machinesPerYear) + " machines", "",
                        "", "", "", plain(saved * machinesPerYear), ""});
  return table;
}

// Holds the ticked ids, the loaded orders and the last priced result. Both coroutines check
// mounted() after waiting, because the page may be gone by the time the service answers.
class ChangeSavingsScreenState : public State<ChangeSavingsScreen> {
 public:
  void initState() override {
    machines_ = TextEditingController::create("1");
    (void)_load();
  }

  Widget build(BuildContext& context) override {
    std::vector<Widget> actions;
    // The copy and export actions are there only while a result is. Their callback reads result_
    // and the machine count when it is called, not when the bar is built, and falls back to the
    // title-only table if the result has been dropped by then.
    if (result_)
      actions = ReportExport::actions(
          context, [this] { return changeSavingsTable(result_ ? &*result_ : nullptr, machinesPerYear_); },
          widget().share);
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Change savings",
                                  .actions = std::move(actions),
                                  .leading = baltruneAppBarLeading(context)}),
        .body = body(context),
    });
  }

 private:
  Widget body(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("savings-loading")}));
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> items{Text(
        "Pick the changes in your project. Every part and sub-assembly they touch gets priced "
        "and totalled, so you do not have to open each BOM.",
        {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})};
    if (orders_.empty()) {
      items.push_back(Text("No engineering changes to price yet.", {.key = ValueKey("savings-empty")}));
    } else {
      std::vector<Widget> rows;
      for (const EngineeringChangeOrder& eco : orders_) {
        const std::int64_t id = eco.id;
        rows.push_back(CheckboxListTile(
            {.key = ValueKey("savings-eco-" + std::to_string(id)),
             .value = isSelected(id),
             .onChanged = [this, id](std::optional<bool> on) { toggle(id, on.value_or(false)); },
             .title = Text(eco.ecoNumber + " · " + eco.title),
             .subtitle = Text(eco.targetDescription() + " · " + eco.statusLabel()),
             .dense = true}));
      }
      items.push_back(Card({.child = Column({.children = std::move(rows)})}));
    }
    const std::size_t count = selected_.size();
    const std::string label = count == 0   ? "Pick at least one change"
                              : count == 1 ? "Price 1 change"
                                           : "Price " + std::to_string(count) + " changes";
    Widget icon = calculating_ ? Widget(SizedBox({.width = 16,
                                                  .height = 16,
                                                  .child = CircularProgressIndicator(
                                                      {.strokeWidth = 2})}))
                               : Icon(kCalculate);
    // The empty function leaves the button without an action when nothing is ticked, and also
    // while a calculation runs, so that a second one is not started over the first.
    items.push_back(FilledButton(
        {.key = ValueKey("savings-price"),
         .onPressed = count == 0 || calculating_ ? std::function<void()>()
                                                 : [this] { (void)_calculate(); },
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .spacing = 8,
                       .children = {std::move(icon), Text(label)}})}));
    if (result_) resultSection(theme, items);
    return SingleChildScrollView(
        {.padding = EdgeInsets::all(16),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 12,
                          .children = std::move(items)})});
  }

  // Appends the headline card, a warning when some lines have no cost, and then the lines. It
  // dereferences result_ at once, so it may be called only with a result set.
  void resultSection(const WexloomTheme& theme, std::vector<Widget>& items) {
    const ChangeSavings& r = *result_;
    // Taking out 120 and putting back 150 gives -30, shown as "Adds per machine" with $30.00 in
    // the error colour; the wording carries the sign, so the figure is printed without one. Zero
    // counts as a saving.
    const double saved = r.removedPerMachine() - r.addedPerMachine();
    const bool saves = saved >= 0;
    const Color tone = saves ? theme.success() : theme.error();
    items.push_back(Card(
        {.key = ValueKey("savings-result"),
         .color = shade(tone, theme.secondaryBackground(), 0.14),
         .child = Padding(
             {.padding = EdgeInsets::all(16),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::start,
                   .spacing = 6,
                   .children = {
                       Text(saves ? "Saves per machine" : "Adds per machine",
                            {.style = theme.titleMedium()}),
                       Text(savingsMoney(std::fabs(saved)),
                            {.style = theme.displaySmall().merge({.color = tone})}),
                       Text("Takes out " + savingsMoney(r.removedPerMachine()) + ", puts back " +
                                savingsMoney(r.addedPerMachine()) + ".",
                            {.style = theme.bodySmall()}),
                       Row({.spacing = 8,
                            .children = {
                                Text("Machines a year"),
                                SizedBox({.width = 80,
                                          .child = TextField(
                                              {.key = ValueKey("savings-machines"),
                                               .controller = machines_,
                                               .onChanged = [this](const std::string& text) {
                                                 // Text that is not a whole number, including an
                                                 // emptied box, counts as 1 machine, so the yearly
                                                 // figure then equals the one per machine. The typed
                                                 // text is left alone.
                                                 setState([&] {
                                                   machinesPerYear_ = wholeNumber(text).value_or(1);
                                                 });
                                               }})}),
                                Text("= " + savingsMoney(saved * machinesPerYear_, true) + " a year",
                                     {.key = ValueKey("savings-yearly")}),
                            }}),
                   }})})}));
    const std::vector<SavingsLine> unpriced = r.unpriced();
    if (!unpriced.empty()) {
      std::string numbers;
      for (const auto& line : unpriced) numbers += (numbers.empty() ? "" : ", ") + line.partNumber;
      items.push_back(Card(
          {.key = ValueKey("savings-unpriced"),
           .color = shade(theme.warning(), theme.secondaryBackground(), 0.16),
           .child = Padding(
               {.padding = EdgeInsets::all(12),
                .child = Column(
                    {.crossAxisAlignment = CrossAxisAlignment::start,
                     .spacing = 6,
                     .children = {
                         Row({.spacing = 8,
                              .children = {Icon(kWarning, {.color = theme.warning()}),
                                           Text(std::to_string(unpriced.size()) + " " +
                                                (unpriced.size() == 1 ? "line has" : "lines have") +
                                                " no cost on file")}}),
                         Text("Those lines are left out of the total, so the real figure will "
                              "move once they are costed: " + numbers,
                              {.style = theme.bodySmall()}),
                     }})})}));
    }
    items.push_back(Text("Line by line", {.style = theme.titleMedium()}));
    std::vector<Widget> rows;
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
      const SavingsLine& line = r.lines[i];
      const double change = line.costChange();
      // The colours follow cost, not quantity: a negative change is a saving in the success
      // colour, a positive one an added cost in the error colour, and exactly zero gets the
      // question mark.
      const Widget leading = change < 0   ? Icon(kRemoveCircle, {.color = theme.success()})
                             : change > 0 ? Icon(kAddCircle, {.color = theme.error()})
                                          : Icon(kHelp, {.color = theme.warning()});
      std::vector<std::string> parts;
      if (!line.description.empty()) parts.push_back(line.description);
      if (line.rolledUp) parts.push_back("Whole assembly, rolled up");
      // Only the plus has to be added, as plain writes the minus itself: 2 shows as "+2.00 per
      // machine" and -1.5 as "-1.50 per machine".
      parts.push_back((line.qtyChange > 0 ? "+" : "") + plain(line.qtyChange) + " per machine");
      std::string subtitle;
      for (const auto& p : parts) subtitle += (subtitle.empty() ? "" : " · ") + p;
      rows.push_back(ListTile(
          {.key = ValueKey("savings-line-" + std::to_string(i)),
           .leading = leading,
           .title = Text(line.partNumber),
           .subtitle = Text(subtitle),
           .trailing = line.priced
                           ? Text(savingsMoney(change), {.style = TextStyle{.color = theme.primaryText()}})
                           : Text("No cost", {.style = TextStyle{.color = theme.warning()}}),
           .dense = true}));
    }
    items.push_back(Card({.child = Column({.children = std::move(rows)})}));
  }

  bool isSelected(std::int64_t id) const {
    return std::find(selected_.begin(), selected_.end(), id) != selected_.end();
  }

  // Removing the id before adding it keeps it in the list at most once, and an order ticked again
  // goes to the end: 4 and 9 ticked, then 4 unticked and ticked, gives 9, 4. The result is dropped
  // because it was priced for the earlier ticks.
  void toggle(std::int64_t id, bool on) {
    setState([&] {
      std::erase(selected_, id);
      if (on) selected_.push_back(id);
      result_.reset();
    });
  }

  // A failure ends the spinner as well, leaving the empty list's note on the page and the reason
  // in a snack bar.
  Task<> _load() {
    setState([&] { loading_ = true; });
    try {
      auto orders = co_await EcoService::instance().listEcos();
      if (!mounted()) co_return;
      setState([&] {
        orders_ = std::move(orders);
        loading_ = false;
      });
    } catch (...) {
      const std::string failure = problemText();
      if (!mounted()) co_return;
      setState([&] { loading_ = false; });
      notice(failure);
    }
  }

  // Prices the whole selection in one call. The busy flag is lowered on success and on failure, as
  // the button has no action for as long as it is set.
  Task<> _calculate() {
    if (selected_.empty()) co_return;
    setState([&] { calculating_ = true; });
    try {
      ChangeSavings result =
          co_await EngineeringChangeReportService::instance().savingsFor(selected_);
      if (!mounted()) co_return;
      setState([&] {
        result_ = std::move(result);
        calculating_ = false;
      });
    } catch (...) {
      const std::string failure = problemText();
      if (!mounted()) co_return;
      setState([&] { calculating_ = false; });
      notice(failure);
    }
  }

  void notice(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  std::vector<std::int64_t> selected_;  // in the order ticked
  std::vector<EngineeringChangeOrder> orders_;
  std::optional<ChangeSavings> result_;
  bool loading_ = true, calculating_ = false;
  int machinesPerYear_ = 1;
  std::shared_ptr<TextEditingController> machines_;
};

std::shared_ptr<StateBase> ChangeSavingsScreen::createState() const {
  return std::make_shared<ChangeSavingsScreenState>();
}

}  // namespace app
