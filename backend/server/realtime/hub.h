#pragma once

// The realtime channels of one worker process: its websockets, their channels, and the
// database connection on which it LISTENs for row changes and broadcasts. Workers share nothing;
// what one worker's members broadcast reaches the others through the database.
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/server/core/caller.h"
#include "backend/server/core/db.h"
#include "backend/server/core/settings.h"
#include "backend/server/realtime/protocol.h"
#include "backend/server/realtime/websocket.h"
#include "base/json.h"

namespace backend::http {
class ConnectionLoop;
}

namespace backend::realtime {

struct HubOptions {
  size_t maxMessageBytes = 1 << 20;
  // A socket that sends no heartbeat for this long is closed.
  std::chrono::milliseconds heartbeatTimeout{60000};
  // A socket whose unsent messages pass this is closed: a member that does not read cannot make
  // the worker hold its messages without end.
  size_t maxQueuedBytes = 8u << 20;
  static HubOptions fromSettings(const Settings& settings);
};

class Hub {
 public:
  Hub(const Settings& settings, HubOptions options);
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Takes over an upgraded socket: answers the handshake (or refuses it) and serves it.
  void adopt(int fd, const Request& request, std::string leftover, http::ConnectionLoop& loop);
  // Forgets what it knows of tables (after a schema reload).
  void forgetTables() { tables_.clear(); }

 private:
  struct Binding {
    int id;
    std::string event;  // INSERT, UPDATE, DELETE or *
    std::string schema, table;
    base::Json filterText;  // as sent, or null
    std::optional<Filter> filter;
  };
  // A member's role and claims, as the visibility checks set them; worked out once per token.
  struct Identity {
    std::string role, claims, sub, claimRole;  // claims: the token's payload as JSON text
    std::string key;                           // role and claims: one per distinct identity
    static Identity of(const Caller& caller);
  };
  struct Channel {
    std::string topic;
    base::Json joinRef;
    bool self = false, ack = false;
    std::vector<Binding> bindings;
    Identity identity;
    long long expiresAt = 0;  // token's "exp"; 0 = none
  };
  struct Conn {
    Conn(int fd, size_t max) : fd(fd), reader(max) {}
    int fd;
    unsigned long long serial = 0;
    ws::FrameReader reader;
    std::deque<std::string> out;
    size_t outOffset = 0, outBytes = 0;
    bool writable = true, closing = false;
    bool watchingOut = false;  // EPOLLOUT is in the socket's epoll events
    // Our close is sent and our side shut: what the peer still sends is read and dropped until
    // it closes, so that it sees the close frame rather than a reset.
    bool lingering = false;
    std::chrono::steady_clock::time_point closedAt;
    std::string apiKey;
    std::map<std::string, Channel> channels;
    std::chrono::steady_clock::time_point lastHeartbeat;
  };
  struct Table {
    std::vector<std::string> keys;
    base::Json columns = base::Json::array();  // [{name, type}]
    // Asks for all identities at once who reads the row by its key in the change's organization.
    std::string visibleSql;
    // Where the table has it, answers most identities in one query first, without their claims:
    // the others are left to visibleSql.
    std::string togetherSql;
    bool hasOrganization = false;
  };
  struct Change {
    std::string schema, table, op;
    base::Json record, oldRecord;
    std::string commitTimestamp;
  };

  void start(http::ConnectionLoop& loop);
  void onEvents();
  void reap();
  bool connectDb();
  void onDatabase();
  void tick();
  void onReadable(Conn& c);
  void handle(Conn& c, ws::Message& m);
  void handleText(Conn& c, const PhxMessage& m);
  void join(Conn& c, const PhxMessage& m);
  void accessToken(Conn& c, Channel& ch, const PhxMessage& m);
  void broadcast(Conn& c, const Channel& ch, const std::string& event, const base::Json& payload,
                 bool json, const std::string& raw, const std::string& metadata);
  void deliverBroadcast(const base::Json& body);
  // Changes in the order they were announced: those that came in the notification itself, and
  // those that were too large for it, known by id only and read here.
  void deliverChanges(std::vector<std::pair<long long, std::optional<Change>>>& changes);
  void deliver(const Change& change);
  // Whether each identity may see the change; one statement for all of them, or two when the
  // first leaves some to be read one by one.
  std::vector<bool> visible(const Table& t, const Change& change,
                            const std::vector<const Identity*>& identities);
  const Table* table(const std::string& schema, const std::string& name);
  std::optional<Caller> identify(const std::string& token, const std::string& apiKey,
                                 std::string& error);

  void reply(Conn& c, const PhxMessage& m, const std::string& status, const base::Json& response);
  void closeChannel(Conn& c, const std::string& topic, const std::string& message);
  void send(Conn& c, std::string frame);
  void flush(Conn& c);
  void closeSocket(Conn& c, uint16_t code, const std::string& reason);
  void drop(int fd);

  const Settings& settings_;
  HubOptions options_;
  int epoll_ = -1;
  int timer_ = -1;
  int dbFd_ = -1;
  std::unique_ptr<Db> db_;
  std::string origin_;  // this worker's mark on the broadcasts it sends
  unsigned long long nextSerial_ = 1;
  int nextBindingId_ = 1;
  std::unordered_map<int, std::unique_ptr<Conn>> conns_;
  std::map<std::pair<std::string, std::string>, std::optional<Table>> tables_;
};

}  // namespace backend::realtime
