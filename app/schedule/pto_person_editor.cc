/*
 * Turns a company policy and one person's override into editable values and back, and runs the
 * bottom sheet around them. PtoPersonRule::from fills the form, the text controllers take their
 * strings from it, and a save copies their text into a rule whose toOverride parses the amounts.
 * The chosen kind, type_, ties the parts together: policy, override and balance are looked up by
 * it, and a change must be followed by _applyType or the fields would show another kind's numbers.
 * Saving and granting are separate writes that share the busy flag and the error line, and success
 * in either closes the sheet with true.
 */
#include "app/schedule/pto_person_editor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "app/schedule/pto_policy_editor.h"
#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

namespace {

// An amount that is not set becomes empty text and not "0", so that blank and zero stay apart when
// the text is read back. A value of 8 becomes "8.0".
std::string realText(std::optional<double> value) {
  return value ? ptoPlainReal(*value) : std::string();
}

// Both arguments have to agree on T, so pairing a person's optional number with a company string
// does not compile.
template <typename T>
T ownOr(const std::optional<T>& own, T company) {
  return own ? *own : std::move(company);
}

}  // namespace

// A null override means the person has none for this kind: custom is then false and the values are
// the company's. They are filled in all the same, so that turning the switch on starts from the
// company's numbers.
PtoPersonRule PtoPersonRule::from(const PtoPolicy& p, const PtoEmployeePolicy* o) {
  PtoPersonRule r;
  r.custom = o != nullptr;
  // For fields the company holds as plain values. The argument is a pointer to the matching member
  // of the person's override, and an empty one falls back to the company.
  const auto pick = [&](auto field, const auto& company) {
    return o ? ownOr((o->*field), company) : company;
  };
  r.method = pick(&PtoEmployeePolicy::accrualMethod, p.accrualMethod);
  // The company's pay period may be empty as well, so there is a third step: the person's, then
  // the company's, then biweekly. Under per_pay_period a save stores the result, so the fallback
  // becomes a value of the person's own.
  r.payPeriod = o && o->payPeriod ? *o->payPeriod : p.payPeriod.value_or("biweekly");
  r.excess = pick(&PtoEmployeePolicy::excessAction, p.excessAction);
  r.yearEnd = pick(&PtoEmployeePolicy::yearEndAction, p.yearEndAction);
  // Brings a stored month into 1 to 12: 0 opens as January and 13 as December. A save with the
  // custom rule on stores the corrected month.
  r.fiscalMonth =
      std::clamp(pick(&PtoEmployeePolicy::fiscalYearStartMonth, p.fiscalYearStartMonth), 1, 12);
  // For amounts that may be empty on both sides; the text is blank when neither holds one.
  const auto real = [&](auto field, const std::optional<double>& company) {
    return realText(o && (o->*field) ? (o->*field) : company);
  };
  r.perHour = real(&PtoEmployeePolicy::hoursPerHourWorked, p.hoursPerHourWorked);
  r.weeks = real(&PtoEmployeePolicy::yearlyWeeks, p.yearlyWeeks);
  r.cap = real(&PtoEmployeePolicy::maxBalanceHours, p.maxBalanceHours);
  r.carry = real(&PtoEmployeePolicy::carryoverHours, p.carryoverHours);
  // One field serves two amounts, the yearly allowance and the hours per period, with the
  // allowance first. The person's pair is tried before the company's: an own 4 hours per period
  // wins over a company allowance of 50, and an own allowance of 80 wins over that 4. The method
  // plays no part in the choice.
  std::optional<double> perPeriod;
  if (o) perPeriod = o->yearlyAllowanceHours ? o->yearlyAllowanceHours : o->hoursPerPeriod;
  if (!perPeriod) perPeriod = p.yearlyAllowanceHours ? p.yearlyAllowanceHours : p.hoursPerPeriod;
  r.perPeriod = realText(perPeriod);
  return r;
}

