/*
 * Takes the launch link and the later links from a receiver and sends each through route, which
 * opens a router path, finishes a sign-in return or reports the link as ignored. The work runs in
 * coroutines that share one State; each holds a shared_ptr to it, so a suspended step can outlast
 * the handler. start subscribes to later links first and then awaits the launch link, which
 * askLaunchLink may have requested before. Failures end up on the debug console, and those of a
 * sign-in return that leave no usable session also lead to the login page.
 */
#include "app/services/deep_link/deep_link_handler.h"

#include <exception>
#include <optional>

#include "app/auth/multi_session_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "base/stream.h"
#include "engine/router/router.h"

namespace app {
namespace {

// Rethrowing is the way to reach the message inside an exception_ptr. The pointer must not be
// null, which is why the callers test failure first.
std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// A sign-in return carries a one-time code or tokens after "?" or "#"; the console gets the
// address without them.
std::string withoutSecrets(const std::string& link) {
  return link.substr(0, link.find_first_of("?#"));
}

// The order matters: client() is not asked for until the backend is known to be initialized.
bool clientHasSession() {
  return SupaLoom::isInitialized() && SupaLoom::client()->auth().currentSession().has_value();
}

}  // namespace

struct DeepLinkHandler::State {
  std::shared_ptr<DeepLinkReceiver> receiver;
  // Weak, so the handler does not keep a router alive after its owner has dropped it; go then does
  // nothing.
  std::weak_ptr<ui::Router> router;
  bool started = false;
  bool handlingAuthCallback = false;
  base::Subscription laterLinks;
  // Two levels of optional: the outer one is empty until the link has been asked for, the inner
  // one is empty when the answer is that there is no link.
  std::optional<base::Future<std::optional<std::string>>> launchLink;

  // Both an early ask and start come through here, and the kept future gives them the same answer.
  // If initialLink throws, nothing is stored and the next call asks again.
  base::Future<std::optional<std::string>> askLaunchLink() {
    if (!launchLink) launchLink = receiver->initialLink();
    return *launchLink;
  }

