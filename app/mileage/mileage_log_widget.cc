/*
 * Runs the travel log screen: a form for a trip, its optional tracking, the logged entries, and
 * the billing of ticked ones to a client. Opening it loads the default rate, the entries and the
 * clients together; a saved trip or a finished bill runs the same load again, so the list reflects
 * what was stored. The chosen unit decides the form: in hours it relabels the fields and drops the
 * tracking card and places. Trips in progress belong to the process-wide MileageTracker, which the
 * screen listens to but does not stop on closing. Flags block a second save or bill while one is
 * running.
 */
#include "app/mileage/mileage_log_widget.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/services/mileage/mileage_service.h"
#include "app/services/mileage/mileage_tracker.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kCar{0xe531}, kVan{0xe071}, kTruck{0xe558}, kWalk{0xe536}, kBike{0xe52f},
    kMotorcycle{0xe91b}, kEquipment{0xea3c}, kBoat{0xe532}, kOther{0xe5d3}, kCalendar{0xe935},
    kLocation{0xe55c}, kStop{0xe047};

// The key is what the state holds and sends with a trip; shortText is what the unit menu shows.
struct UnitEntry {
  const char* key;
  const char* label;
  const char* shortText;
};
constexpr UnitEntry kUnits[] = {
    {"mi", "Miles", "mi"}, {"km", "Kilometres", "km"}, {"hr", "Hours", "hr"}};

