/*
 * Starts one private D-Bus daemon on the first request for its address and opens message-bus
 * connections to it or to another address, throwing std::runtime_error with GIO's message when
 * that fails.
 */
#include "platform/notifications/testing/private_bus.h"

#include <stdexcept>

namespace notifications::testing {

const std::string& privateSessionBus() {
  static const std::string* address = [] {
    // Kept up for the whole program: the session-bus singleton of GIO keeps pointing at it.
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    // The address is null until the bus is up. The string is never freed, so the returned
    // reference stays valid through program exit.
    g_test_dbus_up(bus);
    return new std::string(g_test_dbus_get_bus_address(bus));
  }();
  return *address;
}

GDBusConnection* connectToPrivateBus() {
  return connectToBus(privateSessionBus());
}

GDBusConnection* connectToBus(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("private bus: " + message);
  }
  return connection;
}

}  // namespace notifications::testing
