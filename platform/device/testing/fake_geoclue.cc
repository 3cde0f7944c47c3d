/*
 * Serves GeoClue's three D-Bus interfaces out of in-memory maps, so code under test can talk to a
 * position service over a real bus. The constructor exports the manager, GetClient adds a client
 * object for a new sender, and move adds a location object and signals the active clients. Calls
 * and property reads arrive in static callbacks, which get the instance from their user data and
 * pick the record by object path. They run as the main context is iterated, which is what
 * waitUntil does.
 */
#include "platform/device/testing/fake_geoclue.h"

#include <stdexcept>

#include "platform/notifications/testing/private_bus.h"

namespace device::testing {
namespace {

constexpr char kBusName[] = "org.freedesktop.GeoClue2";
constexpr char kManagerPath[] = "/org/freedesktop/GeoClue2/Manager";
constexpr char kClientIface[] = "org.freedesktop.GeoClue2.Client";

// The order of the interfaces matters: the code takes them by index, 0 for the manager, 1 for a
// client and 2 for a location. GDBus checks calls against this text, so a method not listed here
// does not reach onMethodCall.
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg type="o" direction="out"/></method>
    <property name="AvailableAccuracyLevel" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <method name="Start"/>
    <method name="Stop"/>
    <property name="Location" type="o" access="read"/>
    <property name="DistanceThreshold" type="u" access="readwrite"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <property name="Active" type="b" access="read"/>
    <signal name="LocationUpdated"><arg type="o"/><arg type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Heading" type="d" access="read"/>
    <property name="Speed" type="d" access="read"/>
    <property name="Timestamp" type="(tt)" access="read"/>
  </interface>
</node>)xml";

// Takes over error: its text is copied into message before it is freed, and the caller must not
// touch it afterwards.
std::runtime_error failure(const char* what, GError* error) {
  std::string message = std::string("fake GeoClue: ") + what + ": " + error->message;
  g_error_free(error);
  return std::runtime_error(message);
}

}  // namespace

// Polls without blocking, since FALSE makes an iteration return at once when nothing is pending,
// so the deadline holds even on a silent bus. done is called once more after the loop and must
// bear repeated calls.
bool waitUntil(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

FakeGeoClue::FakeGeoClue(const std::string& busAddress) {
  GError* error = nullptr;
  connection_ = notifications::testing::connectToBus(busAddress);
  node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {
      &FakeGeoClue::onMethodCall, &FakeGeoClue::onGetProperty, &FakeGeoClue::onSetProperty, {}};
  // The manager is exported before the name is requested, so whoever sees the name appear finds
  // the object already there.
  registrations_.push_back(g_dbus_connection_register_object(
      connection_, kManagerPath, node_->interfaces[0], &vtable, this, nullptr, nullptr));
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kBusName, 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) throw failure("RequestName", error);
  g_variant_unref(reply);
}

FakeGeoClue::~FakeGeoClue() {
  // Client objects keep their ids in their own records, not in registrations_, hence two loops.
  // Every registration has this as its user data, so all must go before it does.
  for (guint id : registrations_) g_dbus_connection_unregister_object(connection_, id);
  for (auto& [path, client] : clients_)
    g_dbus_connection_unregister_object(connection_, client.registration);
  // Closing drops the name, so the next test starts without a service.
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  g_dbus_node_info_unref(node_);
}

void FakeGeoClue::move(double latitude, double longitude, double accuracyMeters,
                       base::DateTime time, double heading, double speed) {
  // Numbers are not reused: the first call makes Location/1, the second Location/2, and earlier
  // ones stay readable until destruction.
  const std::string path = "/org/freedesktop/GeoClue2/Location/" + std::to_string(nextLocation_++);
  static const GDBusInterfaceVTable vtable = {nullptr, &FakeGeoClue::onGetProperty, nullptr, {}};
  registrations_.push_back(g_dbus_connection_register_object(
      connection_, path.c_str(), node_->interfaces[2], &vtable, this, nullptr, nullptr));
  locations_.insert_or_assign(path, Fix{latitude, longitude, accuracyMeters, time, heading, speed});
  emitUpdate(path);
}

void FakeGeoClue::sendBrokenUpdate() {
  // Nothing is registered under this path, yet active clients take it as their location, so the
  // next move names it as the old one.
  emitUpdate("/org/freedesktop/GeoClue2/Location/missing");
}

