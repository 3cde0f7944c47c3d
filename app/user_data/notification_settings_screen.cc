/*
 * Shows a list of notification switches once the stored values have been read, and writes each
 * flip back as it happens. Loading, a failed read and the list are three exclusive views chosen in
 * build from two flags. Loading and saving go through a pair of functions that default to the
 * preferences service, so either can be replaced. A flip changes the local copy first and saves
 * afterwards, while a counter of open saves drives the progress bar.
 */
#include "app/user_data/notification_settings_screen.h"

#include <exception>
#include <string>

#include "app/services/foundation/app_logger.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;
using Flag = UserNotificationPrefs::Flag;

class NotificationSettingsScreenState : public State<NotificationSettingsScreen> {
 public:
  // The two functions are filled in separately, so a caller may supply only one of them. This has
  // to happen before _load, which calls actions_.load without checking it.
  void initState() override {
    actions_ = widget().actions;
    if (!actions_.load)
      actions_.load = [] { return UserNotificationPreferencesService::instance().loadChecked(); };
    if (!actions_.save) {
      actions_.save = [](Flag flag, bool value) {
        return UserNotificationPreferencesService::instance().save(flag, value);
      };
    }
    (void)_load();
  }

  Widget build(BuildContext& context) override {
    Widget body;
    // Loading is tested first, so a retry replaces the error view with the spinner straight away.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("notification-settings-loading")}));
    } else if (loadFailed_) {
      body = failed(context);
    } else {
      // The bar shows while at least one save is open. Expanded gives the scrolling list the
      // height that is left, since a list inside a Column has no bound of its own.
      body = Column({.children = {saving_ ? LinearProgressIndicator(
                                                {.key = ValueKey("notification-settings-saving")})
                                          : Widget(),
                                  Expanded({.child = rows(context)})}});
    }
    return Scaffold({.appBar = BaltruneAppBar({.title = "Notifications"}), .body = body});
  }

 private:
  // Switches set from values never read would overwrite them: nothing is offered but a retry.
  Widget failed(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child = Column({.mainAxisSize = MainAxisSize::min,
                          .children = {Text("Couldn't load your notification settings.",
                                            {.key = ValueKey("notification-settings-error"),
                                             .style = theme.titleMedium()}),
                                       SizedBox({.height = 12}),
                                       FilledButton({.key = ValueKey("notification-settings-retry"),
                                                     .onPressed = [this] { (void)_load(); },
                                                     .child = Text("Retry")})}})}));
  }

  Widget rows(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    auto heading = [&](const char* title, const char* line) {
      return ListTile(
          {.title = Text(title, {.style = theme.titleMedium()}), .subtitle = Text(line)});
    };
    // Builds one switch row. The handler captures the state and the flag by value because it runs
    // after rows has returned. A disabled row gets no handler but still shows its stored value, so
    // turning the master switch off does not lose the other choices. An empty subtitle string
    // leaves the second line out; the pointer itself must not be null.
    auto toggle = [&](const char* key, Flag flag, const char* title, const char* subtitle,
                      bool enabled) {
      std::function<void(bool)> onChanged;
      if (enabled) onChanged = [this, flag](bool on) { (void)_change(flag, on); };
      return SwitchListTile({.key = ValueKey(key),
                             .value = prefs_.get(flag),
                             .onChanged = std::move(onChanged),
                             .title = Text(title),
                             .subtitle = *subtitle ? Text(subtitle) : Widget(),
                             .enabled = enabled});
    };
    // The master switch governs the five others, which are disabled as soon as it is flipped,
    // before the save has finished. Its own row is passed true, or it could not be turned on
    // again.
    const bool on = prefs_.notificationsEnabled;
    return ListView({.key = ValueKey("notification-settings-list"),
                     .padding = EdgeInsets::symmetric(8, 0),
                     .children = {
                         toggle("notifications-enabled", Flag::notificationsEnabled,
                                "Notifications enabled", "Master switch for all alerts", true),
                         Divider(),
                         heading("Channels", "How you receive alerts"),
                         toggle("push-enabled", Flag::pushEnabled, "Push notifications",
                                "Alerts on this device", on),
                         toggle("email-enabled", Flag::emailEnabled, "Email notifications",
                                "Alerts sent to your account email", on),
                         Divider(),
                         heading("Event types", "Portal activity for owners and admins"),
                         toggle("quote-accepted", Flag::quoteAccepted, "Quote accepted", "", on),
                         toggle("quote-declined", Flag::quoteDeclined, "Quote declined", "", on),
                         toggle("job-signoff", Flag::jobSignoff, "Job completion sign-off", "", on),
                     }});
  }

  // Used by the first load and by the retry button. Both flags are reset together, so the error
  // view cannot linger during a new attempt.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      loadFailed_ = false;
    });
    const auto result = co_await actions_.load();
    setState([&] {
      // Stored even when the result carries an error; build then shows the error view, so these
      // values never reach a switch.
      prefs_ = result.prefs;
      loadFailed_ = result.error.has_value();
      loading_ = false;
    });
  }

  // Updates the screen before the save, so the switch moves at once. Each call sends only its own
  // flag, and several may be open at the same time.
  Task<> _change(Flag flag, bool value) {
    setState([&] {
      prefs_ = prefs_.copyWith(flag, value);
      // A counter rather than a flag because saves can overlap: two quick flips take it to 2, the
      // first to finish brings it to 1 with the bar still showing, and the second brings it to 0.
      ++saving_;
    });
    try {
      co_await actions_.save(flag, value);
    } catch (...) {
      // The switch keeps its new place; the failure goes to the log only.
      AppLogger::error("NotificationSettingsScreen", "Saving a notification switch failed",
                       std::current_exception());
    }
    // Reached after success and failure alike, since the handler above catches everything; every
    // increment thus gets its decrement.
    setState([&] { --saving_; });
  }

  // The state's own copy with the defaults filled in, taken once; the widget's copy may hold empty
  // functions.
  NotificationSettingsActions actions_;
  UserNotificationPrefs prefs_;
  // Starts as loading, so default preferences are not shown as if they had been read.
  bool loading_ = true, loadFailed_ = false;
  int saving_ = 0;
};

}  // namespace

// The parameter hides the member of the same name, so the move takes from the argument.
NotificationSettingsScreen::NotificationSettingsScreen(NotificationSettingsActions actions,
                                                       ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> NotificationSettingsScreen::createState() const {
  return std::make_shared<NotificationSettingsScreenState>();
}

}  // namespace app
