// The store singleton of each kind. The one place that names the concrete stores, so the
// attachment service and the sign-in steps reach them only through the interface.
#pragma once

#include "app/services/photos/photo_storage_provider.h"

namespace app {

PhotoStorageProvider& photoStorageProviderFor(PhotoStorageProviderType type);
// Tests put a store of their own in place of a kind's; nullptr gives the kind's own back.
void overridePhotoStorageProvider(PhotoStorageProviderType type, PhotoStorageProvider* store);

}  // namespace app
