// The asynchronous D-Bus calls of the device clients: a connection and a method call as futures,
// with each client's own reading of a failure.
#pragma once

#include <gio/gio.h>

#include <exception>
#include <memory>
#include <string>

#include "base/future.h"

namespace device::dbus {

using Connection = std::shared_ptr<GDBusConnection>;
using Reply = std::shared_ptr<GVariant>;
// Turns a failure into the client's error; takes ownership of the GError.
using ErrorReader = std::exception_ptr (*)(GError* error, const char* what);

// Without an address, the system bus.
base::Future<Connection> connect(const std::string& address, ErrorReader readError);
// replyType may be null (any reply).
base::Future<Reply> call(const Connection& bus, const char* service, const std::string& path,
                         const char* iface, const char* method, GVariant* args,
                         const char* replyType, int timeoutMs, ErrorReader readError);

}  // namespace device::dbus
