// Who is signed in, and the organization they work in with their role there. After each sign-in the
// context is loaded from the backend, mirrored into the app state, and the organization's start-up
// work runs (workspace, onboarding check, roster, permission groups).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/services/identity/organization_context.h"
#include "base/change_notifier.h"
#include "base/clock.h"
#include "base/future.h"
#include "base/json.h"
#include "base/stream.h"
#include "platform/supabase/auth.h"

namespace app {

class AuthService : public base::ChangeNotifier {
 public:
  static AuthService& instance();

  const std::optional<supabase::User>& currentUser() const { return currentUser_; }
  // Start-up has finished or was forced ready; never cleared.
  bool isInitialized() const { return isInitialized_; }
  // The session came from a password-reset link and the new password is still due.
  bool isPasswordRecovery() const { return isPasswordRecovery_; }

  // Start-up from the session the backend client restored: takes its user, loads the context,
  // then follows the client's auth events. Runs its body only until initialised. When the last
  // context loaded on this device was that user's, it opens on that one at once and loads the
  // fresh one in the background.
  base::Future<void> initialize();
  // For a start-up that failed or runs long: ready now, with the client's user if any.
  void ensureReadyForUi();
  // After the new password is accepted: the context load and account save the sign-in skipped.
  base::Future<void> completePasswordRecovery();
  // The backend session is only "aal1" while its user has a verified second factor. Such a
  // session is not taken as signed in, whichever way it was made, until the code is verified.
  static bool sessionAwaitsSecondFactor();
  // Completes once every auth event received so far has been handled (tests).
  base::Future<void> eventsHandled() const { return eventChain_; }
  // Absent before the first load, after sign-out and while the user belongs to no organization.
  const std::optional<OrganizationContext>& organizationContext() const {
    return organizationContext_;
  }
  // Replaces the context and notifies.
  void setOrganizationContext(std::optional<OrganizationContext> context);
  bool needsOnboarding() const { return needsOnboarding_; }

  // The context's organization; none without a context.
  std::optional<std::string> currentOrganizationId() const {
    if (!organizationContext_ || organizationContext_->organizationId.empty()) return std::nullopt;
    return organizationContext_->organizationId;
  }
  // False without a context.
  bool canManageOrganization() const {
    return organizationContext_ && organizationContext_->isAdmin();
  }
  bool isOwner() const { return organizationContext_ && organizationContext_->isOwner(); }

  // Joins a load of the signed-in user's context or starts one, then notifies. Does nothing when
  // nobody is signed in.
  base::Future<void> refreshOrganizationContext();
  // The backend's password sign-in and sign-up; errors reach the caller.
  base::Future<supabase::AuthResponse> signInWithEmail(std::string email, std::string password);
  base::Future<supabase::AuthResponse> signUpWithEmail(std::string email, std::string password);
  // Clears the local workspace, signs out of the backend (its errors reach the caller) and forgets
  // the user and everything loaded for them.
  base::Future<void> signOut();
  // Takes the backend's user when none is kept, loads the context and, when the user belongs to no
  // organization, makes a personal one.
  base::Future<void> waitUntilPostLoginReady();
  std::string postLoginRoute() const { return needsOnboarding_ ? "/onboarding" : "/"; }
  // None on success, else a sentence for the user.
  base::Future<std::optional<std::string>> ensurePersonalOrganization();

  // The context load for this user. Callers asking for the same user while it runs share it; a
  // load for another user starts its own. Capped at 12 seconds for the caller (the work goes on);
  // never fails. Its result is applied only while that user is still the signed-in one.
  base::Future<std::optional<OrganizationContext>> _loadOrganizationContext(
      const std::string& userId);

  // Forgets user, context and onboarding state, the permission groups and the app state's
  // organization. Sign-out and the signed-out event call it.
  void clearSignedInState();
  // Takes the user the backend reports (start-up, auth events).
  void setCurrentUser(std::optional<supabase::User> user);

  // The work a context load starts without waiting (roster and permission groups); tests and
  // shutdown may wait for it. Never fails.
  base::Future<void> backgroundWork() const { return backgroundWork_; }

  // What sign-in and sign-out do for the photo stores. Those build on this service, so start-up
  // hands the steps in rather than this service naming them.
  struct PhotoSessionHooks {
    // Once the context is loaded, within the hooks' cap; a failure is logged, sign-in goes on.
    std::function<base::Future<void>()> afterContextLoaded;
    // On the signed-out event, not waited for.
    std::function<void()> signedOut;
  };
  void setPhotoSessionHooks(PhotoSessionHooks hooks) { photoHooks_ = std::move(hooks); }

  // The notification feed's steps, handed in by the window that shows its pop-ups.
  struct NotificationSessionHooks {
    // Once the context of a user who may manage the organization is loaded; not waited for, a
    // failure is logged.
    std::function<base::Future<void>()> afterContextLoaded;
    // On the signed-out event, waited for.
    std::function<base::Future<void>()> signedOut;
  };
  void setNotificationSessionHooks(NotificationSessionHooks hooks) {
    notificationHooks_ = std::move(hooks);
  }
  // Starts the feed's steps for the user now when they may manage the organization.
  void startNotificationHooks();

  static constexpr base::Duration kLoadCap = std::chrono::seconds(12);
  static constexpr base::Duration kHooksCap = std::chrono::seconds(8);

 private:
  struct PendingLoad {
    std::string userId;
    std::uint64_t generation = 0;
    base::Future<std::optional<OrganizationContext>> result;
  };

  base::Future<std::optional<OrganizationContext>> cappedLoad(std::string userId,
                                                              std::uint64_t generation);
  base::Future<std::optional<OrganizationContext>> _loadOrganizationContextImpl(
      std::string userId);
  // The context the backend gives for the user: none when they belong to no organization.
  static base::Future<std::optional<OrganizationContext>> resolveContext(std::string userId);
  base::Future<void> _afterContextLoaded(std::string userId);
  void _syncToAppState();
  // Takes the context kept for this user; false when there is none (or it cannot be read).
  base::Future<bool> openOnKeptContext(std::string userId);
  // Keeps the context just loaded for the next start (or forgets it when there is none).
  base::Future<void> keepContext(std::string userId);
  void forgetKeptContext();
  bool isSignedIn(const std::string& userId) const {
    return currentUser_ && currentUser_->id == userId;
  }
  // Takes the backend client's user when it is not the one kept.
  void adoptClientUser();
  void forgetOtherUser(const std::string& userId);
  // One subscription to the client in force; a replaced client is followed.
  void ensureAuthSubscription();
  void subscribeToClient();
  void enqueue(supabase::AuthState state);
  base::Future<void> handleInTurn(base::Future<void> previous, supabase::AuthState state);
  base::Future<void> onAuthStateChanged(supabase::AuthState state);
  void signedOutEffects();
  // Started without waiting; a failure is only printed.
  static void refreshBiometricToken(std::string failurePrefix);

  std::optional<supabase::User> currentUser_;
  std::optional<OrganizationContext> organizationContext_;
  PhotoSessionHooks photoHooks_;
  NotificationSessionHooks notificationHooks_;
  bool needsOnboarding_ = false;
  std::optional<PendingLoad> pending_;
  std::uint64_t generations_ = 0;
  base::Future<void> backgroundWork_ = base::readyFuture();
  bool isInitialized_ = false;
  bool isPasswordRecovery_ = false;
  bool subscribed_ = false;
  base::Subscription authSubscription_;
  // Events are handled one after another: a later one waits for the one before.
  base::Future<void> eventChain_ = base::readyFuture();
};

}  // namespace app
