/*
 * Keeps the signed-in user, the organization context and the onboarding flag in step with the
 * backend client's session. Client auth events are queued and handled one at a time; a sign-in
 * loads the context, copies the organization id to the app state, runs the hooks and stores the
 * context in the preferences, from which the next start can open before the backend answers.
 * Callers asking for the same user's context share a load that is still running. Because a
 * sign-out or account switch can happen during an await, the loading code checks again that its
 * user is still signed in before it writes state.
 */
#include "app/services/identity/auth_service.h"

#include <vector>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/local_workspace_service.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/onboarding_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/identity/technician_roster_service.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "platform/prefs/preferences.h"

namespace app {

namespace {

// Null and any non-string value give nullopt. Callers read members with a null default, so an
// absent column ends up the same way.
std::optional<std::string> textOf(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

// A string id is returned bare, since dump() would put quotes around it; a numeric id 42 becomes
// "42".
std::string idText(const base::Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Throws when the row has no "id"; the load that called it catches this and ends without a new
// context.
OrganizationContext _contextFrom(const base::Json& row, std::optional<std::string> role) {
  return OrganizationContext{idText(row.at("id")), textOf(row.value("name", base::Json())),
                             std::move(role)};
}

// The last context loaded on this device, with its user and onboarding state, so that the next
// start of that user opens on it before the backend answers.
constexpr const char* kKeptContextKey = "auth_kept_organization_context";

// The organization row by id, or the embedded one when the read finds none.
base::Future<base::Json> freshOrganization(const base::Json& embedded) {
  // Only an empty result falls back to the embedded row. A read that throws is not caught here and
  // fails the whole load.
  auto query = SupaLoom::client()->from("organizations");
  query.select("id, name").eq("id", idText(embedded.at("id"))).limit(1);
  auto row = co_await query.maybeSingle();
  co_return row ? *row : embedded;
}

}  // namespace

// The instance is never destroyed, so listeners and coroutines that captured `this` cannot outlive
// it.
AuthService& AuthService::instance() {
  static AuthService* service = new AuthService();
  return *service;
}

// Changes only the member and notifies; the app state and the kept copy in the preferences stay as
// they were.
void AuthService::setOrganizationContext(std::optional<OrganizationContext> context) {
  organizationContext_ = std::move(context);
  notifyListeners();
}

void AuthService::setCurrentUser(std::optional<supabase::User> user) {
  currentUser_ = std::move(user);
}

// Takes over a session the client already holds without waiting for its event. It loads no
// context, and for the user already signed in it changes nothing.
void AuthService::adoptClientUser() {
  if (sessionAwaitsSecondFactor()) return;
  auto user = SupaLoom::client()->auth().currentUser();
  if (!user || isSignedIn(user->id)) return;
  forgetOtherUser(user->id);
  currentUser_ = std::move(user);
}

// With no current user, or with the same id, nothing is cleared, so a token refresh does not lose
// the loaded context.
void AuthService::forgetOtherUser(const std::string& userId) {
  // Another account's session (a switch): nothing loaded for the previous user may stay.
  if (currentUser_ && currentUser_->id != userId) clearSignedInState();
}

bool AuthService::sessionAwaitsSecondFactor() {
  // Guards the client() call below, because this can be asked before the backend client is set up.
  if (!SupaLoom::isInitialized()) return false;
  const auto& session = SupaLoom::client()->auth().currentSession();
  return session && session->awaitsSecondFactor();
}

// The user is adopted first, then a context is found, and only then is the service marked ready. A
// failed context load is logged and the start still completes, signed in but without a context.
base::Future<void> AuthService::initialize() {
  if (isInitialized_) co_return;
  adoptClientUser();
  bool refreshKept = false;
  if (!currentUser_) {
    base::debugConsole("AuthService.initialize: no persisted session");
  } else {
    base::debugConsole("AuthService.initialize: restoring session for " + currentUser_->id);
    // True means the start continues without waiting for the backend; false makes it wait for a
    // full load.
    refreshKept = co_await openOnKeptContext(currentUser_->id);
    if (!refreshKept) {
      try {
        co_await _loadOrganizationContext(currentUser_->id);
      } catch (const std::exception& e) {
        base::debugConsole(std::string("AuthService.initialize: org context failed: ") + e.what());
      }
    }
  }
  ensureAuthSubscription();
  isInitialized_ = true;
  notifyListeners();
  base::debugConsole(std::string("AuthService.initialize: ready (loggedIn=") +
                     (currentUser_ ? "true" : "false") + ")");
  // The kept context is shown meanwhile; the fresh one replaces it and notifies.
  if (refreshKept) base::unawaited(refreshOrganizationContext());
}

// Accepts the kept entry only when it is a JSON object, belongs to `userId` and names a non-empty
// organization. Anything else returns false and leaves the state untouched, so another account's
// entry is never shown.
base::Future<bool> AuthService::openOnKeptContext(std::string userId) {
  try {
    auto store = co_await prefs::Preferences::getInstance();
    const auto text = store->getString(kKeptContextKey);
    const auto kept = text ? base::json::tryParse(*text) : std::nullopt;
    // The sign-in is checked again because the user may have changed while the preferences were
    // being opened.
    if (!kept || !kept->is_object() || !isSignedIn(userId)) co_return false;
    const auto member = [&](const char* name) { return textOf(kept->value(name, base::Json())); };
    const auto org = member("organization_id");
    if (member("user_id") != userId || !org || org->empty()) co_return false;
    organizationContext_ = OrganizationContext{*org, member("organization_name"), member("role")};
    const base::Json onboarding = kept->value("needs_onboarding", base::Json());
    // A missing or non-boolean value counts as no onboarding needed.
    needsOnboarding_ = onboarding.is_boolean() && onboarding.get<bool>();
    _syncToAppState();
    base::debugConsole("AuthService.initialize: kept org context (org=" + *org +
                       "), refreshing it");
    co_return true;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("AuthService: kept org context unreadable: ") + e.what());
    co_return false;
  }
}

// Reads organizationContext_ and needsOnboarding_ from the members, so both must be settled for
// `userId` before the call. A failure is only logged, as the context in memory does not depend on
// the stored copy.
base::Future<void> AuthService::keepContext(std::string userId) {
  try {
    auto store = co_await prefs::Preferences::getInstance();
    // A write syncs the file on the main thread, and most loads keep what is kept already (the
    // refresh behind every signed-in start): only a change is written.
    if (!organizationContext_) {
      // Without a context the old entry has to go, or the next start would open on an organization
      // the user no longer has.
      if (store->containsKey(kKeptContextKey)) co_await store->remove(kKeptContextKey);
      co_return;
    }
    const auto orNull = [](const std::optional<std::string>& t) {
      return t ? base::Json(*t) : base::Json();
    };
    const base::Json kept = {{"user_id", userId},
                             {"organization_id", organizationContext_->organizationId},
                             {"organization_name", orNull(organizationContext_->organizationName)},
                             {"role", orNull(organizationContext_->role)},
                             {"needs_onboarding", needsOnboarding_}};
    const std::string text = kept.dump();
    std::optional<std::string> stored;
    try {
      stored = store->getString(kKeptContextKey);
    } catch (const prefs::PreferenceTypeError&) {
      // Not text: written over below.
    }
    // An absent entry leaves `stored` empty, which differs from any text, so the first context is
    // written; an identical text is skipped.
    if (stored != text) co_await store->setString(kKeptContextKey, text);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("AuthService: org context not kept: ") + e.what());
  }
}

// Runs unawaited so that clearSignedInState can stay synchronous. Should the entry still be there
// when another user starts, the user_id check in openOnKeptContext rejects it.
void AuthService::forgetKeptContext() {
  base::unawaited([]() -> base::Future<void> {
    try {
      auto store = co_await prefs::Preferences::getInstance();
      co_await store->remove(kKeptContextKey);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("AuthService: kept org context not removed: ") + e.what());
    }
  }());
}

