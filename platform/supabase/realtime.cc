/*
 * Runs named channels over one WebSocket that reopens itself after a loss. Asking for a channel
 * starts the connection; once open, onOpened joins the channels that want it, and incoming text
 * goes through onText to the channel's onMessage and on to its handlers. onClosed tells the
 * channels and schedules the next try with a growing delay, until disconnect stops it for good.
 * The client owns the channels, while channels, timers and the pending connect hold weak
 * references back. There is no locking. Change handlers must be registered before subscribe, since
 * the join message lists them.
 */
#include "platform/supabase/realtime.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <random>

#include "base/debug_log.h"
#include "platform/supabase/auth.h"

namespace supabase {

// socket and connecting are not set at the same time: connect() returns if either is, and its
// callback clears connecting before it stores the socket.
struct RealtimeClient::Impl {
  std::string url, anonKey;
  RealtimeOptions options;
  SoupSession* session = nullptr;
  SoupWebsocketConnection* socket = nullptr;
  GCancellable* connecting = nullptr;
  // Once set, connect() and scheduleReconnect() do nothing, so a late close or a cancelled connect
  // cannot bring the socket back.
  bool stopped = false;
  int attempt = 0;
  unsigned long long ref = 0;
  std::optional<std::string> token;
  std::optional<std::string> pendingHeartbeat;
  base::Timer heartbeatTimer, reconnectTimer;
  std::map<std::string, std::shared_ptr<RealtimeChannel>> channels;
  base::StreamController<int> opened;
  base::Subscription authSub;
  std::mt19937 random{std::random_device{}()};
  gulong messageHandler = 0, closedHandler = 0;
};

namespace {

std::string websocketUrl(const std::string& base, const std::string& apiKey) {
  std::string u = base;
  if (u.rfind("https://", 0) == 0)
    u = "wss://" + u.substr(8);
  else if (u.rfind("http://", 0) == 0)
    u = "ws://" + u.substr(7);
  while (!u.empty() && u.back() == '/') u.pop_back();
  // No reserved characters are let through, so an ampersand in the key cannot start another
  // parameter. Version 2.0.0 of the protocol is what makes messages arrays of five parts, as push
  // and onText expect.
  char* key = g_uri_escape_string(apiKey.c_str(), nullptr, FALSE);
  u += "/realtime/v1/websocket?apikey=" + std::string(key) + "&vsn=2.0.0";
  g_free(key);
  return u;
}

}  // namespace

// ---- channel

RealtimeChannel::RealtimeChannel(std::weak_ptr<RealtimeClient> client, std::string name)
    : client_(std::move(client)), name_(std::move(name)) {}

// The position in changes_ matters: the join reply lists server ids in the order in which
// joinPayload sent the bindings. A binding added after the join has no id and gets no changes
// until the next join.
RealtimeChannel& RealtimeChannel::onPostgresChanges(const std::string& event,
                                                    const std::string& schema,
                                                    const std::string& table,
                                                    std::optional<std::string> filter,
                                                    ChangeHandler handler) {
  changes_.push_back({event, schema, table, std::move(filter), std::move(handler), std::nullopt});
  return *this;
}

// Names are matched here and not sent to the server, so unlike change handlers these also work
// when added after the join.
RealtimeChannel& RealtimeChannel::onBroadcast(const std::string& event, BroadcastHandler handler) {
  broadcasts_.emplace_back(event, std::move(handler));
  return *this;
}

RealtimeChannel& RealtimeChannel::receiveOwnBroadcasts(bool self) {
  self_ = self;
  return *this;
}

base::Json RealtimeChannel::joinPayload(const std::optional<std::string>& token) const {
  base::Json changes = base::Json::array();
  for (const auto& b : changes_) {
    base::Json binding = {{"event", b.event}, {"schema", b.schema}, {"table", b.table}};
    if (b.filter) binding["filter"] = *b.filter;
    changes.push_back(binding);
  }
  base::Json payload = {{"config",
                         {{"broadcast", {{"ack", false}, {"self", self_}}},
                          {"presence", {{"key", ""}, {"enabled", false}}},
                          {"postgres_changes", changes},
                          {"private", false}}}};
  if (token) payload["access_token"] = *token;
  return payload;
}

// Before the socket is open this just records the wish; onOpened calls rejoin() later. An empty
// handler leaves the earlier one in place.
void RealtimeChannel::subscribe(StatusHandler onStatus) {
  if (onStatus) onStatus_ = std::move(onStatus);
  wanted_ = true;
  rejoin();
}

void RealtimeChannel::rejoin() {
  auto client = client_.lock();
  if (!client || !wanted_ || !client->isConnected()) return;
  for (auto& b : changes_) b.serverId.reset();
  state_ = State::kJoining;
  joinRef_ = client->makeRef();
  // The join ref doubles as the ref of this message, so onMessage can recognise the reply by
  // comparing it with joinRef_.
  client->push(joinRef_, topic(), "phx_join", joinPayload(client->impl_->token), nullptr,
               &joinRef_);
  std::weak_ptr<RealtimeChannel> weak = weak_from_this();
  std::string ref = joinRef_;
  // The captured ref keeps a timer of an older join from closing a newer one. After a timeout
  // wanted_ stays set, so the channel joins again when the socket next opens.
  joinTimer_ = base::Timer::oneShot(client->impl_->options.joinTimeout, [weak, ref] {
    auto self = weak.lock();
    if (!self || self->state_ != State::kJoining || self->joinRef_ != ref) return;
    self->state_ = State::kClosed;
    self->report(ChannelStatus::kTimedOut, "join timed out");
  });
}

// The status handler is dropped first, so leaving reports nothing. wanted_ must be false before
// removeChannel runs, or the two would call each other without end. The handlers are cleared as
// well, so further use needs a new channel from the client.
void RealtimeChannel::unsubscribe() {
  wanted_ = false;
  onStatus_ = nullptr;
  joinTimer_.cancel();
  auto client = client_.lock();
  if (client && state_ != State::kClosed)
    client->push(joinRef_, topic(), "phx_leave", base::Json::object());
  state_ = State::kClosed;
  changes_.clear();
  broadcasts_.clear();
  if (client) client->removeChannel(shared_from_this());
}

// Nothing is queued: before the join is confirmed, the call returns false and the message is gone.
// True means handed to the socket, not received, as the join asks for no acknowledgement.
bool RealtimeChannel::send(const std::string& event, const base::Json& payload) {
  auto client = client_.lock();
  if (!client || state_ != State::kJoined) return false;
  return client->push(joinRef_, topic(), "broadcast",
                      {{"type", "broadcast"}, {"event", event}, {"payload", payload}});
}

void RealtimeChannel::report(ChannelStatus status, const std::string& message) {
  if (onStatus_) {
    auto fn = onStatus_;  // it may unsubscribe
    fn(status, message);
  }
}

// wanted_ is left alone so that onOpened joins the channel again. A channel that is already closed
// reports nothing more.
void RealtimeChannel::onDrop() {
  joinTimer_.cancel();
  if (state_ == State::kClosed) return;
  state_ = State::kClosed;
  report(ChannelStatus::kChannelError, "connection lost");
}

void RealtimeChannel::onMessage(const std::string& event, const base::Json& payload,
                                const base::Json& ref) {
  auto self = shared_from_this();  // handlers may unsubscribe
  if (event == "phx_reply") {
    // Replies to other messages, to an older join, or arriving after the timeout are ignored.
    if (!ref.is_string() || ref.get<std::string>() != joinRef_ || state_ != State::kJoining) return;
    joinTimer_.cancel();
    std::string status = payload.value("status", "");
    const base::Json response = payload.value("response", base::Json::object());
    // A refused join clears wanted_, so reconnecting does not repeat it.
    if (status != "ok") {
      state_ = State::kClosed;
      wanted_ = false;
      std::string reason =
          response.is_object() ? response.value("reason", "join refused") : "join refused";
      report(ChannelStatus::kChannelError, reason);
      return;
    }
    const base::Json ids = response.value("postgres_changes", base::Json::array());
    // Ids are paired by position: if the reply lists 11 and 12, the first binding gets 11 and the
    // second 12. A binding without a numeric id stays unset and is skipped on delivery.
    for (size_t i = 0; i < changes_.size(); ++i) {
      if (i < ids.size() && ids[i].is_object() && ids[i].contains("id") && ids[i]["id"].is_number())
        changes_[i].serverId = ids[i]["id"].get<long long>();
    }
    state_ = State::kJoined;
    report(ChannelStatus::kSubscribed, "");
    return;
  }
  if (event == "phx_close") {
    state_ = State::kClosed;
    wanted_ = false;
    report(ChannelStatus::kClosed, "");
    return;
  }
  // Unlike phx_close, this keeps wanted_, so the next opening of the socket joins again.
  if (event == "phx_error") {
    state_ = State::kClosed;
    report(ChannelStatus::kChannelError, "channel error");
    return;
  }
  if (event == "system") {
    if (payload.value("status", "") == "error")
      report(ChannelStatus::kChannelError, payload.value("message", "channel error"));
    return;
  }
  if (state_ != State::kJoined) return;
  if (event == "postgres_changes") {
    const base::Json ids = payload.value("ids", base::Json::array());
    const base::Json data = payload.value("data", base::Json::object());
    if (!data.is_object()) return;
    PostgresChange change;
    change.eventType = data.value("type", "");
    change.schema = data.value("schema", "");
    change.table = data.value("table", "");
    change.commitTimestamp = data.value("commit_timestamp", "");
    if (data.contains("record") && data["record"].is_object()) change.newRecord = data["record"];
    if (data.contains("old_record") && data["old_record"].is_object())
      change.oldRecord = data["old_record"];
    auto bindings = changes_;  // a handler may change them
    for (const auto& b : bindings) {
      if (!b.serverId || !ids.is_array()) continue;
      // Schema, table and filter are not compared here; the server names the matching bindings by
      // id. One change may go to several, in the order they were added.
      if (std::find(ids.begin(), ids.end(), base::Json(*b.serverId)) == ids.end()) continue;
      if (b.event != "*" && b.event != change.eventType) continue;
      b.handler(change);
      // The handler may have unsubscribed; the remaining copies must then not be called.
      if (state_ != State::kJoined) return;
    }
    return;
  }
  if (event == "broadcast") {
    std::string name = payload.value("event", "");
    auto handlers = broadcasts_;
    for (const auto& [e, fn] : handlers) {
      if (e != "*" && e != name) continue;
      fn(payload.value("payload", base::Json::object()));
      if (state_ != State::kJoined) return;
    }
  }
}

// ---- client

RealtimeClient::RealtimeClient(std::string url, std::string anonKey, RealtimeOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->url = std::move(url);
  impl_->anonKey = std::move(anonKey);
  impl_->options = options;
  impl_->session = soup_session_new();
}

// A factory, because the listener needs a weak reference and no shared_ptr owns the object yet in
// the constructor. The token is taken once from the current session and then kept up by the
// listener, which ignores events without a session unless they are a sign-out.
std::shared_ptr<RealtimeClient> RealtimeClient::create(std::string url, std::string anonKey,
                                                       std::shared_ptr<AuthClient> auth,
                                                       RealtimeOptions options) {
  auto client = std::make_shared<RealtimeClient>(std::move(url), std::move(anonKey), options);
  if (auth) {
    if (const auto& s = auth->currentSession()) client->impl_->token = s->accessToken;
    std::weak_ptr<RealtimeClient> weak = client;
    client->impl_->authSub = auth->onAuthStateChange().listen([weak](const AuthState& state) {
      auto self = weak.lock();
      if (!self) return;
      if (state.session)
        self->setAuth(state.session->accessToken);
      else if (state.event == AuthChangeEvent::kSignedOut)
        self->setAuth(std::nullopt);
    });
  }
  return client;
}

RealtimeClient::~RealtimeClient() {
  impl_->stopped = true;
  impl_->authSub.cancel();
  // The connect callback still runs after cancelling, finds the weak reference dead and returns
  // early, so the cancellable is released here.
  if (impl_->connecting) {
    g_cancellable_cancel(impl_->connecting);
    g_object_unref(impl_->connecting);
  }
  if (impl_->socket) {
    // Must come before the close, or the closed signal could call onClosed on an object being
    // destroyed.
    g_signal_handlers_disconnect_by_data(impl_->socket, this);
    if (soup_websocket_connection_get_state(impl_->socket) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(impl_->socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    g_object_unref(impl_->socket);
  }
  g_object_unref(impl_->session);
}

std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const std::string& name) {
  auto& slot = impl_->channels[name];
  if (!slot) slot = std::make_shared<RealtimeChannel>(weak_from_this(), name);
  if (!impl_->socket && !impl_->connecting && !impl_->stopped) connect();
  return slot;
}

void RealtimeClient::removeChannel(const std::shared_ptr<RealtimeChannel>& channel) {
  auto it = impl_->channels.find(channel->name());
  // Comparing the pointer keeps an old handle from removing a newer channel of the same name.
  if (it == impl_->channels.end() || it->second != channel) return;
  if (channel->wanted_) {
    channel->unsubscribe();  // comes back here with wanted_ false
    return;
  }
  impl_->channels.erase(it);
}

std::vector<std::shared_ptr<RealtimeChannel>> RealtimeClient::channels() const {
  std::vector<std::shared_ptr<RealtimeChannel>> out;
  for (const auto& [name, ch] : impl_->channels) out.push_back(ch);
  return out;
}

void RealtimeClient::setAuth(std::optional<std::string> accessToken) {
  if (accessToken == impl_->token) return;
  impl_->token = std::move(accessToken);
  for (const auto& [name, ch] : impl_->channels) {
    if (ch->state_ != RealtimeChannel::State::kJoined) continue;
    push(ch->joinRef_, ch->topic(), "access_token",
         {{"access_token", impl_->token ? base::Json(*impl_->token) : base::Json(impl_->anonKey)}});
  }
}

void RealtimeClient::disconnect() {
  // Iterates over a copy, because unsubscribe erases from the map. The channels leave while the
  // socket is still open, and stopped is set before the close so that onClosed does not reconnect.
  auto channels = impl_->channels;
  for (auto& [name, ch] : channels) ch->unsubscribe();
  impl_->stopped = true;
  impl_->heartbeatTimer.cancel();
  impl_->reconnectTimer.cancel();
  if (impl_->connecting) g_cancellable_cancel(impl_->connecting);
  if (impl_->socket &&
      soup_websocket_connection_get_state(impl_->socket) == SOUP_WEBSOCKET_STATE_OPEN)
    soup_websocket_connection_close(impl_->socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
}

bool RealtimeClient::isConnected() const {
  return impl_->socket &&
         soup_websocket_connection_get_state(impl_->socket) == SOUP_WEBSOCKET_STATE_OPEN;
}

void RealtimeClient::_dropConnectionForTesting() {
  if (isConnected())
    soup_websocket_connection_close(impl_->socket, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
}

base::Stream<int> RealtimeClient::onOpen() const {
  return impl_->opened.stream();
}

std::string RealtimeClient::makeRef() {
  return std::to_string(++impl_->ref);
}

bool RealtimeClient::push(const base::Json& joinRef, const std::string& topic,
                          const std::string& event, const base::Json& payload, std::string* refOut,
                          const std::string* fixedRef) {
  if (!isConnected()) return false;
  std::string ref = fixedRef ? *fixedRef : makeRef();
  if (refOut) *refOut = ref;
  // Invalid UTF-8 is replaced; by default dump() would throw on it.
  std::string text = base::Json::array({joinRef, ref, topic, event, payload})
                         .dump(-1, ' ', false, base::Json::error_handler_t::replace);
  soup_websocket_connection_send_text(impl_->socket, text.c_str());
  return true;
}

void RealtimeClient::connect() {
  if (impl_->stopped || impl_->socket || impl_->connecting) return;
  std::string url = websocketUrl(impl_->url, impl_->anonKey);
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  // An address that cannot be parsed will not improve, so no retry is scheduled.
  if (!msg) {
    base::debugConsole("RealtimeClient: bad address " + url);
    return;
  }
  impl_->connecting = g_cancellable_new();
  // The callback may run after we are gone: it holds a weak reference only.
  auto* weak = new std::weak_ptr<RealtimeClient>(weak_from_this());
  soup_session_websocket_connect_async(
      impl_->session, msg, nullptr, nullptr, G_PRIORITY_DEFAULT, impl_->connecting,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<RealtimeClient>> weak(
            static_cast<std::weak_ptr<RealtimeClient>*>(data));
        GError* error = nullptr;
        // Finishing comes before the check for the client, since a connection or error it returns
        // has to be released either way.
        SoupWebsocketConnection* conn =
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        auto self = weak->lock();
        if (!self) {
          if (conn) g_object_unref(conn);
          if (error) g_error_free(error);
          return;
        }
        if (self->impl_->connecting) {
          g_object_unref(self->impl_->connecting);
          self->impl_->connecting = nullptr;
        }
        if (!conn) {
          if (error) {
            base::debugConsole(std::string("RealtimeClient: ") + error->message);
            g_error_free(error);
          }
          self->scheduleReconnect();
          return;
        }
        self->impl_->socket = conn;
        // disconnect() ran while the connect was finishing. The socket is kept so that the
        // destructor releases it; no handlers are attached.
        if (self->impl_->stopped) {
          soup_websocket_connection_close(conn, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
          return;
        }
        self->onOpened();
      },
      weak);
  g_object_unref(msg);
}

void RealtimeClient::onOpened() {
  SoupWebsocketConnection* conn = impl_->socket;
  // 16 << 20 is 16777216 bytes, or 16 MiB, well above libsoup's default of 128 KiB; a message over
  // the limit ends the connection with an error.
  soup_websocket_connection_set_max_incoming_payload_size(conn, 16u << 20);
  impl_->messageHandler = g_signal_connect(
      conn, "message",
      G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
        if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
        gsize size = 0;
        const char* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
        static_cast<RealtimeClient*>(data)->onText(std::string(bytes, size));
      }),
      this);
  impl_->closedHandler =
      g_signal_connect(conn, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                         static_cast<RealtimeClient*>(data)->onClosed();
                       }),
                       this);
  impl_->attempt = 0;
  // A heartbeat left unanswered on the old socket would otherwise close the new one at its first
  // tick.
  impl_->pendingHeartbeat.reset();
  std::weak_ptr<RealtimeClient> weak = weak_from_this();
  impl_->heartbeatTimer = base::Timer::periodic(impl_->options.heartbeatInterval, [weak] {
    if (auto self = weak.lock()) self->heartbeat();
  });
  auto channels = impl_->channels;
  for (auto& [name, ch] : channels) ch->rejoin();
  impl_->opened.add(1);
}

