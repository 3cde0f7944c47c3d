/*
 * Lets an organization edit its online booking: the open hours, the closed days, the booking rules
 * and a preview of the times on offer. Changes travel by two routes. Switches, text fields and the
 * capacity choice edit settings_ in memory and are stored only by the save button, while hours and
 * closures are sent at once and then read back through _loadLists, which leaves unsaved settings
 * alone. _load reads everything and overwrites those edits. Both routes end by asking for the
 * preview again, and a load or a save is marked by a flag that takes the action off its button.
 */
#include "app/admin/booking_availability_screen.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <utility>

#include "app/services/booking/booking_availability_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "engine/core/binding.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "engine/widgets/toggles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kClockFilled{0xefd6}, kClockOutlined{0xe192}, kEventBusy{0xe615};
const Color kBrandGreen(0xff4b986c), kErrorRed(0xffc4454d);

const char* const kPerTechnicianLine =
    "Each active technician is bookable on their own hours. A technician with no hours of their "
    "own works shop hours.";
const char* const kWholeShopLine =
    "The shop takes a set number of jobs at a time, whoever runs them.";

// A whole number of 0 or more, as the rule fields accept it.
std::optional<std::int64_t> countFrom(const std::string& typed) {
  std::string text = trimmedText(typed);
  // from_chars does not take a leading plus, so one is removed first.
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use and still reports success, so p != end
  // is what refuses "1.5" or "15 min".
  if (text.empty() || ec != std::errc() || p != end || value < 0) return std::nullopt;
  return value;
}

// The locale is fixed to "en" so that the widget key built from it does not change with the app's
// language.
std::string dayKey(const base::DateTime& day) {
  return intl::formatDate("yyyy-MM-dd", day, "en");
}

// What the add-hours dialog answers.
struct HoursDraft {
  // Days are numbered 0 to 6, the range the dialog offers and bookingWeekdayName is called with.
  int weekday = 1;
  BookingTime opens;
  BookingTime closes;
};

using TimePicker = std::function<base::Future<std::optional<TimeOfDay>>(BuildContext&, TimeOfDay)>;

// Answers a HoursDraft when "Add" is pressed and nothing when cancelled. It stores nothing itself;
// _addHours sends the rule.
class AddHoursDialog : public StatefulWidget {
 public:
  explicit AddHoursDialog(TimePicker pickTime) : pickTime(std::move(pickTime)) {}
  // May be empty, in which case the state falls back to showTimePicker.
  TimePicker pickTime;
  std::shared_ptr<StateBase> createState() const override;
};

class AddHoursDialogState : public State<AddHoursDialog> {
 public:
  Widget build(BuildContext& context) override {
    // The button callbacks run after build has returned, so they capture this pointer by value.
    BuildContext* ctx = &context;
    std::vector<DropdownMenuItem<int>> days;
    for (int d = 0; d < 7; ++d) days.push_back({d, Text(bookingWeekdayName(d))});
    // One builder serves both times. It takes the member by reference and passes its address on,
    // so a pick lands in opens_ or closes_ itself and not in a copy.
    auto timeRow = [&](const char* key, const char* label, BookingTime& value) {
      BookingTime* slot = &value;
      return ListTile({.key = ValueKey(key),
                       .title = Text(label),
                       .trailing = Text(TimeOfDay{value.hour, value.minute}.format(context)),
                       .onTap = [this, slot] { _pick(slot); }});
    };
    return AlertDialog(
        {.title = Text("Add open hours"),
         .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 8,
                            .children = {DropdownButton<int>({.key = ValueKey("hours-day"),
                                                              .value = weekday_,
                                                              .items = std::move(days),
                                                              .onChanged =
                                                                  [this](std::optional<int> d) {
                                                                    setState([&] {
                                                                      // A cleared choice falls back to 1, the day the
                                                                      // dialog starts on.
                                                                      weekday_ = d.value_or(1);
                                                                    });
                                                                  },
                                                              .decoration = {.labelText = "Day"},
                                                              .isExpanded = true}),
                                         timeRow("hours-opens", "Opens", opens_),
                                         timeRow("hours-closes", "Closes", closes_)}}),
         .actions = {
             TextButton({.key = ValueKey("hours-cancel"),
                         .onPressed = [ctx] { Navigator::pop(*ctx); },
                         .child = Text("Cancel")}),
             FilledButton({.key = ValueKey("hours-add"),
                           .onPressed =
                               [this, ctx] {
                                 Navigator::pop(*ctx, HoursDraft{weekday_, opens_, closes_});
                               },
                           .child = Text("Add")})}});
  }

 private:
  // Opens the picker on the time the row shows now and writes the answer back through slot, which
  // points at a member of this state.
  Task<> _pick(BookingTime* slot) {
    const TimeOfDay initial{slot->hour, slot->minute};
    std::optional<TimeOfDay> picked =
        widget().pickTime ? co_await widget().pickTime(context(), initial)
                          : co_await showTimePicker(context(), {.initialTime = initial});
    // A cancelled picker leaves the row's time as it was.
    if (!picked) co_return;
    setState([&] { *slot = BookingTime{picked->hour, picked->minute}; });
  }

  int weekday_ = 1;
  // With closes_ this offers 8:00 to 17:00, the same hours the "Use Mon–Fri 8–5" button names.
  BookingTime opens_{8, 0};
  BookingTime closes_{17, 0};
};

