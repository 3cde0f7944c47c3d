/*
 * Shows the entries of the shared AppLogger as a dark console that follows new entries while it is
 * open. Nothing is cached here: each build asks the logger for its entries again, counts stubs and
 * errors and keeps those that match the chosen level. A listener, registered when the state starts
 * and removed when it ends, causes a rebuild per log call and then a scroll to the end. The
 * buttons start coroutines nobody waits for, which report back through snack bars.
 */
#include "app/admin/debug_log_screen.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/services/foundation/app_logger.h"
#include "base/debug_log.h"
#include "engine/core/binding.h"
#include "engine/core/clipboard.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// The console look, the same in light and dark.
constexpr Color kPage{0xff0d1117}, kBar{0xff161b22};
constexpr Color kStubCounter{0xfff9a825}, kErrorCounter{0xffc62828};
constexpr Color kOrange{0xffef6c00}, kRed{0xffc62828};
constexpr Color kStubMessage{0xfffff176}, kErrorMessage{0xffe57373};
const IconData kDevices{0xe1b1}, kDeviceInfo{0xe8a5}, kDeleteSweep{0xe16c};
constexpr const char* kConsoleFont = "monospace";

Color white(double opacity) {
  return Colors::white.withOpacity(opacity);
}

// Has no default case, so a compiler that checks enum switches can point here when a level is
// added. The white after the switch is reached only by a value outside the listed ones.
Color levelColor(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return Color(0xff9e9e9e);
    case LogLevel::info:
      return Color(0xff42a5f5);
    case LogLevel::warn:
      return Color(0xffffa726);
    case LogLevel::error:
      return Color(0xffef5350);
    case LogLevel::stub:
      return Color(0xfffdd835);
  }
  return Colors::white;
}

// The one text style of the console; without a weight, the choice is left to the surrounding
// style.
TextStyle mono(Color color, double size = 12, std::optional<int> weight = std::nullopt) {
  return TextStyle{
      .color = color, .fontSize = size, .fontWeight = weight, .fontFamily = kConsoleFont};
}

// One entry as one wrapping line: time, level, tag and message.
Widget LogRow(const LogEntry& entry) {
  // Cuts the time of day out of the ISO text: ten characters of date and the "T" make 11, and the
  // next eight are the clock, so "2026-03-05T09:07:12" gives "09:07:12". substr throws if the text
  // is shorter than 11.
  const std::string time = entry.timestamp.toIso8601String().substr(11, 8);
  // Only stubs and errors tint the whole message; for the other levels the colour of the label has
  // to do.
  const Color message = entry.level == LogLevel::stub    ? kStubMessage
                        : entry.level == LogLevel::error ? kErrorMessage
                                                         : white(0.70);
  return Padding(
      {.padding = EdgeInsets::symmetric(12, 2),
       .child = RichText(TextSpan{.style = mono(white(0.70)),
                                  .children = {
                                      {.text = time + " ", .style = mono(white(0.38))},
                                      {.text = std::string(logLevelLabel(entry.level)) + " ",
                                       .style = mono(levelColor(entry.level), 12, 700)},
                                      {.text = "[" + entry.tag + "] ", .style = mono(white(0.54))},
                                      {.text = entry.message, .style = mono(message)},
                                  }})});
}

Widget Counter(const std::string& text, Color fill, Color ink) {
  return Container({
      .alignment = Alignments::center,
      .padding = EdgeInsets::symmetric(8, 2),
      .decoration = BoxDecoration{.color = fill, .borderRadius = BorderRadius::circular(10)},
      .margin = EdgeInsets::symmetric(3, 14),
      .child = Text(text, {.style = mono(ink, 11, 700)}),
  });
}

// Owns only what belongs to the view: the chosen level, the scroll position and its registration
// with the logger.
class DebugLogScreenState : public State<DebugLogScreen> {
 public:
  void initState() override {
    scroll_ = ScrollController::create();
    logger_ = AppLogger::shared();
    // The listener holds a bare pointer to this state, so it must not outlast it; dispose() takes
    // it away by the id kept here. The logger is kept as a member so that both calls reach the
    // same one.
    listener_ = logger_->addListener([this] { onNewLog(); });
  }

