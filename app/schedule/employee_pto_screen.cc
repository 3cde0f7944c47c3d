/*
 * Shows a scrolling list of people, each with a line on years of service, any custom rule and
 * banked hours, and opens an editor on tap. Four lists are fetched one after another and replaced
 * together in a single state change, and the rows are then built by matching user ids across them.
 * The editor gets one person's share of those lists, and a reported change leads to a full reload.
 * The two text helpers depend only on their arguments, and their results are joined into one
 * subtitle.
 */
#include "app/schedule/employee_pto_screen.h"

#include <algorithm>
#include <utility>

#include "app/schedule/pto_person_editor.h"
#include "app/schedule/pto_policy_editor.h"
#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/async.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

// The text ends in a full stop and a space because the list puts further text straight after it.
// Without a hire date it is empty, so the subtitle begins with the next part.
std::string ptoYearsLine(const PtoPerson& person, const base::DateTime& now) {
  if (!person.hiredOn) return "";
  const int years = ptoServiceYears(*person.hiredOn, now);
  return "Hired " + ptoMonthName(person.hiredOn->month()) + " " +
         std::to_string(person.hiredOn->year()) + " \u00b7 " +
         (years == 1 ? std::string("1 year") : std::to_string(years) + " years") + ". ";
}

// Walks the policies rather than the balances, so the order of the policies decides which kinds
// are shown. With four matching kinds the fourth is dropped without a mark.
std::string ptoBankLine(const std::string& userId, const std::vector<PtoPolicy>& policies,
                        const std::vector<PtoBalance>& balances) {
  std::vector<std::string> pieces;
  for (const auto& policy : policies) {
    if (!policy.tracksBalance) continue;
    const auto found = std::find_if(balances.begin(), balances.end(), [&](const PtoBalance& b) {
      return b.userId == userId && b.leaveType == policy.leaveType;
    });
    // A tracked kind without a balance row is left out, not shown as zero.
    if (found == balances.end()) continue;
    pieces.push_back(policy.name + " " + ptoHours(found->hours));
  }
  if (pieces.empty()) return "No hours in the bank yet";
  std::string line;
  for (std::size_t i = 0; i < pieces.size() && i < 3; ++i)
    line += (i ? " \u00b7 " : "") + pieces[i];
  return line;
}

namespace {

using namespace ui;

// Keeps the fetched lists and rebuilds the rows from them on each build.
class EmployeePtoState : public State<EmployeePtoScreen> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    return Scaffold({.appBar = BaltruneAppBar({.title = "Time off by person"}),
                     .body = loading_ ? Center(CircularProgressIndicator()) : _list(wx),
                     .backgroundColor = wx.primaryBackground()});
  }

 private:
  Widget _list(const WexloomTheme& wx) {
    std::vector<Widget> rows = {Text(
        "Hourly people can accrue from the time card. Someone else can get one lump sum at the "
        "start of the fiscal year, with their own rollover or payout.",
        {.style = wx.bodyMedium().merge({.color = wx.secondaryText()})})};
    if (people_.empty()) rows.push_back(Text("No one is in this company yet."));
    // Read once, so that every row counts years of service from the same moment.
    const base::DateTime now = base::DateTime::now();
    for (const PtoPerson& person : people_) {
      const bool custom =
          std::any_of(overrides_.begin(), overrides_.end(),
                      [&](const PtoEmployeePolicy& o) { return o.userId == person.userId; });
      // The key follows the user id, so a row keeps its identity when a reload changes the order.
      rows.push_back(
          Card({.key = ValueKey("person-" + person.userId),
                .color = wx.secondaryBackground(),
                .elevation = 0,
                .margin = EdgeInsets::all(0),
                .child = ListTile(
                    {.title = Text(person.name),
                     .subtitle = Text(ptoYearsLine(person, now) + (custom ? "Custom rule. " : "") +
                                      ptoBankLine(person.userId, policies_, balances_)),
                     .trailing = Icon(Icons::chevron_right),
                     .onTap = [this, person] { _edit(person); }})}));
    }
    return ListView({.key = ValueKey("people-list"),
                     .padding = EdgeInsets::all(16),
                     .children = {BaltruneMaxWidth(
                         760, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .spacing = 12,
                                      .children = std::move(rows)}))}});
  }

  // A context supplied by the hooks takes precedence over the current one.
  base::Future<SyncContext> _ctx() {
    if (widget().hooks.context) return widget().hooks.context();
    return SyncContext::current();
  }

  // Results stay in locals until all four requests have succeeded, so a failure halfway leaves the
  // earlier lists untouched.
  Task<> _load() {
    setState([&] { loading_ = true; });
    try {
      const SyncContext ctx = co_await _ctx();
      auto policies = co_await PtoService::policies(ctx);
      auto people = co_await PtoService::listPeople(ctx);
      auto balances = co_await PtoService::allBalances(ctx);
      auto overrides = co_await PtoService::employeePolicies(ctx);
      // The screen may have been closed during the awaits, and state may only be set while
      // mounted.
      if (!mounted()) co_return;
      setState([&] {
        policies_ = std::move(policies);
        people_ = std::move(people);
        balances_ = std::move(balances);
        overrides_ = std::move(overrides);
        loading_ = false;
      });
    } catch (...) {
      const std::string text = ptoErrorMessage(std::current_exception());
      if (!mounted()) co_return;
      setState([&] { loading_ = false; });
      // Not awaited, since C++ does not allow co_await inside a catch handler.
      base::unawaited(
          ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
    }
  }

  // Takes the person by value, because the coroutine outlives the tap and a reload replaces
  // people_.
  Task<> _edit(PtoPerson person) {
    // With no policies loaded a tap does nothing.
    if (policies_.empty()) co_return;
    std::vector<PtoBalance> balances;
    for (const auto& b : balances_)
      if (b.userId == person.userId) balances.push_back(b);
    std::vector<PtoEmployeePolicy> overrides;
    for (const auto& o : overrides_)
      if (o.userId == person.userId) overrides.push_back(o);
    const bool changed = co_await showPtoPersonEditor(
        context(), person, policies_, std::move(balances), std::move(overrides), widget().hooks);
    // The editor can stay open for long, so mounted is checked again before reloading.
    if (changed && mounted()) co_await _load();
  }

  std::vector<PtoPerson> people_;
  std::vector<PtoPolicy> policies_;
  std::vector<PtoBalance> balances_;
  std::vector<PtoEmployeePolicy> overrides_;
  // Starts true, so the first build shows the spinner instead of an empty list.
  bool loading_ = true;
};

}  // namespace

std::shared_ptr<StateBase> EmployeePtoScreen::createState() const {
  return std::make_shared<EmployeePtoState>();
}

}  // namespace app