std::shared_ptr<StateBase> AddHoursDialog::createState() const {
  return std::make_shared<AddHoursDialogState>();
}

// Asks for a closure's reason; answers the trimmed text, or none for "Skip".
class ReasonPrompt : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class ReasonPromptState : public State<ReasonPrompt> {
 public:
  // "Skip" pops without a value, while "Save" on an empty field answers an empty string. The
  // closures card titles both "Closed".
  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    return AlertDialog(
        {.title = Text("Reason"),
         .content = TextField({.key = ValueKey("reason-field"),
                               .controller = text_,
                               .decoration = {.hintText = "Holiday, shutdown…"},
                               .autofocus = true}),
         .actions = {
             TextButton({.key = ValueKey("reason-skip"),
                         .onPressed = [ctx] { Navigator::pop(*ctx); },
                         .child = Text("Skip")}),
             FilledButton(
                 {.key = ValueKey("reason-save"),
                  .onPressed = [this, ctx] { Navigator::pop(*ctx, trimmedText(text_->text())); },
                  .child = Text("Save")})}});
  }

 private:
  // Kept in the state so that the typed text lasts through rebuilds of the dialog.
  std::shared_ptr<TextEditingController> text_ = TextEditingController::create("");
};

std::shared_ptr<StateBase> ReasonPrompt::createState() const {
  return std::make_shared<ReasonPromptState>();
}

// The rule fields, each with the setting it edits.
struct CountField {
  // Used twice: as the field's widget key and as the name of its controller in fields_. It
  // therefore has to be unique.
  const char* key;
  const char* label;
  const char* help;
  // A pointer to member lets a single countField builder and a single loop in showSettings serve
  // every number, whichever setting it belongs to.
  std::int64_t BookingSettings::*setting;
};
// The controllers, the rules card, showSettings and _countsHold all walk this list, so a new entry
// here is drawn, filled and checked with no further change. The list is built at the first call
// and then shared.
const std::vector<CountField>& countFields() {
  static const std::vector<CountField> fields = {
      {"booking-field-duration", "Appointment length (minutes)",
       "Used for any service that does not set its own.", &BookingSettings::defaultDurationMinutes},
      {"booking-field-slot", "Start times every (minutes)",
       "How closely together the offered times sit.", &BookingSettings::slotMinutes},
      {"booking-field-buffer", "Travel buffer (minutes)",
       "Held either side of every visit. Never shown to the customer.",
       &BookingSettings::bufferMinutes},
      {"booking-field-lead", "Shortest notice (hours)", "Times sooner than this are hidden.",
       &BookingSettings::leadHours},
      {"booking-field-horizon", "Book up to (days ahead)", "", &BookingSettings::horizonDays},
      {"booking-field-max-per-day", "Most bookings per day (0 = no limit)", "",
       &BookingSettings::maxPerDay},
  };
  return fields;
}
// Kept out of the list because it is drawn and checked only while capacity is counted for the
// whole shop.
const CountField kConcurrentField{"booking-field-concurrent", "Jobs at the same time", "",
                                  &BookingSettings::concurrentJobs};

