/*
 * Ties the photo stores to the session by giving AuthService two functions to call. The first
 * loads settings and then the preferred store, in sequence; the second drops the settings at once
 * and starts two sign-outs in the background.
 */
#include "app/services/photos/photo_session_hooks.h"

#include "app/services/identity/auth_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "base/async.h"
#include "base/debug_log.h"

namespace app {

base::Future<void> photoStepsAfterContextLoaded() {
  co_await OrgPhotoStorageService::instance().load();
  auto& attachments = JobAttachmentService::instance();
  // Has to finish before preferredProvider() is read below, or the choice would be made on a store
  // not yet loaded.
  co_await attachments.loadPreferredProvider();
  const auto current = attachments.preferredProvider();
  if (current == PhotoStorageProviderType::googleDrive ||
      current == PhotoStorageProviderType::googlePhotos)
    co_await attachments.getProvider(current).restoreSession();
}

void photoStepsAtSignOut() {
  OrgPhotoStorageService::instance().clearCache();
  for (auto type :
       {PhotoStorageProviderType::googleDrive, PhotoStorageProviderType::googlePhotos}) {
    // The kind is a parameter, not a capture: the closure is a temporary that is gone after this
    // statement, while a coroutine's parameters live in its frame until it ends.
    base::unawaited([](PhotoStorageProviderType store) -> base::Future<void> {
      // Nobody awaits the result, so an error has to end here; a failure in one store leaves the
      // other's sign-out running.
      try {
        co_await JobAttachmentService::instance().getProvider(store).signOut();
      } catch (const std::exception& e) {
        base::debugConsole(std::string("AuthService photo sign-out error: ") + e.what());
      }
    }(type));
  }
}

void installPhotoSessionHooks() {
  AuthService::instance().setPhotoSessionHooks(
      {.afterContextLoaded = photoStepsAfterContextLoaded, .signedOut = photoStepsAtSignOut});
}

}  // namespace app
