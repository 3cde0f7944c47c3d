/*
 * Turns GIO's callback-style connecting and method calls into futures. Each function puts a
 * completer into a heap-allocated state, hands the raw pointer to GIO, and the callback takes it
 * back and completes the future. A failure goes through the caller's ErrorReader, so callers see
 * their own exception.
 */
#include "platform/device/dbus_call.h"

#include <utility>

namespace device::dbus {
namespace {

struct Connecting {
  base::Completer<Connection> done;
  ErrorReader readError;
  bool systemBus;
};

void onConnected(GObject*, GAsyncResult* res, gpointer data) {
  std::unique_ptr<Connecting> c(static_cast<Connecting*>(data));
  GError* error = nullptr;
  // The finish function must match the one that started the operation; systemBus records which
  // branch connect() took.
  GDBusConnection* conn = c->systemBus ? g_bus_get_finish(res, &error)
                                       : g_dbus_connection_new_for_address_finish(res, &error);
  if (conn)
    c->done.complete(Connection(conn, g_object_unref));
  else
    c->done.completeError(c->readError(error, "no D-Bus connection"));
}

}  // namespace

base::Future<Connection> connect(const std::string& address, ErrorReader readError) {
  auto* c = new Connecting{{}, readError, address.empty()};
  // Taken before GIO gets c, because the callback deletes c.
  auto future = c->done.future();
  if (address.empty()) {
    g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, &onConnected, c);
  } else {
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &onConnected, c);
  }
  return future;
}

base::Future<Reply> call(const Connection& bus, const char* service, const std::string& path,
                         const char* iface, const char* method, GVariant* args,
                         const char* replyType, int timeoutMs, ErrorReader readError) {
  // Holds what must outlast call(): its own reference to the connection, and a copy of the service
  // name for the error text.
  struct Call {
    base::Completer<Reply> done;
    Connection bus;
    ErrorReader readError;
    std::string what;
  };
  auto* c = new Call{{}, bus, readError, service};
  auto future = c->done.future();
  // GIO consumes args when it is floating, as g_variant_new returns it. A reply that doesn't match
  // replyType ends as an error.
  g_dbus_connection_call(
      bus.get(), service, path.c_str(), iface, method, args,
      replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
        if (reply)
          call->done.complete(Reply(reply, g_variant_unref));
        else
          call->done.completeError(call->readError(error, call->what.c_str()));
      },
      c);
  return future;
}

}  // namespace device::dbus
