/*
 * Follows the device's position through GeoClue on D-Bus. Starting runs in a fixed order: connect,
 * get the client, set its DesktopId, subscribe to LocationUpdated, set accuracy and threshold,
 * then call Start. Each signal names a new Location object, whose properties are read with a
 * further call and handed to the watches as a Position. The connection, client path, started flag
 * and watch list sit in one Shared state, which running coroutines keep alive and subscriptions
 * refer to weakly. Removing the last watch stops the client.
 */
#include "platform/device/geolocation.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/device/dbus_call.h"

namespace device {
namespace {

// Only the manager has a fixed path; client and location paths come from replies and signals.
constexpr const char* kGeoClueManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kGeoClueManagerIface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientIface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationIface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kPropertiesIface = "org.freedesktop.DBus.Properties";
// Start may wait for the agent to ask the user.
constexpr int kStartTimeoutMs = 60000;

using dbus::Connection;
using dbus::Reply;

// The text is built before the error is freed, because the message belongs to the error.
std::exception_ptr geoClueError(GError* error, const char* what) {
  std::string text = std::string(what) + ": " + (error->message ? error->message : "");
  g_error_free(error);
  return std::make_exception_ptr(std::runtime_error(text));
}

base::Future<Connection> connectToBus(const std::string& address) {
  return dbus::connect(address, &geoClueError);
}

// Every call made through here gets the long Start timeout, property reads and writes included.
base::Future<Reply> callGeoClue(const Connection& bus, const std::string& path, const char* iface,
                                const char* method, GVariant* args, const char* replyType) {
  return dbus::call(bus, GeoClueGeolocation::kService, path, iface, method, args, replyType,
                    kStartTimeoutMs, &geoClueError);
}

base::Future<void> setProperty(const Connection& bus, const std::string& path, const char* name,
                               GVariant* value) {
  // Set takes the interface, the property name and the value wrapped in a variant, hence (ssv).
  // Properties set here are always the client's.
  co_await callGeoClue(bus, path, kPropertiesIface, "Set",
                       g_variant_new("(ssv)", kClientIface, name, value), nullptr);
}

// A position from a Location object's properties; a missing timestamp is the moment it came.
Position positionFrom(GVariant* properties) {
  Position p{.timestamp = base::DateTime::now()};
  GVariantIter iter;
  g_variant_iter_init(&iter, properties);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The key is borrowed from the dictionary, but each value comes with a reference of its own,
  // released at the end of the round. A known key with an unexpected type is skipped and the field
  // keeps its default.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    const std::string k = key;
    if (k == "Latitude" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
      p.latitude = g_variant_get_double(value);
    else if (k == "Longitude" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
      p.longitude = g_variant_get_double(value);
    else if (k == "Accuracy" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
      p.accuracyMeters = g_variant_get_double(value);
    // GeoClue writes -1 for a heading or speed it does not know.
    else if (k == "Heading" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE) &&
             g_variant_get_double(value) >= 0)
      p.headingDegrees = g_variant_get_double(value);
    else if (k == "Speed" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE) &&
             g_variant_get_double(value) >= 0)
      p.speedMetersPerSecond = g_variant_get_double(value);
    else if (k == "Timestamp" && g_variant_is_of_type(value, G_VARIANT_TYPE("(tt)"))) {
      // The pair is whole seconds and the microseconds within the second: 1800000000 and 250000
      // give 1800000000250000. Zero seconds counts as no timestamp and leaves the time of arrival.
      guint64 seconds = 0, micros = 0;
      g_variant_get(value, "(tt)", &seconds, &micros);
      if (seconds > 0)
        p.timestamp = base::DateTime::fromMicrosecondsSinceEpoch(
            static_cast<std::int64_t>(seconds) * 1000000 + static_cast<std::int64_t>(micros));
    }
    g_variant_unref(value);
  }
  return p;
}

}  // namespace

// Kept apart from GeoClueGeolocation so that a coroutine waiting for a reply can hold it by
// shared_ptr after the facility is gone.
struct GeoClueGeolocation::Shared : std::enable_shared_from_this<Shared> {
  // Watches are told apart by pointer, so two with equal settings remain two entries.
  struct Watch {
    PositionSettings settings;
    std::function<void(const Position&)> onPosition;
    std::function<void(std::exception_ptr)> onError;
  };

