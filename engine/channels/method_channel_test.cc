/*
 * Drives pairs of MethodChannel over one MessageHub, one side on hub.platform() and the other on
 * hub.app(), and checks how the caller's future ends. The usual path is to install a handler on
 * one side, invoke from the other under the same channel name, and run the loop until the answer
 * arrives. The cases cover plain values, failures that become error codes, answers that come late
 * or not at all, and the shared app endpoint used by channels that name none.
 */
#include "engine/channels/method_channel.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/run_loop.h"
#include "engine/channels/app_entry.h"
#include "engine/channels/message_hub.h"

namespace ui {
namespace {

// Runs the loop until f completes and gives its error as a PlatformException (or fails).
PlatformException errorOf(const base::Future<base::Json>& f) {
  try {
    // A normal return drops the value and falls through to the failure below. An exception of
    // another type is not caught here and reaches the test itself.
    base::runUntil(f);
  } catch (const PlatformException& e) {
    return e;
  }
  // ADD_FAILURE records the failure and goes on, which a function with a return value needs: the
  // fatal gtest macros return void.
  ADD_FAILURE() << "the call did not fail with a PlatformException";
  return PlatformException("", "");
}

TEST(MethodChannelTest, CarriesMethodAndArgumentsBothWaysKeepingNumberKinds) {
  MessageHub hub;
  MethodChannel platformSide("test/echo", &hub.platform());
  platformSide.setMethodCallHandler([](const MethodCall& call) {
    return base::Future<base::Json>::ready(
        base::Json{{"method", call.method}, {"args", call.arguments}});
  });
  MethodChannel appSide("test/echo", &hub.app());
  // 3 and 3.0 compare equal as numbers, so the checks below ask for the kind: the text form has to
  // keep the fraction for x to come back as a float.
  auto result = base::runUntil(appSide.invokeMethod("greet", {{"n", 3}, {"x", 3.0}, {"s", "é"}}));
  EXPECT_EQ(result["method"], "greet");
  EXPECT_TRUE(result["args"]["n"].is_number_integer());
  EXPECT_TRUE(result["args"]["x"].is_number_float());
  EXPECT_EQ(result["args"]["s"], "é");

  // The platform can call a handler the app installed, on the same channel name.
  appSide.setMethodCallHandler([](const MethodCall& call) {
    return base::Future<base::Json>::ready(call.arguments["url"]);
  });
  EXPECT_EQ(base::runUntil(platformSide.invokeMethod("onLink", {{"url", "baltrune://x"}})),
            "baltrune://x");
}

TEST(MethodChannelTest, HandlerFailuresBecomeErrorAnswers) {
  struct Case {
    const char* name;
    MethodChannel::Handler handler;
    std::string code;
    std::string message;
  };
  // A handler can fail by throwing before it has a future or by returning a failed one; the caller
  // should see the same kind of error either way.
  const Case cases[] = {
      {"platform exception",
       [](const MethodCall&) -> base::Future<base::Json> {
         throw PlatformException("locked", "the keyring is locked", {{"k", 1}});
       },
       "locked", "the keyring is locked"},
      {"other exception",
       [](const MethodCall&) -> base::Future<base::Json> { throw std::runtime_error("boom"); },
       "error", "boom"},
      {"failed future",
       [](const MethodCall&) {
         return base::Future<base::Json>::failed(
             std::make_exception_ptr(PlatformException("no_keyring", "none")));
       },
       "no_keyring", "none"},
      {"wrong argument type",
       [](const MethodCall& call) {
         // requireArgument throws before ready() is reached, because the call sends the integer 5
         // where a string is asked for. The "read" at the start of the expected message is the
         // name of the invoked method.
         return base::Future<base::Json>::ready(requireArgument<std::string>(call, "key"));
       },
       kBadArguments, "read: argument \"key\" is invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageHub hub;
    // This channel is a temporary that is gone after the statement, so the case also relies on the
    // handler staying installed in the hub without it.
    MethodChannel("test/fail", &hub.platform()).setMethodCallHandler(c.handler);
    auto e = errorOf(MethodChannel("test/fail", &hub.app()).invokeMethod("read", {{"key", 5}}));
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
  }
}

TEST(MethodChannelTest, CallToChannelWithoutHandlerFails) {
  MessageHub hub;
  // The call ends with an error instead of waiting forever. The code differs from kNotImplemented,
  // which a handler that is present gives for a method it does not know.
  auto e = errorOf(MethodChannel("test/nobody", &hub.app()).invokeMethod("x"));
  EXPECT_EQ(e.code(), kChannelNotFound);
}

TEST(MethodChannelTest, AnswerGivenLaterCompletesThePendingCall) {
  MessageHub hub;
  // Empty until the handler runs, so it also tells the loop below that the call has reached the
  // platform side.
  std::optional<base::Completer<base::Json>> pending;
  MethodChannel("test/later", &hub.platform()).setMethodCallHandler([&](const MethodCall&) {
    pending.emplace();
    return pending->future();
  });
  auto f = MethodChannel("test/later", &hub.app()).invokeMethod("wait");
  while (!pending) base::drainPendingTasks();
  // One more round gives an answer sent too early the chance to arrive before isReady is checked.
  base::drainPendingTasks();
  EXPECT_FALSE(f.isReady());
  pending->complete(base::Json("done"));
  EXPECT_EQ(base::runUntil(f), "done");
}

TEST(MethodChannelTest, CallStillPendingWhenTheHubGoesIsAbandoned) {
  // Both the completer and the future are declared outside the block so that they outlive the hub.
  std::optional<base::Completer<base::Json>> pending;
  base::Future<base::Json> f;
  {
    MessageHub hub;
    MethodChannel("test/gone", &hub.platform()).setMethodCallHandler([&](const MethodCall&) {
      pending.emplace();
      return pending->future();
    });
    f = MethodChannel("test/gone", &hub.app()).invokeMethod("wait");
    while (!pending) base::drainPendingTasks();
  }
  // The handler's answer now has no hub to travel through: completing it must do no harm, and the
  // caller gets AbandonedError, not the 1.
  pending->complete(base::Json(1));
  EXPECT_THROW(base::runUntil(f), base::AbandonedError);
}

TEST(MethodChannelTest, AttachedAppReachesItsEngineAndAnswersTheEnginesCalls) {
  MessageHub hub;
  int frames = 0;
  attachToEngine({.endpoint = &hub.app()}, [&] { ++frames; });
  MethodChannel("test/echo", &hub.platform()).setMethodCallHandler([](const MethodCall& call) {
    return base::Future<base::Json>::ready(call.arguments);
  });
  // Without an endpoint of its own, an app channel goes to the attached engine.
  EXPECT_EQ(base::runUntil(MethodChannel("test/echo").invokeMethod("x", 7)), 7);

  MethodChannel engine(kEngineChannel, &hub.platform());
  EXPECT_EQ(base::runUntil(engine.invokeMethod("firstFrame")), nullptr);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(errorOf(engine.invokeMethod("somethingElse")).code(), kNotImplemented);
  // An unknown method must not run the first-frame callback, so the count stays at 1.
  EXPECT_EQ(frames, 1);
  // The endpoint belongs to the local hub, so it is cleared before the hub goes; a later test
  // would otherwise reach a destroyed object.
  setAppEndpoint(nullptr);
}

TEST(MethodChannelTest, AppChannelWithoutEngineFailsClearly) {
  // Cleared here too, so the result does not depend on which tests ran before.
  setAppEndpoint(nullptr);
  // There is no runUntil: with no endpoint the exception comes straight from invokeMethod, not
  // through a future.
  EXPECT_THROW((void)MethodChannel("test/app").invokeMethod("x"), PlatformException);
}

}  // namespace
}  // namespace ui
