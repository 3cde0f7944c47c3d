// Realtime channels of the backend over one websocket (libsoup): database-change and broadcast
// listeners by channel name. Callbacks run on the GLib main loop. After a drop the socket comes
// back with capped exponential back-off and jitter and every channel joins again.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "base/stream.h"

namespace supabase {

class AuthClient;
class RealtimeClient;

struct RealtimeOptions {
  base::Duration heartbeatInterval = std::chrono::seconds(25);
  // Back-off after a drop: base × 2^attempt, at most `reconnectCap`, then between half and all of
  // it.
  base::Duration reconnectBase = std::chrono::milliseconds(500);
  base::Duration reconnectCap = std::chrono::seconds(10);
  base::Duration joinTimeout = std::chrono::seconds(10);
};

struct PostgresChange {
  std::string eventType;  // "INSERT", "UPDATE" or "DELETE"
  std::string schema, table, commitTimestamp;
  base::Json newRecord = base::Json::object();  // inserts and updates
  base::Json oldRecord = base::Json::object();  // updates and deletes (the key, the organization)
};

enum class ChannelStatus { kSubscribed, kChannelError, kTimedOut, kClosed };

class RealtimeChannel : public std::enable_shared_from_this<RealtimeChannel> {
 public:
  using ChangeHandler = std::function<void(const PostgresChange&)>;
  using BroadcastHandler = std::function<void(const base::Json& payload)>;
  using StatusHandler = std::function<void(ChannelStatus, const std::string& message)>;

  const std::string& name() const { return name_; }
  // `event` is "INSERT", "UPDATE", "DELETE" or "*"; `filter` e.g. "user_id=eq.<id>". Added
  // before subscribe().
  RealtimeChannel& onPostgresChanges(const std::string& event, const std::string& schema,
                                     const std::string& table, std::optional<std::string> filter,
                                     ChangeHandler handler);
  RealtimeChannel& onBroadcast(const std::string& event, BroadcastHandler handler);
  // Whether this client's own broadcasts come back to it (before subscribe()).
  RealtimeChannel& receiveOwnBroadcasts(bool self);
  // Joins now, or once the socket is open; joins again after every reconnection.
  void subscribe(StatusHandler onStatus = {});
  // Leaves the channel and removes it from its client; no handler is called after this.
  void unsubscribe();
  // A broadcast to the channel's other members; dropped while not joined.
  bool send(const std::string& event, const base::Json& payload);
  bool joined() const { return state_ == State::kJoined; }

  RealtimeChannel(std::weak_ptr<RealtimeClient> client, std::string name);

 private:
  friend class RealtimeClient;
  enum class State { kClosed, kJoining, kJoined, kLeaving };
  struct ChangeBinding {
    std::string event, schema, table;
    std::optional<std::string> filter;
    ChangeHandler handler;
    std::optional<long long> serverId;
  };
  std::string topic() const { return "realtime:" + name_; }
  base::Json joinPayload(const std::optional<std::string>& token) const;
  void rejoin();
  void onMessage(const std::string& event, const base::Json& payload, const base::Json& ref);
  void onDrop();
  void report(ChannelStatus status, const std::string& message);

  std::weak_ptr<RealtimeClient> client_;
  std::string name_;
  State state_ = State::kClosed;
  bool wanted_ = false;  // subscribe() was called and not undone
  bool self_ = false;
  std::string joinRef_;
  std::vector<ChangeBinding> changes_;
  std::vector<std::pair<std::string, BroadcastHandler>> broadcasts_;
  StatusHandler onStatus_;
  base::Timer joinTimer_;
};

class RealtimeClient : public std::enable_shared_from_this<RealtimeClient> {
 public:
  // `url` is the backend's base (http or https). With `auth`, the token follows its session.
  static std::shared_ptr<RealtimeClient> create(std::string url, std::string anonKey,
                                                std::shared_ptr<AuthClient> auth = nullptr,
                                                RealtimeOptions options = {});
  ~RealtimeClient();
  RealtimeClient(const RealtimeClient&) = delete;
  RealtimeClient& operator=(const RealtimeClient&) = delete;

  // The channel of that name, made on first use.
  std::shared_ptr<RealtimeChannel> channel(const std::string& name);
  void removeChannel(const std::shared_ptr<RealtimeChannel>& channel);
  std::vector<std::shared_ptr<RealtimeChannel>> channels() const;
  // The token the channels join with (nullopt: the anonymous key); sent to joined channels.
  void setAuth(std::optional<std::string> accessToken);
  // Leaves every channel and closes the socket for good.
  void disconnect();
  bool isConnected() const;
  // Closes the socket as a dropped connection would: the client reconnects and joins again.
  void _dropConnectionForTesting();
  // Each time the socket opens (the first time and after every reconnection).
  base::Stream<int> onOpen() const;

  RealtimeClient(std::string url, std::string anonKey, RealtimeOptions options);

 private:
  friend class RealtimeChannel;
  struct Impl;
  void connect();
  void scheduleReconnect();
  void onOpened();
  void onClosed();
  void onText(const std::string& text);
  void heartbeat();
  // Sends [join_ref, ref, topic, event, payload] with a new ref (or `ref`, for a join, whose ref
  // is its join_ref); false when the socket is not open.
  bool push(const base::Json& joinRef, const std::string& topic, const std::string& event,
            const base::Json& payload, std::string* refOut = nullptr,
            const std::string* ref = nullptr);
  std::string makeRef();

  std::unique_ptr<Impl> impl_;
};

}  // namespace supabase
