/*
 * Runs the checker against a GObject that stands in for GIO's monitor, so the test decides what
 * the system reports. GIO's query functions read the monitor's properties, which the fake answers
 * from two plain fields. Each step writes those fields and then raises the signals a real monitor
 * would, which drives the same handlers as in the app.
 */
#include "platform/net/reachability.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

#include "base/run_loop.h"

// A network monitor whose state the test sets, announced the way GIO's monitors announce theirs.
struct FakeMonitor {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent.
  GObject parent;
  gboolean available;
  GNetworkConnectivity connectivity;
};
struct FakeMonitorClass {
  GObjectClass parent;
};

// Starts at 1 because GObject reserves property id 0.
enum { kPropAvailable = 1, kPropMetered, kPropConnectivity };

// GNetworkMonitor requires its implementers to be GInitable as well, so the fake supplies an init
// that has nothing to do.
static gboolean fakeMonitorReady(GInitable*, GCancellable*, GError**) {
  return TRUE;
}
static void fakeMonitorInitableInit(GInitableIface* iface) {
  iface->init = fakeMonitorReady;
}
static void fakeMonitorInterfaceInit(GNetworkMonitorInterface*) {}

G_DEFINE_TYPE_WITH_CODE(FakeMonitor, fake_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, fakeMonitorInitableInit)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR, fakeMonitorInterfaceInit))

static void fake_monitor_init(FakeMonitor* self) {
  self->available = FALSE;
  self->connectivity = G_NETWORK_CONNECTIVITY_LOCAL;
}

static void fakeMonitorGet(GObject* object, guint id, GValue* value, GParamSpec*) {
  auto* self = reinterpret_cast<FakeMonitor*>(object);
  if (id == kPropAvailable) g_value_set_boolean(value, self->available);
  if (id == kPropMetered) g_value_set_boolean(value, FALSE);
  if (id == kPropConnectivity) g_value_set_enum(value, self->connectivity);
}

static void fake_monitor_class_init(FakeMonitorClass* klass) {
  auto* object = G_OBJECT_CLASS(klass);
  object->get_property = fakeMonitorGet;
  // A class implementing the interface has to provide its properties, including the metered one,
  // which the checker does not read.
  g_object_class_override_property(object, kPropAvailable, "network-available");
  g_object_class_override_property(object, kPropMetered, "network-metered");
  g_object_class_override_property(object, kPropConnectivity, "connectivity");
}

namespace net {
namespace {

// Both fields are written before either signal goes out, so a handler already sees the final
// state. When the level changes, one step calls the checker twice, and the second call finds the
// answer unchanged.
void set(FakeMonitor* m, bool available, GNetworkConnectivity connectivity) {
  const bool levelChanged = m->connectivity != connectivity;
  m->available = available;
  m->connectivity = connectivity;
  if (levelChanged) g_object_notify(G_OBJECT(m), "connectivity");
  g_signal_emit_by_name(m, "network-changed", gboolean(available));
}

TEST(ReachabilityTest, ConnectedOnlyWithFullConnectivityAndEachChangeOfTheAnswerOnce) {
  // The test keeps its own reference, so the fake outlives the checker and can still emit after
  // the inner scope has ended.
  auto* fake = static_cast<FakeMonitor*>(g_object_new(fake_monitor_get_type(), nullptr));
  std::vector<bool> seen;
  {
    NetworkMonitorReachability reachability(G_NETWORK_MONITOR(fake));
    auto sub = reachability.onStatusChange().listen([&](bool online) { seen.push_back(online); });
    EXPECT_FALSE(base::runUntil(reachability.hasConnection()));

    const struct {
      bool available;
      GNetworkConnectivity connectivity;
      bool connected;
    } steps[] = {
        {true, G_NETWORK_CONNECTIVITY_PORTAL, false},  // a hotel's sign-in page
        {true, G_NETWORK_CONNECTIVITY_FULL, true},
        {true, G_NETWORK_CONNECTIVITY_FULL, true},  // routes changed, the answer did not
        {true, G_NETWORK_CONNECTIVITY_LIMITED, false},
        {false, G_NETWORK_CONNECTIVITY_LOCAL, false},
        {true, G_NETWORK_CONNECTIVITY_FULL, true},
    };
    for (const auto& s : steps) {
      set(fake, s.available, s.connectivity);
      EXPECT_EQ(base::runUntil(reachability.hasConnection()), s.connected);
    }
  }
  // The answer starts false and the steps give false, true, true, false, false, true; dropping the
  // repeats leaves three events.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  set(fake, false, G_NETWORK_CONNECTIVITY_LOCAL);  // nobody listens any more
  g_object_unref(fake);
}

}  // namespace
}  // namespace net
