/*
 * Turns a stored time-off policy into editable text and choices, shows them in a modal sheet, and
 * turns them back into a policy on save. PtoPolicyDraft::from fills the draft, the sheet's state
 * copies its text into controllers, and _save gathers that text again and hands it to apply, which
 * works on a copy of the policy the sheet was opened with. The draft holds text rather than
 * numbers, so a half-typed value can stay in a field and parsing waits until a preview or the
 * save. Picker and switch values live in the draft while the sheet is open, but typed text lives
 * in the controllers, so the two must be merged before apply is called.
 */
#include "app/schedule/pto_policy_editor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include "app/services/time_off/pto_math.h"
#include "app/services/sync/sync_context.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

namespace {

// Parses the whole string or gives none: trailing characters fail it, so "12h" is none for either
// type, and "1.5" is none as an int but 1.5 as a double.
template <typename T>
std::optional<T> readWhole(const std::string& s) {
  if (s.empty()) return std::nullopt;
  // std::from_chars does not accept a leading plus, so "+5" is parsed from the 5. A lone "+"
  // leaves nothing to parse and gives none.
  const char* begin = s.data() + (s.front() == '+' ? 1 : 0);
  T value{};
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // from_chars reads "inf" and "nan" as doubles. They are refused here so that they cannot reach
  // the rate arithmetic or a saved policy.
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// None becomes blank text, which ptoReadAmount reads back as none, so an unset amount survives
// opening and saving the sheet.
std::string realText(std::optional<double> value) {
  return value ? ptoPlainReal(*value) : std::string();
}

}  // namespace

const std::string& ptoMonthName(int month) {
  static const std::string months[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
  // Out-of-range months are pulled to the nearest end, so 0 gives "January" and 13 gives
  // "December". The array is static, so the returned reference stays valid.
  return months[std::clamp(month, 1, 12) - 1];
}

std::optional<double> ptoReadAmount(const std::string& text) {
  std::string s = trimmed(text);
  // Commas go before parsing because from_chars would stop at one: "1,040" becomes "1040" and
  // reads as 1040.
  std::erase(s, ',');
  return readWhole<double>(s);
}

std::optional<int> ptoReadWhole(const std::string& text) { return readWhole<int>(trimmed(text)); }

// A worked starting range for a policy that has none: years 1 to 3 at 0.25 hours per 40 worked.
// With the stop on, apply gives it a yearly total of 0.25 * 2080 / 40 = 13 hours.
PtoBandText PtoBandText::example() { return {"1", "3", "0.25", "40", true}; }

// Only whether a yearly stop exists is carried over, not its number. The number is worked out
// again from the rate in apply.
PtoBandText PtoBandText::fromBand(const PtoServiceBand& band) {
  return {std::to_string(band.minYears), band.maxYears ? std::to_string(*band.maxYears) : "",
          ptoPlainReal(band.hoursEarned), ptoPlainReal(band.perHoursWorked),
          band.yearlyHours.has_value()};
}

std::optional<PtoServiceBand> PtoBandText::preview(const std::string& leaveType) const {
  const auto e = ptoReadAmount(earned), p = ptoReadAmount(per);
  const auto from = ptoReadWhole(minYears);
  // The hours-worked amount is a divisor in apply's yearly total, so zero or less gives no band.
  // Zero hours earned does pass, and its yearly total is then 0.
  if (!e || !p || !from || *p <= 0) return std::nullopt;
  PtoServiceBand band;
  band.leaveType = leaveType;
  band.minYears = *from;
  // Blank or unreadable: "and after".
  band.maxYears = trimmed(maxYears).empty() ? std::nullopt : ptoReadWhole(maxYears);
  band.hoursEarned = *e;
  band.perHoursWorked = *p;
  return band;
}

// The first of each pair is the value stored in accrualMethod and compared by name in build, apply
// and ptoGrantsPerPeriod, so changing one means changing it there too. The second is only shown.
const std::vector<std::pair<std::string, std::string>>& ptoAccrualMethods() {
  static const std::vector<std::pair<std::string, std::string>> methods = {
      {"none", "No automatic accrual"},
      {"per_hour_worked", "From hours on the time card"},
      {"per_month", "A grant each month"},
      {"per_pay_period", "A grant each pay period"},
      {"front_load", "A lump sum at the start of the fiscal year"},
      {"service_years", "By years worked, from the time card"},
      {"yearly_weeks", "A set number of weeks, divided across the year"},
  };
  return methods;
}

std::vector<std::pair<std::string, std::string>> ptoMethodEntries(const std::string& current) {
  // Works on a copy, so that adding an unlisted method does not alter the shared static list.
  std::vector<std::pair<std::string, std::string>> methods = ptoAccrualMethods();
  // A stored method outside the list is offered under its own name. That way the picker has an
  // entry for the current value, and saving without touching it writes the same method back.
  if (std::none_of(methods.begin(), methods.end(),
                   [&](const auto& m) { return m.first == current; }))
    methods.emplace_back(current, current);
  return methods;
}

const std::vector<std::pair<std::string, std::string>>& ptoPayPeriods() {
  static const std::vector<std::pair<std::string, std::string>> periods = {
      {"weekly", "Weekly"},
      {"biweekly", "Every two weeks"},
      {"semimonthly", "Twice a month"},
      {"monthly", "Monthly"}};
  return periods;
}

const std::vector<std::pair<std::string, std::string>>& ptoYearEndActions() {
  static const std::vector<std::pair<std::string, std::string>> actions = {
      {"keep", "Keep the balance"},
      {"rollover", "Roll over up to a limit"},
      {"payout", "Pay out unused hours"},
      {"forfeit", "Drop unused hours"}};
  return actions;
}

std::vector<std::pair<int, std::string>> ptoMonthEntries() {
  std::vector<std::pair<int, std::string>> months;
  for (int m = 1; m <= 12; ++m) months.emplace_back(m, ptoMonthName(m));
  return months;
}

ui::Widget ptoField(const std::string& key,
                    const std::shared_ptr<ui::TextEditingController>& controller,
                    const std::string& label, const std::string& helper,
                    std::function<void(const std::string&)> onChanged) {
  return ui::TextField({.key = ui::ValueKey(key),
                        .controller = controller,
                        .decoration = {.labelText = label, .helperText = helper},
                        .onChanged = std::move(onChanged)});
}

// Works by exclusion: besides per_month and per_pay_period, a method this list does not know also
// counts as a grant per period, so its hours stay editable and are saved. A new method that grants
// nothing per period must be added here and to the similar test in build.
bool ptoGrantsPerPeriod(const std::string& method) {
  return method != "none" && method != "per_hour_worked" && method != "front_load" &&
         method != "service_years" && method != "yearly_weeks";
}

// Reads a policy into editor form, with a usable starting value for each picker even where the
// policy has none. These defaults reach the saved policy only if the chosen method uses them.
PtoPolicyDraft PtoPolicyDraft::from(const PtoPolicy& policy) {
  PtoPolicyDraft d;
  d.method = policy.accrualMethod;
  // Gives the pay period picker a selection if the manager switches to per_pay_period. For other
  // methods apply writes none, so this default is not stored.
  d.payPeriod = policy.payPeriod.value_or("biweekly");
  d.excess = policy.excessAction;
  d.yearEnd = policy.yearEndAction;
  d.fiscalMonth = std::clamp(policy.fiscalYearStartMonth, 1, 12);
  d.needsApproval = policy.requiresApproval;
  d.proof = policy.requiresProof;
  d.bank = policy.tracksBalance;
  d.perHour = realText(policy.hoursPerHourWorked);
  // One field serves two columns: the per-period hours if set, otherwise the yearly lump sum.
  // apply sends the text back to one column or the other according to the method, so the columns
  // are not both set after a save.
  d.perPeriod = realText(policy.hoursPerPeriod ? policy.hoursPerPeriod : policy.yearlyAllowanceHours);
  d.cap = realText(policy.maxBalanceHours);
  d.carry = realText(policy.carryoverHours);
  d.autoApprove = realText(policy.autoApproveHours);
  d.notice = std::to_string(policy.minNoticeDays);
  d.dayHours = ptoPlainReal(policy.hoursPerDay);
  d.weeks = realText(policy.yearlyWeeks);
  for (const auto& band : policy.serviceBands) d.bands.push_back(PtoBandText::fromBand(band));
  // Keeps at least one range to edit. It is saved only under service_years; a manager who switches
  // to that method and leaves the row alone stores this example.
  if (d.bands.empty()) d.bands.push_back(PtoBandText::example());
  return d;
}

// Starts from a full copy, so whatever the editor has no field for, such as the name and leave
// type, passes through unchanged. Amounts belonging to a method that is not chosen are mostly
// cleared, while the carryover hours and year ranges keep their stored values.
PtoPolicy PtoPolicyDraft::apply(const PtoPolicy& policy) const {
  PtoPolicy p = policy;
  p.accrualMethod = method;
  p.requiresApproval = needsApproval;
  p.requiresProof = proof;
  p.tracksBalance = bank;
  p.excessAction = excess;
  p.yearEndAction = yearEnd;
  p.fiscalYearStartMonth = fiscalMonth;
  // Blank or unreadable text falls back to an eight-hour day, the same fallback the weeks sentence
  // in build uses.
  p.hoursPerDay = ptoReadAmount(dayHours).value_or(8);
  p.hoursPerHourWorked = method == "per_hour_worked" ? ptoReadAmount(perHour) : std::nullopt;
  p.hoursPerPeriod = ptoGrantsPerPeriod(method) ? ptoReadAmount(perPeriod) : std::nullopt;
  p.payPeriod = method == "per_pay_period" ? std::optional(payPeriod) : std::nullopt;
  // Reads the same text as hoursPerPeriod above. ptoGrantsPerPeriod is false for front_load, so at
  // most one of the two is filled.
  p.yearlyAllowanceHours = method == "front_load" ? ptoReadAmount(perPeriod) : std::nullopt;
  p.maxBalanceHours = ptoReadAmount(cap);
  p.autoApproveHours = ptoReadAmount(autoApprove);
  // Under other year-end rules the field is hidden and the stored limit is left as it was, so it
  // is there again if the manager goes back to rollover.
  if (yearEnd == "rollover") p.carryoverHours = ptoReadAmount(carry);
  p.minNoticeDays = ptoReadWhole(notice).value_or(0);
  // The sheet has no field for these two, so each save resets them whatever the policy held.
  p.annualOnMonth.reset();
  p.annualOnDay = 1;
  p.yearlyWeeks = method == "yearly_weeks" ? ptoReadAmount(weeks) : std::nullopt;
  // The stored ranges are replaced only under this method. With another one they stay as copied,
  // and edits made to them in the sheet are dropped.
  if (method == "service_years") {
    p.serviceBands.clear();
    for (const auto& range : bands) {
      auto band = range.preview(policy.leaveType);
      // A range that does not parse is left out of the saved list, for example a newly added one
      // whose hours earned are still blank.
      if (!band) continue;
      // The stop is the rate carried over 2,080 hours, the yearly figure the sheet's own text
      // names: 1 hour per 40 gives 1 * 2080 / 40 = 52. With the switch off, the band keeps no
      // yearly total.
      if (range.stopAtYearly)
        band->yearlyHours = band->hoursEarned > 0 && band->perHoursWorked > 0
                                ? band->hoursEarned * 2080 / band->perHoursWorked
                                : 0;
      p.serviceBands.push_back(std::move(*band));
    }
  }
  return p;
}

namespace {

using namespace ui;

using Controller = std::shared_ptr<TextEditingController>;

Controller controllerWith(const std::string& text) {
  auto c = std::make_shared<TextEditingController>();
  c->setText(text);
  return c;
}

// The live form of one PtoBandText. Ranges are held by shared pointer so that a handler can keep
// hold of its own range while others are added or removed.
struct BandControllers {
  Controller minYears, maxYears, earned, per;
  bool stopAtYearly = true;

  explicit BandControllers(const PtoBandText& t)
      : minYears(controllerWith(t.minYears)),
        maxYears(controllerWith(t.maxYears)),
        earned(controllerWith(t.earned)),
        per(controllerWith(t.per)),
        stopAtYearly(t.stopAtYearly) {}
  PtoBandText text() const {
    // Filled by position, so the order here must match the field order of PtoBandText. The four
    // texts are all strings, and a swap would still compile.
    return {minYears->text(), maxYears->text(), earned->text(), per->text(), stopAtYearly};
  }
};

// What the sheet is opened with. It is shared as const, so edits go to the state's draft and
// controllers, and apply can still start from the untouched policy.
struct EditorInputs {
  PtoPolicy policy;
  std::optional<std::string> error;
};

class PolicyEditorSheet : public StatefulWidget {
 public:
  explicit PolicyEditorSheet(std::shared_ptr<const EditorInputs> inputs) : inputs(std::move(inputs)) {}
  std::shared_ptr<const EditorInputs> inputs;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the edits while the sheet is open. Pickers and switches write to draft_ through setState,
// which redraws the rows that depend on them; text fields write to their controllers, so the
// draft's own strings are out of date after the first keystroke.
class PolicyEditorState : public State<PolicyEditorSheet> {
 public:
  // Builds the controllers once, before the first build. Creating them in build instead would
  // reset what the manager has typed on each redraw.
  void initState() override {
    draft_ = PtoPolicyDraft::from(policy());
    perHour_ = controllerWith(draft_.perHour);
    perPeriod_ = controllerWith(draft_.perPeriod);
    cap_ = controllerWith(draft_.cap);
    carry_ = controllerWith(draft_.carry);
    auto_ = controllerWith(draft_.autoApprove);
    notice_ = controllerWith(draft_.notice);
    dayHours_ = controllerWith(draft_.dayHours);
    weeks_ = controllerWith(draft_.weeks);
    for (const auto& b : draft_.bands) bands_.push_back(std::make_shared<BandControllers>(b));
  }

  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    const TextStyle small = wx.bodySmall().merge({.color = wx.secondaryText()});
    // The controller already holds the new text, so there is no state to change. The empty
    // setState only asks for a redraw of the sentence computed from it.
    const auto rebuild = [this](const std::string&) { setState([] {}); };
    const std::string& method = draft_.method;

    std::vector<Widget> rows = {
        Text("Edit " + policy().name, {.style = wx.titleMedium()}),
        ptoDropdown<std::string>("pto-rule-method", "How it accrues", method,
                                 ptoMethodEntries(method),
                                 [this](std::string v) { setState([&] { draft_.method = v; }); }),
    };
    // Fields for other methods are hidden, not cleared. Their controllers keep the text, so
    // switching the method away and back brings it back, and apply decides what is saved.
    if (method == "per_hour_worked")
      rows.push_back(ptoField("pto-rule-per-hour", perHour_, "Hours earned per hour worked",
                              "0.0385 is about 80 hours a year at 2,080 hours."));
    if (method == "per_pay_period")
      rows.push_back(ptoDropdown<std::string>(
          "pto-rule-pay-period", "Pay period", draft_.payPeriod, ptoPayPeriods(),
          [this](std::string v) { setState([&] { draft_.payPeriod = v; }); }));
    if (method == "service_years") {
      rows.push_back(Text(
          "Someone in a year range earns a slice of vacation for each block of hours they work. "
          "The yearly total is what that rate adds up to at 2,080 hours. Turn the stop on to keep "
          "the bank from going past it.",
          {.style = small}));
      for (std::size_t i = 0; i < bands_.size(); ++i) rows.push_back(_band(wx, small, i));
      rows.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child = TextButton({.key = ValueKey("pto-rule-add-band"),
                                .onPressed =
                                    [this] {
                                      // A new range starts at year 0, per 40 hours, with hours
                                      // earned blank. Its preview is therefore none, and no
                                      // sentence appears until an amount is typed.
                                      setState([&] {
                                        bands_.push_back(
                                            std::make_shared<BandControllers>(PtoBandText{}));
                                      });
                                    },
                                .child = Row({.mainAxisSize = MainAxisSize::min,
                                              .spacing = 8,
                                              .children = {Icon(Icons::add),
                                                           Text("Add a year range")}})})}));
    }
    if (method == "yearly_weeks") {
      rows.push_back(ptoField("pto-rule-weeks", weeks_, "Weeks of vacation each year",
                              "2 weeks at 8 hours a day is 80 hours.", rebuild));
      // While the weeks are blank or half typed the sentence is worked out for 0 weeks, so the row
      // stays in place instead of coming and going.
      rows.push_back(Text(ptoWeeksSentence(ptoReadAmount(weeks_->text()).value_or(0),
                                           ptoReadAmount(dayHours_->text()).value_or(8)),
                          {.key = ValueKey("pto-rule-weeks-sentence"), .style = small}));
    }
    // Unlike ptoGrantsPerPeriod, this lets front_load through, because the lump sum is typed into
    // the same field under another label.
    if (method != "none" && method != "per_hour_worked" && method != "service_years" &&
        method != "yearly_weeks")
      rows.push_back(ptoField(
          "pto-rule-per-period", perPeriod_,
          method == "front_load" ? "Hours granted each fiscal year" : "Hours granted each period"));

    rows.push_back(ptoDropdown<int>(
        "pto-rule-fiscal-month", "Fiscal year starts", draft_.fiscalMonth, ptoMonthEntries(),
        [this](int v) { setState([&] { draft_.fiscalMonth = v; }); },
        "The lump sum and rollover use this month."));
    rows.push_back(ptoField("pto-rule-cap", cap_, "Cap (hours)", "Leave blank for no cap."));
    rows.push_back(
        ptoDropdown<std::string>("pto-rule-excess", "When the cap is hit", draft_.excess,
                                 {{"stop", "Stop. Extra hours are not earned."},
                                  {"payout", "Pay the hours that would pass the cap"}},
                                 [this](std::string v) { setState([&] { draft_.excess = v; }); }));
    rows.push_back(ptoDropdown<std::string>(
        "pto-rule-year-end", "At the fiscal year", draft_.yearEnd, ptoYearEndActions(),
        [this](std::string v) { setState([&] { draft_.yearEnd = v; }); }));
    if (draft_.yearEnd == "rollover")
      rows.push_back(ptoField("pto-rule-carry", carry_, "Hours that roll over",
                              "80 keeps eighty and drops the rest. Blank keeps it all."));
    rows.push_back(ptoField("pto-rule-auto", auto_, "Auto-approve at or under (hours)",
                            "Leave blank to always wait for a person."));
    rows.push_back(ptoField("pto-rule-notice", notice_, "Minimum notice (days)"));
    rows.push_back(ptoField("pto-rule-day-hours", dayHours_, "Hours in a full day"));
    // The handler keeps a reference to value and runs long after build has returned, so pass a
    // member of draft_ here, never a local variable.
    const auto toggle = [this](const char* key, const char* title, bool& value) {
      return SwitchListTile({.key = ValueKey(key),
                             .value = value,
                             .onChanged = [this, &value](bool on) { setState([&] { value = on; }); },
                             .title = Text(title)});
    };
    rows.push_back(toggle("pto-rule-bank", "Uses the hour bank", draft_.bank));
    rows.push_back(toggle("pto-rule-proof", "Require a photo of the summons", draft_.proof));
    rows.push_back(
        toggle("pto-rule-approval", "Needs a yes from an owner or admin", draft_.needsApproval));
    // Comes from the caller and not from checks in the sheet, so it stays the same for as long as
    // this sheet is open.
    if (const auto& error = widget().inputs->error)
      rows.push_back(Text(*error, {.key = ValueKey("pto-rule-error"),
                                   .style = TextStyle{.color = wx.error()}}));
    rows.push_back(FilledButton({.key = ValueKey("pto-rule-save"),
                                 .onPressed = [this] { _save(); },
                                 .child = Text("Save rule")}));

    return makeModalSheetSafeArea(
        {.child = sheetPanel(wx.secondaryBackground(), std::move(rows)), .heightFactor = 1.0});
  }