  std::string address;
  std::string desktopId;
  Connection bus;
  // The connection being made, awaited by every caller meanwhile: GeoClue's client belongs to
  // the connection, so there must be only one.
  std::optional<base::Future<Connection>> connecting;
  // The client that signalId and started refer to; when it changes, both must be reset.
  std::string clientPath;
  bool started = false;
  guint signalId = 0;
  std::vector<std::shared_ptr<Watch>> watches;

  ~Shared() { unsubscribe(); }

  base::Future<Connection> connection() {
    // Holds the state across the wait below; the other coroutines here do the same.
    auto self = shared_from_this();
    if (self->bus) co_return self->bus;
    if (!self->connecting) self->connecting = connectToBus(self->address);
    auto pending = *self->connecting;
    try {
      Connection c = co_await pending;
      // Several callers may resume from the same attempt; the first stores the connection and the
      // others keep it.
      if (!self->bus) self->bus = c;
    } catch (...) {
      self->connecting.reset();  // tried again next time
      throw;
    }
    co_return self->bus;
  }

  // GeoClue gives each connection one client; asking again returns it (or a new one after the
  // service restarted).
  base::Future<std::string> client() {
    auto self = shared_from_this();
    Connection c = co_await self->connection();
    Reply reply = co_await callGeoClue(c, kGeoClueManagerPath, kGeoClueManagerIface, "GetClient",
                                       nullptr, "(o)");
    const gchar* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    // A different path means a different client. The old subscription filters on the old path and
    // the new client has not been started, so both are dropped before the path is replaced.
    if (self->clientPath != path) {
      self->unsubscribe();
      self->started = false;
      self->clientPath = path;
    }
    // Repeated on each call, since GeoClue wants the id on a client before Start and the client
    // may be new.
    co_await setProperty(c, self->clientPath, "DesktopId",
                         g_variant_new_string(self->desktopId.c_str()));
    co_return self->clientPath;
  }

  // Gets the client ready and starts it; a failure at any step is thrown to the caller. The
  // started flag, which checkPermission() reads, is set only after Start has succeeded.
  base::Future<void> startClient() {
    auto self = shared_from_this();
    const std::string path = co_await self->client();
    // Before Start: GDBus learns GeoClue's unique name from the bus meanwhile, and a signal that
    // comes before it knows would be dropped.
    self->subscribe();
    // With no watch yet, as when only the permission is asked for, exact accuracy is requested.
    // Otherwise one watch wanting high accuracy is enough.
    bool high = self->watches.empty();
    for (const auto& w : self->watches) high = high || w->settings.highAccuracy;
    try {
      co_await setProperty(self->bus, path, "RequestedAccuracyLevel",
                           g_variant_new_uint32(high ? kAccuracyExact : kAccuracyStreet));
      co_await setProperty(self->bus, path, "DistanceThreshold", g_variant_new_uint32(threshold()));
      co_await callGeoClue(self->bus, path, kClientIface, "Start", nullptr, nullptr);
    } catch (...) {
      // Leaves no subscription behind for a client that did not start; the next attempt subscribes
      // afresh.
      self->unsubscribe();
      throw;
    }
    self->started = true;
  }

  // The finest filter any watch asked for.
  std::uint32_t threshold() const {
    // Filters of 5 and 20 metres give 5, and a single watch with 0 gives 0. The coarser watch
    // therefore also hears the finer updates.
    if (watches.empty()) return 0;
    std::uint32_t t = watches.front()->settings.distanceFilterMeters;
    for (const auto& w : watches) t = std::min(t, w->settings.distanceFilterMeters);
    return t;
  }

