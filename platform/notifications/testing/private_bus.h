// A private session bus for a test program: started once, set as the session bus of the process.
#pragma once

#include <gio/gio.h>

#include <string>

namespace notifications::testing {

// The private bus's address (it is also DBUS_SESSION_BUS_ADDRESS from the first call on).
const std::string& privateSessionBus();
// A new connection to that bus; the caller unrefs it.
GDBusConnection* connectToPrivateBus();
// A new connection to the message bus at address; the caller unrefs it.
GDBusConnection* connectToBus(const std::string& address);

}  // namespace notifications::testing
