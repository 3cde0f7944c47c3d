/*
 * Builds a text button whose press starts a detached coroutine that pushes the time adjustments
 * route, waits until it closes or fails, and then runs the caller's handler if one was given.
 */
#include "app/widgets/session_time_adjust_button.h"

#include <utility>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/builders.h"
#include "engine/router/router.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

base::Future<void> openAdjustments(BuildContext& context, SessionTimeAdjustButtonProps p) {
  base::Json extra = {{"sessionId", p.sessionId}, {"jobId", p.jobId}};
  // A missing duration is sent as an explicit null, so the key is present either way and the
  // screen can tell "unknown" from zero.
  extra["currentDurationMs"] =
      p.currentDurationMs ? base::Json(*p.currentDurationMs) : base::Json(nullptr);
  try {
    (void)co_await Router::of(context).push("/time-adjustments", std::move(extra));
  } catch (...) {
    // Closing the screen any way still reloads the sessions.
  }
  if (p.onAdjusted) p.onAdjusted();
}

}  // namespace

Widget SessionTimeAdjustButton(SessionTimeAdjustButtonProps p) {
  return Builder({.builder = [p = std::move(p)](BuildContext& context) -> Widget {
    BuildContext* ctx = &context;
    return TextButton({.key = p.key,
                       .onPressed = [ctx, p] { base::unawaited(openAdjustments(*ctx, p)); },
                       .child = Text("Adjust")});
  }});
}

}  // namespace app
