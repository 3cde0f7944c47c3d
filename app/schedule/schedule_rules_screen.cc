/*
 * Shows an organization's kinds of time off as cards, each with a one-line summary of its rule, a
 * switch and an editor behind a tap. The cards are drawn from policies_, which only a successful
 * _load replaces, so a change appears once it has been stored and the list read again. The switch
 * and the editor both store through _save, which turns a failure into a sentence to show. The add
 * sheet reports back only whether a kind was added, and the screen then reloads.
 */
#include "app/schedule/schedule_rules_screen.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/schedule/pto_policy_editor.h"
#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/async.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {

namespace {
// The band and weeks labels are sentences already: one full stop, not two.
std::string sentence(std::string label) {
  // "A" and "A." both become "A. ". The empty check has to come first, as back() on an empty
  // string is undefined.
  if (!label.empty() && label.back() == '.') label.pop_back();
  return label + ". ";
}
}  // namespace

// Every part but the last ends in a space, so parts can be left out without doubled or trailing
// blanks. A hidden kind that needs a photo but no approval starts "Hidden from requests. " and
// ends "Photo required. No approval."
std::string ptoRuleSummary(const PtoPolicy& p) {
  std::string s = p.isActive ? "" : "Hidden from requests. ";
  s += sentence(p.accrualLabel());
  s += sentence(p.yearEndLabel());
  // What happens at the cap is mentioned only for kinds with a tracked balance. Any action other
  // than "payout" reads as stopping at the cap.
  if (!p.tracksBalance)
    s += "Does not use the hour bank";
  else
    s += p.excessAction == "payout" ? "Hours past the cap are paid" : "Stops at the cap";
  s += ". ";
  if (p.requiresProof) s += "Photo required. ";
  s += p.requiresApproval ? "Needs approval." : "No approval.";
  return s;
}