// Used wherever the code itself fills a number field, so that a rate of 0.7 appears as "0.70" and
// a measured 1.3824 as "1.38".
std::string twoDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A missing column, a null and a value that is not a string all give an empty string, which
// joined() then leaves out.
std::string textIn(const base::Json& row, const char* column) {
  auto it = row.find(column);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A number sent as a JSON string counts as 0, just as a missing or null one does.
double numberIn(const base::Json& row, const char* column) {
  auto it = row.find(column);
  return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Without an integer id an entry can still be shown, but not ticked, so callers have to handle the
// empty result.
std::optional<std::int64_t> idOf(const base::Json& row) {
  auto it = row.find("id");
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Skips empty parts, so separators stand only between texts that exist: "Shop" and "" give "Shop"
// with no arrow, while "Shop" and "Client site" give both with one arrow between them.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// An optional field left blank, or holding only spaces, is sent as no value and not as an empty
// text.
std::optional<std::string> typedOrNone(const std::string& text) {
  std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Works on a copy of the overrides and fills each reader that was not set with the real service.
// One reader can thus be replaced on its own, and the shared overrides stay as they were.
MileageLogReads reads() {
  MileageLogReads r = MileageLogReads::overrides();
  if (!r.defaultRate) r.defaultRate = [] { return MileageService::instance().getDefaultRate(); };
  if (!r.listLogs) r.listLogs = [] { return MileageService::instance().listLogs(); };
  if (!r.listClients) r.listClients = [] { return MileageService::instance().listClients(); };
  return r;
}

// Holds everything the form and list show. The asynchronous methods change it through setState
// before and after their waits, and build() derives the whole screen from it.
class MileageLogState : public State<MileageLogWidget> {
 public:
  void initState() override {
    // The readers are picked once, when the screen opens; overrides changed later reach only
    // screens opened after that.
    reads_ = reads();
    // The tracker holds the distance, so nothing here needs changing when it tells of news: the
    // empty setState just asks for a rebuild, and the tracking card reads the new figure.
    listener_ = tracker().addListener([this] { setState([] {}); });
    load();
  }
  void dispose() override {
    // The listener captures this state while the tracker lives on, so it must be removed here. The
    // tracker is deliberately left running: a trip goes on with the screen closed and shows again
    // on the next opening.
    tracker().removeListener(listener_);
    for (auto* field : {&quantity_, &rate_, &from_, &to_, &purpose_}) field->reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> actions;
    // The bill button exists only while something is ticked, and its number is the size of the
    // selection.
    if (!selected_.empty()) {
      actions.push_back(TextButton(
          {.key = ValueKey("mileage-bill"),
           // One bill at a time: a second press while one runs would bill the same trips again.
           .onPressed = billing_ ? std::function<void()>() : [this] { addToInvoice(); },
           .child = Text("Bill (" + std::to_string(selected_.size()) + ")")}));
    }
    return Scaffold(
        {.appBar = BaltruneAppBar({.title = "Travel & Mileage",
                                   .actions = std::move(actions),
                                   .leading = baltruneAppBarLeading(context)}),
         .body = loading_ ? Center(CircularProgressIndicator({.key = ValueKey("mileage-loading")}))
                          : list(),
         .backgroundColor = theme.primaryBackground()});
  }

 private:
  // One tracker for the process, which is why it is reached through here and not owned by the
  // state.
  static MileageTracker& tracker() { return MileageTracker::instance(); }
  // Asks the unit and not the mode: with equipment chosen, switching the unit to mi brings the
  // distance form back.
  bool hours() const { return unit_ == "hr"; }

  // The form, then one row per entry (or the empty text), then the tip: only the entries in
  // view are built.
  Widget list() {
    // The builder below may run later than this method, after load() has put in a new log.
    // Capturing this pointer keeps the rows matched to the count worked out here.
    auto log = log_;
    // An empty log still takes one row, for the text that says so. With 3 entries and the tip
    // there are 5 items: 0 is the form, 1 to 3 the entries and 4 the tip. With no entries and no
    // tip there are 2.
    const int entries = log->rows.empty() ? 1 : static_cast<int>(log->rows.size());
    const bool tip = log->unbilled > 0 && selected_.empty();
    return ListViewBuilder({.key = ValueKey("mileage-list"),
                            .padding = EdgeInsets::fromLTRB(16, 16, 16, 32),
                            .itemCount = 1 + entries + (tip ? 1 : 0),
                            .itemBuilder = [this, log, entries](BuildContext& c, int i) -> Widget {
                              const auto& theme = WexloomTheme::of(c);
                              if (i == 0) return form(theme);
                              // Has to come before the check for an empty log, because the tip's
                              // index lies past the last entry and must not reach the rows.
                              if (i > entries) return tipRow(theme);
                              if (log->rows.empty()) return emptyRow(theme);
                              return entry(theme, log->rows[static_cast<std::size_t>(i - 1)]);
                            },
                            .itemExtent = 96});
  }

  Widget heading(const WexloomTheme& theme, const std::string& text) {
    return Text(text, {.style = theme.titleMedium()});
  }

  Widget form(const WexloomTheme& theme) {
    std::vector<Widget> items;
    items.push_back(heading(theme, "Mode of travel"));
    items.push_back(modeSelector(theme));
    items.push_back(dateRow(theme));
    // Tracking measures distance, so in hours there is nothing to offer.
    if (!hours()) items.push_back(trackCard(theme));
    // What cannot be logged is said under its field, in the log's own words.
    const std::string quantityRefused =
        std::string("Enter a valid ") + (hours() ? "hours" : "distance") + " value.";
    // The key lets logTrip() validate both numbers in one call. Automatic validation is off, so an
    // error appears on pressing the log button and not while typing. The quantity refuses zero;
    // the rate does not, since a trip without a charge may be recorded.
    items.push_back(Form(
        {.key = numbers_,
         .child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .spacing = 12,
              .children = {
                  Row({.crossAxisAlignment = CrossAxisAlignment::end,
                       .spacing = 12,
                       .children = {Expanded({.flex = 3,
                                              .child = NumberFormField(
                                                  {.key = ValueKey("mileage-quantity"),
                                                   .controller = quantity_,
                                                   .decoration = {.labelText =
                                                                      hours() ? "Hours operated"
                                                                              : "Distance (" +
                                                                                    unit_ + ")"},
                                                   .rules = {.kind = hours() ? NumberKind::hours
                                                                             : NumberKind::decimal,
                                                             .zero = false,
                                                             .required = true,
                                                             .refusedText = quantityRefused},
                                                   .autovalidateMode = AutovalidateMode::disabled,
                                                   .onChanged =
                                                       [this](const std::string&) {
                                                         // A figure typed by hand is no longer a measured
                                                         // one. No rebuild is needed because the flag is not
                                                         // shown, only sent with the trip.
                                                         tracked_ = false;
                                                       }})}),
                                    Expanded({.flex = 2, .child = unitSelector()})}}),
                  NumberFormField(
                      {.key = ValueKey("mileage-rate"),
                       .controller = rate_,
                       .decoration = {.labelText = hours() ? "Rate per hour ($)"
                                                           : "Rate per " + unit_ + " ($)",
                                      .prefixText = "$ "},
                       .rules = {.kind = NumberKind::money,
                                 .required = true,
                                 .refusedText = std::string("Enter a valid rate.")},
                       .autovalidateMode = AutovalidateMode::disabled}),
              }})}));
    // Hiding the fields does not empty their controllers: a place typed earlier returns with a
    // distance unit, and logTrip() leaves it out for hours.
    if (!hours()) {
      items.push_back(TextField({.key = ValueKey("mileage-from"),
                                 .controller = from_,
                                 .decoration = {.labelText = "From (optional)"}}));
      items.push_back(TextField({.key = ValueKey("mileage-to"),
                                 .controller = to_,
                                 .decoration = {.labelText = "To (optional)"}}));
    }
    items.push_back(TextField({.key = ValueKey("mileage-purpose"),
                               .controller = purpose_,
                               .decoration = {.labelText = hours() ? "Work performed (optional)"
                                                                   : "Purpose (optional)"}}));
    // While a save runs the button has an empty action, so the same trip cannot be sent twice. The
    // action itself returns a finished future at once: progress shows through saving_ and the
    // button's text, not through the button waiting.
    items.push_back(
        SizedBox({.width = std::numeric_limits<double>::infinity(),
                  .child = WxButton({.key = ValueKey("mileage-log"),
                                     .text = saving_ ? "Saving\u2026" : logButtonLabel(),
                                     .onPressed = saving_ ? AsyncAction() : AsyncAction([this] {
                                       logTrip();
                                       return base::readyFuture();
                                     }),
                                     .options = {.height = 48}})}));
    items.push_back(Divider());
    std::vector<Widget> headingRow{Expanded({.child = heading(theme, "Logged entries")})};
    // Same condition as the tip. Once something is ticked, the bill button's count takes over from
    // this one.
    if (log_->unbilled > 0 && selected_.empty()) {
      TextStyle muted = theme.bodyMedium();
      muted.color = theme.secondaryText();
      headingRow.push_back(Text(std::to_string(log_->unbilled) + " unbilled",
                                {.key = ValueKey("mileage-unbilled"), .style = muted}));
    }
    items.push_back(Row({.children = std::move(headingRow)}));
    return Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 12),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .spacing = 14,
                                     .children = std::move(items)})});
  }

  Widget modeSelector(const WexloomTheme& theme) {
    std::vector<Widget> chips;
    for (TravelMode m : TravelModes::kAll) {
      // Offers every mode the service knows, with one selected. The callback ignores the chip's
      // new state, so tapping the selected mode again keeps it and cannot leave none chosen.
      chips.push_back(
          Chip({.key = ValueKey("mileage-mode-" + std::string(TravelModes::key(m))),
                .label = Text(std::string(TravelModes::label(m))),
                .avatar = Icon(travelModeIcon(m), {.size = 18}),
                .selected = m == mode_,
                .onSelected = [this, m](bool) { onModeChanged(m); },
                .selectedColor = theme.primary().withOpacity(0.22),
                .borderColor = m == mode_ ? std::optional(theme.primary()) : std::nullopt}));
    }
    return Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  }

  Widget dateRow(const WexloomTheme& theme) {
    TextStyle caption = theme.bodySmall();
    caption.color = theme.secondaryText();
    return Row(
        {.spacing = 12,
         .children = {Icon(kCalendar, {.color = theme.secondaryText()}),
                      Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                 .children = {Text(intl::formatDate("yMMMd", date_),
                                                                   {.key = ValueKey("mileage-date"),
                                                                    .style = theme.bodyLarge()}),
                                                              Text("Date", {.style = caption})}})}),
                      TextButton({.key = ValueKey("mileage-date-change"),
                                  .onPressed = [this] { pickDate(); },
                                  .child = Text("Change")})}});
  }

  // Switches between a start and a stop button by asking the tracker itself, so a trip begun
  // before the screen was opened shows up as running.
  Widget trackCard(const WexloomTheme& theme) {
    TextStyle note = theme.bodySmall();
    note.color = theme.secondaryText();
    std::vector<Widget> lines;
    if (tracker().isTracking()) {
      // The distance is asked for in the unit now chosen, so changing the unit during a trip
      // changes the figure shown on the next build.
      lines.push_back(Text("Tracking \u00b7 " + formatDistance(tracker().distanceIn(unit_), unit_),
                           {.key = ValueKey("mileage-tracking"), .style = theme.titleMedium()}));
      lines.push_back(OutlinedButton(
          {.key = ValueKey("mileage-stop"),
           .onPressed = [this] { stopTracking(true); },
           .child = Row({.mainAxisSize = MainAxisSize::min,
                         .spacing = 8,
                         .children = {Icon(kStop, {.size = 18}), Text("Stop tracking")}})}));
    } else {
      lines.push_back(
          Text("Track this trip instead of typing the miles.", {.style = theme.bodyMedium()}));
      lines.push_back(OutlinedButton(
          {.key = ValueKey("mileage-track"),
           .onPressed = [this] { startTracking(); },
           .child = Row({.mainAxisSize = MainAxisSize::min,
                         .spacing = 8,
                         .children = {Icon(kLocation, {.size = 18}), Text("Track trip")}})}));
      lines.push_back(Text("Start when you leave. The phone records the distance until you stop.",
                           {.style = note}));
    }
    return Card({.color = theme.secondaryBackground(),
                 .elevation = 0,
                 .margin = EdgeInsets::all(0),
                 .child = Padding({.padding = EdgeInsets::all(16),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 10,
                                                    .children = std::move(lines)})})});
  }

  Widget unitSelector() {
    std::vector<DropdownMenuItem<std::string>> items;
    for (const auto& u : kUnits) {
      // Hours are offered only for a mode that is itself measured in hours. Car gets mi and km;
      // equipment gets all three. onModeChanged() moves unit_ off hr in step with this, so the
      // dropdown's value is among its items.
      if (std::string_view(u.key) == "hr" && TravelModes::unit(mode_) != "hr") continue;
      items.push_back({u.key, Text(u.shortText)});
    }
    return DropdownButton<std::string>({.key = ValueKey("mileage-unit"),
                                        .value = unit_,
                                        .items = std::move(items),
                                        .onChanged =
                                            [this](std::optional<std::string> v) {
                                              // A choice of nothing keeps the present unit; unit_
                                              // is never empty.
                                              if (v) setState([&] { unit_ = *v; });
                                            },
                                        .decoration = {.labelText = "Unit"},
                                        .isExpanded = true});
  }

  // Draws one stored row. The row is raw JSON, so each column is read through a helper that
  // tolerates its absence, and mode, unit, amount and billed state come from MileageService so
  // that they are judged in one place.
  Widget entry(const WexloomTheme& theme, const base::Json& row) {
    const auto id = idOf(row);
    const bool billed = MileageService::isBilled(row);
    const std::string key = "mileage-entry-" + (id ? std::to_string(*id) : std::string("none"));
    const TravelMode mode = MileageService::tripMode(row);
    TextStyle amountStyle = theme.titleMedium();
    amountStyle.fontWeight = 700;
    // A billed entry is greyed in amount and background, to set it apart from those that can still
    // be billed.
    amountStyle.color = billed ? theme.secondaryText() : theme.primary();
    TextStyle muted = theme.bodySmall();
    muted.color = theme.secondaryText();
    // The route is joined first with arrows and then goes as one part into the subtitle, so a
    // missing place leaves no stray arrow or dot.
    const std::string route =
        joined({textIn(row, "start_location"), textIn(row, "end_location")}, " \u2192 ");
    const std::string subtitle =
        joined({mode == TravelMode::car ? std::string() : std::string(TravelModes::label(mode)),
                route, textIn(row, "purpose")},
               " \u00b7 ");
    std::vector<Widget> lines{
        Row({.spacing = 8,
             .children = {Icon(travelModeIcon(mode), {.size = 18, .color = theme.secondaryText()}),
                          Expanded({.child = Text(textIn(row, "trip_date") + " \u00b7 " +
                                                      formatDistance(numberIn(row, "miles"),
                                                                     MileageService::tripUnit(row)),
                                                  {.style = theme.bodyLarge()})}),
                          Text(intl::formatCurrency(MileageService::tripAmount(row), "USD"),
                               {.style = amountStyle})}})};
    if (!subtitle.empty()) lines.push_back(Text(subtitle, {.style = muted}));
    if (billed) {
      lines.push_back(Align({.alignment = Alignments::centerLeft,
                             .child = Chip({.key = ValueKey(key + "-billed"),
                                            .label = Text("Billed", {.style = muted})})}));
    }
    // The id is tested before it is used; a row without one is never ticked.
    const bool ticked = id && selected_.count(*id) > 0;
    // Stays empty for a billed entry or one without an id, which makes its checkbox refuse taps.
    // This is what keeps billed trips out of selected_.
    std::function<void(std::optional<bool>)> onTick;
    if (id && !billed) {
      // Takes the id by value because the callback outlives this method. A checkbox value of none
      // counts as unticked.
      onTick = [this, trip = *id](std::optional<bool> v) {
        setState([&] {
          if (v.value_or(false))
            selected_.insert(trip);
          else
            selected_.erase(trip);
        });
      };
    }
    return Card(
        {.key = ValueKey(key),
         .color = billed ? theme.primaryBackground() : theme.secondaryBackground(),
         .elevation = 0,
         .margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
         .child = Padding(
             {.padding = EdgeInsets::fromLTRB(4, 10, 16, 10),
              .child = Row(
                  {.crossAxisAlignment = CrossAxisAlignment::start,
                   .spacing = 4,
                   .children = {
                       Checkbox({.key = ValueKey(key + "-check"),
                                 .value = ticked,
                                 .onChanged = std::move(onTick)}),
                       Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                  .spacing = 4,
                                                  .children = std::move(lines)})})}})})});
  }

  Widget emptyRow(const WexloomTheme& theme) {
    TextStyle muted = theme.bodyMedium();
    muted.color = theme.secondaryText();
    return Padding(
        {.padding = EdgeInsets::all(24),
         .child = Center(Text(
             "No entries yet.\nLog your first trip above.",
             {.key = ValueKey("mileage-empty"), .style = muted, .textAlign = TextAlign::center}))});
  }

  Widget tipRow(const WexloomTheme& theme) {
    TextStyle muted = theme.bodySmall();
    muted.color = theme.secondaryText();
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
         .child = Text("Tip: select unbilled entries, then tap \"Bill\" in the top-right.",
                       {.key = ValueKey("mileage-tip"), .style = muted})});
  }

  // Goes by the unit, like the labels of the form, and treats anything but hr and km as miles.
  std::string logButtonLabel() const {
    if (unit_ == "hr") return "Log operating hours";
    if (unit_ == "km") return "Log kilometres";
    return "Log miles";
  }

  // Nobody waits for the snack bar to close, so the future it returns is dropped on purpose.
  void snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Reads the three sources one after the other and applies them only when all have arrived. If
  // any fails, the rate, entries and clients on screen stay as they were, which on first opening
  // means an empty list. Called without being awaited from initState(), so it has to catch
  // everything itself.
  Task<> load() {
    try {
      const double rate = co_await reads_.defaultRate();
      auto log = std::make_shared<MileageLogs>(co_await reads_.listLogs());
      auto clients = co_await reads_.listClients();
      // Replaces whatever stands in the rate field. After a trip logged at a special rate, this is
      // what brings the default back for the next one.
      rate_->setText(twoDecimals(rate));
      setState([&] {
        log_ = std::move(log);
        clients_ = std::move(clients);
        loading_ = false;
      });
    } catch (...) {
      const std::string error = base::describeError(std::current_exception());
      // Loading must end on failure too, or the form would stay hidden behind the progress circle.
      setState([&] { loading_ = false; });
      snack("Could not load travel log: " + error);
    }
  }

  // Keeps unit and mode consistent. Going to a mode measured in hours forces hr; leaving it gives
  // mi. Otherwise the unit stays: km from car to van remains km, but km to equipment to boat ends
  // at mi, because the earlier choice is not remembered.
  void onModeChanged(TravelMode mode) {
    setState([&] {
      mode_ = mode;
      if (TravelModes::unit(mode) == "hr")
        unit_ = "hr";
      else if (unit_ == "hr")
        unit_ = "mi";
    });
  }

  // Offers days from 2020 up to now, so a future trip cannot be picked. Closing the picker without
  // a choice keeps the date.
  Task<> pickDate() {
    const auto picked =
        co_await showDatePicker(context(), {.initialDate = date_,
                                            .firstDate = base::DateTime::local(2020),
                                            .lastDate = base::DateTime::now()});
    if (picked) setState([&] { date_ = *picked; });
  }

  // A returned text is the reason tracking did not begin. Nothing is set here on success: the card
  // changes to the stop button on the rebuild that the tracker's listener asks for.
  Task<> startTracking() {
    const auto message = co_await tracker().start();
    if (message) snack(*message);
  }

  // Ends the trip and moves its distance into the quantity field. The stop button announces the
  // result; logTrip() calls it silently because the trip is saved right after.
  void stopTracking(bool announce) {
    // Read before stop(), so the figure does not depend on what the tracker keeps once it has
    // stopped.
    const double distance = tracker().distanceIn(unit_);
    tracker().stop();
    // A trip without movement leaves the field alone, so a distance typed meanwhile is not
    // overwritten with 0.00.
    if (distance > 0) {
      quantity_->setText(twoDecimals(distance));
      // Marked after the text is set, so the flag ends up true even if setting the text were to
      // run the field's own change handler.
      setState([&] { tracked_ = true; });
      if (announce)
        snack("Tracked " + formatDistance(distance, unit_) + ". Log the trip when you are ready.");
    } else if (announce) {
      snack("No movement was recorded. Type the distance if you already know it.");
    }
  }

  // Checks the form, sends the trip and then clears the fields. On any refusal or failure it
  // returns early with the input kept, so the user can press again without retyping.
  Task<> logTrip() {
    // Must come before the validation: it fills the quantity that is about to be checked.
    // Otherwise an empty field would be refused, or an older figure logged, while the measured
    // distance waited in the tracker.
    if (tracker().isTracking()) stopTracking(false);
    // The state is absent while the form is not built; then there is nothing to check and nothing
    // is sent. A failed check shows its messages under the fields by itself.
    if (!numbers_.currentState() || !numbers_.currentState()->validate()) co_return;
    // Parsed with the same kinds that the form's rules use, so that both read the text alike. The
    // result is optional and is tested again before use.
    const auto quantity = readNumber(quantity_->text(), hours() ? NumberKind::hours
                                                                : NumberKind::decimal);
    const auto rate = readNumber(rate_->text(), NumberKind::money);
    if (!quantity || !rate) co_return;
    // Set only after the checks, so refused input never locks the button.
    setState([&] { saving_ = true; });
    // Everything is copied into the trip before the wait, so edits made while it is being saved do
    // not change what is sent. Hours drop the places even when their hidden fields still hold
    // text.
    MileageTrip trip{.date = date_,
                     .quantity = *quantity,
                     .rate = *rate,
                     .mode = mode_,
                     .unit = unit_,
                     .startLocation = hours() ? std::nullopt : typedOrNone(from_->text()),
                     .endLocation = hours() ? std::nullopt : typedOrNone(to_->text()),
                     .purpose = typedOrNone(purpose_->text()),
                     .tracked = tracked_};
    std::optional<std::int64_t> id;
    // Keeps an exception apart from an answer without an id, which has its own message below.
    bool failed = false;
    try {
      id = co_await MileageService::instance().logTrip(std::move(trip));
    } catch (...) {
      failed = true;
    }
    // Reached after success and failure alike, so the button comes back in both cases.
    setState([&] { saving_ = false; });
    if (failed) {
      snack("Could not save that trip.");
      co_return;
    }
    // No id and no exception is how the service answers when nobody is signed in.
    if (!id) {
      snack("Sign in before logging a trip.");
      co_return;
    }
    // The rate is left out here because load() sets it again. Mode, unit and date are kept for the
    // next trip.
    for (auto* field : {&quantity_, &from_, &to_, &purpose_}) (*field)->clear();
    setState([&] { tracked_ = false; });
    co_await load();
  }

  // Bills the ticked entries to a client picked in a dialog. The selection is cleared only on
  // success, so after a failure or a dismissed dialog the same entries can be billed again without
  // ticking them anew.
  Task<> addToInvoice() {
    if (selected_.empty()) {
      snack("Select entries to bill.");
      co_return;
    }
    // Set before the dialog opens, so the button is disabled both while a client is being chosen
    // and while the bill is being sent. Each way out below has to reset it.
    setState([&] { billing_ = true; });
    std::vector<SimpleDialogChoice> choices;
    choices.reserve(clients_.size());
    for (const auto& client : clients_) {
      // The choice's key is the client's id as text, which is turned back into a number after the
      // dialog. A client without a name appears as, for example, "Client #42".
      choices.push_back({std::to_string(client.id()),
                         client.displayName().value_or("Client #" + std::to_string(client.id()))});
    }
    const auto chosen = co_await showSimpleDialog(context(), "Bill to client", std::move(choices));
    if (!chosen) {
      setState([&] { billing_ = false; });
      co_return;
    }
    // Copied before the wait, so that ticking entries meanwhile does not change the bill being
    // sent. The set gives each id once, in ascending order.
    const std::vector<std::int64_t> ids(selected_.begin(), selected_.end());
    std::optional<std::string> message;
    // Carried out of the catch so that billing_ is reset in one place, whatever the outcome.
    std::optional<std::string> error;
    try {
      message = co_await MileageService::instance().addToInvoice(std::stoll(*chosen), ids);
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    setState([&] { billing_ = false; });
    if (error) {
      snack("Could not bill: " + *error);
      co_return;
    }
    // A text from the service means that it did not bill; no text means success. The text is shown
    // as it stands and the selection is kept.
    if (message) {
      snack(*message);
      co_return;
    }
    snack("Added to draft invoice.");
    // Cleared before the reload, which shows these entries as billed and without a working
    // checkbox.
    setState([&] { selected_.clear(); });
    co_await load();
  }

  MileageLogReads reads_;
  base::Listenable::ListenerId listener_ = 0;
  // Never null: it starts as an empty log, so build() can use it before anything is loaded. A
  // reload swaps in a new object instead of changing this one.
  std::shared_ptr<const MileageLogs> log_ = std::make_shared<MileageLogs>();
  // The clients offered in the billing dialog, as of the last successful load.
  std::vector<ClientsRow> clients_;
  // True only until the first load ends. Later reloads leave it false, so the form and list stay
  // on screen meanwhile.
  bool loading_ = true;
  bool saving_ = false;
  // True from the opening of the client dialog until the bill is answered or the dialog is
  // dismissed.
  bool billing_ = false;
  TravelMode mode_ = TravelMode::car;
  // One of the keys in kUnits. It is hr only while the mode is measured in hours.
  std::string unit_ = "mi";
  std::shared_ptr<TextEditingController> quantity_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> rate_ = TextEditingController::create();
  GlobalKey<FormState> numbers_;
  std::shared_ptr<TextEditingController> from_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> to_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> purpose_ = TextEditingController::create();
  // Starts at the moment the screen opens and is kept after a trip is logged, so several trips of
  // one day need it set once.
  base::DateTime date_ = base::DateTime::now();
  // Ids of the ticked entries. Kept by id and not by position, so a rebuild or a reload that moves
  // rows does not change what is ticked.
  std::set<std::int64_t> selected_;
  // Whether the quantity came from the tracker. Typing in the field or logging the trip resets it.
  bool tracked_ = false;
};

}  // namespace

// There is no default case, so a compiler with switch warnings on can point to a mode added
// without an icon. The return after the switch covers a value outside the named ones.
IconData travelModeIcon(TravelMode mode) {
  switch (mode) {
    case TravelMode::car:
      return kCar;
    case TravelMode::van:
      return kVan;
    case TravelMode::heavyVehicle:
      return kTruck;
    case TravelMode::onFoot:
      return kWalk;
    case TravelMode::bicycle:
      return kBike;
    case TravelMode::motorcycle:
      return kMotorcycle;
    case TravelMode::equipment:
      return kEquipment;
    case TravelMode::boat:
      return kBoat;
    case TravelMode::other:
      return kOther;
  }
  return kOther;
}

// One object for the whole process, returned by reference so that a caller can set single readers.
// It has to be set before the screen opens, and it stays set until someone resets it.
MileageLogReads& MileageLogReads::overrides() {
  static MileageLogReads r;
  return r;
}

std::shared_ptr<StateBase> MileageLogWidget::createState() const {
  return std::make_shared<MileageLogState>();
}

}  // namespace app