// Marks the service ready without awaiting or loading anything, so organizationContext_ may still
// be empty. A later initialize() then returns at once.
void AuthService::ensureReadyForUi() {
  adoptClientUser();
  ensureAuthSubscription();
  if (isInitialized_) return;
  isInitialized_ = true;
  notifyListeners();
  base::debugConsole("AuthService.ensureReadyForUi: forced ready");
}

void AuthService::ensureAuthSubscription() {
  // The flag keeps the clientReplaced listener from being registered twice, which would enqueue
  // each replacement twice. The subscription to a particular client is renewed separately in
  // subscribeToClient().
  if (subscribed_) return;
  subscribed_ = true;
  subscribeToClient();
  // A switch to another endpoint brings a client that is already signed in and sends no event
  // for it: its session counts as a sign-in (or its absence as a sign-out).
  SupaLoom::clientReplaced().addListener([this] {
    subscribeToClient();
    const auto& session = SupaLoom::client()->auth().currentSession();
    // These go through the queue like real events, so they wait behind whatever the previous
    // client still has in progress. With neither a session nor a current user nothing is enqueued,
    // and a switch while signed out runs no sign-out effects.
    if (session)
      enqueue({supabase::AuthChangeEvent::kSignedIn, session});
    else if (currentUser_)
      enqueue({supabase::AuthChangeEvent::kSignedOut, std::nullopt});
  });
}

