// A GeoClue 2 for tests: owns org.freedesktop.GeoClue2 on a bus (a test's private bus), hands out
// one client per connection, keeps what the clients were set to and sends positions to started
// ones.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/time.h"

namespace device::testing {

// Iterates the main loop until done() holds or a few seconds passed; what the stand-in sends
// arrives on later turns.
bool waitUntil(const std::function<bool()>& done);

class FakeGeoClue {
 public:
  struct Client {
    std::string sender;
    std::string desktopId;
    std::uint32_t accuracyLevel = 0;
    std::uint32_t distanceThreshold = 0;
    bool active = false;
    std::string location = "/";
    guint registration = 0;
  };

  // Connects to the bus at address, registers the manager and takes the name before returning.
  explicit FakeGeoClue(const std::string& busAddress);
  ~FakeGeoClue();
  FakeGeoClue(const FakeGeoClue&) = delete;
  FakeGeoClue& operator=(const FakeGeoClue&) = delete;

  // Every further Start fails with org.freedesktop.DBus.Error.AccessDenied, as when the agent
  // refuses the application.
  void refuseStart(bool refuse) { refuseStart_ = refuse; }
  // The manager's AvailableAccuracyLevel (0: no source of positions).
  void setAvailableAccuracyLevel(std::uint32_t level) { availableLevel_ = level; }

  // A new position for every started client: a Location object and LocationUpdated.
  // Heading and speed -1 are GeoClue's "not known".
  void move(double latitude, double longitude, double accuracyMeters, base::DateTime time,
            double heading = -1, double speed = -1);
  // LocationUpdated naming an object that does not exist, so reading it fails.
  void sendBrokenUpdate();

  // Method calls in order: "GetClient", "Start", "Stop".
  const std::vector<std::string>& calls() const { return calls_; }
  // The clients by object path.
  const std::map<std::string, Client>& clients() const { return clients_; }

 private:
  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                           const gchar* iface, const gchar* method, GVariant* params,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar* path,
                                 const gchar* iface, const gchar* name, GError**, gpointer self);
  static gboolean onSetProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                                const gchar* name, GVariant* value, GError**, gpointer self);
  void emitUpdate(const std::string& newLocation);

  struct Fix {
    double latitude, longitude, accuracy;
    base::DateTime time;
    double heading, speed;
  };

  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::vector<guint> registrations_;
  std::map<std::string, Client> clients_;
  std::map<std::string, Fix> locations_;
  std::vector<std::string> calls_;
  bool refuseStart_ = false;
  std::uint32_t availableLevel_ = 8;
  int nextLocation_ = 1;
};

}  // namespace device::testing