  void go(const std::string& location) const {
    if (auto r = router.lock()) r->go(location);
  }
};

namespace {

base::Future<void> handleAuthCallback(std::shared_ptr<DeepLinkHandler::State> state,
                                      std::string link);

// The parameters are taken by value because a coroutine may go on after its caller's variables are
// gone.
base::Future<void> route(std::shared_ptr<DeepLinkHandler::State> state, std::string text,
                         bool launchLink) {
  auto link = DeepLink::parse(text);
  if (link && DeepLinkConfig::isSupabaseAuthCallback(*link)) {
    // A sign-in return that reaches the running process comes from our web-view window, whose
    // sign-in flow takes its session; taking it here too would spend the one-time code twice.
    if (launchLink) co_await handleAuthCallback(state, text);
    co_return;
  }
  // Text that is no link and a link that maps to no page end the same way, as ignored.
  auto path = link ? DeepLinkConfig::routerPathFor(*link) : std::nullopt;
  if (!path) {
    base::debugConsole("DeepLinkHandler ignored: " + text);
    co_return;
  }
  base::debugConsole("DeepLinkHandler → " + *path);
  state->go(*path);
}

base::Future<void> handleAuthCallback(std::shared_ptr<DeepLinkHandler::State> state,
                                      std::string link) {
  // A second sign-in return that arrives while one is being finished is dropped, not queued.
  if (state->handlingAuthCallback) co_return;
  state->handlingAuthCallback = true;
  // Clears the flag on every way out, early co_return included. The raw pointer holds because the
  // state parameter lives until after the coroutine's locals are destroyed.
  struct ClearFlag {
    DeepLinkHandler::State* state;
    ~ClearFlag() { state->handlingAuthCallback = false; }
  } clear{state.get()};
  base::debugConsole("DeepLinkHandler auth callback ← " + withoutSecrets(link));

  std::exception_ptr failure;
  try {
    co_await SupaLoom::client()->auth().handleIncomingLink(link);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed exchange is reported but does not decide the outcome: the session check below does,
  // so a client that already holds a session carries on.
  if (failure) base::debugConsole("DeepLinkHandler getSessionFromUrl: " + describe(failure));

  if (!clientHasSession()) {
    base::debugConsole("DeepLinkHandler auth callback: no session");
    state->go("/LoginPage");
    co_return;
  }
  failure = nullptr;
  try {
    // The session is saved before the wait, and the route is read after it, since it depends on
    // what the wait makes ready. A throw from any of the three leads to the login page.
    co_await MultiSessionManager::instance().persistCurrentSession();
    co_await AuthService::instance().waitUntilPostLoginReady();
    state->go(AuthService::instance().postLoginRoute());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    base::debugConsole("DeepLinkHandler auth callback error: " + describe(failure));
    state->go("/LoginPage");
  }
}

base::Future<void> startWith(std::shared_ptr<DeepLinkHandler::State> state) {
  // Listening before the launch link is awaited, so that nothing arriving meanwhile is lost.
  std::weak_ptr<DeepLinkHandler::State> weak = state;
  std::exception_ptr failure;
  try {
    // The subscription lives in the state, so its callback holds the state weakly; a shared_ptr
    // here would form a cycle that keeps both alive.
    state->laterLinks = state->receiver->laterLinks().listen([weak](const std::string& link) {
      if (auto s = weak.lock()) base::unawaited(route(s, link, false));
    });
  } catch (...) {
    failure = std::current_exception();  // a view with no engine behind it (headless)
  }
  if (failure) base::debugConsole("DeepLinkHandler listen: " + describe(failure));
  failure = nullptr;
  std::optional<std::string> initial;
  try {
    initial = co_await state->askLaunchLink();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    base::debugConsole("DeepLinkHandler initial: " + describe(failure));
    co_return;
  }
  if (initial) co_await route(state, *initial, true);
}

}  // namespace

// Allocated once and never deleted, so it stays usable while other static objects are being
// destroyed at exit.
DeepLinkHandler& DeepLinkHandler::instance() {
  static auto* handler = new DeepLinkHandler(std::make_shared<AppLinksReceiver>());
  return *handler;
}

DeepLinkHandler::DeepLinkHandler(std::shared_ptr<DeepLinkReceiver> receiver)
    : state_(std::make_shared<State>()) {
  state_->receiver = std::move(receiver);
}

// Stops later links from being delivered. A coroutine already under way keeps its own reference to
// the state and may still finish.
DeepLinkHandler::~DeepLinkHandler() {
  state_->laterLinks.cancel();
}

base::Future<void> DeepLinkHandler::start(std::shared_ptr<ui::Router> router) {
  // A repeated call gets a finished future even while the first start is still waiting for the
  // launch link, and its router is ignored.
  if (state_->started) return base::readyFuture();
  state_->started = true;
  state_->router = router;
  return startWith(state_);
}

void DeepLinkHandler::askLaunchLink() {
  try {
    auto asked = state_->askLaunchLink();
    // Its failure is start's to report.
    asked.onComplete([] {});
  } catch (...) {
    // A receiver that cannot even ask: start meets the same failure and reports it.
    state_->launchLink.reset();
  }
}

std::optional<std::string> DeepLinkHandler::launchPath() const {
  const auto& asked = state_->launchLink;
  // get() is reached only for an answer that has arrived without an error, so this never waits or
  // throws for a pending or failed ask.
  if (!asked || !asked->isReady() || asked->hasError()) return std::nullopt;
  const std::optional<std::string>& text = asked->get();
  if (!text) return std::nullopt;
  auto link = DeepLink::parse(*text);
  if (!link || DeepLinkConfig::isSupabaseAuthCallback(*link)) return std::nullopt;
  return DeepLinkConfig::routerPathFor(*link);
}

bool DeepLinkHandler::started() const {
  return state_->started;
}

bool DeepLinkHandler::handlingAuthCallback() const {
  return state_->handlingAuthCallback;
}

}  // namespace app
