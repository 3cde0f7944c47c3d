/*
 * Folds two readings of GIO's network monitor, an available network and full connectivity, into
 * one yes-or-no answer and streams its changes. Both signal handlers end in the same comparison
 * with the last answer, so a route change that leaves it alone produces no event. A direct query
 * reads the monitor afresh and leaves the stored answer untouched.
 */
#include "platform/net/reachability.h"

#include <gio/gio.h>

namespace net {
namespace {

bool connected(GNetworkMonitor* monitor) {
  return g_network_monitor_get_network_available(monitor) &&
         g_network_monitor_get_connectivity(monitor) == G_NETWORK_CONNECTIVITY_FULL;
}

}  // namespace

struct NetworkMonitorReachability::Watch {
  GNetworkMonitor* monitor = nullptr;
  bool last = false;
  base::StreamController<bool> changes;
  gulong networkChanged = 0, connectivityChanged = 0;

  // GIO reports every change of the routes; only a change of the answer is passed on.
  void changed() {
    const bool now = connected(monitor);
    if (now == last) return;
    last = now;
    changes.add(now);
  }
  static void onNetworkChanged(GNetworkMonitor*, gboolean, gpointer self) {
    static_cast<Watch*>(self)->changed();
  }
  static void onConnectivity(GObject*, GParamSpec*, gpointer self) {
    static_cast<Watch*>(self)->changed();
  }
};

NetworkMonitorReachability::NetworkMonitorReachability(GNetworkMonitor* monitor)
    : watch_(std::make_unique<Watch>()) {
  // The default monitor is only lent by GIO, so a reference is taken in either case and the
  // destructor can release it unconditionally.
  watch_->monitor =
      G_NETWORK_MONITOR(g_object_ref(monitor ? monitor : g_network_monitor_get_default()));
  // Set before the handlers are connected: the first signal is compared with the state at
  // construction, and a monitor already online sends no initial true.
  watch_->last = connected(watch_->monitor);
  watch_->networkChanged = g_signal_connect(watch_->monitor, "network-changed",
                                            G_CALLBACK(Watch::onNetworkChanged), watch_.get());
  watch_->connectivityChanged = g_signal_connect(watch_->monitor, "notify::connectivity",
                                                 G_CALLBACK(Watch::onConnectivity), watch_.get());
}

NetworkMonitorReachability::~NetworkMonitorReachability() {
  // The handlers hold a bare pointer to the Watch, so they must go before it does; the monitor may
  // outlive this object.
  g_signal_handler_disconnect(watch_->monitor, watch_->networkChanged);
  g_signal_handler_disconnect(watch_->monitor, watch_->connectivityChanged);
  g_object_unref(watch_->monitor);
}

base::Future<bool> NetworkMonitorReachability::hasConnection() {
  return base::Future<bool>::ready(connected(watch_->monitor));
}

base::Stream<bool> NetworkMonitorReachability::onStatusChange() {
  return watch_->changes.stream();
}

}  // namespace net