// Amounts tied to a method are written only under that method, so text left behind in a hidden
// field does not reach the stored row. Blank or unreadable text stores nothing, and from fills
// that gap with the company's value the next time.
PtoEmployeePolicy PtoPersonRule::toOverride(const std::string& userId,
                                            const std::string& leaveType) const {
  PtoEmployeePolicy o;
  o.userId = userId;
  o.leaveType = leaveType;
  o.accrualMethod = method;
  if (method == "per_hour_worked") o.hoursPerHourWorked = ptoReadAmount(perHour);
  // The same text ends up in one of two places depending on the method. With "40" typed,
  // front_load stores a yearly allowance of 40 and no hours per period, while per_month stores 40
  // hours per period and no allowance.
  if (ptoGrantsPerPeriod(method)) o.hoursPerPeriod = ptoReadAmount(perPeriod);
  if (method == "per_pay_period") o.payPeriod = payPeriod;
  o.maxBalanceHours = ptoReadAmount(cap);
  if (method == "front_load") o.yearlyAllowanceHours = ptoReadAmount(perPeriod);
  // If 80 is typed and the year-end action is then changed to keep, the 80 is not stored.
  if (yearEnd == "rollover") o.carryoverHours = ptoReadAmount(carry);
  o.excessAction = excess;
  o.yearEndAction = yearEnd;
  o.fiscalYearStartMonth = fiscalMonth;
  if (method == "yearly_weeks") o.yearlyWeeks = ptoReadAmount(weeks);
  return o;
}

std::optional<double> ptoGrantAmount(const std::string& typed) {
  const auto hours = ptoReadAmount(typed);
  // Written as "not greater than zero" so that a NaN, which fails every comparison, would be
  // refused along with zero and negatives.
  if (!hours || !(*hours > 0)) return std::nullopt;
  return hours;
}

std::string ptoHireTitle(const std::optional<base::DateTime>& hiredOn) {
  if (!hiredOn) return "Hire date";
  return "Hired " + ptoMonthName(hiredOn->month()) + " " + std::to_string(hiredOn->day()) + ", " +
         std::to_string(hiredOn->year());
}

std::string ptoHireSubtitle(const std::optional<base::DateTime>& hiredOn,
                            const base::DateTime& now) {
  if (!hiredOn) return "Years of service start on this date.";
  // Full years only. On March 4, 2026 a hire on March 4, 2025 gives 1, and a hire one day later
  // gives 0. The caller passes the current time, so a test can fix the day.
  return std::to_string(ptoServiceYears(*hiredOn, now)) + " years with the company";
}

namespace {

using namespace ui;

using Controller = std::shared_ptr<TextEditingController>;
// 86,400 seconds times 1,000,000 microseconds.
constexpr std::int64_t kDayMicros = 86400'000'000LL;

// The policies must not be empty, since the state takes the first one as its starting kind and as
// its fallback. The balances and overrides must be this person's own rows, because the lookups
// compare the leave type and not the user.
struct EditorInputs {
  PtoPerson person;
  std::vector<PtoPolicy> policies;
  std::vector<PtoBalance> balances;
  std::vector<PtoEmployeePolicy> overrides;
  PtoSheetHooks hooks;
};

class PersonEditorSheet : public StatefulWidget {
 public:
  explicit PersonEditorSheet(std::shared_ptr<const EditorInputs> inputs)
      : inputs(std::move(inputs)) {}
  std::shared_ptr<const EditorInputs> inputs;
  std::shared_ptr<StateBase> createState() const override;
};

class PersonEditorState : public State<PersonEditorSheet> {
 public:
  void initState() override {
    // The kind has to be set before _applyType, which finds the policy and the override by it.
    type_ = in().policies.front().leaveType;
    hiredOn_ = in().person.hiredOn;
    _applyType();
  }

  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    const TextStyle small = wx.bodySmall().merge({.color = wx.secondaryText()});
    const PtoPolicy& company = _policy();