void RealtimeClient::heartbeat() {
  if (!isConnected()) return;
  if (impl_->pendingHeartbeat) {
    // No answer to the last one: the connection is dead even if the socket does not know.
    impl_->pendingHeartbeat.reset();
    // The closed signal leads to onClosed and so to a reconnect. A dead link takes up to two ticks
    // to notice, one to send and one to find no reply.
    soup_websocket_connection_close(impl_->socket, SOUP_WEBSOCKET_CLOSE_NORMAL,
                                    "heartbeat timeout");
    return;
  }
  std::string ref;
  if (push(nullptr, "phoenix", "heartbeat", base::Json::object(), &ref))
    impl_->pendingHeartbeat = ref;
}

void RealtimeClient::onClosed() {
  impl_->heartbeatTimer.cancel();
  if (impl_->socket) {
    g_signal_handlers_disconnect_by_data(impl_->socket, this);
    // Released from the main loop: we are inside one of its signals.
    g_idle_add(
        [](gpointer p) -> gboolean {
          g_object_unref(p);
          return G_SOURCE_REMOVE;
        },
        impl_->socket);
    impl_->socket = nullptr;
  }
  // A status handler may unsubscribe, which changes the map, or call disconnect(), after which
  // scheduleReconnect() returns at once.
  auto channels = impl_->channels;
  for (auto& [name, ch] : channels) ch->onDrop();
  scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
  if (impl_->stopped) return;
  auto& o = impl_->options;
  // Holding the exponent at 20 keeps the shift small. The delay doubles up to the cap: a base of 1
  // s and a cap of 30 s would give 1, 2, 4, 8, 16, 30, 30 s.
  int attempt = std::min(impl_->attempt++, 20);
  auto delay =
      std::min<base::Duration>(o.reconnectCap, o.reconnectBase * (1LL << std::min(attempt, 30)));
  // Scales the delay to between half and all of it, so that clients cut off together do not return
  // together: 8 s becomes 4 to 8 s.
  std::uniform_real_distribution<double> jitter(0.5, 1.0);
  delay = base::Duration(
      static_cast<long long>(static_cast<double>(delay.count()) * jitter(impl_->random)));
  std::weak_ptr<RealtimeClient> weak = weak_from_this();
  impl_->reconnectTimer = base::Timer::oneShot(delay, [weak] {
    if (auto self = weak.lock()) self->connect();
  });
}

