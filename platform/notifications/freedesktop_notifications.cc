/*
 * Shows notifications through D-Bus calls to the desktop's server and translates between the
 * caller's ids and those the server assigns. Public calls append their work to one chain of
 * futures, so operations run in call order. Signals travel the other way: they are looked up by
 * server id, and a match becomes an activation or clears the records. The state is shared with
 * running operations, so work already queued can finish after the public object is gone.
 */
#include "platform/notifications/freedesktop_notifications.h"

#include <map>
#include <optional>
#include <stdexcept>

namespace notifications {
namespace {

using Reply = std::shared_ptr<GVariant>;

std::runtime_error busError(GError* error) {
  std::string message = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return std::runtime_error(message);
}

// The connection arrives with a reference that the awaiting code must store or release.
base::Future<GDBusConnection*> sessionBus() {
  auto* completer = new base::Completer<GDBusConnection*>();
  auto future = completer->future();
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<base::Completer<GDBusConnection*>> c(
            static_cast<base::Completer<GDBusConnection*>*>(data));
        GError* error = nullptr;
        GDBusConnection* connection = g_bus_get_finish(result, &error);
        if (connection)
          c->complete(connection);
        else
          c->completeError(std::make_exception_ptr(busError(error)));
      },
      completer);
  return future;
}

base::Future<Reply> callServer(GDBusConnection* connection, const char* method,
                               GVariant* parameters, const GVariantType* replyType) {
  auto* completer = new base::Completer<Reply>();
  auto future = completer->future();
  // A reply of another type than replyType becomes an error, a null replyType accepts any reply,
  // and -1 selects GIO's default timeout.
  g_dbus_connection_call(
      connection, kBusName, kObjectPath, kInterface, method, parameters, replyType,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<base::Completer<Reply>> c(static_cast<base::Completer<Reply>*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply)
          c->complete(Reply(reply, g_variant_unref));
        else
          c->completeError(std::make_exception_ptr(busError(error)));
      },
      completer);
  return future;
}

}  // namespace

struct FreedesktopNotifications::Shared : std::enable_shared_from_this<Shared> {
  std::string appName;
  GDBusConnection* connection = nullptr;
  // 0 means not subscribed; GIO's subscription ids are never 0.
  guint signals = 0;
  // Operations run one after another, so a replacement knows the id its predecessor got.
  base::Future<void> tail = base::readyFuture();
  // Caller's id to server's id, the reverse of shownAs. If id 7 is shown as server id 41, this
  // holds 7 to 41 and shownAs holds 41 to 7 with its payload.
  std::map<int, std::uint32_t> serverIdOf;
  struct Entry {
    int id;
    std::string payload;
  };
  std::map<std::uint32_t, Entry> shownAs;
  base::StreamController<Activation> activations;
  std::optional<bool> readsBodyMarkup;

  ~Shared() {
    if (!connection) return;
    if (signals) g_dbus_connection_signal_unsubscribe(connection, signals);
    g_object_unref(connection);
  }

  base::Future<GDBusConnection*> bus() {
    auto self = shared_from_this();
    if (!connection) {
      GDBusConnection* opened = co_await sessionBus();
      // Checked again because the coroutine was suspended: if a connection was stored meanwhile,
      // the surplus reference is given back.
      if (connection)
        g_object_unref(opened);
      else
        connection = opened;
    }
    if (!signals) listen();
    co_return connection;
  }

