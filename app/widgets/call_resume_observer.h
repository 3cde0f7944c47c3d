// Notices the user coming back to the app after a phone call placed from it, and opens the
// post-call log sheet for that call.
#pragma once

#include <functional>
#include <memory>

#include "app/services/call_tracking/call_tracking_service.h"
#include "base/clock.h"
#include "engine/core/widget.h"

namespace app {

// Opens the post-call log sheet; installed by the call-log screens. The context is the
// observer's, above the root navigator: the sheet goes on that navigator through its key.
using PostCallSheetOpener =
    std::function<void(ui::BuildContext& context, std::shared_ptr<const PendingCall> call)>;
void setPostCallSheetOpener(PostCallSheetOpener opener);

// A call taken back this soon after the dial is left pending and asked for again this often.
inline constexpr base::Duration kCallRetryDelay = std::chrono::seconds(5);

struct CallResumeObserverProps {
  ui::Key key;
  ui::Widget child;
};
ui::Widget CallResumeObserver(CallResumeObserverProps props);

}  // namespace app
