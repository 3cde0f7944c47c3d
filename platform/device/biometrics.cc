/*
 * Talks to fprintd over D-Bus through coroutines, with each public call opening its connection
 * from the stored address and asking the manager for the default device first. Errors pass through
 * one converter, which separates the service's refusals from other failures; the two queries then
 * turn the expected refusals into false. A verification claims the device, listens for its status
 * signal, starts the scan, waits for a final result, then stops and releases. That order matters,
 * since the answer comes as a signal and not as the reply to a call.
 */
#include "platform/device/biometrics.h"

#include <gio/gio.h>

#include <exception>
#include <utility>
#include <vector>

#include "platform/device/dbus_call.h"

namespace device {
namespace {

constexpr const char* kManagerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* kManagerIface = "net.reactivated.Fprint.Manager";
constexpr const char* kDeviceIface = "net.reactivated.Fprint.Device";
constexpr const char* kErrorPrefix = "net.reactivated.Fprint.Error.";
// Claiming may wait for a polkit answer; a scan itself is not bounded by this (it is a signal).
constexpr int kCallTimeoutMs = 30000;

using dbus::Connection;
using dbus::Reply;

// fprintd's own refusals become BiometricError; a bus that is missing or a service that is not
// running stays a plain error, which callers treat as "no biometrics here".
std::exception_ptr fromGError(GError* error, const char* what) {
  std::string name;
  if (g_dbus_error_is_remote_error(error)) {
    gchar* remote = g_dbus_error_get_remote_error(error);
    name = remote ? remote : "";
    g_free(remote);
    // The name has to be read first, because stripping removes it from the message that is copied
    // next.
    g_dbus_error_strip_remote_error(error);
  }
  const std::string message = error->message ? error->message : "";
  // The converter owns the error and frees it, so name and message are copied out before this.
  g_error_free(error);
  if (name.rfind(kErrorPrefix, 0) == 0) {
    const std::string kind = name.substr(std::char_traits<char>::length(kErrorPrefix));
    // A refusal without a short code keeps its full name, for example
    // "net.reactivated.Fprint.Error.AlreadyInUse".
    std::string code = name;
    if (kind == "NoSuchDevice") code = "NotAvailable";
    if (kind == "NoEnrolledPrints") code = "NotEnrolled";
    return std::make_exception_ptr(BiometricError(code, message));
  }
  std::string text = std::string(what) + ": ";
  if (!name.empty()) text += name + ": ";
  return std::make_exception_ptr(std::runtime_error(text + message));
}

base::Future<Connection> connect(const std::string& address) {
  return dbus::connect(address, &fromGError);
}

base::Future<Reply> invoke(const Connection& bus, const std::string& path, const char* iface,
                           const char* method, GVariant* args, const char* replyType) {
  return dbus::call(bus, FprintdBiometrics::kService, path, iface, method, args, replyType,
                    kCallTimeoutMs, &fromGError);
}

base::Future<std::string> defaultDevice(const Connection& bus) {
  Reply reply =
      co_await invoke(bus, kManagerPath, kManagerIface, "GetDefaultDevice", nullptr, "(o)");
  const gchar* path = nullptr;
  // "&o" lends a pointer into the reply, so the path is copied into a string while the reply is
  // still held.
  g_variant_get(reply.get(), "(&o)", &path);
  co_return std::string(path);
}

bool isFinalResult(const std::string& result) {
  return result == "verify-match" || result == "verify-no-match" ||
         result == "verify-disconnected" || result == "verify-unknown-error";
}

// Waits for the device's final VerifyStatus. Subscribed before VerifyStart so that a quick answer
// is not missed; unsubscribes when destroyed.
class VerifyWatch {
 public:
  // GLib keeps the raw this pointer as the callback's data, so the object must stay at one address
  // until it unsubscribes; that is why copying is deleted.
  VerifyWatch(Connection bus, const std::string& devicePath) : bus_(std::move(bus)) {
    id_ = g_dbus_connection_signal_subscribe(
        bus_.get(), FprintdBiometrics::kService, kDeviceIface, "VerifyStatus", devicePath.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &VerifyWatch::onSignal, this, nullptr);
  }
  ~VerifyWatch() { g_dbus_connection_signal_unsubscribe(bus_.get(), id_); }
  VerifyWatch(const VerifyWatch&) = delete;
  VerifyWatch& operator=(const VerifyWatch&) = delete;

