/*
 * Turns method calls into encoded messages and back. An outgoing call gets a completer that the
 * decoded reply settles; an incoming one is decoded, given to the installed handler and answered
 * by a coroutine that encodes the result or the exception. Channels without an endpoint of their
 * own share one global pointer, read at each use; while it is null, using them throws
 * channel_not_found.
 */
#include "engine/channels/method_channel.h"

#include <memory>

namespace ui {
namespace {

MessageEndpoint* g_appEndpoint = nullptr;

// call is taken by value and lives in the coroutine's frame, so a handler that suspends can keep
// using its reference until its future completes.
base::Future<void> answer(MethodChannel::Handler handler, MethodCall call,
                          MessageEndpoint::Reply reply) {
  std::string out;
  try {
    base::Json result = co_await handler(call);
    out = codec::encodeSuccess(result);
  } catch (const PlatformException& e) {
    out = codec::encodeError({e.code(), e.message(), e.details()});
  } catch (const std::exception& e) {
    out = codec::encodeError({"error", e.what(), nullptr});
  }
  // Outside the try, so an exception from reply itself does not lead to a second answer.
  reply(std::move(out));
}

}  // namespace

PlatformException::PlatformException(std::string code, std::string message, base::Json details)
    : std::runtime_error(message),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

MethodChannel::MethodChannel(std::string name, MessageEndpoint* endpoint)
    : name_(std::move(name)), endpoint_(endpoint) {}

MessageEndpoint& MethodChannel::endpoint() const {
  MessageEndpoint* e = endpoint_ ? endpoint_ : g_appEndpoint;
  if (!e) throw PlatformException(kChannelNotFound, "no engine is attached to channel " + name_);
  return *e;
}

base::Future<base::Json> MethodChannel::invokeMethod(const std::string& method,
                                                     base::Json arguments) const {
  // Shared with the reply callback, which runs after this method has returned and, as a
  // std::function, must be copyable.
  auto completer = std::make_shared<base::Completer<base::Json>>();
  auto future = completer->future();
  endpoint().send(
      name_, codec::encodeCall({method, std::move(arguments)}), [completer](std::string text) {
        auto answer = codec::decodeAnswer(text);
        if (answer.error) {
          completer->completeError(std::make_exception_ptr(
              PlatformException(answer.error->code, answer.error->message, answer.error->details)));
        } else {
          completer->complete(std::move(answer.result));
        }
      });
  return future;
}

void MethodChannel::setMethodCallHandler(Handler handler) const {
  // An empty handler is passed on as null, because wrapped in the lambda below it would look
  // installed and fail at each call.
  if (!handler) {
    endpoint().setHandler(name_, nullptr);
    return;
  }
  endpoint().setHandler(
      name_, [handler = std::move(handler)](std::string message, MessageEndpoint::Reply reply) {
        auto call = codec::decodeCall(message);
        if (!call) {
          reply(codec::encodeError({kBadArguments, "the call could not be decoded", nullptr}));
          return;
        }
        // A handler that throws before returning its future is answered like one that fails.
        auto guarded = [&handler](const MethodCall& c) -> base::Future<base::Json> {
          try {
            return handler(c);
          } catch (...) {
            return base::Future<base::Json>::failed(std::current_exception());
          }
        };
        base::unawaited(answer(guarded, std::move(*call), std::move(reply)));
      });
}

void setAppEndpoint(MessageEndpoint* endpoint) {
  g_appEndpoint = endpoint;
}
MessageEndpoint* appEndpoint() {
  return g_appEndpoint;
}

void requireObjectArguments(const MethodCall& call) {
  // Null passes because it is what invokeMethod sends when the caller gives no arguments.
  if (!call.arguments.is_object() && !call.arguments.is_null())
    throw PlatformException(kBadArguments, call.method + ": arguments must be an object");
}

}  // namespace ui