    std::vector<std::pair<std::string, std::string>> kinds;
    for (const auto& p : in().policies) kinds.emplace_back(p.leaveType, p.name);
    std::vector<Widget> rows = {
        Text(in().person.name, {.style = wx.titleMedium()}),
        ptoDropdown<std::string>("pto-person-kind", "Kind", type_, std::move(kinds),
                                 [this](std::string v) {
                                   // Only the rule follows the kind. The hire date, the hours to
                                   // add and the note stay as entered, and those hours then go to
                                   // the newly chosen kind.
                                   setState([&] {
                                     type_ = v;
                                     _applyType();
                                   });
                                 }),
        Text("Bank: " + ptoHours(_balance()) + " hours", {.key = ValueKey("pto-person-bank")}),
        ListTile({.key = ValueKey("pto-person-hired"),
                  .leading = Icon(Icons::calendar_today),
                  .title = Text(ptoHireTitle(hiredOn_)),
                  .subtitle = Text(ptoHireSubtitle(hiredOn_, base::DateTime::now())),
                  .onTap = [this] { _pickHireDate(); }}),
        SwitchListTile(
            {.key = ValueKey("pto-person-custom"),
             .value = rule_.custom,
             .onChanged = [this](bool on) { setState([&] { rule_.custom = on; }); },
             .title = Text("Custom rule for this person"),
             .subtitle =
                 Text(rule_.custom ? "These numbers stay even if the company rule changes."
                                   : "Uses the company rule (" + company.accrualLabel() + ").")}),
    };
    // Empty while a save or a grant runs, so neither label of the save button can start another
    // write.
    const std::function<void()> whenIdle = busy_ ? std::function<void()>() : [this] { _save(); };
    // Turning the switch off only hides the rule block. The controllers and rule_ keep their
    // contents, so turning it on again brings back what was typed. Both buttons call _save, which
    // decides by the switch what to write.
    if (rule_.custom) {
      _ruleBlock(rows, small, company);
      rows.push_back(FilledButton({.key = ValueKey("pto-person-save"),
                                   .onPressed = whenIdle,
                                   .child = Text("Save this person")}));
    } else {
      rows.push_back(FilledButton({.key = ValueKey("pto-person-save"),
                                   .onPressed = whenIdle,
                                   .child = Text("Use the company rule")}));
    }
    rows.push_back(Text("Add hours now", {.style = wx.titleSmall()}));
    rows.push_back(ptoField("pto-person-grant", grant_, "Hours"));
    rows.push_back(TextField({.key = ValueKey("pto-person-note"),
                              .controller = note_,
                              .decoration = {.labelText = "Note (optional)"}}));
    if (error_)
      rows.push_back(Text(
          *error_, {.key = ValueKey("pto-person-error"), .style = TextStyle{.color = wx.error()}}));
    rows.push_back(OutlinedButton(
        {.key = ValueKey("pto-person-add"),
         .onPressed = busy_ ? std::function<void()>() : std::function<void()>([this] { _grant(); }),
         .child = Text("Add hours")}));
    return makeModalSheetSafeArea(
        {.child = sheetPanel(wx.secondaryBackground(), std::move(rows)), .heightFactor = 1.0});
  }

 private:
  const EditorInputs& in() const { return *widget().inputs; }

  // The reference points into the shared inputs, so it stays valid across a rebuild. An unknown
  // kind falls back to the first policy, which has to exist.
  const PtoPolicy& _policy() const {
    for (const auto& p : in().policies)
      if (p.leaveType == type_) return p;
    return in().policies.front();
  }
  // Null means the person follows the company rule for this kind.
  const PtoEmployeePolicy* _override() const {
    for (const auto& o : in().overrides)
      if (o.leaveType == type_) return &o;
    return nullptr;
  }
  double _balance() const {
    for (const auto& b : in().balances)
      if (b.leaveType == type_) return b.hours;
    // A kind without a balance row shows as an empty bank.
    return 0;
  }

  // Typing in the rule fields is replaced by what the kind shown holds.
  void _applyType() {
    // Replaces the whole rule, so an unsaved switch position and unsaved picker choices are
    // dropped along with the typing.
    rule_ = PtoPersonRule::from(_policy(), _override());
    perHour_->setText(rule_.perHour);
    perPeriod_->setText(rule_.perPeriod);
    cap_->setText(rule_.cap);
    carry_->setText(rule_.carry);
    weeks_->setText(rule_.weeks);
  }

