/*
 * Builds a panel that searches for a job's next open time, offers the result to the host, and
 * keeps a list of on-call windows. Its state calls the service through actions_, where
 * withDefaults() has filled the members the host left empty. A search or a use sets busy_, awaits
 * its action and then writes result_ or message_, from which build() makes the lines shown. Adding
 * on-call cover goes through a dialog that returns an OnCallChoice; after a successful add or
 * removal the window list is read again.
 */
#include "app/widgets/next_opening_button.h"

#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/services/scheduling/next_opening_service.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

namespace {

using namespace ui;

const IconData kEventAvailable{0xe614};

// The three formatters turn the time into local time first, so what is shown depends on the zone
// of the device. 09:30 UTC on 1 March 2027 reads "Mon, Mar 1, 9:30 AM" where local time is UTC.
std::string whenText(const base::DateTime& t) {
  return dateTimeFormat("EEE, MMM d, h:mm a", t.toLocal());
}
std::string dayText(const base::DateTime& t) {
  return dateTimeFormat("EEE, MMM d", t.toLocal());
}
std::string timeText(const base::DateTime& t) {
  return dateTimeFormat("h:mm a", t.toLocal());
}

// Compares calendar days in local time, the same zone the texts use. Two instants on one UTC day
// can fall on two local days, and the other way round.
bool sameDate(const base::DateTime& a, const base::DateTime& b) {
  const base::DateTime x = a.toLocal(), y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

// Fills each empty member on its own, so a host may replace one action and keep the service for
// the others. The lambdas fetch the service instance when they are called, not when the panel is
// built.
NextOpeningActions withDefaults(NextOpeningActions a) {
  if (!a.find)
    a.find = [](std::vector<AssignedResource> r, bool e, std::optional<double> h, base::DateTime f,
                std::optional<std::string> j) {
      return NextOpeningService::instance().find(std::move(r), e, h, f, std::move(j));
    };
  if (!a.listCrew) a.listCrew = [] { return NextOpeningService::instance().listCrew(); };
  if (!a.listOnCall) a.listOnCall = [] { return NextOpeningService::instance().listOnCall(); };
  if (!a.addOnCall)
    a.addOnCall = [](std::int64_t t, base::DateTime s, base::DateTime e) {
      return NextOpeningService::instance().addOnCall(t, s, e);
    };
  if (!a.deleteOnCall)
    a.deleteOnCall = [](std::int64_t id) {
      return NextOpeningService::instance().deleteOnCall(id);
    };
  return a;
}

// What the dialog hands back on Save. The times stay unset only until initState() of the dialog
// fills them.
struct OnCallChoice {
  std::int64_t technicianId = 0;
  base::DateTime start = kUnsetTime;
  base::DateTime end = kUnsetTime;
};

class OnCallDialog : public StatefulWidget {
 public:
  // The list must not be empty, because the dialog preselects its first member; _addOnCall() turns
  // an empty crew away before it gets here.
  explicit OnCallDialog(std::vector<CrewMember> crew) : crew(std::move(crew)) {}
  std::vector<CrewMember> crew;
  std::shared_ptr<StateBase> createState() const override;
};

class OnCallDialogState : public State<OnCallDialog> {
 public:
  void initState() override {
    choice_.technicianId = widget().crew.front().id;
    // The end is derived from the stored start rather than from a second reading of the clock, so
    // an untouched dialog gives exactly 12 hours.
    choice_.start = base::DateTime::now();
    choice_.end = choice_.start.add(std::chrono::hours(12));
  }

  Widget build(BuildContext& context) override {
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const auto& m : widget().crew) items.push_back({m.id, Text(m.fullName)});
    // The button callbacks outlive this call of build(), so they hold a pointer to the dialog's
    // context and not a reference to the parameter.
    BuildContext* ctx = &context;
    return AlertDialog({
        .title = Text("On-call coverage"),
        .content = Column(
            {.crossAxisAlignment = CrossAxisAlignment::stretch,
             .mainAxisSize = MainAxisSize::min,
             .spacing = 8,
             .children = {DropdownButton<std::int64_t>({.key = ValueKey("on-call-technician"),
                                                        .value = choice_.technicianId,
                                                        .items = std::move(items),
                                                        .onChanged =
                                                            [this](std::optional<std::int64_t> id) {
                                                              // The dropdown can report no value; the technician
                                                              // chosen before then stays.
                                                              if (id)
                                                                setState([&] {
                                                                  choice_.technicianId = *id;
                                                                });
                                                            },
                                                        .decoration = {.labelText = "Technician"},
                                                        .isExpanded = true}),
                          ListTile({.key = ValueKey("on-call-starts"),
                                    .title = Text("Starts"),
                                    .subtitle = Text(dayText(choice_.start) + " " +
                                                     timeText(choice_.start)),
                                    .onTap = [this] { _pick(&OnCallChoice::start); }}),
                          ListTile(
                              {.key = ValueKey("on-call-ends"),
                               .title = Text("Ends"),
                               .subtitle = Text(dayText(choice_.end) + " " + timeText(choice_.end)),
                               .onTap = [this] { _pick(&OnCallChoice::end); }})}}),
        .actions = {TextButton({.key = ValueKey("on-call-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    TextButton({.key = ValueKey("on-call-save"),
                                .onPressed = [this, ctx] { Navigator::pop(*ctx, choice_); },
                                .child = Text("Save")})},
    });
  }

 private:
  // A date and then a time; the value stays when either picker is dismissed.
  Task<> _pick(base::DateTime OnCallChoice::*field) {
    const base::DateTime now = base::DateTime::now();
    const base::DateTime initial = (choice_.*field).toLocal();
    const auto date =
        co_await showDatePicker(context(), {.initialDate = initial,
                                            .firstDate = now.subtract(std::chrono::hours(24)),
                                            .lastDate = now.add(std::chrono::hours(24 * 365))});
    if (!date) co_return;
    // Opens on the time held before, so accepting it changes the date alone: 1 March 18:00 with 2
    // March picked becomes 2 March 18:00.
    const auto time = co_await showTimePicker(context(), {.initialTime = TimeOfDay::of(initial)});
    if (!time) co_return;
    const base::DateTime d = date->toLocal();
    // Both answers are in by now, and the field is written once. A date without a time would
    // otherwise leave a half-changed value behind. Seconds are dropped, as the pickers give only
    // hour and minute.
    setState([&] {
      choice_.*field =
          base::DateTime::local(d.year(), d.month(), d.day(), time->hour, time->minute);
    });
  }

  OnCallChoice choice_;
};

std::shared_ptr<StateBase> OnCallDialog::createState() const {
  return std::make_shared<OnCallDialogState>();
}

class NextOpeningPanel : public StatefulWidget {
 public:
  explicit NextOpeningPanel(NextOpeningButtonProps props)
      : StatefulWidget(props.key), props(std::move(props)) {}
  NextOpeningButtonProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class NextOpeningPanelState : public State<NextOpeningPanel> {
 public:
  void initState() override {
    actions_ = withDefaults(widget().props.actions);
    _loadOnCall();
  }
  // New props can carry new callbacks, so actions_ is built again; the old ones might refer to
  // things the host has since replaced. The window list is not read again here.
  void didUpdateWidget(const NextOpeningPanel&) override {
    actions_ = withDefaults(widget().props.actions);
  }

  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(OutlinedButton(
        {.key = ValueKey("next-opening-find"),
         .onPressed = busy_ ? std::function<void()>() : std::function<void()>([this] { _find(); }),
         .style = {.minimumSize = Size(std::numeric_limits<double>::infinity(), 40)},
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .spacing = 8,
                       .children = {Icon(kEventAvailable, {.size = 18}),
                                    Text(busy_ ? "Looking…" : "Next open time")}})}));
    children.push_back(SwitchListTile(
        {.key = ValueKey("next-opening-emergency"),
         .value = emergency_,
         .onChanged = busy_ ? std::function<void(bool)>()
                            : std::function<void(bool)>(
                                  [this](bool on) { setState([&] { emergency_ = on; }); }),
         .title = Text("Emergency"),
         .subtitle = Text("Use on-call technicians, including outside shop hours and on holidays."),
         .dense = true}));
    // The result line and its button depend on result_ alone. They stay after a use, successful or
    // not, so the same time can be tried again.
    if (result_) {
      std::string line = whenText(result_->start) + " · " + result_->technicianName;
      if (result_->onCall) line += " · on call";
      children.push_back(Text(line, {.key = ValueKey("next-opening-result"),
                                     .style = wx.bodyMedium().merge({.fontWeight = 600})}));
      children.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child = TextButton({.key = ValueKey("next-opening-use"),
                                .onPressed = busy_ ? std::function<void()>()
                                                   : std::function<void()>([this] { _use(); }),
                                .child = Text("Use this time")})}));
    }
    if (message_)
      children.push_back(
          Text(*message_, {.key = ValueKey("next-opening-message"),
                           .style = wx.bodySmall().merge({.color = wx.secondaryText()})}));
    children.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
                                .child = Text("On-call coverage", {.style = wx.titleSmall()})}));
    // Also shown until the first read has come back, since onCall_ starts out empty.
    if (onCall_.empty()) {
      children.push_back(Text("Nobody is on call yet. Emergency jobs need a window here.",
                              {.key = ValueKey("on-call-empty"),
                               .style = wx.bodySmall().merge({.color = wx.secondaryText()})}));
    } else {
      for (const auto& w : onCall_) {
        // The key carries the window's id, which ties each button to its window when rows above it
        // go away. A window without an id gets the bare prefix, and _deleteOnCall() ignores it.
        const std::string key = "on-call-delete-" + (w.id ? std::to_string(*w.id) : "");
        children.push_back(Row(
            {.children = {Expanded({.child = Text(onCallRangeText(w), {.style = wx.bodySmall()})}),
                          IconButton({.key = ValueKey(key),
                                      .onPressed = [this, w] { _deleteOnCall(w); },
                                      .tooltip = "Remove",
                                      .child = Icon(Icons::close, {.size = 18})})}}));
      }
    }
    children.push_back(Align({.alignment = Alignments::centerLeft,
                              .child = TextButton({.key = ValueKey("on-call-add"),
                                                   .onPressed = [this] { _addOnCall(); },
                                                   .child = Text("Add on-call")})}));
    return Padding({.padding = EdgeInsets::symmetric(12, 4),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 4,
                                     .children = std::move(children)})});
  }

 private:
  const NextOpeningButtonProps& props() const { return widget().props; }

  // The future of the snack bar is dropped on purpose, so callers go on without waiting for the
  // bar.
  void snack(std::string text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(std::move(text))})));
  }

  // Replaces the list only once the read has succeeded; if listOnCall fails, the exception leaves
  // before setState() and the old windows stay.
  Task<> _loadOnCall() {
    auto windows = co_await actions_.listOnCall();
    setState([&] { onCall_ = std::move(windows); });
  }

  // Clears the last result and message first, so neither can be taken for the answer to the new
  // search. The steps after that share one try block: a failing resource loader ends in the same
  // message as a failing search.
  Task<> _find() {
    setState([&] {
      busy_ = true;
      message_.reset();
      result_.reset();
    });
    try {
      std::vector<AssignedResource> resources =
          props().loadResources ? co_await props().loadResources() : props().resources;
      std::optional<double> hours = props().fallbackHours;
      // Read after the resources have arrived, so an estimate typed while they load still counts.
      // A reader that gives 1.25 wins over a fallback of 2.5; one that gives nothing leaves the
      // 2.5.
      if (props().estimatedHours)
        if (const auto read = props().estimatedHours()) hours = read;
      auto found = co_await actions_.find(std::move(resources), emergency_, hours,
                                          props().earliestStart, props().jobId);
      setState([&] {
        busy_ = false;
        result_ = std::move(found);
        // The message was cleared at the start, so a search ends with either a result or a
        // message, not both.
        if (!result_)
          message_ = "No open time in the next 30 days for this station, truck, and crew.";
      });
    } catch (...) {
      failed_ = true;
    }
    // Clears the flag as it is read, so that the next search starts without it.
    if (failed_) {
      failed_ = false;
      setState([&] {
        busy_ = false;
        message_ = "Could not look up the next open time.";
      });
    }
  }

  Task<> _use() {
    if (!result_) co_return;
    // Taken as a copy before the await, so the time handed to the host and the one named in the
    // message are the same.
    const NextOpening opening = *result_;
    setState([&] { busy_ = true; });
    bool ok = true;
    try {
      // Thrown inside the try block so that a host without onUse ends in the same "Could not
      // schedule" message as a host whose action fails.
      if (!props().onUse) throw std::runtime_error("no use action");
      co_await props().onUse(opening);
    } catch (...) {
      ok = false;
    }
    // Runs after success and failure alike, since the exception was turned into ok; busy_
    // therefore does not stay set and the buttons come back.
    setState([&] {
      busy_ = false;
      message_ =
          ok ? "Scheduled " + whenText(opening.start) + " with " + opening.technicianName + "."
             : "Could not schedule that time.";
    });
  }

  // Reads the crew at each call, so a technician added since the last time can be chosen. Nothing
  // is saved before the dialog returns a choice.
  Task<> _addOnCall() {
    std::vector<CrewMember> crew;
    try {
      crew = co_await actions_.listCrew();
    } catch (...) {
      // Goes to the error hooks and not to the user: no dialog opens and no snack bar is shown.
      base::reportUnhandledError(std::current_exception());
      co_return;
    }
    if (crew.empty()) {
      snack("Add a technician before setting on-call coverage.");
      co_return;
    }
    const auto choice = co_await showDialog<OnCallChoice>(
        context(), {.builder = [crew](BuildContext&) { return make<OnCallDialog>(crew); }});
    if (!choice) co_return;
    std::optional<std::string> error;
    try {
      co_await actions_.addOnCall(choice->technicianId, choice->start, choice->end);
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    if (error) {
      snack("Could not save on-call coverage: " + *error);
      co_return;
    }
    // Reads the list back instead of appending the choice, so the new row has the id that its
    // removal needs.
    co_await _loadOnCall();
  }

  Task<> _deleteOnCall(OnCallWindow window) {
    // Only a stored window has an id to delete by.
    if (!window.id) co_return;
    std::optional<std::string> error;
    try {
      co_await actions_.deleteOnCall(*window.id);
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    if (error) {
      snack("Could not remove on-call coverage: " + *error);
      // Returns without a reload, so a window that could not be removed stays in the list.
      co_return;
    }
    co_await _loadOnCall();
  }

  NextOpeningActions actions_;
  // Belongs to the panel and survives a search; the switch is the only thing that changes it.
  bool emergency_ = false;
  // Shared by search and use, which is why each locks the other. The on-call buttons do not look
  // at it.
  bool busy_ = false;
  bool failed_ = false;
  std::optional<NextOpening> result_;
  std::optional<std::string> message_;
  std::vector<OnCallWindow> onCall_;
};

std::shared_ptr<StateBase> NextOpeningPanel::createState() const {
  return std::make_shared<NextOpeningPanelState>();
}

}  // namespace

std::string onCallRangeText(const OnCallWindow& window) {
  std::string name = trimmedText(window.technicianName);
  // A name that is empty or only spaces falls back to the id: technician 42 is listed as
  // "Technician 42", while " Ann " becomes "Ann".
  if (name.empty()) name = "Technician " + std::to_string(window.technicianId);
  const std::string start = dayText(window.start) + " " + timeText(window.start);
  // Within one local day the date is written once, as in "Thu, Mar 4 8:00 AM – 4:30 PM"; a window
  // past midnight names both days.
  if (sameDate(window.start, window.end))
    return name + " · " + start + " – " + timeText(window.end);
  return name + " · " + start + " – " + dayText(window.end) + " " + timeText(window.end);
}

ui::Widget NextOpeningButton(NextOpeningButtonProps p) {
  return make<NextOpeningPanel>(std::move(p));
}

}  // namespace app