void AuthService::subscribeToClient() {
  // The old subscription ends first, so a replaced client can no longer enqueue events.
  authSubscription_.cancel();
  if (!SupaLoom::isInitialized()) return;
  authSubscription_ = SupaLoom::client()->auth().onAuthStateChange().listen(
      [this](const supabase::AuthState& state) { enqueue(state); });
}

// eventChain_ is the handling of the last event, and each new event awaits it. A sign-out arriving
// during a sign-in's context load therefore runs after that load has finished or reached its cap.
void AuthService::enqueue(supabase::AuthState state) {
  eventChain_ = handleInTurn(eventChain_, std::move(state));
}

base::Future<void> AuthService::handleInTurn(base::Future<void> previous,
                                             supabase::AuthState state) {
  // Whatever became of the previous event must not stop this one.
  try {
    co_await previous;
  } catch (...) {
  }
  try {
    co_await onAuthStateChanged(std::move(state));
  } catch (...) {
    // Reported here rather than rethrown, so one failing handler does not end the chain.
    base::reportUnhandledError(std::current_exception());
  }
}

// Each case ends in `break`, so listeners are notified even for events that changed nothing. An
// event that needs a session but carries none is otherwise ignored.
base::Future<void> AuthService::onAuthStateChanged(supabase::AuthState state) {
  using Event = supabase::AuthChangeEvent;
  const bool withSession = state.session.has_value();
  switch (state.event) {
    case Event::kPasswordRecovery:
      if (!withSession) break;
      // The user is set but no context is loaded. While isPasswordRecovery_ is on, a kSignedIn
      // event skips the load too; completePasswordRecovery() catches up on it.
      currentUser_ = state.session->user;
      isPasswordRecovery_ = true;
      break;
    case Event::kSignedIn:
      if (!withSession) break;
      // Until the code is verified nobody is signed in; the login page asks for it.
      forgetOtherUser(state.session->user.id);
      // Comes after forgetOtherUser, so the previous account's data is already gone while the new
      // account still waits for its code.
      if (state.session->awaitsSecondFactor()) break;
      currentUser_ = state.session->user;
      if (!isPasswordRecovery_) {
        co_await _loadOrganizationContext(currentUser_->id);
        co_await MultiSessionManager::instance().persistCurrentSession();
        refreshBiometricToken("AuthService biometric token refresh (signedIn): ");
      }
      break;
    case Event::kSignedOut:
      // Local state is cleared before the notification hook is awaited, so a slow or failing hook
      // does not keep the old user visible.
      signedOutEffects();
      if (notificationHooks_.signedOut) {
        try {
          co_await notificationHooks_.signedOut();
        } catch (const std::exception& e) {
          base::debugConsole(std::string("AuthService notification stop error: ") + e.what());
        }
      }
      break;
    case Event::kTokenRefreshed:
      if (!withSession) break;
      forgetOtherUser(state.session->user.id);
      if (state.session->awaitsSecondFactor()) break;
      // Only the session changed: for the same user the loaded context stays and the organization
      // is not read again.
      currentUser_ = state.session->user;
      co_await MultiSessionManager::instance().persistCurrentSession();
      refreshBiometricToken("AuthService biometric token refresh: ");
      break;
    default:
      break;
  }
  notifyListeners();
}