  void subscribe() {
    // GDBus never returns 0 as a subscription id, so 0 can mean not subscribed, and a second call
    // does nothing.
    if (signalId) return;
    // The handler gets a heap-allocated weak_ptr, so the subscription doesn't keep Shared alive.
    // GDBus runs the last lambda to delete it once the subscription is gone.
    signalId = g_dbus_connection_signal_subscribe(
        bus.get(), kService, kClientIface, "LocationUpdated", clientPath.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &Shared::onLocationUpdated,
        new std::weak_ptr<Shared>(weak_from_this()),
        [](gpointer d) { delete static_cast<std::weak_ptr<Shared>*>(d); });
  }
  void unsubscribe() {
    if (signalId && bus) g_dbus_connection_signal_unsubscribe(bus.get(), signalId);
    signalId = 0;
  }

  static void onLocationUpdated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* params, gpointer data) {
    auto self = static_cast<std::weak_ptr<Shared>*>(data)->lock();
    if (!self || !g_variant_is_of_type(params, G_VARIANT_TYPE("(oo)"))) return;
    const gchar* newPath = nullptr;
    // The signal carries the old and the new location path. The new one is borrowed from params,
    // so deliver() takes its own string copy before it waits.
    g_variant_get(params, "(&o&o)", nullptr, &newPath);
    (void)self->deliver(newPath);
  }

  base::Future<void> deliver(std::string locationPath) {
    auto self = shared_from_this();
    try {
      Reply reply = co_await callGeoClue(self->bus, locationPath, kPropertiesIface, "GetAll",
                                         g_variant_new("(s)", kLocationIface), "(a{sv})");
      // The reply is a tuple around the dictionary. The child is a new reference, released once
      // positionFrom() has copied the values out.
      GVariant* properties = g_variant_get_child_value(reply.get(), 0);
      const Position position = positionFrom(properties);
      g_variant_unref(properties);
      // A watch cancelled while the properties were read hears nothing more.
      auto snapshot = self->watches;
      // Walking a copy lets a callback add or cancel watches. The lookup in the live list also
      // skips a watch that an earlier callback of this round cancelled.
      for (const auto& w : snapshot)
        if (std::find(self->watches.begin(), self->watches.end(), w) != self->watches.end())
          w->onPosition(position);
    } catch (...) {
      auto error = std::current_exception();
      auto snapshot = self->watches;
      // A failed read reaches every watch with an error handler; an empty handler is allowed.
      for (const auto& w : snapshot)
        if (w->onError) w->onError(error);
    }
  }

  void removeWatch(const std::shared_ptr<Watch>& watch) {
    std::erase(watches, watch);
    if (watches.empty()) stopClient();
  }