class BookingAvailabilityScreenState : public State<BookingAvailabilityScreen> {
 public:
  // Fills each missing action separately, then makes the controllers, shows the defaults and
  // starts the load. The controllers have to come before showSettings and the first build of the
  // form, which both look them up.
  void initState() override {
    actions_ = widget().actions;
    // The fallback lambdas capture this reference, which refers to the shared service and not to a
    // local object, so they stay valid after initState returns.
    auto& s = BookingAvailabilityService::instance();
    auto& a = actions_;
    if (!a.loadSettings) a.loadSettings = [&s] { return s.loadSettings(); };
    if (!a.saveSettings)
      a.saveSettings = [&s](BookingSettings v) { return s.saveSettings(std::move(v)); };
    if (!a.listRules) a.listRules = [&s] { return s.listRules(); };
    if (!a.addRule)
      a.addRule = [&s](BookingTime from, BookingTime to, int day) {
        return s.addRule(from, to, day);
      };
    if (!a.deleteRule) a.deleteRule = [&s](std::int64_t id) { return s.deleteRule(id); };
    if (!a.setRuleActive)
      a.setRuleActive = [&s](std::int64_t id, bool on) { return s.setRuleActive(id, on); };
    if (!a.seedWeekdayHours) a.seedWeekdayHours = [&s] { return s.seedWeekdayHours(); };
    if (!a.listTimeOff) a.listTimeOff = [&s] { return s.listTimeOff(); };
    if (!a.addTimeOff)
      a.addTimeOff = [&s](base::DateTime from, base::DateTime to, std::optional<std::string> why) {
        return s.addTimeOff(from, to, std::move(why));
      };
    if (!a.deleteTimeOff) a.deleteTimeOff = [&s](std::int64_t id) { return s.deleteTimeOff(id); };
    if (!a.previewSlots)
      a.previewSlots = [&s](base::DateTime from, base::DateTime to) {
        return s.previewSlots(from, to);
      };
    // Only the day picker gets a default here. An empty pickTime is passed on as it is, and the
    // hours dialog chooses its own fallback.
    if (!a.pickDays)
      a.pickDays = [](BuildContext& c, base::DateTime first, base::DateTime last) {
        return showDateRangePicker(c, {.firstDate = first, .lastDate = last});
      };
    for (const auto& f : countFields()) fields_[f.key] = TextEditingController::create("");
    fields_[kConcurrentField.key] = TextEditingController::create("");
    timezone_ = TextEditingController::create("");
    // Puts the default settings into the fields; _load does it again with the stored ones.
    showSettings();
    _load();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    Widget body;
    // During a load the spinner replaces the whole page, so neither the form nor the save button
    // is there to be used.
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else {
      body = RefreshIndicator(
          {.onRefresh = [this]() -> base::Future<void> { return _load().future(); },
           .child = Focus({.focusNode = keys_,
                           .autofocus = true,
                           .child = Form({.key = form_,
                                          .child = ListView(
                                              {.key = ValueKey("booking-list"),
                                               .padding = EdgeInsets::fromLTRB(
                                                   16, 16, 16, scrollBottomInset(context, 32)),
                                               .children = sections(context)})})})});
      // A pressed button that a reload removes takes the focus with it; the page takes it back
      // so that the refresh keys keep working.
      std::weak_ptr<FocusNode> weak = keys_;
      // Held weakly, like the focus node, because the callback runs after the frame and the page
      // may be gone by then.
      std::weak_ptr<Route> route;
      if (ModalRoute* r = ModalRoute::of(context)) route = r->shared_from_this();
      Binding::instance().addPostFrameCallback([weak, route] {
        auto node = weak.lock();
        auto shown = route.lock();
        if (shown && !shown->isCurrent()) return;  // a dialog above has the keys
        // Takes the focus only when nothing holds it, so someone typing in a field is not
        // interrupted. The context check skips a node that is no longer in the tree.
        if (node && node->context() && !Binding::instance().focusManager().primaryFocus())
          node->requestFocus();
      });
    }
    // While loading_ is true the refresh button gets an empty callback, so it cannot start a
    // second load on top of the first.
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Online booking",
                          .actions = {IconButton({.key = ValueKey("booking-refresh"),
                                                  .onPressed = loading_ ? std::function<void()>()
                                                                        : [this] { _load(); },
                                                  .tooltip = "Refresh",
                                                  .child = Icon(Icons::refresh)})},
                          .leading = IconButton({.key = ValueKey("booking-back"),
                                                 .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                                                 .child = Icon(Icons::arrow_back)})}),
                     .body = std::move(body)});
  }

 private:
  std::vector<Widget> sections(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return {
        bookingCard(theme),  SizedBox({.height = 12}), hoursCard(theme), SizedBox({.height = 12}),
        closuresCard(theme), SizedBox({.height = 12}), rulesCard(theme), SizedBox({.height = 12}),
        previewCard(theme),  SizedBox({.height = 16}), saveButton()};
  }

  Widget card(const WexloomTheme& theme, std::vector<Widget> children) {
    return Container(
        {.padding = EdgeInsets::all(16),
         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                     .border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(12)},
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 4,
                          .children = std::move(children)})});
  }

  // The expanded title takes up the free width, which pushes the trailing buttons to the right
  // edge.
  Widget heading(const WexloomTheme& theme, const std::string& text,
                 std::vector<Widget> trailing = {}) {
    std::vector<Widget> row{Expanded({.child = Text(text, {.style = theme.titleMedium()})})};
    for (auto& w : trailing) row.push_back(std::move(w));
    return Row({.spacing = 4, .children = std::move(row)});
  }

  TextStyle secondary(const WexloomTheme& theme) const {
    return theme.bodyMedium().merge({.color = theme.secondaryText()});
  }

  // The two switches change settings_ only; nothing is stored until the save button is pressed.
  Widget bookingCard(const WexloomTheme& theme) {
    // A missing slug and an empty one are treated alike. With "acme" the subtitle ends in
    // /book/acme.
    const std::string slug = settings_.slug.value_or("");
    return card(
        theme,
        {SwitchListTile(
             {.key = ValueKey("booking-enabled"),
              .value = settings_.enabled,
              .onChanged = [this](bool on) { setState([&] { settings_.enabled = on; }); },
              .title = Text("Let customers book online"),
              .subtitle = Text(slug.empty() ? "Set a company slug first so the page has an address."
                                            : "Your booking page: /book/" + slug),
              .activeColor = kBrandGreen}),
         SwitchListTile(
             {.key = ValueKey("booking-auto-confirm"),
              .value = settings_.autoConfirm,
              .onChanged = [this](bool on) { setState([&] { settings_.autoConfirm = on; }); },
              .title = Text("Confirm bookings automatically"),
              .subtitle = Text("A booked time becomes a scheduled job right away. Off means it "
                               "waits in Appointment Requests, but the slot is still held."),
              .activeColor = kBrandGreen})});
  }

  // Unlike the switches above it, each control in this card sends its change at once and shows the
  // result after the lists have been read again.
  Widget hoursCard(const WexloomTheme& theme) {
    // A rule without a technician counts as shop hours, even when it is switched off. The seeding
    // button is therefore offered also when only technicians have hours, and goes away once a
    // single shop rule exists.
    const bool hasShopHours =
        std::any_of(rules_.begin(), rules_.end(), [](const auto& r) { return !r.technicianId; });
    std::vector<Widget> actions;
    if (!hasShopHours) {
      actions.push_back(TextButton({.key = ValueKey("booking-seed-hours"),
                                    .onPressed = [this] { _seedHours(); },
                                    .child = Text("Use Mon–Fri 8–5")}));
    }
    actions.push_back(IconButton({.key = ValueKey("booking-add-hours"),
                                  .onPressed = [this] { _addHours(); },
                                  .tooltip = "Add hours",
                                  .child = Icon(Icons::add)}));
    std::vector<Widget> children{heading(theme, "Open hours", std::move(actions))};
    if (rules_.empty()) {
      children.push_back(Text("No hours set, so nothing is bookable. Add at least one block.",
                              {.style = secondary(theme)}));
    }
    for (const auto& rule : rules_) {
      const std::string id = std::to_string(rule.id);
      // Copied for the callbacks: rule refers into rules_, which a reload replaces.
      const std::int64_t ruleId = rule.id;
      children.push_back(ListTile(
          {.key = ValueKey("rule-" + id),
           .leading = rule.active ? Icon(kClockFilled, {.color = kBrandGreen})
                                  : Icon(kClockOutlined, {.color = theme.secondaryText()}),
           .title = Text(rule.describe()),
           .subtitle = rule.technicianId
                           ? Text("Technician #" + std::to_string(*rule.technicianId) + " only")
                           : Widget(),
           .trailing =
               Row({.mainAxisSize = MainAxisSize::min,
                    .children = {
                        Switch({.key = ValueKey("rule-switch-" + id),
                                .value = rule.active,
                                .onChanged =
                                    [this, ruleId](bool on) {
                                      // The rule in memory is not touched. The switch shows its
                                      // new position once the list has been read back, so a change
                                      // that fails leaves it where it was.
                                      _rowAction(actions_.setRuleActive(ruleId, on));
                                    },
                                .activeColor = kBrandGreen}),
                        IconButton({.key = ValueKey("rule-remove-" + id),
                                    .onPressed =
                                        [this, ruleId] { _rowAction(actions_.deleteRule(ruleId)); },
                                    .tooltip = "Remove",
                                    .child = Icon(Icons::delete_outline)})}})}));
    }
    return card(theme, std::move(children));
  }

  Widget closuresCard(const WexloomTheme& theme) {
    std::vector<Widget> children{heading(theme, "Closed days",
                                         {IconButton({.key = ValueKey("booking-add-closure"),
                                                      .onPressed = [this] { _addTimeOff(); },
                                                      .tooltip = "Add closure",
                                                      .child = Icon(Icons::add)})})};
    if (closures_.empty()) {
      children.push_back(
          Text("Nothing coming up. Holidays added here disappear from the booking "
               "page automatically.",
               {.style = secondary(theme)}));
    }
    for (const auto& closure : closures_) {
      const std::string id = std::to_string(closure.id);
      // Copied for the same reason as the rule id: the list may be replaced before the button is
      // pressed.
      const std::int64_t closureId = closure.id;
      const std::string reason = closure.reason.value_or("");
      // endsAt is the first moment after the closure, so a minute is taken off to name the last
      // closed day: an end of Jan 2 at 00:00 shows as Jan 1.
      const base::DateTime lastDay = closure.endsAt.subtract(std::chrono::seconds(60));
      children.push_back(ListTile(
          {.key = ValueKey("closure-" + id),
           .leading = Icon(kEventBusy, {.color = theme.secondaryText()}),
           .title = Text(reason.empty() ? "Closed" : reason),
           .subtitle = Text(intl::formatDate("yMMMd", closure.startsAt) + " – " +
                            intl::formatDate("yMMMd", lastDay)),
           .trailing = IconButton(
               {.key = ValueKey("closure-remove-" + id),
                .onPressed = [this, closureId] { _rowAction(actions_.deleteTimeOff(closureId)); },
                .child = Icon(Icons::delete_outline)})}));
    }
    return card(theme, std::move(children));
  }

  // The controller keeps whatever is typed, while the setting follows only valid numbers. Clearing
  // a field that held 15 leaves 15 in settings_, which is why _countsHold looks at the text again
  // before a save.
  Widget countField(const CountField& f) {
    // Copied into a local so that the callback holds the member pointer itself and not a reference
    // to f.
    std::int64_t BookingSettings::*setting = f.setting;
    return Padding({.padding = EdgeInsets::symmetric(0, 6),
                    .child = NumberFormField(
                        {.key = ValueKey(f.key),
                         .controller = fields_.at(f.key),
                         .decoration = {.labelText = f.label, .helperText = f.help},
                         .rules = {.kind = NumberKind::integer, .required = true},
                         .onChanged = [this, setting](const std::string& typed) {
                           if (auto value = countFrom(typed))
                             setState([&] { settings_.*setting = *value; });
                         }})});
  }

  // Its fields edit settings_ in memory, as the booking switches do. The capacity choice also
  // decides which explanation and which fields the card shows.
  Widget rulesCard(const WexloomTheme& theme) {
    std::vector<Widget> children{heading(theme, "How bookings work")};
    for (const auto& f : countFields()) children.push_back(countField(f));
    children.push_back(SizedBox({.height = 4}));
    children.push_back(Text("Capacity", {.style = theme.labelLarge()}));
    children.push_back(
        SegmentedButton({.key = ValueKey("booking-capacity"),
                         .segments = {{.value = "shop", .label = "Whole shop"},
                                      {.value = "technician", .label = "Per technician"}},
                         .selected = {settings_.capacityMode},
                         .onSelectionChanged = [this](std::vector<std::string> chosen) {
                           // An empty selection is ignored, so one of the two modes stays chosen.
                           if (chosen.empty()) return;
                           setState([&] { settings_.capacityMode = chosen.front(); });
                         }}));
    children.push_back(Text(settings_.perTechnician() ? kPerTechnicianLine : kWholeShopLine,
                            {.style = secondary(theme)}));
    // Hiding the field does not clear it: concurrentJobs keeps its value, which comes back when
    // the whole shop is chosen again.
    if (!settings_.perTechnician()) children.push_back(countField(kConcurrentField));
    children.push_back(Padding(
        {.padding = EdgeInsets::symmetric(0, 6),
         .child = TextField(
             {.key = ValueKey("booking-field-timezone"),
              .controller = timezone_,
              .decoration = {.labelText = "Timezone",
                             .helperText = "IANA name, e.g. America/Chicago. Open hours are read "
                                           "as local times here."},
              .onChanged = [this](const std::string& typed) {
                // Only the setting is trimmed. The field keeps the text as typed, so the cursor
                // does not jump while someone is still writing.
                setState([&] { settings_.timezone = trimmedText(typed); });
              }})}));
    return card(theme, std::move(children));
  }

  Widget previewCard(const WexloomTheme& theme) {
    // A map keeps the days in date order however the slots arrive, and a day without slots gets no
    // chip.
    std::map<base::DateTime, int> perDay;
    for (const auto& slot : preview_) {
      // Converted before the date is taken, because the date can differ: 01:00 UTC on June 6 is
      // still June 5 on a device five hours behind.
      const base::DateTime start = slot.start.toLocal();
      // Dropping the time of day gives all slots of one day the same key. A new key starts at 0,
      // so the first slot makes it 1.
      perDay[base::DateTime::local(start.year(), start.month(), start.day())] += 1;
    }
    std::vector<Widget> children{heading(theme, "What customers see (next 14 days)",
                                         {IconButton({.key = ValueKey("booking-preview-refresh"),
                                                      .onPressed = [this] { _refreshPreview(); },
                                                      .tooltip = "Refresh",
                                                      .child = Icon(Icons::refresh)})})};
    if (perDay.empty()) {
      children.push_back(
          Text("Nothing is bookable. Check the open hours above, the shortest "
               "notice, and whether the calendar is already full.",
               {.style = theme.bodyMedium().merge({.color = kErrorRed})}));
    } else {
      std::vector<Widget> chips;
      for (const auto& [day, count] : perDay) {
        // Each chip is one day and its number of slots, such as "Jun 5 · 3".
        chips.push_back(
            Chip({.key = ValueKey("preview-day-" + dayKey(day)),
                  .label = Text(intl::formatDate("MMMd", day) + " · " + std::to_string(count))}));
      }
      children.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    }
    return card(theme, std::move(children));
  }

  Widget saveButton() {
    // An empty action while saving_ is true keeps a second press from sending the settings twice.
    return make<WxButtonWidget>(
        WxButtonProps{.key = ValueKey("booking-save"),
                      .text = saving_ ? "Saving…" : "Save booking settings",
                      .onPressed = saving_ ? AsyncAction() : [this]() -> base::Future<void> {
                        // The button's own spinner would hide the "Saving…" label.
                        _save();
                        // The action ends here while _save is still running, so saving_ and not
                        // this future tells how long the save takes.
                        co_return;
                      },
                      .options = {.height = 48,
                                  .width = std::numeric_limits<double>::infinity(),
                                  .color = kBrandGreen,
                                  .borderRadius = BorderRadius::circular(12)}});
  }

  // The fields show the settings as they now stand.
  void showSettings() {
    // This overwrites what is typed, so it belongs only where settings_ has just been replaced.
    // _loadLists leaves it out for that reason.
    for (const auto& f : countFields())
      fields_[f.key]->setText(std::to_string(settings_.*f.setting));
    fields_[kConcurrentField.key]->setText(std::to_string(settings_.concurrentJobs));
    timezone_->setText(settings_.timezone);
  }

  void snack(const std::string& text) {
    // Nobody waits for the message to close, so its future is dropped on purpose.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  // Everything again, settings edits included: the screen opening, the refresh button and F5.
  Task<> _load() {
    setState([&] { loading_ = true; });
    std::optional<BookingSettings> settings = co_await actions_.loadSettings();
    std::optional<std::string> failure;
    try {
      // Both lists are read into locals before either member is assigned. If the second read
      // fails, the page keeps its old hours and its old closures.
      auto rules = co_await actions_.listRules();
      auto closures = co_await actions_.listTimeOff();
      rules_ = std::move(rules);
      closures_ = std::move(closures);
    } catch (...) {
      // The lists stay as they were; the settings still come up to be edited.
      failure = failureText(std::current_exception());
    }
    setState([&] {
      // An organization with nothing stored gets the default settings. The same setState also
      // draws the new lists.
      settings_ = settings.value_or(BookingSettings{});
      loading_ = false;
    });
    // The controllers are separate from settings_, so they have to be refilled by hand after it
    // changes.
    showSettings();
    // The failure is kept until now so that the message comes once the page is showing again in
    // place of the spinner.
    if (failure) snack(*failure);
    co_await _refreshPreview();
  }

  // After a change of hours or closures: their lists and the preview, keeping unsaved settings.
  Task<> _loadLists() {
    try {
      // As in _load, both reads must succeed before either list is replaced. loading_ is not set,
      // so the page and its typed text stay in place.
      auto rules = co_await actions_.listRules();
      auto closures = co_await actions_.listTimeOff();
      setState([&] {
        rules_ = std::move(rules);
        closures_ = std::move(closures);
      });
    } catch (...) {
      snack(failureText(std::current_exception()));
    }
    // Runs after a failed read too, since the change that led here has already been stored and may
    // have altered the times on offer.
    co_await _refreshPreview();
  }

  Task<> _refreshPreview() {
    // The window is 14 times 24 hours from this moment and not 14 whole days. Opened at 15:00 on
    // June 5 it ends at 15:00 on June 19, so it touches 15 dates.
    const base::DateTime now = base::DateTime::now();
    auto slots = co_await actions_.previewSlots(now, now.add(std::chrono::hours(24 * 14)));
    setState([&] { preview_ = std::move(slots); });
  }

  // A switch, a remove button or the weekday seeding; a failure leaves the lists as they were.
  Task<> _rowAction(base::Future<void> change) {
    // The caller has already started the change and passes its future, so one method serves
    // switches, remove buttons and seeding alike.
    try {
      co_await change;
    } catch (...) {
      co_return;
    }
    co_await _loadLists();
  }

  Task<> _seedHours() { co_await _rowAction(actions_.seedWeekdayHours()); }

  // A count field holding what it cannot take keeps it, says why under itself, and nothing is
  // saved: the settings would otherwise go out with its last good value.
  bool _countsHold() {
    // validate comes first because it puts the messages under the fields. The form's state may be
    // absent while the form is not in the tree, and then the checks below decide alone.
    bool hold = !form_.currentState() || form_.currentState()->validate();
    // Each text is parsed again with the rule onChanged uses, so a save goes ahead only when the
    // visible numbers are the ones in settings_.
    for (const auto& f : countFields())
      if (!countFrom(fields_.at(f.key)->text())) hold = false;
    // Checked only while it is drawn. A hidden field with bad text would otherwise block the save
    // with no message in sight.
    if (!settings_.perTechnician() && !countFrom(fields_.at(kConcurrentField.key)->text()))
      hold = false;
    return hold;
  }

  Task<> _save() {
    // Returns before saving_ is set, so a refused save leaves the button usable.
    if (!_countsHold()) co_return;
    setState([&] { saving_ = true; });
    try {
      co_await actions_.saveSettings(settings_);
      // previewSlots is given only a time range and not the edited settings, so it is asked again
      // after they have been stored.
      co_await _refreshPreview();
      snack("Booking settings saved.");
    } catch (...) {
      snack(failureText(std::current_exception()));
    }
    // Reached after success and after a caught failure alike, so the button comes back in both
    // cases.
    setState([&] { saving_ = false; });
  }

  Task<> _addHours() {
    // Copied so that the dialog's builder holds the picker itself and does not reach back into
    // this state.
    TimePicker pickTime = actions_.pickTime;
    auto draft = co_await showDialog<HoursDraft>(context(), {.builder = [pickTime](BuildContext&) {
                                                   return make<AddHoursDialog>(pickTime);
                                                 }});
    // Cancelling the dialog ends here, with nothing sent and nothing reloaded.
    if (!draft) co_return;
    try {
      co_await actions_.addRule(draft->opens, draft->closes, draft->weekday);
    } catch (...) {
      snack(failureText(std::current_exception()));
      // Nothing was added, so the lists and the preview are left alone.
      co_return;
    }
    co_await _loadLists();
  }

  // Asks for the days, then for a reason, and only then sends the closure. Leaving the day picker
  // without an answer stops it before the second question.
  Task<> _addTimeOff() {
    const base::DateTime now = base::DateTime::now();
    // The picker runs from a day ago to 730 days ahead, so a closure that is already under way can
    // still be entered.
    auto range = co_await actions_.pickDays(context(), now.subtract(std::chrono::hours(24)),
                                            now.add(std::chrono::hours(24 * 730)));
    if (!range) co_return;
    // No answer here does not cancel anything: the closure is added without a reason.
    auto reason = co_await showDialog<std::string>(
        context(), {.builder = [](BuildContext&) { return make<ReasonPrompt>(); }});
    const base::DateTime first = range->start.toLocal(), last = range->end.toLocal();
    // Cut back to local midnight, so any time of day in the picked range has no effect.
    const base::DateTime start = base::DateTime::local(first.year(), first.month(), first.day());
    // The end is the midnight after the last picked day. Picking Dec 24 to Dec 26 sends Dec 24
    // 00:00 to Dec 27 00:00, and closuresCard takes a minute off to show Dec 26 again.
    const base::DateTime end =
        base::DateTime::local(last.year(), last.month(), last.day()).add(std::chrono::hours(24));
    try {
      co_await actions_.addTimeOff(start, end, reason);
    } catch (...) {
      snack(failureText(std::current_exception()));
      co_return;
    }
    co_await _loadLists();
  }

  BookingAvailabilityActions actions_;
  // Holds the edits as well as the stored values, so between a change and a save it can differ
  // from what the service has.
  BookingSettings settings_;
  std::vector<BookingAvailabilityRule> rules_;
  std::vector<BookingTimeOff> closures_;
  std::vector<BookingSlot> preview_;
  // True from the start, so the first build shows the spinner and not empty cards.
  bool loading_ = true;
  bool saving_ = false;
  // One controller for each CountField, found by its key, with kConcurrentField among them.
  std::map<std::string, std::shared_ptr<TextEditingController>> fields_;
  // Gives _countsHold access to the form's state from outside build.
  GlobalKey<FormState> form_;
  std::shared_ptr<TextEditingController> timezone_;
  // Lets the page itself hold the keyboard focus when no field does. skipTraversal keeps the Tab
  // key from stopping on it.
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "booking-page", .skipTraversal = true});
};

}  // namespace

// The actions are stored as given; the state copies them in initState and fills the gaps in its
// own copy.
BookingAvailabilityScreen::BookingAvailabilityScreen(BookingAvailabilityActions actions,
                                                     ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> BookingAvailabilityScreen::createState() const {
  return std::make_shared<BookingAvailabilityScreenState>();
}

}  // namespace app
