// The application library's entry point: the logger, the two error hooks and the links of the
// foundation services to the backend, then the bootstrap screen.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/auth/device_registration_service.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/custom_code/actions/auth_sign_out.h"
#include "app/main/bootstrap_app.h"
#include "app/main/my_app.h"
#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/network_access_service.h"
#include "app/services/foundation/supabase_log_backend.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/location/location_tracking_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/utils/network_image_loader.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "engine/channels/app_entry.h"
#include "engine/core/binding.h"
#include "engine/core/framework_errors.h"
#include "engine/render_gtk/run_app.h"

namespace app {
namespace {

BackendHooks backendHooks() {
  return BackendHooks{
      .client = []() -> std::shared_ptr<supabase::SupabaseClient> {
        return SupaLoom::isInitialized() ? SupaLoom::client() : nullptr;
      },
      .authUser = []() -> std::optional<LogBackend::User> {
        const auto& user = AuthService::instance().currentUser();
        if (!user) return std::nullopt;
        return LogBackend::User{user->id, user->email, user->userMetadata};
      },
      .organization = []() -> std::optional<LogBackend::Organization> {
        const auto& context = AuthService::instance().organizationContext();
        if (!context) return std::nullopt;
        return LogBackend::Organization{context->organizationId, context->organizationName,
                                        context->role};
      },
      .refreshOrganization = [] { return AuthService::instance().refreshOrganizationContext(); },
      .deviceId = []() -> base::Future<std::optional<std::string>> {
        co_return co_await DeviceRegistrationService::instance().getDeviceId();
      },
  };
}

void installBackendLinks() {
  SupabaseConfigService::instance().setStorage(std::make_shared<ChannelSecureStorage>());
  AppLogger::instance().setBackend(std::make_shared<SupabaseLogBackend>(backendHooks()));
  AnalyticsService::instance().setBackend(std::make_shared<SupabaseAnalyticsBackend>(backendHooks()));
  NetworkAccessService::instance().setBackend(std::make_shared<OrgNetworkAccessBackend>());
  installUnsyncedPush();
  QboAutoSyncService::instance().listenTo(InvoiceService::instance());
}

void installErrorHooks() {
  ui::setFrameworkErrorHandler([](std::exception_ptr e) {
    AppLogger::error("FrameworkError", base::describeError(e), e);
    QboAutoSyncService::markDirtyAfterError();
    ui::presentFrameworkErrorDefault(e);
  });
  base::setUnhandledErrorHandler([](std::exception_ptr e) {
    AppLogger::error("UncaughtError", base::describeError(e), e);
    QboAutoSyncService::markDirtyAfterError();
    base::debugConsole("Unhandled error: " + base::describeError(e));
  });
}

base::Future<void> start(ui::AppLaunch launch) {
  ensureDesktopSqliteFactory();
  try {
    installBackendLinks();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("Baltrune: backend links: ") + e.what());
  }
  // The keyring, the database and its migrations go on while the logger starts and the first
  // screen is built.
  app::BootstrapSteps::startEarly();
  try {
    co_await AppLogger::instance().init();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("AppLogger.init: ") + e.what());
  }
  installErrorHooks();
  ui::ImageLoader::install(makeAppImageLoader());
  // Listens for sign-ins from the start, so an opt-out of location sharing that did not reach the
  // backend is sent again once the session is restored.
  LocationTrackingService::instance();
  if (!ui::runApp(launch, ui::make<BootstrapApp>())) {
    base::debugConsole("Baltrune: no engine view to show the app in");
  }
}

}  // namespace
}  // namespace app

namespace {

// At a lower priority than the window's redraw, so the line follows the paint of the frame that
// asked for it.
void reportAfterPaint(base::Json event) {
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        std::printf("%s\n", static_cast<std::string*>(data)->c_str());
        std::fflush(stdout);
        return G_SOURCE_REMOVE;
      },
      new std::string(event.dump()), [](gpointer data) { delete static_cast<std::string*>(data); });
}

}  // namespace

UI_APP_ENTRY(const ui::AppLaunch* launch) {
  ui::attachToEngine(*launch);
  // The start-up bench times the way to the first page, reported as one line each; with
  // BALTRUNE_REPORT_LAID_OUT=<key> also the first painted frame that lays out the widget of that
  // key (a screen's content, which may load frames after the page).
  if (std::getenv("BALTRUNE_REPORT_FIRST_FRAME")) {
    std::printf("{\"event\":\"started\"}\n");
    std::fflush(stdout);
    const char* laidOut = std::getenv("BALTRUNE_REPORT_LAID_OUT");
    app::MyApp::setFirstPageFrameHook([key = std::string(laidOut ? laidOut : "")] {
      reportAfterPaint({{"event", "first-frame"}});
      if (key.empty()) return;
      ui::whenLaidOut(ui::ValueKey(key),
                      [key] { reportAfterPaint({{"event", "laid-out"}, {"key", key}}); });
    });
  }
  base::unawaited(app::start(*launch));
}