  // Shows the amount fields by the same method names that toOverride stores by. A new method with
  // an amount of its own needs a branch in both, or its field would be missing or its number would
  // not be saved.
  void _ruleBlock(std::vector<Widget>& rows, const TextStyle& small, const PtoPolicy& company) {
    const std::string& method = rule_.method;
    rows.push_back(ptoDropdown<std::string>(
        "pto-person-method", "How it accrues", method, ptoMethodEntries(method),
        [this](std::string v) { setState([&] { rule_.method = v; }); }));
    if (method == "per_hour_worked")
      rows.push_back(ptoField("pto-person-per-hour", perHour_, "Hours earned per hour worked"));
    if (method == "per_pay_period")
      rows.push_back(ptoDropdown<std::string>(
          "pto-person-pay-period", "Pay period", rule_.payPeriod, ptoPayPeriods(),
          [this](std::string v) { setState([&] { rule_.payPeriod = v; }); }));
    if (method == "service_years")
      rows.push_back(Text(
          "Uses the company year ranges. The hire date above picks which range this person is in.",
          {.style = small}));
    if (method == "yearly_weeks") {
      // The empty setState only asks for a rebuild, so that the sentence below follows the typing.
      // The other fields have no text derived from them.
      rows.push_back(ptoField("pto-person-weeks", weeks_, "Weeks of vacation each year", "",
                              [this](const std::string&) { setState([] {}); }));
      // Blank or unreadable weeks count as 0 for this sentence alone; a save stores them as empty.
      // The length of a day is the company's, as the person's rule has none.
      rows.push_back(
          Text(ptoWeeksSentence(ptoReadAmount(weeks_->text()).value_or(0), company.hoursPerDay),
               {.key = ValueKey("pto-person-weeks-sentence"), .style = small}));
    }
    // One controller under two labels. Changing the method keeps the number but changes its
    // meaning: 40 hours each period becomes 40 hours each fiscal year.
    if (ptoGrantsPerPeriod(method) || method == "front_load")
      rows.push_back(ptoField(
          "pto-person-per-period", perPeriod_,
          method == "front_load" ? "Hours granted each fiscal year" : "Hours granted each period"));
    rows.push_back(ptoDropdown<int>("pto-person-fiscal-month", "Fiscal year starts",
                                    rule_.fiscalMonth, ptoMonthEntries(),
                                    [this](int v) { setState([&] { rule_.fiscalMonth = v; }); }));
    rows.push_back(
        ptoField("pto-person-cap", cap_, "Cap (hours)", "Leave blank to use the company cap."));
    rows.push_back(ptoDropdown<std::string>(
        "pto-person-excess", "When the cap is hit", rule_.excess,
        {{"stop", "Stop at the cap"}, {"payout", "Pay the hours that would pass the cap"}},
        [this](std::string v) { setState([&] { rule_.excess = v; }); }));
    rows.push_back(ptoDropdown<std::string>(
        "pto-person-year-end", "At the fiscal year", rule_.yearEnd, ptoYearEndActions(),
        [this](std::string v) { setState([&] { rule_.yearEnd = v; }); }));
    if (rule_.yearEnd == "rollover")
      rows.push_back(ptoField("pto-person-carry", carry_, "Hours that roll over",
                              "80 keeps eighty. Blank uses the company limit."));
  }

  // Called inside the try blocks of _save and _grant, so a hook that throws at once ends in
  // _failed just like one whose future fails.
  base::Future<SyncContext> _ctx() {
    if (in().hooks.context) return in().hooks.context();
    return SyncContext::current();
  }

  Task<> _pickHireDate() {
    const base::DateTime now = base::DateTime::now();
    // Opens on the current hire date, or on today when there is none. The last date lies 365 days
    // ahead, so a person who has yet to start can be entered.
    const auto picked =
        co_await showDatePicker(context(), {.initialDate = hiredOn_.value_or(now),
                                            .firstDate = base::DateTime::local(1970, 1, 1),
                                            .lastDate = now.add(base::Duration(365 * kDayMicros))});
    // Leaving the calendar without a choice keeps the old date. A picked date is only held here
    // until _save writes it.
    if (!picked || !mounted()) co_return;
    setState([&] { hiredOn_ = *picked; });
  }