  // Not waited for: nothing more is heard once unsubscribed.
  void stopClient() {
    // Makes a second stop harmless, such as the destructor running after the last watch was
    // removed.
    if (!started || !bus) return;
    started = false;
    unsubscribe();
    // Without a callback GDBus drops the reply, so nothing here depends on the state living on.
    g_dbus_connection_call(bus.get(), kService, clientPath.c_str(), kClientIface, "Stop", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
};

GeoClueGeolocation::GeoClueGeolocation(std::string busAddress, std::string desktopId)
    : shared_(std::make_shared<Shared>()) {
  shared_->address = std::move(busAddress);
  // An empty id falls back to the package name.
  shared_->desktopId = desktopId.empty() ? BALTRUNE_PACKAGE_NAME : std::move(desktopId);
}

GeoClueGeolocation::~GeoClueGeolocation() {
  shared_->stopClient();
}

base::Future<bool> GeoClueGeolocation::isLocationServiceEnabled() {
  auto shared = shared_;
  // Reaching the client also sets bus, which the property call below needs.
  try {
    co_await shared->client();
  } catch (const std::exception&) {
    co_return false;  // no bus or no GeoClue
  }
  // No source of positions at all (the desktop's location switch off) reads as the service off.
  try {
    Reply reply = co_await callGeoClue(
        shared->bus, kGeoClueManagerPath, kPropertiesIface, "Get",
        g_variant_new("(ss)", kGeoClueManagerIface, "AvailableAccuracyLevel"), "(v)");
    GVariant* level = nullptr;
    g_variant_get(reply.get(), "(v)", &level);
    // Only an unsigned level of 0 means off; a value of another type counts as on.
    const bool none =
        g_variant_is_of_type(level, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(level) == 0;
    g_variant_unref(level);
    co_return !none;
  } catch (const std::exception&) {
    co_return true;  // an older GeoClue without the property
  }
}

base::Future<LocationPermission> GeoClueGeolocation::checkPermission() {
  // Asks nobody: the answer goes back to denied once the last watch has stopped the client.
  co_return shared_->started ? LocationPermission::whileInUse : LocationPermission::denied;
}

base::Future<LocationPermission> GeoClueGeolocation::requestPermission() {
  auto shared = shared_;
  if (shared->started) co_return LocationPermission::whileInUse;
  try {
    co_await shared->startClient();
  } catch (const std::exception&) {
    co_return LocationPermission::denied;
  }
  co_return LocationPermission::whileInUse;
}

base::Subscription GeoClueGeolocation::watchPositions(
    const PositionSettings& settings, std::function<void(const Position&)> onPosition,
    std::function<void(std::exception_ptr)> onError) {
  auto watch = std::make_shared<Shared::Watch>(
      Shared::Watch{settings, std::move(onPosition), std::move(onError)});
  // Listed before anything is sent, so threshold() and the accuracy choice already count this
  // watch.
  shared_->watches.push_back(watch);
  if (shared_->started) {
    // GeoClue applies a new threshold to a running client.
    (void)[](std::shared_ptr<Shared> shared)->base::Future<void> {
      // The state is a parameter, not a capture: the lambda object dies at the end of the
      // statement, while parameters live in the coroutine's frame.
      try {
        co_await setProperty(shared->bus, shared->clientPath, "DistanceThreshold",
                             g_variant_new_uint32(shared->threshold()));
      } catch (const std::exception&) {
        // The next start sets it again.
      }
    }
    (shared_);
  } else {
    // Not granted yet: starting asks, and a refusal reaches the watch as an error.
    (void)[](std::shared_ptr<Shared> shared, std::shared_ptr<Shared::Watch> w)->base::Future<void> {
      try {
        co_await shared->startClient();
      } catch (...) {
        // The watch stays listed after a refusal until it is cancelled, so a later successful
        // start serves it too.
        if (w->onError) w->onError(std::current_exception());
      }
    }
    (shared_, watch);
  }
  // A subscription that outlives the facility doesn't keep the state alive, and cancelling it then
  // does nothing.
  std::weak_ptr<Shared> weak = shared_;
  return base::Subscription([weak, watch] {
    if (auto shared = weak.lock()) shared->removeWatch(watch);
  });
}

std::string geolocationBusAddress() {
  const char* value = std::getenv("BALTRUNE_GEOCLUE_BUS");
  return value && *value ? value : "";
}

namespace {
Geolocation* g_facility = nullptr;
}  // namespace

Geolocation& geolocation() {
  if (g_facility) return *g_facility;
  // Never deleted, so no destructor runs at process exit. It isn't created while another facility
  // is set.
  static GeoClueGeolocation* facility = new GeoClueGeolocation(geolocationBusAddress());
  return *facility;
}

void setGeolocation(Geolocation* facility) {
  // Only the pointer is stored; ownership stays with the caller.
  g_facility = facility;
}

}  // namespace device
