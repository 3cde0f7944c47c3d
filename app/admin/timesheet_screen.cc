/*
 * Shows the tracked hours and pay of each technician for one week and exports that week as a CSV
 * file. The week's start is the main state: opening the screen, changing the week and Retry all go
 * through _load, which fills either the summaries or an error text, and the build methods only
 * read those fields. The app bar button asks for a format first, the floating button takes the
 * standard one, and both end in _exportCsv. That writes the file, hands it to the share function
 * and tidies up once sharing is done.
 */
#include "app/admin/timesheet_screen.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/services/timesheets/timesheet_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kDownload{0xf090}, kSchedule{0xe8b5};
const Color kRegularGreen(0xff43a047), kOvertimeOrange(0xfffb8c00);
constexpr const char* kNoData = "No timesheet data to export.";

std::string oneDecimal(Money value) { return value.toString(1); }

std::string money(Money value) { return intl::formatCurrency(value.toString(2), "USD"); }

std::string monthDay(const base::DateTime& t) { return intl::formatDate("MMM d", t.toLocal()); }

// Pads with one zero for the file name: 3 becomes "03", 12 stays "12".
std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A folder only this user can read, for a file that lives until it has been shared.
std::string privateTempDir() {
  // mkdtemp replaces the six X characters in place with a unique ending, so the pattern must be a
  // writable string, and that same string is then the folder's name.
  std::string pattern = (std::filesystem::temp_directory_path() / "baltrune-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("Could not create a temporary folder.");
  return pattern;
}

// The background is the text colour at 12% opacity, so one colour sets the whole chip; without one
// it takes the theme's secondary text colour.
Widget hourChip(const std::string& text, std::optional<Color> color, const WexloomTheme& theme) {
  const Color c = color.value_or(theme.secondaryText());
  TextStyle s = theme.bodySmall();
  s.fontWeight = 600;
  s.color = c;
  return Container({.padding = EdgeInsets::symmetric(8, 3),
                    .decoration = BoxDecoration{.color = c.withOpacity(0.12),
                                                .borderRadius = BorderRadius::circular(12)},
                    .child = Text(text, {.style = s})});
}

class TimesheetScreenState : public State<TimesheetScreen> {
 public:
  void initState() override {
    // Must come before _load, which reads the week from this field.
    weekStart_ = TimesheetService::weekStart(base::DateTime::now());
    _load();
  }

  Widget build(BuildContext& context) override {
    // The floating button appears only when there is something to export. The app bar button is
    // there in any case and answers with a notice when the list is empty.
    const bool any = !summaries_.empty();
    return Scaffold({
        .appBar = BaltruneAppBar(
            {.title = "Timesheets",
             .actions = {IconButton({.key = ValueKey("timesheet-export"),
                                     .onPressed = exporting_ ? std::function<void()>()
                                                             : [this] { _showExportOptions(); },
                                     .tooltip = "Export CSV",
                                     .child = Icon(kDownload)})}}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {weekBar(context), totalsBar(context),
                                     Expanded({.child = body(context)})}}),
        .floatingActionButton =
            any ? FloatingActionButton::extended(
                      {.key = ValueKey("timesheet-fab"),
                       .onPressed = exporting_ ? std::function<void()>()
                                               : [this] { _exportCsv("standard"); },
                       .icon = exporting_ ? Widget(SizedBox({.width = 18,
                                                             .height = 18,
                                                             .child = CircularProgressIndicator(
                                                                 {.strokeWidth = 2})}))
                                          : Icon(kDownload),
                       .label = Text("Export CSV")})
                : Widget(),
    });
  }

 private:
  // A service passed in by the owner is used but not owned, so it has to outlive the screen;
  // otherwise the shared instance serves.
  TimesheetService& service() {
    return widget().service ? *widget().service : TimesheetService::instance();
  }
  // Compares with the clock at each call, so a screen left open into a new week offers Next again
  // at its next build.
  bool onCurrentWeek() const {
    return weekStart_ == TimesheetService::weekStart(base::DateTime::now());
  }

  Widget weekBar(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    TextStyle sub = theme.bodySmall();
    sub.color = theme.secondaryText();
    const base::DateTime last = TimesheetService::weekLastDay(weekStart_);
    // On the current week the second line says so and Next gets an empty function, which disables
    // it; any other week shows its year there.
    const bool current = onCurrentWeek();
    return Padding({
        .padding = EdgeInsets::symmetric(8, 4),
        .child = Row({.children = {
                          IconButton({.key = ValueKey("timesheet-previous"),
                                      .onPressed = [this] { _previousWeek(); },
                                      .child = Icon(Icons::chevron_left)}),
                          Expanded({.child = Column({
                                        .mainAxisSize = MainAxisSize::min,
                                        .children = {
                                            Text(monthDay(weekStart_) + " – " + monthDay(last),
                                                 {.style = theme.titleMedium()}),
                                            Text(current ? "Current week"
                                                         : std::to_string(weekStart_.year()),
                                                 {.style = sub})}})}),
                          IconButton({.key = ValueKey("timesheet-next"),
                                      .onPressed = current ? std::function<void()>()
                                                           : [this] { _nextWeek(); },
                                      .child = Icon(Icons::chevron_right)}),
                      }}),
    });
  }

  Widget totalsBar(BuildContext& context) {
    // Also covers a failed load, because _load clears the summaries when it fails.
    if (loading_ || summaries_.empty()) return Widget();
    const auto& theme = WexloomTheme::of(context);
    // Added up as Money and turned into text only at the end, so this bar rounds once and not once
    // per technician.
    Money hours, pay;
    for (const auto& s : summaries_) {
      hours += s.totalHours();
      pay += s.totalPay();
    }
    std::vector<Widget> items{
        Text(oneDecimal(hours) + " hrs", {.style = theme.titleMedium()}),
        Text(std::to_string(summaries_.size()) + " techs", {.style = theme.bodyMedium()})};
    // Left out when no one has any pay, so a team without hourly rates sees just the hours.
    if (pay > Money()) items.push_back(Text(money(pay), {.style = theme.titleMedium()}));
    // The empty expanded box takes up the free width and pushes the Detail switch to the right
    // edge.
    items.push_back(Expanded({.child = SizedBox({})}));
    items.push_back(Text("Detail", {.style = theme.bodyMedium()}));
    items.push_back(Switch({.key = ValueKey("timesheet-detail"),
                            .value = showDetail_,
                            .onChanged = [this](bool on) { setState([&] { showDetail_ = on; }); }}));
    return Container({.padding = EdgeInsets::symmetric(16, 8),
                      .color = theme.secondaryBackground(),
                      .child = Row({.spacing = 16, .children = std::move(items)})});
  }

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // The order matters: a failed load leaves the list empty too, and without this check first it
    // would read as a week with no sessions. _load clears the error when it starts, so Retry goes
    // to the spinner.
    if (loadError_) {
      TextStyle secondary = theme.bodyMedium();
      secondary.color = theme.secondaryText();
      return Center(Padding({
          .padding = EdgeInsets::all(24),
          .child = Column({
              .mainAxisAlignment = MainAxisAlignment::center,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(Icons::error_outline, {.size = 40, .color = theme.error()}),
                           Text(*loadError_, {.style = secondary, .textAlign = TextAlign::center}),
                           FilledButton({.key = ValueKey("timesheet-retry"),
                                         .onPressed = [this] { _load(); },
                                         .child = Text("Retry")})},
          }),
      }));
    }
    if (loading_) return Center(CircularProgressIndicator());
    if (summaries_.empty()) {
      return BaltruneEmptyState({.icon = kSchedule,
                                 .title = "No sessions this week",
                                 .message = "Time tracked via the job timer will appear here."});
    }
    std::vector<Widget> cards;
    for (const auto& s : summaries_) cards.push_back(techCard(theme, s));
    // The 96 at the bottom lets the last card scroll clear of the floating button.
    return ListView({.key = ValueKey("timesheet-list"),
                     .padding = EdgeInsets::fromLTRB(16, 12, 16, 96),
                     .children = std::move(cards)});
  }

  Widget techCard(const WexloomTheme& theme, const TechnicianSummary& s) {
    // Stays as it is for a technician with an empty name.
    std::string initial = "?";
    if (!s.name.empty()) {
      // The first character, whole even when it takes several bytes.
      std::size_t n = 1;
      while (n < s.name.size() && (static_cast<unsigned char>(s.name[n]) & 0xc0) == 0x80) ++n;
      // UTF-8 continuation bytes have the top bits 10, so the loop stops at the next character.
      // "É" is the bytes C3 89: 89 masked with C0 gives 80, so n becomes 2 and both bytes are
      // kept.
      initial = s.name.substr(0, n);
      // Only a one-byte character is put in upper case; changing single bytes of a longer one
      // would break it. The cast to unsigned char is needed because toupper is undefined for
      // negative values.
      if (n == 1) initial[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(initial[0])));
    }
    TextStyle name = theme.bodyLarge();
    name.fontWeight = 700;
    std::vector<Widget> chips{hourChip(oneDecimal(s.totalHours()) + "h total", std::nullopt, theme)};
    // Without overtime the regular hours equal the total, so the single total chip says it all.
    if (s.overtimeHours() > Money()) {
      chips.push_back(hourChip(oneDecimal(s.regularHours()) + "h reg", kRegularGreen, theme));
      chips.push_back(hourChip(oneDecimal(s.overtimeHours()) + "h OT", kOvertimeOrange, theme));
    }
    std::vector<Widget> head{CircleAvatar({.radius = 18, .child = Text(initial)}),
                             Expanded({.child = Column({
                                           .crossAxisAlignment = CrossAxisAlignment::start,
                                           .spacing = 4,
                                           .children = {Text(s.name, {.style = name}),
                                                        Wrap({.spacing = 6,
                                                              .runSpacing = 4,
                                                              .children = std::move(chips)})}})})};
    // Depends on the rate and not on the pay, so a technician without a rate shows hours alone.
    if (s.hourlyRate > Money()) {
      head.push_back(Text(money(s.totalPay()), {.style = theme.titleMedium()}));
    }
    std::vector<Widget> lines{Row({.spacing = 12, .children = std::move(head)})};
    if (showDetail_ && !s.entries.empty()) {
      TextStyle small = theme.bodySmall();
      small.color = theme.secondaryText();
      lines.push_back(Divider());
      for (const auto& e : s.entries) {
        // The title takes the remaining width and is cut with an ellipsis, so the date, times and
        // hours stay visible. The hours come from durationMinutes, not from the two times: 540
        // minutes divided by 60 shows as "9.0h", even if start and end lie further apart.
        lines.push_back(Row({
            .spacing = 8,
            .children = {Expanded({.child = Text(e.title, {.maxLines = 1,
                                                           .overflow = TextOverflow::ellipsis})}),
                         Text(e.date(), {.style = small}),
                         Text(e.startLabel() + " – " + e.endLabel(), {.style = small}),
                         Text(Money::divide(Money::fromInt(e.durationMinutes), Money::fromInt(60), 1)
                                      ->toString(1) +
                                  "h",
                              {.style = small})},
        }));
      }
    }
    return Container({
        .padding = EdgeInsets::all(12),
        .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                    .borderRadius = BorderRadius::circular(12)},
        .margin = EdgeInsets::fromLTRB(0, 0, 0, 12),
        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .spacing = 8,
                         .children = std::move(lines)}),
    });
  }

  // The newest load wins: a week changed during a load starts another one.
  Task<> _load() {
    // Each load takes the next number and may store its result only while that number is the
    // latest. If load 1 is still waiting when Previous starts load 2, then 1 no longer equals
    // generation_ and its result or error is dropped.
    const int generation = ++generation_;
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    // Copied before the wait, since the week field can change while the summaries are being built.
    const base::DateTime start = weekStart_;
    try {
      auto summaries = co_await service().buildSummaries(start, TimesheetService::weekEnd(start));
      // The screen may have closed during the wait, and setState needs a mounted state. An
      // outdated load also leaves loading_ alone, because the newer load is still using it.
      if (!mounted() || generation != generation_) co_return;
      setState([&] {
        summaries_ = std::move(summaries);
        loading_ = false;
      });
    } catch (...) {
      // Logged before the check below, so the failure of an outdated load still reaches the
      // console though not the screen.
      const std::string error = base::describeError(std::current_exception());
      base::debugConsole("TimesheetScreen._load: " + error);
      if (!mounted() || generation != generation_) co_return;
      setState([&] {
        // Takes the previous week's figures away, which also hides the totals and the floating
        // button while the error is shown.
        summaries_.clear();
        loading_ = false;
        loadError_ = "Could not load the timesheet: " + error;
      });
    }
  }

  void _previousWeek() {
    // No setState here, as _load calls it at once. There is no limit on how far back one can go.
    weekStart_ = TimesheetService::previousWeek(weekStart_);
    _load();
  }

  void _nextWeek() {
    const base::DateTime candidate = TimesheetService::nextWeek(weekStart_);
    // A week that has not begun yet is refused here too, whatever the button's state: from the
    // current week the candidate starts in the future, so nothing changes and nothing is loaded.
    if (candidate.isAfter(base::DateTime::now())) return;
    weekStart_ = candidate;
    _load();
  }

  void notice(const std::string& text) {
    // Not awaited, so the caller goes on while the message is still showing.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  Task<> _showExportOptions() {
    if (summaries_.empty()) {
      notice(kNoData);
      co_return;
    }
    // Gives back the chosen format, or nothing when the sheet is closed through Cancel, which pops
    // without a value.
    auto format = co_await showModalBottomSheet<std::string>(
        context(), {.builder = [](BuildContext& c) {
          // The taps pop through the sheet's own context. They wrap the format in std::string so
          // that the value has the type the sheet was opened with; a bare literal would be a char
          // pointer.
          BuildContext* ctx = &c;
          return Column({
              .mainAxisSize = MainAxisSize::min,
              .children = {
                  ListTile({.key = ValueKey("timesheet-export-standard"),
                            .leading = Icon(kDownload),
                            .title = Text("Standard timesheet CSV"),
                            .subtitle = Text("Detail + summary for Gusto, ADP, etc."),
                            .onTap = [ctx] { Navigator::pop(*ctx, std::string("standard")); }}),
                  ListTile({.key = ValueKey("timesheet-export-qbo"),
                            .leading = Icon(kDownload),
                            .title = Text("QuickBooks Payroll CSV"),
                            .subtitle = Text("Employee / date / hours for QBO Time Tracking import"),
                            .onTap = [ctx] { Navigator::pop(*ctx, std::string("qbo")); }}),
                  ListTile({.key = ValueKey("timesheet-export-cancel"),
                            .leading = Icon(Icons::close),
                            .title = Text("Cancel"),
                            .onTap = [ctx] { Navigator::pop(*ctx); }}),
              }});
        },
         .backgroundColor = WexloomTheme::of(context()).secondaryBackground()});
    // The screen can be gone by the time a choice is made, and the export uses its state and
    // context.
    if (format && mounted()) co_await _exportCsv(*format);
  }

  // Runs in a fixed order: build the text, choose the folder, write the file, share it, then clean
  // up. The last step is reached after success and after failure.
  Task<> _exportCsv(std::string format) {
    if (summaries_.empty()) {
      notice(kNoData);
      co_return;
    }
    // Disables both export buttons until the end, so a second export cannot start from them
    // meanwhile.
    setState([&] { exporting_ = true; });
    // Any format other than "qbo" produces the standard file.
    const bool qbo = format == "qbo";
    const base::DateTime start = weekStart_;
    std::string folder;
    // Declared outside the try so that the clean-up can see it. It turns true only once the folder
    // exists, so if creating it fails nothing is removed.
    bool ownFolder = false;
    try {
      const std::string text = qbo ? TimesheetService::buildQuickBooksPayrollCsv(summaries_, start)
                                   : TimesheetService::buildCsv(summaries_, start);
      // A folder given by the owner must already exist, since opening the stream does not create
      // it. The file written there is kept.
      folder = widget().exportDir;
      if (folder.empty()) {
        folder = privateTempDir();
        ownFolder = true;
      }
      // Month and day of the week's start: a week from March 9 gives "timesheet_0309.csv".
      // Exporting the same week again into the same folder replaces the file.
      const std::string path = folder + "/" + (qbo ? "qbo_payroll" : "timesheet") + "_" +
                               twoDigits(start.month()) + twoDigits(start.day()) + ".csv";
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the check because buffered text may reach the disk only now; a full disk
        // would otherwise go unnoticed, and a cut-off file would be shared.
        out.close();
        if (!out) throw std::runtime_error("Could not write " + path);
      }
      ShareFile share = widget().share ? widget().share : ShareFile(shareFileOnDesktop);
      // Awaited, because the temporary folder is deleted below and the file has to be there until
      // sharing has finished.
      co_await share(SharedFile{
          path, "text/csv",
          std::string(qbo ? "QuickBooks Payroll — week of " : "Timesheet — week of ") +
              intl::formatDate("yMMMd", start.toLocal())});
    } catch (...) {
      // Failures in building, writing and sharing all end here. The notice needs the screen's
      // context, hence the check.
      if (mounted()) notice("Export failed: " + base::describeError(std::current_exception()));
    }
    if (ownFolder) {
      std::error_code ec;
      // The error_code form does not throw, so a folder that cannot be removed neither reports a
      // failed export nor skips the reset of exporting_ below.
      std::filesystem::remove_all(folder, ec);
    }
    if (mounted()) setState([&] { exporting_ = false; });
  }

  // A placeholder until initState sets it to the start of the week.
  base::DateTime weekStart_ = base::DateTime::now();
  std::vector<TechnicianSummary> summaries_;
  // True from the start, so the first build shows the spinner and not the message for an empty
  // week.
  bool loading_ = true;
  bool exporting_ = false;
  bool showDetail_ = false;
  std::optional<std::string> loadError_;
  int generation_ = 0;
};

}  // namespace

// A null service, an empty share function and an empty folder are all allowed: the state then uses
// the shared service, desktop sharing and a temporary folder of its own.
TimesheetScreen::TimesheetScreen(TimesheetService* service, ShareFile share, std::string exportDir,
                                 ui::Key key)
    : StatefulWidget(std::move(key)),
      service(service),
      share(std::move(share)),
      exportDir(std::move(exportDir)) {}

std::shared_ptr<ui::StateBase> TimesheetScreen::createState() const {
  return std::make_shared<TimesheetScreenState>();
}

}  // namespace app
