// The sheet where a signed-in person asks for time off: kind, days, hours, a note and, for kinds
// that ask for one, a proof photo. The backend decides; the sheet shows its sentence.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/services/sync/sync_context.h"
#include "app/services/time_off/pto_records.h"
#include "base/future.h"
#include "engine/core/element.h"
#include "platform/images/image_fit.h"

namespace app {

struct PtoRequestSheetHooks {
  // Where the request goes; SyncContext::current() when unset.
  std::function<base::Future<SyncContext>()> context;
  // The proof picture, fitted; none when cancelled. Unset: pickPtoProofPhoto.
  std::function<base::Future<std::optional<images::EncodedImage>>(bool camera)> pickPhoto;
};

// A proof picture as the sheet takes it unless told otherwise: from the camera (the file chooser
// without one) or the file chooser, JPEG quality 80, at most 1600 pixels wide.
base::Future<std::optional<images::EncodedImage>> pickPtoProofPhoto(bool camera);

// The active policies, in their order, are offered; without any a snack bar says so and no sheet
// opens. Gives the filed request, or none when the sheet was closed without filing.
base::Future<std::optional<PtoRequest>> showPtoRequestSheet(ui::BuildContext& context,
                                                           std::vector<PtoPolicy> policies,
                                                           PtoRequestSheetHooks hooks = {});

}  // namespace app