void FakeGeoClue::emitUpdate(const std::string& newLocation) {
  for (auto& [path, client] : clients_) {
    if (!client.active) continue;
    // The first update carries "/" as the old location, later ones the location before: ("/",
    // Location/1), then (Location/1, Location/2). A client that was not active is skipped and not
    // told later.
    const std::string old = client.location;
    client.location = newLocation;
    g_dbus_connection_emit_signal(connection_, client.sender.c_str(), path.c_str(), kClientIface,
                                  "LocationUpdated",
                                  g_variant_new("(oo)", old.c_str(), newLocation.c_str()), nullptr);
  }
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void FakeGeoClue::onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                               const gchar*, const gchar* method, GVariant*,
                               GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<FakeGeoClue*>(data);
  const std::string name = method;
  // Recorded before anything is checked, so refused Starts show up in calls() too.
  self->calls_.push_back(name);
  if (name == "GetClient") {
    // A sender that asks again gets its first client back, with its settings and active state.
    for (const auto& [clientPath, client] : self->clients_) {
      if (client.sender == sender) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", clientPath.c_str()));
        return;
      }
    }
    // Clients are not removed while the fake lives, so the count plus one is a free number: after
    // two clients comes Client/3.
    const std::string clientPath =
        "/org/freedesktop/GeoClue2/Client/" + std::to_string(self->clients_.size() + 1);
    static const GDBusInterfaceVTable vtable = {
        &FakeGeoClue::onMethodCall, &FakeGeoClue::onGetProperty, &FakeGeoClue::onSetProperty, {}};
    Client client;
    client.sender = sender;
    client.registration = g_dbus_connection_register_object(self->connection_, clientPath.c_str(),
                                                            self->node_->interfaces[1], &vtable,
                                                            self, nullptr, nullptr);
    self->clients_[clientPath] = client;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", clientPath.c_str()));
    return;
  }
  auto it = self->clients_.find(path);
  if (it == self->clients_.end()) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "no such client");
    return;
  }
  // A refusal leaves active untouched, so a client started earlier goes on getting updates.
  if (name == "Start" && self->refuseStart_) {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.AccessDenied",
                                               "Geolocation disabled for this application");
    return;
  }
  // Past GetClient the interfaces list only Start and Stop, so whatever is not Start is Stop.
  it->second.active = name == "Start";
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeGeoClue::onGetProperty(GDBusConnection*, const gchar*, const gchar* path,
                                     const gchar*, const gchar* property, GError**, gpointer data) {
  auto* self = static_cast<FakeGeoClue*>(data);
  const std::string name = property;
  // Answered before the lookups, as the manager's path is in neither map.
  if (name == "AvailableAccuracyLevel") return g_variant_new_uint32(self->availableLevel_);
  if (auto fix = self->locations_.find(path); fix != self->locations_.end()) {
    const Fix& f = fix->second;
    if (name == "Latitude") return g_variant_new_double(f.latitude);
    if (name == "Longitude") return g_variant_new_double(f.longitude);
    if (name == "Accuracy") return g_variant_new_double(f.accuracy);
    if (name == "Heading") return g_variant_new_double(f.heading);
    if (name == "Speed") return g_variant_new_double(f.speed);
    // Only Timestamp is left here. It goes out as whole seconds and the remaining microseconds:
    // 1500000 becomes (1, 500000).
    const std::int64_t us = f.time.microsecondsSinceEpoch();
    return g_variant_new("(tt)", static_cast<guint64>(us / 1000000),
                         static_cast<guint64>(us % 1000000));
  }
  // What is neither manager nor location must be a client; at throws for a path that clients_
  // lacks. The last return is for Active.
  const Client& c = self->clients_.at(path);
  if (name == "Location") return g_variant_new_object_path(c.location.c_str());
  if (name == "DistanceThreshold") return g_variant_new_uint32(c.distanceThreshold);
  if (name == "DesktopId") return g_variant_new_string(c.desktopId.c_str());
  if (name == "RequestedAccuracyLevel") return g_variant_new_uint32(c.accuracyLevel);
  return g_variant_new_boolean(c.active);
}

gboolean FakeGeoClue::onSetProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                                    const gchar* property, GVariant* value, GError**,
                                    gpointer data) {
  auto* self = static_cast<FakeGeoClue*>(data);
  Client& c = self->clients_.at(path);
  const std::string name = property;
  // GDBus has checked the value's type against the introspection text before this call, so each
  // getter fits its property.
  if (name == "DesktopId") c.desktopId = g_variant_get_string(value, nullptr);
  if (name == "DistanceThreshold") c.distanceThreshold = g_variant_get_uint32(value);
  if (name == "RequestedAccuracyLevel") c.accuracyLevel = g_variant_get_uint32(value);
  return TRUE;
}

}  // namespace device::testing
