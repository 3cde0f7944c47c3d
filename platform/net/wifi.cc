/*
 * Finds the network's name by walking NetworkManager's objects on the system bus, from the device
 * list through a Wi-Fi device to its access point and that one's name bytes. GIO's callbacks are
 * turned into futures by a heap object that the callback takes over and frees, and the walk awaits
 * them one at a time. A failed call ends the walk as an exception in the returned future, while
 * finding no active access point ends it with std::nullopt.
 */
#include "platform/net/wifi.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>

namespace net {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr std::uint32_t kWifiDeviceType = 2;
// Applies to each method call separately, not to the whole walk, and not to opening the bus.
constexpr int kCallTimeoutMs = 3000;

using Variant = std::shared_ptr<GVariant>;
using Bus = std::shared_ptr<GDBusConnection>;

// Takes over a reference the caller already owns, so a borrowed variant must not be passed. The
// null check matters because a shared_ptr built with a deleter runs it for a null pointer too.
Variant adopt(GVariant* v) {
  return Variant(v, [](GVariant* p) {
    if (p) g_variant_unref(p);
  });
}

// Consumes the error: the message is copied before the GError is freed, so the caller must not
// touch it afterwards.
std::runtime_error takeError(GError* error, const char* what) {
  std::string text = std::string(what) + ": " + (error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return std::runtime_error(text);
}

base::Future<Bus> systemBus() {
  auto completer = new base::Completer<Bus>();
  g_bus_get(
      G_BUS_TYPE_SYSTEM, nullptr,
      [](GObject*, GAsyncResult* res, gpointer data) {
        std::unique_ptr<base::Completer<Bus>> c(static_cast<base::Completer<Bus>*>(data));
        GError* error = nullptr;
        GDBusConnection* conn = g_bus_get_finish(res, &error);
        if (!conn) {
          c->completeError(std::make_exception_ptr(takeError(error, "no system bus")));
          return;
        }
        c->complete(Bus(conn, [](GDBusConnection* p) { g_object_unref(p); }));
      },
      completer);
  // GIO runs the callback from the main loop, not inside g_bus_get, so the completer has not been
  // deleted yet.
  return completer->future();
}

// One method call; the reply tuple.
base::Future<Variant> call(const Bus& bus, const std::string& path, const char* iface,
                           const char* method, GVariant* params, const char* replyType) {
  struct Pending {
    base::Completer<Variant> completer;
    Bus bus;  // kept alive until the reply
  };
  auto pending = new Pending{base::Completer<Variant>(), bus};
  auto future = pending->completer.future();
  // GIO turns a reply of another type than replyType into an error, so callers can unpack with the
  // matching format string.
  g_dbus_connection_call(
      bus.get(), kService, path.c_str(), iface, method, params, G_VARIANT_TYPE(replyType),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
        if (!reply) {
          p->completer.completeError(std::make_exception_ptr(takeError(error, "NetworkManager")));
          return;
        }
        p->completer.complete(adopt(reply));
      },
      pending);
  return future;
}

// A property's value (the reply's variant unwrapped).
base::Future<Variant> property(const Bus& bus, const std::string& path, const char* iface,
                               const char* name) {
  Variant reply = co_await call(bus, path, "org.freedesktop.DBus.Properties", "Get",
                                g_variant_new("(ss)", iface, name), "(v)");
  GVariant* inner = nullptr;
  // Unpacking "v" yields a new reference to the inner value, which therefore outlives the reply
  // and has to be adopted.
  g_variant_get(reply.get(), "(v)", &inner);
  co_return adopt(inner);
}

}  // namespace

std::string ssidFromBytes(const std::vector<std::uint8_t>& bytes) {
  std::string raw(bytes.begin(), bytes.end());
  // The length is passed explicitly, so a zero byte inside the name is replaced rather than
  // cutting it short.
  gchar* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

base::Future<std::optional<std::string>> NetworkManagerWifiReader::currentSsid() {
  Bus bus = co_await systemBus();
  Variant devices = co_await call(bus, "/org/freedesktop/NetworkManager", kService, "GetDevices",
                                  nullptr, "(ao)");
  GVariantIter* iter = nullptr;
  g_variant_get(devices.get(), "(ao)", &iter);
  // The "&o" format lends pointers into the reply's data, hence the copies; the iterator itself is
  // allocated and must be freed.
  std::vector<std::string> paths;
  const gchar* path = nullptr;
  while (g_variant_iter_next(iter, "&o", &path)) paths.emplace_back(path);
  g_variant_iter_free(iter);

  for (const std::string& device : paths) {
    Variant type =
        co_await property(bus, device, "org.freedesktop.NetworkManager.Device", "DeviceType");
    // The "(v)" reply type says nothing about the value inside, so its type is checked before it
    // is read as a number.
    if (!g_variant_is_of_type(type.get(), G_VARIANT_TYPE_UINT32) ||
        g_variant_get_uint32(type.get()) != kWifiDeviceType)
      continue;
    Variant ap = co_await property(bus, device, "org.freedesktop.NetworkManager.Device.Wireless",
                                   "ActiveAccessPoint");
    std::string apPath = g_variant_get_string(ap.get(), nullptr);
    // NetworkManager gives "/" where there is no access point; the search then moves on to the
    // next device.
    if (apPath.empty() || apPath == "/") continue;
    Variant ssid =
        co_await property(bus, apPath, "org.freedesktop.NetworkManager.AccessPoint", "Ssid");
    gsize n = 0;
    const auto* data =
        static_cast<const std::uint8_t*>(g_variant_get_fixed_array(ssid.get(), &n, 1));
    // The array belongs to the variant, so its bytes are copied. An empty array gives an empty
    // name, not std::nullopt.
    co_return ssidFromBytes(std::vector<std::uint8_t>(data, data + n));
  }
  co_return std::nullopt;
}

}  // namespace net