void AuthService::refreshBiometricToken(std::string failurePrefix) {
  // The prefix is a parameter, not a capture: captures live in the closure, which is gone at the
  // end of this statement, while parameters are kept in the coroutine frame until it finishes.
  base::unawaited([](std::string prefix) -> base::Future<void> {
    try {
      co_await BiometricAuthService::instance().refreshStoredSessionIfEnabled();
    } catch (const std::exception& e) {
      base::debugConsole(prefix + e.what());
    }
  }(std::move(failurePrefix)));
}

void AuthService::signedOutEffects() {
  isPasswordRecovery_ = false;
  clearSignedInState();
  if (photoHooks_.signedOut) photoHooks_.signedOut();
  // signOut() clears the workspace itself; this covers sign-outs that reach the service only as an
  // event.
  base::unawaited([]() -> base::Future<void> {
    try {
      co_await LocalWorkspaceService::instance().clearOnSignOut();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("AuthService local workspace clear error: ") + e.what());
    }
  }());
}

base::Future<void> AuthService::completePasswordRecovery() {
  // Turned off before the awaits, so a kSignedIn event handled meanwhile loads the context again
  // as usual.
  isPasswordRecovery_ = false;
  if (!currentUser_ && !sessionAwaitsSecondFactor())
    currentUser_ = SupaLoom::client()->auth().currentUser();
  if (currentUser_ && !sessionAwaitsSecondFactor()) {
    co_await _loadOrganizationContext(currentUser_->id);
    co_await MultiSessionManager::instance().persistCurrentSession();
  }
  notifyListeners();
}

void AuthService::clearSignedInState() {
  // Resetting the user first makes the isSignedIn(userId) checks of loads still running fail, so
  // they write nothing into the cleared state. Listeners are notified while nobody is signed in,
  // and forgetOtherUser's callers set the new user only afterwards.
  currentUser_.reset();
  organizationContext_.reset();
  needsOnboarding_ = false;
  // A load still running for the old user must not be handed to the next one.
  pending_.reset();
  PermissionGroupService::instance().clear();
  WxAppState::instance().update([](WxAppState& s) { s.organizationId.reset(); });
  forgetKeptContext();
  notifyListeners();
}

base::Future<std::optional<OrganizationContext>> AuthService::_loadOrganizationContext(
    const std::string& userId) {
  // A second caller for the same user gets the running load's future, so its reads and hooks do
  // not run twice.
  if (pending_ && pending_->userId == userId) return pending_->result;
  const std::uint64_t generation = ++generations_;
  auto load = cappedLoad(userId, generation);
  // A load that is already finished must not be stored: cappedLoad has passed the point where it
  // clears pending_, and later callers would keep getting the old result.
  if (!load.isReady()) pending_ = PendingLoad{userId, generation, load};
  return load;
}

base::Future<std::optional<OrganizationContext>> AuthService::cappedLoad(std::string userId,
                                                                         std::uint64_t generation) {
  std::optional<OrganizationContext> result;
  try {
    result = co_await base::timeout(_loadOrganizationContextImpl(userId), kLoadCap);
  } catch (const base::TimeoutError&) {
    base::debugConsole("AuthService: org context load timed out");
    // The answer is then the context held now: the kept one, or the fresh one if the load had set
    // it before the time ran out. It is empty when the user has changed.
    if (isSignedIn(userId)) result = organizationContext_;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("AuthService: org context load failed: ") + e.what());
    if (isSignedIn(userId)) result = organizationContext_;
  }
  // Only the load that owns the entry may remove it. If load 4 was dropped by a sign-out and load
  // 5 is now pending, load 4 finishes here with 4 != 5 and leaves the entry alone.
  if (pending_ && pending_->generation == generation) pending_.reset();
  co_return result;
}