void RealtimeClient::onText(const std::string& text) {
  // With exceptions off, bad JSON gives a discarded value, which is not an array and is dropped
  // below.
  base::Json msg = base::Json::parse(text, nullptr, false);
  if (!msg.is_array() || msg.size() != 5 || !msg[2].is_string() || !msg[3].is_string()) return;
  const base::Json& joinRef = msg[0];
  const base::Json& ref = msg[1];
  std::string topic = msg[2].get<std::string>();
  std::string event = msg[3].get<std::string>();
  const base::Json& payload = msg[4];
  if (topic == "phoenix") {
    if (ref.is_string() && impl_->pendingHeartbeat &&
        ref.get<std::string>() == *impl_->pendingHeartbeat)
      impl_->pendingHeartbeat.reset();
    return;
  }
  if (topic.rfind("realtime:", 0) != 0) return;
  auto it = impl_->channels.find(topic.substr(9));
  if (it == impl_->channels.end()) return;
  // The copy keeps the channel alive if a handler removes it from the map.
  auto ch = it->second;
  // Messages of an earlier join of the channel are stale.
  if (joinRef.is_string() && joinRef.get<std::string>() != ch->joinRef_) return;
  // onMessage reads fields with value(), which throws on anything but an object.
  ch->onMessage(event, payload.is_object() ? payload : base::Json::object(), ref);
}

}  // namespace supabase