  Task<> _save() {
    if (busy_) co_return;  // a second press before the rebuild
    // Typing changes the controllers and not the strings in rule_, which date from the last
    // _applyType. Without these copies, 99 typed over "8.0" would be saved as 8.
    PtoPersonRule rule = rule_;
    rule.perHour = perHour_->text();
    rule.perPeriod = perPeriod_->text();
    rule.cap = cap_->text();
    rule.carry = carry_->text();
    rule.weeks = weeks_->text();
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    try {
      const SyncContext ctx = co_await _ctx();
      // The hire date is sent with each save, changed or not, and before the rule. If the rule
      // write then fails, the date is already stored, and another press sends both again.
      co_await PtoService::saveHiredOn(ctx, in().person.userId, hiredOn_);
      if (rule.custom)
        co_await PtoService::saveEmployeePolicy(ctx, rule.toOverride(in().person.userId, type_));
      else
        co_await PtoService::clearEmployeePolicy(ctx, in().person.userId, type_);
      if (!mounted()) co_return;
      Navigator::pop(context(), true);
    } catch (...) {
      _failed(std::current_exception());
    }
  }

  // Sends only the hours and the note. Rule edits and a newly picked hire date are not written,
  // and they go when the sheet closes.
  Task<> _grant() {
    if (busy_) co_return;
    const auto hours = ptoGrantAmount(grant_->text());
    // Refused before busy_ is set, so both buttons keep working and no write is attempted.
    if (!hours) {
      setState([&] { error_ = "Enter hours to add."; });
      co_return;
    }
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    try {
      const SyncContext ctx = co_await _ctx();
      co_await PtoService::grantHours(ctx, in().person.userId, type_, *hours,
                                      trimmed(note_->text()));
      if (!mounted()) co_return;
      Navigator::pop(context(), true);
    } catch (...) {
      _failed(std::current_exception());
    }
  }

  // Shared end of a failed save or grant. The typed values stay, and clearing busy_ lets the
  // person press again. If the sheet is gone, the error is dropped, as there is nowhere left to
  // show it.
  void _failed(std::exception_ptr error) {
    const std::string text = ptoErrorMessage(error);
    if (!mounted()) return;
    setState([&] {
      busy_ = false;
      error_ = text;
    });
  }

  std::string type_;
  // The switch and the pickers write here directly. The amount strings are only starting values
  // for the controllers below.
  PtoPersonRule rule_;
  std::optional<base::DateTime> hiredOn_;
  Controller perHour_ = std::make_shared<TextEditingController>();
  Controller perPeriod_ = std::make_shared<TextEditingController>();
  Controller cap_ = std::make_shared<TextEditingController>();
  Controller carry_ = std::make_shared<TextEditingController>();
  Controller weeks_ = std::make_shared<TextEditingController>();
  Controller grant_ = std::make_shared<TextEditingController>();
  Controller note_ = std::make_shared<TextEditingController>();
  // One flag for both writes, so a grant cannot start during a save, nor a save during a grant.
  bool busy_ = false;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> PersonEditorSheet::createState() const {
  return std::make_shared<PersonEditorState>();
}

}  // namespace

base::Future<bool> showPtoPersonEditor(BuildContext& context, PtoPerson person,
                                       std::vector<PtoPolicy> policies,
                                       std::vector<PtoBalance> balances,
                                       std::vector<PtoEmployeePolicy> overrides,
                                       PtoSheetHooks hooks) {
  // With no kinds there is nothing to edit, so no sheet opens. The state's initState relies on
  // this, since front() on an empty vector is undefined.
  if (policies.empty()) co_return false;
  auto inputs = std::make_shared<const EditorInputs>(
      EditorInputs{std::move(person), std::move(policies), std::move(balances),
                   std::move(overrides), std::move(hooks)});
  const auto saved = co_await showModalBottomSheet<bool>(
      context, {.builder = [inputs](BuildContext&) { return make<PersonEditorSheet>(inputs); },
                .isScrollControlled = true});
  co_return saved.value_or(false);
}

}  // namespace app