  void dispose() override { logger_->removeListener(listener_); }

  Widget build(BuildContext& context) override {
    const std::vector<LogEntryPtr> entries = logger_->entries();
    std::size_t stubs = 0, errors = 0;
    std::vector<LogEntryPtr> shown;
    // Counts over all entries, before the filter: with "warn" chosen and three errors in the log,
    // the bar still says "3 errors". The comparisons add 0 or 1.
    for (const auto& e : entries) {
      stubs += e->level == LogLevel::stub;
      errors += e->level == LogLevel::error;
      if (!filter_ || e->level == *filter_) shown.push_back(e);
    }
    // The back button's handler runs after build has returned, so it copies this pointer instead
    // of referring to anything local.
    BuildContext* ctx = &context;

    std::vector<Widget> actions;
    // A counter at zero is left out altogether, so a log without stubs or errors shows just the
    // buttons.
    if (stubs > 0)
      actions.push_back(Counter(std::to_string(stubs) + " stubs", kStubCounter, Colors::black));
    if (errors > 0)
      actions.push_back(Counter(std::to_string(errors) + " errors", kErrorCounter, Colors::white));
    // The tooltip doubles as the key, so two actions must not share one, and rewording a tooltip
    // also changes how the button is found.
    auto action = [&](const char* tooltip, IconData icon, std::function<void()> onPressed) {
      actions.push_back(IconButton({.key = ValueKey(tooltip),
                                    .onPressed = std::move(onPressed),
                                    .tooltip = tooltip,
                                    .child = Icon(icon, {.color = white(0.87)})}));
    };
    action("Send test ERROR (remote + GitHub)", Icons::bug_report, [this] { (void)sendTest(); });
    action("Copy device / user context", kDeviceInfo, [this] { (void)copyDebugContext(); });
    action("Copy all", Icons::content_copy, [this] { (void)copyAll(); });
    action("Share log file", Icons::share, [this] { (void)share(); });
    action("Clear logs", kDeleteSweep, [this] { (void)clear(); });

    // Tests the filtered list, so the text also appears when the log has entries but none of the
    // chosen level. In that case no list is attached to scroll_, which onNewLog() has to allow
    // for.
    Widget list = shown.empty()
                      ? Center(Text("No log entries yet.", {.style = mono(white(0.54), 13)}))
                      : ListViewBuilder({.controller = scroll_,
                                         .padding = EdgeInsets::symmetric(0, 6),
                                         .itemCount = static_cast<int>(shown.size()),
                                         .itemBuilder =
                                             [shown](BuildContext&, int i) {
                                               // Rows are built on demand after this build has
                                               // ended, so the callback holds its own copy of the
                                               // list. Row count and content thus stay in step even
                                               // if entries arrive in between.
                                               return LogRow(*shown[static_cast<std::size_t>(i)]);
                                             },
                                         .itemExtent = 20});

    return Scaffold({
        .appBar = AppBar({
            .leading = IconButton({.key = ValueKey("debug-log-back"),
                                   .onPressed = [ctx] {
                                     // Reached by a go, the page may be the only one.
                                     if (auto* router = Router::maybeOf(*ctx)) {
                                       router->safePop();
                                     } else {
                                       // Without a router above the page, it was pushed on a plain
                                       // navigator and is popped there.
                                       Navigator::pop(*ctx);
                                     }
                                   },
                                   .tooltip = "Back",
                                   .child = Icon(Icons::arrow_back, {.color = Colors::white})}),
            .automaticallyImplyLeading = false,
            .title = Text(
                "Debug Logs",
                {.style = TextStyle{.color = Colors::white, .fontSize = 18, .fontWeight = 600}}),
            .actions = std::move(actions),
            .backgroundColor = kBar,
            .foregroundColor = Colors::white,
        }),
        .body = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {banner(), levelBar(), Expanded({.child = list})},
        }),
        .backgroundColor = kPage,
    });
  }

 private:
  // The summary is read from the logger in each build. Tap and long press do the same, so either
  // gesture copies it.
  Widget banner() {
    return GestureDetector({
        .key = ValueKey("debug-context-banner"),
        .onTap = [this] { (void)copyDebugContext(); },
        .onLongPress = [this] { (void)copyDebugContext(); },
        .child = Container({
            .padding = EdgeInsets::symmetric(12, 10),
            .color = kBar,
            .child = Row({
                .crossAxisAlignment = CrossAxisAlignment::start,
                .spacing = 10,
                .children = {Icon(kDevices, {.size = 18, .color = white(0.54)}),
                             Expanded({.child = Text(logger_->debugContextSummary(),
                                                     {.style = mono(white(0.70), 11)})})},
            }),
        }),
    });
  }

  Widget levelBar() {
    std::vector<Widget> chips;
    auto chip = [&](const std::string& label, std::optional<LogLevel> level, Color color) {
      // Both sides are optionals: with no filter set, only "All", which carries no level, compares
      // equal. Exactly one chip is therefore selected at a time.
      const bool selected = filter_ == level;
      chips.push_back(Chip({
          .key = ValueKey("level-" + label),
          .label = Text(label, {.style = mono(selected ? color : white(0.54), 12,
                                              selected ? std::optional(700) : std::nullopt)}),
          .selected = selected,
          // Choosing the chosen chip again keeps it: there is no toggle.
          .onSelected = [this, level](bool) { setState([&] { filter_ = level; }); },
          .backgroundColor = Colors::transparent,
          .selectedColor = color.withOpacity(0.25),
          .borderColor = selected ? color : white(0.12),
      }));
    };
    chip("All", std::nullopt, white(0.54));
    for (LogLevel level :
         {LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::error, LogLevel::stub})
      chip(std::string(logLevelLabel(level)), level, levelColor(level));
    return Padding(
        {.padding = EdgeInsets::symmetric(8, 6),
         .child = SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                                       .spacing = 6,
                                                       .children = std::move(chips)})})});
  }

  // Runs inside every logging call: rebuild, then bring the newest entry into view once drawn.
  void onNewLog() {
    if (!mounted()) return;
    // No field changes here; the call only asks for a build, which fetches the new entry from the
    // logger.
    setState();
    // The callback runs after a later frame, when the screen may be gone. A weak pointer lets the
    // state go in the meantime, while the shared controller is kept alive by its copy.
    std::weak_ptr<StateBase> weak = weak_from_this();
    auto scroll = scroll_;
    // The scroll has to wait for the frame: the extent grows only once the new row is laid out, so
    // reading it now would stop one row, 20 high, short of the end. Entries hidden by the filter
    // cause the scroll too.
    Binding::instance().addPostFrameCallback([weak, scroll] {
      auto self = weak.lock();
      // Checked again because time has passed; hasClients is false while the empty text stands in
      // place of the list.
      if (!self || !self->mounted() || !scroll->hasClients()) return;
      base::unawaited(scroll->animateTo(scroll->maxScrollExtent(), std::chrono::milliseconds(150),
                                        Curves::easeOut));
    });
  }

  void notice(const std::string& text, base::Duration duration,
              std::optional<Color> color = std::nullopt) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = duration, .backgroundColor = color})));
  }

  Task<> copyDebugContext() {
    // The notice waits for the clipboard, so it does not announce a copy that is still under way.
    co_await Clipboard::setText(logger_->debugContextSummary());
    notice("Device / user context copied.", std::chrono::seconds(4));
  }

  // The whole ring, whatever level is chosen.
  Task<> copyAll() {
    std::string text;
    for (const auto& e : logger_->entries()) {
      // The break goes between entries, not after the last: two entries give one line break, and
      // an empty log copies an empty text.
      if (!text.empty()) text += "\n";
      text += e->toString();
    }
    co_await Clipboard::setText(std::move(text));
    notice("Log copied to clipboard.", std::chrono::seconds(4));
  }

  Task<> share() {
    std::optional<std::string> file = logger_->logFile();
    std::error_code ec;
    // Covers both a logger without a file and a path where nothing exists. With the error code
    // passed in, a failing lookup answers false instead of throwing and ends in the same notice.
    if (!file || !std::filesystem::exists(*file, ec)) {
      notice("No log file found.", std::chrono::seconds(4));
      co_return;
    }
    // A share function handed to the widget wins; the desktop one is used only when none was
    // given.
    ShareFile share = widget().share ? widget().share : ShareFile(shareFileOnDesktop);
    // Runs to its end also when the screen closes meanwhile; nothing is shown either way.
    base::unawaited(shareLogFile(std::move(share), *file));
  }

  // Static with parameters taken by value: the coroutine keeps its own copies and touches no
  // member, which is what lets it outlive the screen. It catches errors itself because its caller
  // drops the future.
  static base::Future<void> shareLogFile(ShareFile share, std::string path) {
    try {
      co_await share(SharedFile{std::move(path), "text/plain", "Baltrune debug log"});
    } catch (const std::exception& e) {
      base::debugConsole(std::string("DebugLogScreen._share: ") + e.what());
    }
  }

  Task<> clear() {
    std::optional<bool> yes = co_await showDialog<bool>(
        context(), {.builder = [](BuildContext& c) {
          BuildContext* dialog = &c;
          return AlertDialog({
              .title = Text("Clear debug logs?"),
              .content = Text("This clears the on-screen log and the local log file."),
              .actions = {TextButton({.onPressed = [dialog] { Navigator::pop(*dialog, false); },
                                      .child = Text("Cancel")}),
                          TextButton({.onPressed = [dialog] { Navigator::pop(*dialog, true); },
                                      .child = Text("Clear")})},
          });
        }});
    // Closing the dialog without a choice yields no value and counts as Cancel.
    if (!yes.value_or(false)) co_return;
    // Waits until the logger is empty, so the build asked for next finds no old entries.
    co_await logger_->clearAll();
    setState();
  }

  Task<> sendTest() {
    RemoteLogFlushResult r = co_await AppLogger::runChecklistSmokeTest();
    const auto seconds = std::chrono::seconds(12);
    // The attempted > 0 part matters: with nothing pending, 0 of 0 would pass as a full success.
    // Three of three without an error counts; two of three ends in the red "(2/3)" message.
    const bool allUploaded = r.attempted > 0 && r.uploaded == r.attempted && !r.firstError;
    if (allUploaded && !r.githubError) {
      // Both halves worked here, but without an issue address the message turns orange, as there
      // is no link to show.
      if (r.githubUrl)
        notice("Uploaded + GitHub " + r.githubAction.value_or("ok") + ": " + *r.githubUrl, seconds);
      else
        notice("Uploaded " + std::to_string(r.uploaded) +
                   " ERROR to Remote Logs. GitHub response had no issue URL — check Edge "
                   "Function logs.",
               seconds, kOrange);
    } else if (allUploaded) {
      // githubError must hold a value at this point, because the branch above took each full
      // upload without one.
      notice("Uploaded to Remote Logs, but GitHub failed: " + *r.githubError, seconds, kOrange);
    } else if (r.attempted > 0) {
      // Also taken when the counts match but an error was reported, so the figures alone may look
      // complete.
      notice("Remote upload failed (" + std::to_string(r.uploaded) + "/" +
                 std::to_string(r.attempted) + "). " + r.firstError.value_or("Unknown error"),
             seconds, kRed);
    } else {
      notice("Test logged locally, but nothing was pending to upload. Try again.", seconds, kRed);
    }
  }

  // No value means that all levels are shown.
  std::optional<LogLevel> filter_;
  std::shared_ptr<ScrollController> scroll_;
  std::shared_ptr<AppLogger> logger_;
  base::Listenable::ListenerId listener_ = 0;
};

}  // namespace

// In the initialiser the inner name is the parameter and the outer one the member. An empty
// function may be passed; it is replaced when the user shares, not here.
DebugLogScreen::DebugLogScreen(ShareFile share, ui::Key key)
    : StatefulWidget(std::move(key)), share(std::move(share)) {}

std::shared_ptr<ui::StateBase> DebugLogScreen::createState() const {
  return std::make_shared<DebugLogScreenState>();
}

}  // namespace app
