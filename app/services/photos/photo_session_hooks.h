// Hands the auth service what sign-in and sign-out do for the photo stores.
#pragma once

#include "base/future.h"

namespace app {

void installPhotoSessionHooks();

// After the organization context is loaded: the organization's settings, the current store,
// and a silent sign-in to it when it is one of the Google stores.
base::Future<void> photoStepsAfterContextLoaded();
// At sign-out: the settings forgotten and both Google stores signed out, not waited for.
void photoStepsAtSignOut();

}  // namespace app
