// Signs the user out from the profile menu; the caller then goes to the login page. Also the push
// the local workspace runs before it empties: the owner's unsynced rows go up first.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"

namespace app {

// Fails with the auth service's sign-out failure.
base::Future<void> authSignOut();

// Pushes the unsynced clients, parts, jobs and sessions under the organization given (else the
// current one), with the session of the signed-in user; nothing when another user (or none) is
// signed in. Never fails: each push prints its own failures.
base::Future<void> pushUnsyncedRowsOf(std::string userId, std::optional<std::string> organizationId);

// Makes the local workspace push with pushUnsyncedRowsOf before it empties; the app calls it once
// at start.
void installUnsyncedPush();

}  // namespace app
