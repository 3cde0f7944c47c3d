/*
 * Builds a window's root view: initState makes the router and ties it to deep links and the
 * workspace tabs, and build wraps the app in its observers. The launch config divides the windows:
 * without one this is the main window, which also takes on the background work, and with one it is
 * a sub-window that opens on the given route. initState hands callbacks to services that outlive
 * the State, and dispose clears the theme sink, route observer, due-work hook and locale listener.
 * The callback for the first frame can't be withdrawn that way and checks a shared flag instead.
 */
#include "app/main/my_app.h"

#include "app/admin/settings/settings_tiles.h"
#include "app/auth/auth_wrapper.h"
#include "app/custom_code/actions/init_connectivity_listener.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_service.h"
#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/deep_link/deep_link_handler.h"
#include "app/services/deep_link/deep_link_service.h"
#include "app/services/due_work/due_work_pass.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/job_auto_sync_observer.h"
#include "app/wexloom/nav/nav.h"
#include "app/workspace/workspace_shortcuts.h"
#include "app/workspace/workspace_tab_bar.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/call_resume_observer.h"
#include "app/widgets/mouse_back_button.h"
#include "app/widgets/post_call_log_sheet.h"
#include "engine/core/binding.h"
#include "engine/core/provider.h"
#include "engine/router/router_view.h"
#include "engine/widgets/material.h"

namespace app {

using namespace ui;

// The deleter does nothing on purpose: the default one would call delete on the singleton when the
// last holder lets go.
Widget AppStateProvider(Widget child) {
  // The app state lives for the process; the provider only borrows it.
  std::shared_ptr<WxAppState> state(&WxAppState::instance(), [](WxAppState*) {});
  return ChangeNotifierProvider<WxAppState>::create(std::move(state), std::move(child));
}

// Replaces eight colours of the Wexloom light theme and keeps the rest. The dark theme is used in
// build without such changes.
ThemeData rootLightTheme() {
  ThemeData theme = WexloomTheme::forBrightness(Brightness::light).toThemeData();
  // A reference, so the assignments below change the theme that is returned.
  ColorScheme& c = theme.colorScheme;
  c.primary = Color(0xff4b986c);
  c.onPrimary = Colors::white;
  c.secondary = Color(0xff0f172a);
  c.onSecondary = Colors::white;
  c.error = Color(0xffb00020);
  c.onError = Colors::white;
  c.surface = Colors::white;
  c.onSurface = Color(0xff0f172a);
  return theme;
}

std::shared_ptr<StateBase> MyApp::createState() const { return std::make_shared<MyAppState>(); }

namespace {
std::function<void()>& firstPageFrameHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

// Has to be called before the root view's first frame, which is when the hook is looked for.
void MyApp::setFirstPageFrameHook(std::function<void()> hook) {
  firstPageFrameHook() = std::move(hook);
}

// Returns a reference, so it throws where no MyAppState is above the context instead of giving
// null.
MyAppState& MyApp::of(BuildContext& context) {
  if (auto* state = context.findAncestorState<MyAppState>()) return *state;
  throw std::logic_error("MyApp.of: no root view above");
}

void MyAppState::initState() {
  // The bootstrap awaits loadTheme before it builds the root, so the mode is there to be read.
  themeMode_ = WexloomTheme::themeMode();
  // Holds a bare this, which is why dispose has to clear the sink.
  SettingsTilesBuilder::setThemeModeSink([this](ThemeMode mode) { setThemeMode(mode); });
  installPostCallLogSheet(appNavigatorKey());
  AppStateNotifier& notifier = AppStateNotifier::instance();
  const auto& config = widget().launchConfig;
  router_ = createRouter(notifier, {
      // A launch link's page is the first one, rather than home with the link's page after it.
      .initialRoute = config ? std::optional<std::string>(config->route)
                             : DeepLinkHandler::instance().launchPath(),
      .wrapper = [](BuildContext&, Widget child) {
        return MouseBackButton({
            .navigatorKey = appNavigatorKey(),
            .child = CallResumeObserver(
                {.child = WorkspaceShortcuts(WorkspaceAppOverlay(std::move(child)))}),
        });
      },
  });
  DeepLinkService::instance().attach(router_);
  localeListener_ = LocaleService::instance().addListener([this] {
    // Nothing to change in the State: build reads the locale from LocaleService again.
    if (mounted()) setState([] {});
  });
  // Before the strip's session starts: a further window restores and saves only its own tabs.
  WorkspaceTabService::instance().setWindowId(config ? config->windowId : 0);
  routeObserver_ = std::make_unique<WorkspaceRouteObserver>(router_, &appNavigatorKey());
  routeObserver_->attach();
  // Stays empty in a sub-window, hence the check before dispose calls it.
  if (!config) releaseDueWork_ = installDueWorkOnConnectivity();
  Binding::instance().addPostFrameCallback([this, alive = alive_] {
    // The frame may come after dispose, so the captured flag is read before anything is reached
    // through this.
    if (!*alive) return;
    // Taken out before it is called, so a later root view in the same process doesn't run it
    // again.
    if (auto hook = std::exchange(firstPageFrameHook(), nullptr)) hook();
    if (AuthService::instance().currentUser()) {
      WorkspaceTabService::instance().ensureHomeTab(true);
    }
    const auto& launch = widget().launchConfig;
    if (launch) {
      // initialRoute carries only the path, so this second go is what delivers extra to the page.
      // A config for "/finance" with an empty object goes there without one.
      if (launch->extra && !launch->extra->empty()) {
        router_->go(launch->route, *launch->extra);
      } else {
        router_->go(launch->route);
      }
    }
  });
}

void MyAppState::dispose() {
  *alive_ = false;
  SettingsTilesBuilder::setThemeModeSink(nullptr);
  if (routeObserver_) routeObserver_->detach();
  if (releaseDueWork_) releaseDueWork_();
  if (localeListener_) LocaleService::instance().removeListener(*localeListener_);
}

void MyAppState::setThemeMode(ThemeMode mode) {
  // Returns before the save as well, so a mode set with no view mounted is not kept.
  if (!mounted()) return;
  setState([&] { themeMode_ = mode; });
  // Not awaited: the new mode is on screen without waiting for the save.
  base::unawaited(WexloomTheme::saveThemeMode(mode));
}

Widget MyAppState::build(BuildContext&) {
  Widget app = App({
      .navigatorKey = appNavigatorKey(),
      .theme = rootLightTheme(),
      .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
      .themeMode = themeMode_,
      .locale = LocaleService::instance().locale(),
      .supportedLocales = {{"en", ""}, {"es", ""}},
      .localizationsDelegates = AppLocalizations::delegates(),
      .navigatorBuilder = [router = router_](BuildContext&) {
        return RouterView({.router = router, .navigatorKey = appNavigatorKey()});
      },
  });
  // Background passes run in the main window only; a sub-window pushes its own edits.
  if (!widget().launchConfig) app = JobAutoSyncObserver({.child = std::move(app)});
  // Present in both kinds of window and told which one it is in, unlike the job observer above.
  app = QboAutoSyncObserver({.child = std::move(app), .mainWindow = !widget().launchConfig});
  // From the outside in: AuthWrapper, QboAutoSyncObserver, JobAutoSyncObserver in the main window,
  // then App. They all sit above the navigator, so moving between pages doesn't replace them.
  return AuthWrapper({.child = std::move(app),
                      .startConnectivity = [] { base::unawaited(initConnectivityListener()); }});
}

}  // namespace app
