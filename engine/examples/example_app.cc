// A stand-in app library until the real one exists: it shows that the entry point, its arguments
// and the plugin channels work, by printing one JSON line per event on standard output:
//   {"event":"started","pid":..,"arguments":[..],"plugins":[..],"window":{..},"engineShared":..}
//     engineShared: the engine's app endpoint was already set when the entry point ran, which is
//     so only when this library and the runner share one copy of the engine
//   {"event":"first-frame","pid":..}
//   {"event":"window-opened","pid":..,"windowId":..}   given "--example-open-window"
//   {"event":"bad-call","pid":..,"code":..,"message":..} given "--example-bad-call"
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "engine/channels/app_entry.h"
#include "engine/channels/method_channel.h"

namespace {

void report(base::Json event) {
  event["pid"] = static_cast<std::int64_t>(getpid());
  std::printf("%s\n", event.dump().c_str());
  std::fflush(stdout);
}

bool has(const std::vector<std::string>& args, const char* flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

base::Future<void> start(std::vector<std::string> arguments, bool engineShared) {
  ui::MethodChannel engine(ui::kEngineChannel);
  ui::MethodChannel windows("baltrune/multi_window");
  base::Json plugins = co_await engine.invokeMethod("registeredPlugins");
  base::Json window = co_await windows.invokeMethod("currentWindow");
  report({{"event", "started"},
          {"arguments", arguments},
          {"plugins", plugins},
          {"window", window},
          {"engineShared", engineShared}});

  if (has(arguments, "--example-open-window")) {
    std::string config = base::Json{{"route", "/finance"}, {"title", "Finance"}}.dump();
    base::Json created = co_await windows.invokeMethod(
        "createWindow", {{"arguments", config}, {"hiddenAtLaunch", true}});
    co_await windows.invokeMethod("showWindow", {{"windowId", created["windowId"]}});
    report({{"event", "window-opened"}, {"windowId", created["windowId"]}});
  }
  if (has(arguments, "--example-bad-call")) {
    base::Json answer;
    try {
      co_await ui::MethodChannel("baltrune/secure_storage").invokeMethod("write", {{"key", 1}});
      answer = {{"event", "bad-call"}, {"code", nullptr}};
    } catch (const ui::PlatformException& e) {
      answer = {{"event", "bad-call"}, {"code", e.code()}, {"message", e.message()}};
    }
    report(answer);
  }
}

}  // namespace

UI_APP_ENTRY(const ui::AppLaunch* launch) {
  bool engineShared = launch->endpoint && ui::appEndpoint() == launch->endpoint;
  ui::attachToEngine(*launch, [] { report({{"event", "first-frame"}}); });
  base::unawaited(start(launch->arguments, engineShared));
}