  void listen() {
    // A strong pointer here would keep Shared alive for good, since its own destructor is what
    // ends the subscription. The heap-allocated weak pointer is deleted by GIO's destroy callback
    // once the subscription ends.
    auto* weak = new std::weak_ptr<Shared>(shared_from_this());
    signals = g_dbus_connection_signal_subscribe(
        connection, nullptr, kInterface, nullptr, kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
           GVariant* parameters, gpointer data) {
          auto self = static_cast<std::weak_ptr<Shared>*>(data)->lock();
          if (self) self->onSignal(signal, parameters);
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<Shared>*>(data); });
  }

  void onSignal(const std::string& signal, GVariant* parameters) {
    if (signal == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 serverId;
      const gchar* key;
      g_variant_get(parameters, "(u&s)", &serverId, &key);
      // Another process's notifications are not ours to open.
      auto it = shownAs.find(serverId);
      // The entry stays after a click, so a notification that remains on screen can be activated
      // again.
      if (it != shownAs.end()) activations.add({it->second.id, it->second.payload});
    } else if (signal == "NotificationClosed" &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 serverId, reason;
      g_variant_get(parameters, "(uu)", &serverId, &reason);
      auto it = shownAs.find(serverId);
      // Also taken for the close that follows a withdraw, which has already dropped both records.
      if (it == shownAs.end()) return;
      auto own = serverIdOf.find(it->second.id);
      // The caller's id is released only while it still points at this server id, so a close of an
      // outdated one cannot drop its replacement's mapping.
      if (own != serverIdOf.end() && own->second == serverId) serverIdOf.erase(own);
      shownAs.erase(it);
    }
  }

  // Whether the server reads markup in bodies; asked once, again after a failed ask.
  base::Future<bool> bodyMarkup(GDBusConnection* bus) {
    // Keeps this object alive across the suspensions below; the same line in the other coroutines
    // does the same.
    auto self = shared_from_this();
    if (!readsBodyMarkup) {
      try {
        Reply reply = co_await callServer(bus, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"));
        gchar** capabilities = nullptr;
        // The "^as" format copies the strings into a new null-terminated array, hence g_strfreev.
        g_variant_get(reply.get(), "(^as)", &capabilities);
        bool markup = false;
        for (gchar** c = capabilities; c && *c; ++c)
          markup = markup || g_str_equal(*c, "body-markup");
        g_strfreev(capabilities);
        readsBodyMarkup = markup;
      } catch (const std::exception&) {
        // Notify itself reports a missing or broken server.
        co_return false;
      }
    }
    co_return *readsBodyMarkup;
  }

  base::Future<void> show(Notification n) {
    auto self = shared_from_this();
    GDBusConnection* bus = co_await this->bus();
    // Bodies hold outside text (a client's name, an inbound message), never our markup.
    if (co_await bodyMarkup(bus)) {
      // Escaped only for servers that read markup; any other would show the entities as literal
      // text.
      gchar* escaped = g_markup_escape_text(n.body.c_str(), -1);
      n.body = escaped;
      g_free(escaped);
    }
    // Looked up after the awaits above, because a close signal handled during them may have
    // removed the mapping. A replaces value of 0 asks the server for a new notification.
    auto known = serverIdOf.find(n.id);
    const guint32 replaces = known == serverIdOf.end() ? 0 : known->second;
    // Pairs of key and label, ended by null. "default" is the key servers report for a click on
    // the notification itself.
    const gchar* actions[] = {"default", "Open", nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Asks the server to keep the notification after its action has been invoked.
    g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(TRUE));
    // g_variant_new consumes the hints builder, so it needs no clearing. If the call fails, the
    // exception leaves here and the records of the notification shown before stay as they were.
    Reply reply =
        co_await callServer(bus, "Notify",
                            g_variant_new("(susss^asa{sv}i)", appName.c_str(), replaces, "",
                                          n.title.c_str(), n.body.c_str(), actions, &hints, 0),
                            G_VARIANT_TYPE("(u)"));
    guint32 serverId;
    g_variant_get(reply.get(), "(u)", &serverId);
    // The server may answer with a new id despite the request to replace: asked to replace 41 and
    // answering 42, it has 41 forgotten here and 42 recorded below. With the same id, the entry is
    // just overwritten with the new payload.
    if (replaces && replaces != serverId) shownAs.erase(replaces);
    serverIdOf[n.id] = serverId;
    shownAs[serverId] = {n.id, std::move(n.payload)};
  }

  base::Future<void> withdraw(int id) {
    auto self = shared_from_this();
    auto known = serverIdOf.find(id);
    if (known == serverIdOf.end()) co_return;
    const guint32 serverId = known->second;
    // Both records go before the call is made, so a click arriving meanwhile is no longer
    // reported. If the call fails, the id stays forgotten and a second withdraw returns without
    // contacting the server.
    serverIdOf.erase(known);
    shownAs.erase(serverId);
    GDBusConnection* bus = co_await this->bus();
    co_await callServer(bus, "CloseNotification", g_variant_new("(u)", serverId), nullptr);
  }

  template <typename Op>
  base::Future<void> queued(Op op) {
    auto before = tail;
    // Everything is passed as a parameter instead of captured: parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda at the end of the
    // statement. The frame also keeps op, and the notification it holds, until the operation is
    // done.
    auto next = [](std::shared_ptr<Shared> self, base::Future<void> before,
                   Op op) -> base::Future<void> {
      try {
        co_await before;
      } catch (...) {
        // The failure belongs to the caller of that operation.
      }
      co_await op(*self);
    }(shared_from_this(), before, std::move(op));
    // The next operation waits on this one, whether it succeeds or fails; the caller gets the same
    // future and sees its error.
    tail = next;
    return next;
  }
};

FreedesktopNotifications::FreedesktopNotifications(std::string appName, GDBusConnection* connection)
    : shared_(std::make_shared<Shared>()) {
  shared_->appName = std::move(appName);
  // Takes its own reference, which the destructor of Shared releases, so the caller keeps theirs.
  if (connection) shared_->connection = G_DBUS_CONNECTION(g_object_ref(connection));
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

base::Future<void> FreedesktopNotifications::show(Notification notification) {
  return shared_->queued([n = std::move(notification)](Shared& s) { return s.show(n); });
}

base::Future<void> FreedesktopNotifications::withdraw(int id) {
  return shared_->queued([id](Shared& s) { return s.withdraw(id); });
}

base::Stream<Activation> FreedesktopNotifications::activations() {
  // Clicks arrive only once the signals are watched, even before anything is shown.
  if (shared_->connection && !shared_->signals) shared_->listen();
  // With no connection yet, the stream is returned at once and watching starts when the first show
  // opens the bus.
  return shared_->activations.stream();
}

}  // namespace notifications