// Looks in three places in order: the membership, the organization embedded in the profile, then
// the profile's bare organization_id. A membership brings its own role, while an organization
// found through the profile is given "owner". Nothing found gives nullopt; a failed read throws.
base::Future<std::optional<OrganizationContext>> AuthService::resolveContext(std::string userId) {
  auto client = SupaLoom::client();
  base::debugConsole("AuthService: loading organization_members…");
  // The newest membership: an accepted invitation is found even beside a personal organization.
  auto memberQuery = client->from("organization_members");
  memberQuery.select("organization_id, role, organizations(id, name)")
      .eq("user_id", userId)
      .order("created_at")
      .limit(1);
  auto member = co_await memberQuery.maybeSingle();
  base::debugConsole(std::string("AuthService: organization_members ") + (member ? "ok" : "empty"));
  if (member) {
    const base::Json embedded = member->value("organizations", base::Json());
    // A membership without an embedded organization ends the search; the profile is not consulted.
    if (!embedded.is_object()) co_return std::nullopt;
    co_return _contextFrom(co_await freshOrganization(embedded),
                           textOf(member->value("role", base::Json())));
  }
  auto profileQuery = client->from("user_profiles");
  profileQuery.select("organization_id, organizations(id, name)").eq("id", userId).limit(1);
  auto profile = co_await profileQuery.maybeSingle();
  if (!profile) co_return std::nullopt;
  const base::Json embedded = profile->value("organizations", base::Json());
  if (embedded.is_object()) co_return _contextFrom(co_await freshOrganization(embedded), "owner");
  const base::Json orgId = profile->value("organization_id", base::Json());
  if (orgId.is_null()) co_return std::nullopt;
  auto orgQuery = client->from("organizations");
  orgQuery.select("id, name").eq("id", idText(orgId)).limit(1);
  auto org = co_await orgQuery.maybeSingle();
  if (!org) co_return std::nullopt;
  co_return _contextFrom(*org, "owner");
}

base::Future<std::optional<OrganizationContext>> AuthService::_loadOrganizationContextImpl(
    std::string userId) {
  try {
    auto found = co_await resolveContext(userId);
    // Signed out, or another user signed in, while the reads ran.
    if (!isSignedIn(userId)) co_return std::nullopt;
    // Set before the hooks run, because _afterContextLoaded reads the organization from this
    // member.
    organizationContext_ = std::move(found);
    _syncToAppState();
    base::debugConsole("AuthService: post-context hooks…");
    try {
      // The hooks have a cap of their own, so a slow one delays the load but does not discard the
      // context just found.
      co_await base::timeout(_afterContextLoaded(userId), kHooksCap);
    } catch (const base::TimeoutError&) {
      base::debugConsole("AuthService: post-context hooks timed out — continuing");
    }
    if (!isSignedIn(userId)) co_return std::nullopt;
    // Has to follow the hooks: they determine needsOnboarding_, which is stored with the context.
    co_await keepContext(userId);
    if (!isSignedIn(userId)) co_return std::nullopt;
    base::debugConsole("AuthService: org context ready (org=" +
                       (organizationContext_ ? organizationContext_->organizationId : "null") +
                       ")");
    co_return organizationContext_;
  } catch (const std::exception& e) {
    // A failed read arrives here before organizationContext_ was assigned, so a refresh without a
    // connection leaves the context on screen although this call returns nullopt.
    base::debugConsole(std::string("AuthService._loadOrganizationContext error: ") + e.what());
    co_return std::nullopt;
  }
}

void AuthService::_syncToAppState() {
  // Without a context the app state must not keep pointing at the previous organization.
  std::optional<std::string> org;
  if (organizationContext_) org = organizationContext_->organizationId;
  WxAppState::instance().update([org](WxAppState& s) { s.organizationId = org; });
}

// The workspace call is awaited before the onboarding check, the roster and the permission groups
// start. Its failure is logged and the rest goes on. `org` is copied up front, since the member
// can change during an await.
base::Future<void> AuthService::_afterContextLoaded(std::string userId) {
  const std::optional<std::string> org =
      organizationContext_ ? std::optional(organizationContext_->organizationId) : std::nullopt;
  try {
    co_await LocalWorkspaceService::instance().ensureWorkspaceFor(org, userId);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("AuthService workspace isolation error: ") + e.what());
  }
  if (!isSignedIn(userId)) co_return;
  if (!organizationContext_) {
    needsOnboarding_ = false;
    co_return;
  }
  // A check that throws leaves this false, so the user gets into the app instead of being held in
  // onboarding.
  bool onboarding = false;
  try {
    onboarding = co_await OnboardingService::instance().needsOnboarding();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("AuthService onboarding check error: ") + e.what());
  }
  if (!isSignedIn(userId)) co_return;
  // Written only after the check above, so a late answer for one user does not set the flag for
  // the next.
  needsOnboarding_ = onboarding;

  // Not awaited by the load; both swallow their own errors.
  std::vector<base::Future<void>> work;
  work.push_back(TechnicianRosterService::instance().ensureCurrentUserTechIfNeeded());
  work.push_back(PermissionGroupService::instance().loadForCurrentUser());
  // Started together and left running, so they use up none of the time the hooks are given; the
  // member holds their joint future.
  backgroundWork_ = base::whenAll(std::move(work));
  base::unawaited(backgroundWork_);
  if (photoHooks_.afterContextLoaded) {
    try {
      co_await photoHooks_.afterContextLoaded();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("AuthService photo/permission init error: ") + e.what());
    }
    if (!isSignedIn(userId)) co_return;
  }
  startNotificationHooks();
  notifyListeners();
}

