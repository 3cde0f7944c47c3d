/*
 * Connects the app to its engine: the endpoint is stored first, because the engine channel made
 * next names none and would throw without it; then each firstFrame call runs onFirstFrame.
 */
#include "engine/channels/app_entry.h"

#include <utility>

#include "engine/channels/method_channel.h"

namespace ui {

void attachToEngine(const AppLaunch& launch, std::function<void()> onFirstFrame) {
  setAppEndpoint(launch.endpoint);
  MethodChannel(kEngineChannel)
      .setMethodCallHandler([onFirstFrame = std::move(onFirstFrame)](
                                const MethodCall& call) -> base::Future<base::Json> {
        if (call.method != "firstFrame") throw PlatformException(kNotImplemented, call.method);
        if (onFirstFrame) onFirstFrame();
        return base::Future<base::Json>::ready(nullptr);
      });
}

}  // namespace ui
