// The first screen of every window: starts the services one after another under a status line,
// then gives way to the root view for the rest of the run, or stays on the failure it met.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/workspace/workspace.h"
#include "base/clock.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// The start-up steps in their order; each real one unless a test gives another.
struct BootstrapSteps {
  std::function<void()> askLaunchLink;                   // asked at once, answered meanwhile
  std::function<base::Future<void>()> connect;           // "Connecting…"
  std::function<base::Future<void>()> openDatabase;      // "Preparing offline storage…", started
                                                         // beside the connect
  std::function<base::Future<void>()> loadAccounts;
  std::function<base::Future<void>()> loadPhotoProvider;
  std::function<base::Future<void>()> restoreSignIn;     // "Signing in…", capped
  std::function<void()> forceAuthReady;                  // when the cap or an error cut it short
  std::function<base::Future<void>()> loadTimer;         // "Almost ready…"
  std::function<base::Future<void>()> loadTheme;
  std::function<base::Future<void>()> loadLanguage;
  std::function<base::Future<void>()> loadAppState;
  std::function<base::Future<std::optional<SubWindowLaunchConfig>>()> readLaunchConfig;
  std::function<ui::Widget(std::optional<SubWindowLaunchConfig>)> buildRoot;
  base::Duration signInCap = std::chrono::seconds(15);

  static BootstrapSteps real();
  // Starts the real connect (which reads the kept session from the keyring) and the database's
  // open and migrations before the first screen is built; the real steps then join them.
  static void startEarly();
};

class BootstrapApp : public ui::StatefulWidget {
 public:
  explicit BootstrapApp(BootstrapSteps steps = BootstrapSteps::real())
      : steps(std::move(steps)) {}
  BootstrapSteps steps;
  std::shared_ptr<ui::StateBase> createState() const override;
};

inline constexpr const char* kStartupFailed = "Startup failed";

}  // namespace app
