/*
 * Runs start-up as one coroutine behind a status screen and swaps in the root view at its end.
 * startEarly can begin the connect and the database open before there is a screen, and the
 * matching real steps then take over those futures. BootstrapAppState::boot awaits the steps in
 * turn and ends by setting either root_ or error_, from which build picks what to show. The
 * coroutine can outlive its State, so it works on its own copy of the steps and checks a shared
 * flag before touching the State. Sign-in restoration is the one awaited step whose failure
 * doesn't end the sequence.
 */
#include "app/main/bootstrap_app.h"

#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/l10n/locale_service.h"
#include "app/main/my_app.h"
#include "app/services/deep_link/deep_link_handler.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/notify/notification_session_hooks.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/photo_session_hooks.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/services/timer_notification/job_timer_notification_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// What startEarly began, handed once to the step that would start it.
struct EarlyStart {
  // Filled by startEarly and emptied by the step that takes the future over.
  std::optional<base::Future<void>> connect;
  std::optional<base::Future<void>> database;
};

// One record for the process, made on first use, so startEarly and the steps from real() reach the
// same futures.
EarlyStart& early() {
  static EarlyStart started;
  return started;
}

// Hands over the early future if there is one, otherwise begins the work now. The slot is empty
// afterwards, so a second bootstrap in the same process starts the work itself.
base::Future<void> joinOrStart(std::optional<base::Future<void>>& started,
                               const std::function<base::Future<void>()>& start) {
  if (!started) return start();
  auto work = std::move(*started);
  // Moving out of an optional leaves it engaged, so without the reset the next caller would be
  // given the moved-from future.
  started.reset();
  return work;
}

base::Future<void> connectReal() { return SupaLoom::initialize(); }
base::Future<void> openDatabaseReal() { return SQLiteManager::instance().initialize(); }

}  // namespace

// A slot that is already filled is left alone, so calling this twice before the steps run begins
// nothing new.
void BootstrapSteps::startEarly() {
  auto& started = early();
  if (!started.connect) started.connect = connectReal();
  if (!started.database) started.database = openDatabaseReal();
}

// The lambdas look the services up when they are run, so building the steps starts nothing.
// signInCap isn't set here and keeps its 15 seconds.
BootstrapSteps BootstrapSteps::real() {
  return BootstrapSteps{
      .askLaunchLink = [] { DeepLinkHandler::instance().askLaunchLink(); },
      .connect = [] { return joinOrStart(early().connect, connectReal); },
      .openDatabase = [] { return joinOrStart(early().database, openDatabaseReal); },
      .loadAccounts = [] { return MultiSessionManager::instance().initialize(); },
      .loadPhotoProvider = [] {
        // boot awaits this step before it begins restoreSignIn, so the hooks are in place by then.
        installPhotoSessionHooks();
        return JobAttachmentService::instance().loadPreferredProvider();
      },
      .restoreSignIn = [] { return AuthService::instance().initialize(); },
      .forceAuthReady = [] { AuthService::instance().ensureReadyForUi(); },
      .loadTimer = [] { return ActiveJobTimerService::instance().initialize(); },
      .loadTheme = [] { return WexloomTheme::initialize(); },
      .loadLanguage = [] { return LocaleService::instance().initialize(); },
      .loadAppState = [] { return WxAppState::instance().initializePersistedState(); },
      .readLaunchConfig = [] { return readSubWindowLaunchConfig(); },
      .buildRoot = [](std::optional<SubWindowLaunchConfig> config) {
        // One notification for the running timer: the main window puts it up, sub-windows do not.
        if (!config) JobTimerNotificationService::instance().follow(ActiveJobTimerService::instance());
        // Likewise one pop-up per new notification row.
        if (!config) installNotificationSessionHooks();
        return AppStateProvider(make<MyApp>(std::move(config)));
      },
  };
}

namespace {

constexpr Color kInk{0xff0f172a};
constexpr Color kBrand{0xff4b986c};

// An exception_ptr can only be read by throwing it again. What doesn't derive from std::exception
// has no text to give.
std::string errorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

// Shows root_ once that is set, whatever else is; before that the status line, with a spinner or,
// when error_ is set, the error icon.
class BootstrapAppState : public State<BootstrapApp> {
 public:
  // The flag is passed by value, so the coroutine holds a share of it that lasts after this State
  // is destroyed.
  void initState() override { base::unawaited(boot(this, alive_)); }
  void dispose() override { *alive_ = false; }

  Widget build(BuildContext&) override {
    if (root_) return root_;
    std::vector<Widget> lines{
        Text("Baltrune", {.key = ValueKey("bootstrap-name"),
                          .style = TextStyle{.color = kInk, .fontSize = 28, .fontWeight = 700,
                                             .letterSpacing = -0.5}}),
        SizedBox({.height = 28}),
        error_ ? Icon(Icons::error_outline, {.key = ValueKey("bootstrap-error-icon"),
                                             .size = 32, .color = kInk})
               : SizedBox({.width = 28, .height = 28,
                           .child = CircularProgressIndicator(
                               {.key = ValueKey("bootstrap-spinner"), .color = kBrand,
                                .strokeWidth = 2.5})}),
        SizedBox({.height = 16}),
        Text(status_, {.key = ValueKey("bootstrap-status"),
                       .style = TextStyle{.color = kInk.withOpacity(0.7)},
                       .textAlign = TextAlign::center}),
    };
    // status_ keeps the general line and this adds the exception's own text, such as "disk I/O
    // error while opening baltrune.db" under "Startup failed".
    if (error_) {
      lines.push_back(SizedBox({.height = 12}));
      lines.push_back(Text(*error_, {.key = ValueKey("bootstrap-error"),
                                     .style = TextStyle{.color = kInk.withOpacity(0.55),
                                                        .fontSize = 12},
                                     .textAlign = TextAlign::center}));
    }
    return App({
        .themeMode = ThemeMode::light,
        .supportedLocales = {{"en", "US"}},
        .home = Scaffold({.body = Center(Padding(
                              {.padding = EdgeInsets::all(24),
                               .child = Column({.mainAxisSize = MainAxisSize::min,
                                                .children = std::move(lines)})})),
                          .backgroundColor = Color(0xfff8fafc)}),
    });
  }