 private:
  const PtoPolicy& policy() const { return widget().inputs->policy; }

  Widget _band(const WexloomTheme& wx, const TextStyle& small, std::size_t index) {
    // A copy of the pointer, not a reference into bands_: the handlers below capture it and must
    // still point to this range after the vector has changed.
    const std::shared_ptr<BandControllers> band = bands_[index];
    // Keys follow the position, so when range 0 is removed the next one takes over the
    // "pto-band-0-" keys.
    const std::string k = "pto-band-" + std::to_string(index) + "-";
    const auto changed = [this](const std::string&) { setState([] {}); };
    const auto half = [](Widget w) { return Expanded({.child = std::move(w)}); };
    std::vector<Widget> rows = {
        Row({.crossAxisAlignment = CrossAxisAlignment::start,
             .spacing = 12,
             .children = {half(ptoField(k + "from", band->minYears, "From year", "", changed)),
                          half(ptoField(k + "through", band->maxYears, "Through year",
                                        "Blank means and after", changed))}}),
        Row({.crossAxisAlignment = CrossAxisAlignment::start,
             .spacing = 12,
             .children = {half(ptoField(k + "earned", band->earned, "Hours earned", "", changed)),
                          half(ptoField(k + "per", band->per, "Per hours worked", "", changed))}}),
    };
    // The sentence shows no kind, so any kind previews it.
    if (const auto preview = band->text().preview("vacation"))
      rows.push_back(
          Text(ptoBandSentence(*preview), {.key = ValueKey(k + "sentence"), .style = small}));
    rows.push_back(SwitchListTile({.key = ValueKey(k + "stop"),
                                   .value = band->stopAtYearly,
                                   .onChanged =
                                       [this, band](bool on) {
                                         // The switch is not part of draft_. It is set on the
                                         // range itself and read back through text() when saving.
                                         setState([&] { band->stopAtYearly = on; });
                                       },
                                   .title = Text("Stop at that yearly total")}));
    // The last range stays: a years kind always has one to edit.
    if (bands_.size() >= 2)
      rows.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child = TextButton({.key = ValueKey(k + "remove"),
                                .onPressed =
                                    [this, band] {
                                      // Removes by pointer, not by index or content. An index
                                      // could be out of date after another removal, and two ranges
                                      // with the same text remain distinct.
                                      setState([&] { std::erase(bands_, band); });
                                    },
                                .child = Text("Remove this range")})}));
    return Container(
        {.key = ValueKey(k + "block"),
         .padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.border = Border::all({.color = wx.alternate()}),
                                     .borderRadius = BorderRadius::circular(8)},
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 8,
                          .children = std::move(rows)})});
  }

  // Merges the controllers' current text into a copy of the draft, applies it to the policy the
  // sheet was opened with, and closes the sheet with the result. A text field added to the sheet
  // must be copied here as well, or its edits are lost.
  void _save() {
    PtoPolicyDraft d = draft_;
    d.perHour = perHour_->text();
    d.perPeriod = perPeriod_->text();
    d.cap = cap_->text();
    d.carry = carry_->text();
    d.autoApprove = auto_->text();
    d.notice = notice_->text();
    d.dayHours = dayHours_->text();
    d.weeks = weeks_->text();
    // The draft still holds the ranges from when the sheet opened, so they are cleared before the
    // current ones are added. Otherwise old and edited ranges would both be saved.
    d.bands.clear();
    for (const auto& b : bands_) d.bands.push_back(b->text());
    Navigator::pop(context(), d.apply(policy()));
  }

  PtoPolicyDraft draft_;
  Controller perHour_, perPeriod_, cap_, carry_, auto_, notice_, dayHours_, weeks_;
  // The ranges in display order, which is also the order apply saves them in; nothing sorts them
  // by year.
  std::vector<std::shared_ptr<BandControllers>> bands_;
};

// Defined after PolicyEditorState because make_shared needs the complete class.
std::shared_ptr<StateBase> PolicyEditorSheet::createState() const {
  return std::make_shared<PolicyEditorState>();
}

}  // namespace

// The policy and error are taken by value, so they belong to the coroutine and do not depend on
// the caller's copies while the sheet is open.
base::Future<std::optional<PtoPolicy>> showPtoPolicyEditor(BuildContext& context, PtoPolicy policy,
                                                          std::optional<std::string> error) {
  // The builder captures this shared pointer by value, so each run of it hands the sheet the same
  // inputs without copying the policy again.
  auto inputs = std::make_shared<const EditorInputs>(EditorInputs{std::move(policy), std::move(error)});
  co_return co_await showModalBottomSheet<PtoPolicy>(
      context, {.builder = [inputs](BuildContext&) { return make<PolicyEditorSheet>(inputs); },
                .isScrollControlled = true});
}

}  // namespace app