  base::Future<std::string> result() { return done_.future(); }

 private:
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* params, gpointer data) {
    auto* self = static_cast<VerifyWatch*>(data);
    // A completer takes one result, so signals after the final one are ignored.
    if (self->finished_) return;
    const gchar* result = nullptr;
    bool final = false;
    // The type is checked before unpacking because g_variant_get requires a matching format. A
    // signal of another shape leaves final false and is skipped.
    if (g_variant_is_of_type(params, G_VARIANT_TYPE("(sb)"))) {
      gboolean doneFlag = FALSE;
      g_variant_get(params, "(&sb)", &result, &doneFlag);
      final = doneFlag;
    } else if (g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
      // fprintd before 1.90 sends no done flag.
      g_variant_get(params, "(&s)", &result);
      final = isFinalResult(result);
    }
    // Results such as "verify-retry-scan" arrive while the scan goes on, and the wait continues.
    if (!final) return;
    self->finished_ = true;
    self->done_.complete(std::string(result));
  }

  Connection bus_;
  guint id_ = 0;
  bool finished_ = false;
  base::Completer<std::string> done_;
};

}  // namespace

FprintdBiometrics::FprintdBiometrics(std::string busAddress) : busAddress_(std::move(busAddress)) {}

base::Future<bool> FprintdBiometrics::isDeviceSupported() {
  Connection bus = co_await connect(busAddress_);
  try {
    co_await defaultDevice(bus);
  } catch (const BiometricError& e) {
    // Only a missing reader means false; other refusals, and plain errors such as an absent
    // service, reach the caller as exceptions.
    if (e.code() == "NotAvailable") co_return false;
    throw;
  }
  co_return true;
}

base::Future<bool> FprintdBiometrics::canCheckBiometrics() {
  Connection bus = co_await connect(busAddress_);
  try {
    const std::string device = co_await defaultDevice(bus);
    // An empty user name means the calling user.
    Reply reply = co_await invoke(bus, device, kDeviceIface, "ListEnrolledFingers",
                                  g_variant_new("(s)", ""), "(as)");
    GVariant* fingers = g_variant_get_child_value(reply.get(), 0);
    const bool any = g_variant_n_children(fingers) > 0;
    // g_variant_get_child_value returns a reference of its own, which is released here after the
    // count is taken.
    g_variant_unref(fingers);
    co_return any;
  } catch (const BiometricError& e) {
    if (e.code() == "NotAvailable" || e.code() == "NotEnrolled") co_return false;
    throw;
  }
}

base::Future<bool> FprintdBiometrics::authenticate(const std::string& reason,
                                                   const BiometricPromptOptions& options) {
  // fprintd shows nothing; the caller's screen carries the reason.
  (void)reason;
  (void)options;
  Connection bus = co_await connect(busAddress_);
  const std::string device = co_await defaultDevice(bus);
  // Stands outside the try below: when the claim is refused, the exception leaves at once and
  // neither VerifyStop nor Release is sent.
  co_await invoke(bus, device, kDeviceIface, "Claim", g_variant_new("(s)", ""), "()");

  // C++ does not allow co_await inside a catch handler, so the failure is stored, the cleanup
  // calls run, and it is thrown again at the end.
  std::exception_ptr failure;
  bool matched = false;
  {
    VerifyWatch watch(bus, device);
    try {
      co_await invoke(bus, device, kDeviceIface, "VerifyStart", g_variant_new("(s)", "any"), "()");
      // Any other final result, "verify-disconnected" included, is false and not an exception.
      matched = (co_await watch.result()) == "verify-match";
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The device stays claimed until released, whatever happened above; errors here change nothing
  // for the caller (VerifyStop after a failed start answers NoActionInProgress).
  try {
    co_await invoke(bus, device, kDeviceIface, "VerifyStop", nullptr, "()");
  } catch (...) {
  }
  try {
    co_await invoke(bus, device, kDeviceIface, "Release", nullptr, "()");
  } catch (...) {
  }
  if (failure) std::rethrow_exception(failure);
  co_return matched;
}

}  // namespace device