 private:
  // Only logged once the screen has gone; `this` is touched only while it is alive.
  static void setStatus(BootstrapAppState* self, const std::shared_ptr<bool>& alive,
                        std::string text) {
    // Has to come before the setState below, which moves text away.
    AppLogger::info("Bootstrap", text);
    if (!*alive) return;
    self->setState([&] { self->status_ = std::move(text); });
  }

  // Static: the sequence goes on after the screen has gone, and reaches it only while it is alive.
  static base::Future<void> boot(BootstrapAppState* self, std::shared_ptr<bool> alive) {
    // Its own copy: the steps may outlive the screen (a restoration past the cap, say).
    const auto own = std::make_shared<const BootstrapSteps>(self->widget().steps);
    const BootstrapSteps& steps = *own;
    // A throw from any step below lands in the one failure screen, whether it comes at the call or
    // from the awaited future.
    try {
      // May be left empty, unlike the other steps, which are called unchecked: an empty one throws
      // std::bad_function_call and ends on the failure screen.
      if (steps.askLaunchLink) steps.askLaunchLink();
      // The local database needs nothing of the backend: it opens while the client connects.
      auto connecting = started(steps.connect);
      // Going through started() matters here: a database step that throws at once must not get
      // ahead of the connect, which is awaited first.
      auto database = started(steps.openDatabase);
      database.onComplete([] {});  // its failure is shown only once the connect is through
      setStatus(self, alive, "Connecting…");
      co_await connecting;
      // Set only after the connect has succeeded, so a failed connect neither shows nor logs this
      // line.
      setStatus(self, alive, "Preparing offline storage…");
      co_await database;
      co_await steps.loadAccounts();
      co_await steps.loadPhotoProvider();
      setStatus(self, alive, "Signing in…");
      co_await restoreSignIn(own);
      setStatus(self, alive, "Almost ready…");
      co_await steps.loadTimer();
      co_await steps.loadTheme();
      co_await steps.loadLanguage();
      co_await steps.loadAppState();
      auto config = co_await steps.readLaunchConfig();
      // With the screen gone the services are up but buildRoot is skipped, and with it the hooks
      // that the real one installs for the main window.
      if (!*alive) co_return;
      // Built outside setState, so a throw from buildRoot leaves root_ empty and the failure can
      // be shown.
      Widget root = steps.buildRoot(std::move(config));
      AppLogger::info("Bootstrap", "App ready");
      self->setState([&] { self->root_ = std::move(root); });
    } catch (...) {
      auto e = std::current_exception();
      AppLogger::error("Bootstrap", kStartupFailed, e);
      // The error is in the log by now, even with no screen left to show it.
      if (!*alive) co_return;
      self->setState([&] {
        self->status_ = kStartupFailed;
        self->error_ = errorText(e);
      });
    }
  }

  // A step that throws as it starts fails like one that fails later.
  static base::Future<void> started(const std::function<base::Future<void>()>& step) {
    try {
      return step();
    } catch (...) {
      return base::Future<void>::failed(std::current_exception());
    }
  }

  // A time-out inside the restoration is its own failure, not the cap running out.
  static base::Future<void> ownFailures(base::Future<void> work) {
    try {
      co_await std::move(work);
    } catch (const base::TimeoutError& e) {
      // The new type keeps the text but no longer matches the TimeoutError handler in
      // restoreSignIn. A restoration that gives up by itself after 12 seconds is so logged as
      // failed, while one still pending at 15 is logged as timed out.
      throw std::runtime_error(e.what());
    }
  }

  // Never stops start-up: a restoration that fails or runs past the cap goes on in the
  // background while the app opens as the kept session says.
  static base::Future<void> restoreSignIn(std::shared_ptr<const BootstrapSteps> own) {
    const BootstrapSteps& steps = *own;
    try {
      // The cap ends the wait, not the work. A restoration that throws at the call, before it
      // returns a future, is caught here as well.
      co_await base::timeout(ownFailures(steps.restoreSignIn()), steps.signInCap);
    } catch (const base::TimeoutError&) {
      AppLogger::warn("Bootstrap", "Auth initialize timed out — continuing to UI");
      // Needed on both failing paths, not after a normal restoration. A throw from this call would
      // leave the function and end on boot's failure screen.
      steps.forceAuthReady();
    } catch (...) {
      AppLogger::error("Bootstrap", "Auth initialize failed — continuing to UI",
                       std::current_exception());
      steps.forceAuthReady();
    }
  }

  // A plain bool without a lock: boot has to resume on the thread that calls dispose.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Stands until boot's first setStatus and never reaches the log.
  std::string status_ = "Starting…";
  std::optional<std::string> error_;
  Widget root_;
};

}  // namespace

std::shared_ptr<StateBase> BootstrapApp::createState() const {
  return std::make_shared<BootstrapAppState>();
}

}  // namespace app