namespace {

using namespace ui;

class ScheduleRulesState : public State<ScheduleRulesScreen> {
 public:
  // The load carries on after this returns; until it ends, loading_ keeps the spinner up.
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = "Accrual rules",
              .actions = {IconButton({.key = ValueKey("rules-people"),
                                      .onPressed = [this] { _openPeople(); },
                                      .tooltip = "People",
                                      .child = Icon(Icons::people)}),
                          IconButton({.key = ValueKey("add-leave-type"),
                                      .onPressed = [this] { _addKind(); },
                                      .tooltip = "Add a kind of time off",
                                      .child = Icon(Icons::add)})}}),
         .body = loading_ ? Center(CircularProgressIndicator()) : _list(wx),
         .backgroundColor = wx.primaryBackground()});
  }

 private:
  Widget _list(const WexloomTheme& wx) {
    std::vector<Widget> rows;
    // Sits above the cards and does not replace them, so after a failed reload the earlier list
    // can still be used. When the first load fails there are no cards yet, only this row and the
    // introduction.
    if (loadError_)
      rows.push_back(Row({.spacing = 12,
                          .children = {Expanded({.child = Text(*loadError_,
                                                               {.key = ValueKey("rules-load-error"),
                                                                .style = wx.bodyMedium().merge(
                                                                    {.color = wx.error()})})}),
                                       OutlinedButton({.key = ValueKey("rules-retry"),
                                                       .onPressed =
                                                           [this] { _load(); },
                                                       .child = Text("Retry")})}}));
    rows.push_back(Text(
        "Add a kind of time off here and it shows up in the request list. A person can earn from "
        "the time card, by how many years they have worked, or from a set number of weeks split "
        "across the year.",
        {.style = wx.bodyMedium().merge({.color = wx.secondaryText()})}));
    // The callbacks below copy the policy. A reload replaces policies_, and a reference into the
    // old vector would dangle.
    for (const PtoPolicy& policy : policies_)
      rows.push_back(Card(
          {.key = ValueKey("rule-" + policy.leaveType),
           .color = wx.secondaryBackground(),
           .elevation = 0,
           .margin = EdgeInsets::all(0),
           .child = ListTile({.title = Text(policy.name),
                              .subtitle = Text(ptoRuleSummary(policy)),
                              .trailing = Switch({.key = ValueKey("rule-switch-" + policy.leaveType),
                                                  .value = policy.isActive,
                                                  .onChanged =
                                                      [this, policy](bool on) {
                                                        // The switch's value stays tied to the loaded
                                                        // policy, so it moves only after the save and the
                                                        // reload, and stays put on a refusal.
                                                        _setActive(policy, on);
                                                      }}),
                              .onTap = [this, policy] { _edit(policy); }})}));
    return ListView({.key = ValueKey("rules-list"),
                     .padding = EdgeInsets::all(16),
                     .children = {BaltruneMaxWidth(
                         760, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .spacing = 12,
                                      .children = std::move(rows)}))}});
  }

  // Asked anew for each load and save, so a retry does not reuse a context that failed. The hook,
  // when set, takes the place of the current session.
  base::Future<SyncContext> _ctx() {
    if (widget().hooks.context) return widget().hooks.context();
    return SyncContext::current();
  }

  void _snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Clears the old error and puts up the spinner first, so Retry never shows a stale message
  // beside a new list.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    try {
      // Inside the try block, so failing to get a context is shown the same way as failing to
      // load.
      const SyncContext ctx = co_await _ctx();
      PtoSnapshot snapshot = co_await PtoService::load(ctx);
      // The screen may have been closed during the wait, and a state that is gone must not be
      // updated.
      if (!mounted()) co_return;
      setState([&] {
        policies_ = std::move(snapshot.policies);
        loading_ = false;
      });
    } catch (...) {
      const std::string text = ptoErrorMessage(std::current_exception());
      if (!mounted()) co_return;
      // The last list stays under the error.
      setState([&] {
        loadError_ = text;
        loading_ = false;
      });
    }
  }

  // None when saved, else the refusal's sentence; the list keeps its state either way.
  Task<std::optional<std::string>> _save(PtoPolicy policy) {
    try {
      co_await PtoService::savePolicy(co_await _ctx(), std::move(policy));
      co_return std::nullopt;
    } catch (...) {
      co_return ptoErrorMessage(std::current_exception());
    }
  }

  Task<> _setActive(PtoPolicy policy, bool on) {
    const auto refused = co_await _save(policy.copyWith(on));
    if (refused)
      _snack(*refused);
    else
      co_await _load();
  }

  // Repeats until a save succeeds or the sheet is dismissed. If a cap of 1000 is refused, policy
  // becomes the edited copy, and the next sheet opens with 1000 and the refusal's sentence.
  Task<> _edit(PtoPolicy policy) {
    std::optional<std::string> error;
    for (;;) {
      const auto edited = co_await showPtoPolicyEditor(context(), policy, error);
      // A dismissed sheet yields no policy: nothing is saved and the list is not reloaded.
      if (!edited || !mounted()) co_return;
      error = co_await _save(*edited);
      if (!mounted()) co_return;
      if (!error) break;
      // A refused save opens the sheet again on what was typed, the refusal in it (a snack bar
      // would lie over its button).
      policy = *edited;
    }
    co_await _load();
  }

  // The sheet gets the same hooks, so it works in the same context as the screen. Without an added
  // kind the list is left as it is.
  Task<> _addKind() {
    const bool added = co_await showPtoAddLeaveSheet(context(), policies_, widget().hooks);
    if (added && mounted()) co_await _load();
  }

  void _openPeople() {
    // With no router above the screen, as when it is pumped alone, the press does nothing.
    if (Router* router = Router::maybeOf(context())) base::unawaited(router->push("/schedule/people"));
  }

  // Replaced whole by a successful load and kept when one fails.
  std::vector<PtoPolicy> policies_;
  bool loading_ = true;
  // Set only by a failed load and cleared when the next one starts.
  std::optional<std::string> loadError_;
};

}  // namespace

std::shared_ptr<StateBase> ScheduleRulesScreen::createState() const {
  return std::make_shared<ScheduleRulesState>();
}

}  // namespace app
