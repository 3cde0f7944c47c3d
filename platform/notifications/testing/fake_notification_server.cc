/*
 * Plays the desktop's notification service on a D-Bus connection of its own, so tests can see what
 * a client sent. The constructor connects, registers the object and takes the service name; from
 * then on GDBus hands each incoming call to onMethodCall, which updates the on-screen map and the
 * call log that tests read. Those callbacks run in the main context of the thread that built the
 * server, so nothing is answered unless its loop runs, and the state needs no lock as long as
 * tests read it on that thread.
 */
#include "platform/notifications/testing/fake_notification_server.h"

#include <stdexcept>

#include "platform/notifications/freedesktop_notifications.h"

namespace notifications::testing {
namespace {

// GDBus rejects calls that don't match these signatures before onMethodCall sees them, so the
// format strings there must agree with the types listed here.
constexpr char kIntrospection[] = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

}  // namespace

FakeNotificationServer::FakeNotificationServer(const std::string& busAddress) {
  GError* error = nullptr;
  connection_ = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection_) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("fake notification server: " + message);
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {
      &FakeNotificationServer::onMethodCall, nullptr, nullptr, {}};
  // Registered before the name is requested, so whoever finds the name finds the object too. The
  // callback's user data is this, so the server must stay at one address.
  registration_ = g_dbus_connection_register_object(connection_, kObjectPath, node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  // Owned before the constructor returns, so a client's first call finds the server.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kBusName, 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

FakeNotificationServer::~FakeNotificationServer() {
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
}

void FakeNotificationServer::click(std::uint32_t serverId, const std::string& actionKey) {
  // The action goes out before the close, so a client that forgets an id on close can still look
  // it up. No destination is given: every connection subscribed to the signals gets both.
  g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, kInterface, "ActionInvoked",
                                g_variant_new("(us)", serverId, actionKey.c_str()), nullptr);
  onScreen_.erase(serverId);
  g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, kInterface, "NotificationClosed",
                                g_variant_new("(uu)", serverId, 2u), nullptr);
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void FakeNotificationServer::onMethodCall(GDBusConnection* connection, const gchar*, const gchar*,
                                          const gchar*, const gchar* method, GVariant* parameters,
                                          GDBusMethodInvocation* invocation, gpointer self) {
  auto* server = static_cast<FakeNotificationServer*>(self);
  const std::string name = method;
  if (name == "Notify") {
    // A refused call leaves no trace in onScreen_ or notifyCalls_.
    if (!server->refusal_.empty()) {
      g_dbus_method_invocation_return_dbus_error(invocation, server->refusal_.c_str(),
                                                 "refused by the test");
      return;
    }
    // The & formats borrow strings from parameters; actions and hints are owned here and released
    // below.
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter* actions;
    GVariant* hints;
    gint32 timeout;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    Shown shown{.appName = app, .summary = summary, .body = body};
    const gchar* action;
    while (g_variant_iter_next(actions, "&s", &action)) shown.actions.emplace_back(action);
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    // Reuses the id only while it is on screen: replaces 0 gives 1 at first, replaces 1 then keeps
    // 1, and after a close the same request gives 2. Ids start at 1, so 0 never matches.
    shown.serverId = server->onScreen_.contains(replaces) ? replaces : server->nextId_++;
    server->onScreen_[shown.serverId] = shown;
    server->notifyCalls_.push_back(shown);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.serverId));
  } else if (name == "CloseNotification") {
    guint32 id;
    g_variant_get(parameters, "(u)", &id);
    // Counted even for an id that is not on screen; the signal is sent only when something was
    // removed, and before the reply.
    ++server->closeCalls_;
    if (server->onScreen_.erase(id))
      g_dbus_connection_emit_signal(connection, nullptr, kObjectPath, kInterface,
                                    "NotificationClosed", g_variant_new("(uu)", id, 3u), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "GetCapabilities") {
    std::vector<const gchar*> caps;
    for (const auto& c : server->capabilities_) caps.push_back(c.c_str());
    // The ^as format reads up to a null pointer.
    caps.push_back(nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps.data()));
  } else {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "fake", "baltrune", "1", "1.2"));
  }
}

}  // namespace notifications::testing