void AuthService::startNotificationHooks() {
  // Runs only for a signed-in user who may manage the organization; for others the hook is skipped
  // silently.
  if (!notificationHooks_.afterContextLoaded || !currentUser_ || !canManageOrganization()) return;
  // The hook is passed as a parameter, so the coroutine owns its copy even if notificationHooks_
  // is replaced while it runs.
  base::unawaited([](std::function<base::Future<void>()> start) -> base::Future<void> {
    try {
      co_await start();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("AuthService notification init error: ") + e.what());
    }
  }(notificationHooks_.afterContextLoaded));
}

// Joins a load already running for this user instead of starting another, and does nothing when
// signed out.
base::Future<void> AuthService::refreshOrganizationContext() {
  if (!currentUser_) co_return;
  co_await _loadOrganizationContext(currentUser_->id);
  notifyListeners();
}

// Sets no state here: the user and context follow from the client's kSignedIn event, or from
// waitUntilPostLoginReady().
base::Future<supabase::AuthResponse> AuthService::signInWithEmail(std::string email,
                                                                  std::string password) {
  co_return co_await SupaLoom::client()->auth().signInWithPassword(std::move(email),
                                                                   std::move(password));
}

base::Future<supabase::AuthResponse> AuthService::signUpWithEmail(std::string email,
                                                                  std::string password) {
  co_return co_await SupaLoom::client()->auth().signUp(std::move(email), std::move(password));
}

base::Future<void> AuthService::signOut() {
  try {
    co_await LocalWorkspaceService::instance().clearOnSignOut();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("AuthService.signOut workspace clear: ") + e.what());
  }
  co_await SupaLoom::client()->auth().signOut();
  // The client's kSignedOut event clears the same state through the queue; clearing it here as
  // well means it is empty when this call completes, without waiting for the queue.
  clearSignedInState();
}

base::Future<void> AuthService::waitUntilPostLoginReady() {
  adoptClientUser();
  if (!currentUser_) co_return;
  const std::string userId = currentUser_->id;
  co_await _loadOrganizationContext(userId);
  // The user is compared again because the load may have ended through a sign-out, and then no
  // organization may be created on that user's behalf.
  if (!organizationContext_ && isSignedIn(userId)) co_await ensurePersonalOrganization();
}

// The result is an error text to show: nullopt means a context is now loaded, a string says why
// not.
base::Future<std::optional<std::string>> AuthService::ensurePersonalOrganization() {
  adoptClientUser();
  if (!currentUser_) co_return std::string("Sign in first.");
  const std::string userId = currentUser_->id;
  try {
    co_await SupaLoom::client()->rpc("ensure_personal_organization", {{"p_name", nullptr}});
    // A load that started before the organization existed would find nothing: start afresh.
    if (pending_ && pending_->userId == userId) pending_.reset();
    co_await _loadOrganizationContext(userId);
    notifyListeners();
    // Success is judged by the loaded context, not by the call returning: if the organization
    // still cannot be read back, the message below is given.
    if (organizationContext_) co_return std::nullopt;
    co_return std::string(
        "Could not create a workspace for this account. Run migration "
        "052_ensure_personal_organization.sql in Supabase.");
  } catch (const std::exception& e) {
    base::debugConsole(std::string("AuthService.ensurePersonalOrganization: ") + e.what());
    co_return std::string(
        "Could not create a workspace. Run migration 052_ensure_personal_organization.sql in "
        "Supabase, then sign out and back in.");
  }
}

}  // namespace app
