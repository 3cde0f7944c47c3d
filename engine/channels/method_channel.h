// A named channel carrying method calls with JSON arguments and results. The app calls the
// plugins through it; plugins answer, and may call handlers the app installed. No GTK here.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "base/future.h"
#include "base/json.h"
#include "engine/channels/message_endpoint.h"
#include "engine/channels/method_codec.h"

namespace ui {

// The error answer of a call: a short machine code, a message a person can read, optional data.
class PlatformException : public std::runtime_error {
 public:
  PlatformException(std::string code, std::string message, base::Json details = nullptr);
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const base::Json& details() const { return details_; }

 private:
  std::string code_;
  std::string message_;
  base::Json details_;
};

// Codes every channel uses for its own faults.
inline constexpr char kBadArguments[] = "bad_args";
inline constexpr char kNotImplemented[] = "not_implemented";
inline constexpr char kChannelNotFound[] = "channel_not_found";

class MethodChannel {
 public:
  using Handler = std::function<base::Future<base::Json>(const MethodCall& call)>;

  // Without an endpoint the channel uses the app's endpoint (see setAppEndpoint) at each call.
  explicit MethodChannel(std::string name, MessageEndpoint* endpoint = nullptr);

  const std::string& name() const { return name_; }

  // Completes with the result, or fails with PlatformException.
  base::Future<base::Json> invokeMethod(const std::string& method,
                                        base::Json arguments = nullptr) const;

  // Answers calls from the other side. A PlatformException thrown (or failed with) becomes the
  // error answer; any other exception becomes code "error" with its text.
  void setMethodCallHandler(Handler handler) const;

 private:
  MessageEndpoint& endpoint() const;

  std::string name_;
  MessageEndpoint* endpoint_;
};

// The endpoint the engine handed to the app library at its entry point.
void setAppEndpoint(MessageEndpoint* endpoint);
MessageEndpoint* appEndpoint();

// Reads a required argument of a call; throws PlatformException(kBadArguments) when absent or of
// the wrong type, so a handler can take its arguments in one line each.
template <typename T>
T requireArgument(const MethodCall& call, std::string_view key) {
  auto f = base::json::field<T>(call.arguments, key);
  if (!f.ok())
    throw PlatformException(kBadArguments, call.method + ": argument \"" + std::string(key) +
                                               "\" is " + (f.absent() ? "missing" : "invalid"));
  return *f.value;
}
// Like requireArgument, but absent or null gives fallback.
template <typename T>
T optionalArgument(const MethodCall& call, std::string_view key, T fallback) {
  auto f = base::json::field<T>(call.arguments, key);
  if (f.wrongType())
    throw PlatformException(kBadArguments,
                            call.method + ": argument \"" + std::string(key) + "\" is invalid");
  return f.valueOr(std::move(fallback));
}
// Arguments must be an object (or absent, for methods without arguments).
void requireObjectArguments(const MethodCall& call);

}  // namespace ui
