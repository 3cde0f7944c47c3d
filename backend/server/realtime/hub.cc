/*
 * Runs the realtime websockets of one worker: clients join topics, send broadcasts and receive
 * broadcasts and table changes. The sockets, a timer and a listening database connection sit in
 * one epoll set, which the worker's loop watches as a single descriptor. Incoming frames go from
 * adopt or onReadable through handle to the channel they name. A broadcast is not handed to its
 * receivers directly but sent through a PostgreSQL notification, which onDatabase reads back and
 * delivers along with row changes. Changes go out only after the database has said which
 * identities may see the row. Connections are erased in reap alone, so other code may hold
 * references to them during a round.
 */
#include "backend/server/realtime/hub.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "backend/server/core/http_conn.h"
#include "backend/server/core/http_response.h"
#include "backend/server/core/jwt.h"

namespace backend::realtime {
namespace {

using Clock = std::chrono::steady_clock;

// join refuses a topic without this prefix or with nothing after it. subtopic relies on that.
constexpr const char* kTopicPrefix = "realtime:";
// NOTIFY payloads stop at 8000 bytes; larger broadcasts go through a table.
constexpr size_t kMaxNotifyPayload = 7900;

// Wall-clock time, because a token's "exp" counts seconds since 1970. Heartbeats and lingering use
// the steady Clock instead, which a change of the system time does not move.
long long nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The descriptor is stored as the event's data, and onEvents uses it to tell the timer, the
// database and the sockets apart.
bool addFd(int epoll, int fd, unsigned events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  return epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev) == 0;
}

// Replaces the whole set of events, so a caller has to name the reading events again when it only
// wants to add or drop EPOLLOUT.
void modFd(int epoll, int fd, unsigned events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &ev);
}

// Writes a whole small answer on a socket that is about to be closed.
void writeAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error. Without it SIGPIPE would by
    // default end the whole process.
    ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    // Only an interrupted call is repeated. Anything else, a full socket buffer included, ends the
    // attempt, which is why this is for short answers.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    at += static_cast<size_t>(n);
  }
}

// Gives "orders" for "realtime:orders". The topic must carry the prefix, as joined topics do,
// since substr throws on a text shorter than that.
std::string subtopic(const std::string& topic) {
  return topic.substr(std::string(kTopicPrefix).size());
}

// A value as a query parameter: strings as they are, everything else in its JSON form.
std::string paramText(const base::Json& v) {
  // The string "a1" comes out without quotes and the number 7 as 7. A null would become the word
  // null, so callers test for it first.
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// A PostgreSQL text[] literal.
std::string textArray(const std::vector<const std::string*>& values) {
  // Every element is quoted, so commas, braces and the word NULL inside it are plain text, and
  // only quotes and backslashes need escaping. The values a"b and c give {"a\"b","c"}; no values
  // give {}.
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char ch : *values[i]) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

}  // namespace

// Takes from a caller what the visibility queries need. A missing claim becomes an empty string,
// and one that is not a string its JSON text.
Hub::Identity Hub::Identity::of(const Caller& c) {
  auto claim = [&](const char* name) -> std::string {
    auto it = c.claims.find(name);
    if (it == c.claims.end()) return std::string();
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  Identity id{c.role, c.claims.dump(), claim("sub"), claim("role")};
  // Sockets with the same role and claims share a key, and deliver asks once for them all. The
  // subject and the claimed role can stay out of it because both are drawn from the claims.
  id.key = id.role + '\n' + id.claims;
  return id;
}

HubOptions HubOptions::fromSettings(const Settings& settings) {
  HubOptions o;
  // Seconds, fractions allowed; a value that is not a positive number leaves the default.
  if (auto v = settings.value("realtime-heartbeat-timeout")) {
    // "1.5" becomes 1500 milliseconds. atof gives 0 for text that is no number, which fails the
    // test and keeps the default.
    double seconds = std::atof(v->c_str());
    if (seconds > 0)
      o.heartbeatTimeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  }
  // Whole bytes here. Text without a leading number reads as 0 and leaves the default as well.
  if (auto v = settings.value("realtime-max-message-bytes")) {
    long long bytes = std::atoll(v->c_str());
    if (bytes > 0) o.maxMessageBytes = static_cast<size_t>(bytes);
  }
  return o;
}

Hub::Hub(const Settings& settings, HubOptions options) : settings_(settings), options_(options) {
  // Each process numbers its sockets by itself, so the sender of a broadcast is recognized by
  // process id and serial together.
  origin_ = std::to_string(getpid());
}

// The sockets are closed without a farewell frame. dbFd_ is not closed here because it is the
// database connection's own socket.
Hub::~Hub() {
  for (auto& [fd, c] : conns_) close(fd);
  if (timer_ >= 0) close(timer_);
  if (epoll_ >= 0) close(epoll_);
}

// Called for each adopted socket; only the first call does anything, told by epoll_ being set.
void Hub::start(http::ConnectionLoop& loop) {
  if (epoll_ >= 0) return;
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  // Ticks four times a second. it_value has to be set as well as the interval, since a zero there
  // leaves the timer disarmed.
  itimerspec every{};
  every.it_interval.tv_nsec = 250'000'000;
  every.it_value.tv_nsec = 250'000'000;
  timerfd_settime(timer_, 0, &every, nullptr);
  addFd(epoll_, timer_, EPOLLIN);
  // One descriptor on the worker's loop: the sockets, the timer and the database are ours.
  loop.watch(epoll_, [this] { onEvents(); });
  // A failure here is not fatal: the sockets are served meanwhile, and tick tries to connect
  // again.
  connectDb();
}

// Gives a working, listening connection, keeping the present one if it is healthy. It empties
// tables_ when it reconnects, so a pointer obtained from table() must not be kept across a call.
bool Hub::connectDb() {
  if (db_ && PQstatus(db_->raw()) == CONNECTION_OK) return true;
  // The descriptor leaves the epoll set before the connection that owns it is dropped, because its
  // number may be given to another socket afterwards.
  if (dbFd_ >= 0) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, dbFd_, nullptr);
    dbFd_ = -1;
  }
  db_.reset();
  try {
    db_ = std::make_unique<Db>(settings_.databaseUrl);
    // LISTEN belongs to the session, so each new connection has to ask again. Notifications sent
    // in between do not arrive later.
    db_->exec("LISTEN realtime");
    dbFd_ = PQsocket(db_->raw());
    addFd(epoll_, dbFd_, EPOLLIN);
    // Table definitions may have changed while the connection was away, so they are read anew when
    // next needed.
    tables_.clear();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oskendel_backend: realtime: no database: %s\n", e.what());
    // Drops a connection that opened but could not listen, so that tests for a missing db_ notice
    // it.
    db_.reset();
    return false;
  }
}

// Takes over the descriptor: each return either has closed it or leaves it in conns_. leftover
// holds bytes that were already read after the request's head.
void Hub::adopt(int fd, const Request& request, std::string leftover, http::ConnectionLoop& loop) {
  // One loop serves all sockets, and onReadable reads until nothing is left, so a blocking
  // descriptor would hold up everyone.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto refuse = [&](int status, const base::Json& body) {
    Response r = Response::json(status, body);
    writeAll(fd, http::responseHead(r, false) + r.body);
    close(fd);
  };
  if (request.method != "GET" || request.path != "/realtime/v1/websocket") {
    refuse(404, {{"message", "no Route matched with those values"}});
    return;
  }
  const std::string* key = request.header("sec-websocket-key");
  const std::string* version = request.header("sec-websocket-version");
  // 13 is the version of the websocket standard and the only one taken. The refusal names it so
  // that the client can tell what is expected.
  if (!key || key->empty() || !version || *version != "13") {
    Response r = Response::json(400, {{"message", "Bad websocket handshake"}});
    r.header("Sec-WebSocket-Version", "13");
    writeAll(fd, http::responseHead(r, false) + r.body);
    close(fd);
    return;
  }
  try {
    // Checked before the protocol switches, while a refusal can still be an ordinary HTTP answer.
    checkApiKey(request, settings_);
  } catch (const HttpError& e) {
    refuse(e.status, e.body);
    return;
  }
  // Creates epoll_ on first use, so it has to come before the socket is added to it.
  start(loop);
  // Written directly, before the socket is watched or has a queue, so no frame can get ahead of
  // the handshake answer.
  writeAll(fd,
           "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
               ws::acceptKey(*key) + "\r\n\r\n");
  auto c = std::make_unique<Conn>(fd, options_.maxMessageBytes);
  // Descriptor numbers are reused after a close and serials are not, so a late broadcast is not
  // mistaken for one sent by a newer socket.
  c->serial = nextSerial_++;
  // Kept because identify presents it again with every token that arrives on this socket.
  c->apiKey = *request.apiKey();
  c->lastHeartbeat = Clock::now();
  if (!addFd(epoll_, fd, EPOLLIN | EPOLLRDHUP)) {
    close(fd);
    return;
  }
  // Only the pointer moves into the map, not the connection, so this reference stays good.
  Conn& conn = *c;
  conns_[fd] = std::move(c);
  // A client may send frames right behind its handshake. Those bytes have left the kernel's
  // buffer, and epoll will not report them, so they are handled now.
  if (!leftover.empty()) {
    conn.reader.feed(leftover.data(), leftover.size());
    ws::Message m;
    for (;;) {
      auto state = conn.reader.poll(m);
      if (state == ws::FrameReader::State::kNeedMore) break;
      if (state == ws::FrameReader::State::kFailed) {
        closeSocket(conn, conn.reader.closeCode(), conn.reader.reason());
        break;
      }
      handle(conn, m);
      if (conn.closing) break;
    }
  }
}

void Hub::onEvents() {
  epoll_event events[64];
  // The zero timeout keeps this from blocking the worker's loop. At most 64 events are taken, and
  // further ones stay ready in the set for a later call.
  int n = epoll_wait(epoll_, events, 64, 0);
  for (int i = 0; i < n; ++i) {
    int fd = events[i].data.fd;
    if (fd == timer_) {
      uint64_t ticks;
      // The count has to be read, or the timer would go on being reported as ready. Several missed
      // ticks are made up for by a single tick().
      while (read(timer_, &ticks, sizeof ticks) > 0) {
      }
      tick();
      continue;
    }
    if (fd == dbFd_) {
      onDatabase();
      continue;
    }
    // Handling one event may close any socket, but erasing waits for reap below, so c stays valid
    // through the loop.
    auto it = conns_.find(fd);
    if (it == conns_.end()) continue;
    Conn& c = *it->second;
    if (events[i].events & EPOLLOUT) flush(c);
    // Hang-ups and errors go the same way as data, because recv hands over what is still unread
    // and then tells of the end.
    if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) onReadable(c);
  }
  onDatabase();
  reap();
}

void Hub::reap() {
  // Closed sockets go once nothing refers to them.
  auto now = Clock::now();
  // A closing socket goes in two steps. Once its queue is empty the sending side is shut, and then
  // it waits for the peer to finish, at most about two seconds: one shut at 10.0 goes on the first
  // pass after 12.0. Closing with input unread could make the kernel reset the connection and lose
  // the close frame. A socket that can no longer be written to is removed at once.
  for (auto it = conns_.begin(); it != conns_.end();) {
    Conn& c = *it->second;
    if (c.closing && c.writable && c.out.empty() && !c.lingering) {
      shutdown(c.fd, SHUT_WR);
      c.lingering = true;
      c.closedAt = now;
    }
    if (c.closing && (!c.writable || (c.lingering && now - c.closedAt > std::chrono::seconds(2)))) {
      epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
      close(c.fd);
      it = conns_.erase(it);
    } else {
      ++it;
    }
  }
}

void Hub::tick() {
  auto now = Clock::now();
  long long seconds = nowSeconds();
  for (auto& [fd, cp] : conns_) {
    Conn& c = *cp;
    if (c.closing) continue;
    // Only the "heartbeat" event on the "phoenix" topic renews this time. Other traffic, websocket
    // pings included, does not keep a socket alive.
    if (now - c.lastHeartbeat > options_.heartbeatTimeout) {
      closeSocket(c, ws::kClosePolicy, "heartbeat timeout");
      continue;
    }
    // Topics are collected first because closeChannel erases from the map being walked. An
    // expiresAt of 0 means the channel does not expire.
    std::vector<std::string> expired;
    for (auto& [topic, ch] : c.channels)
      if (ch.expiresAt && ch.expiresAt <= seconds) expired.push_back(topic);
    for (auto& topic : expired) closeChannel(c, topic, "Token has expired");
  }
  // This is where a connection that onDatabase gave up is made again, at the latest a few ticks
  // after the database returns.
  if (!db_ || PQstatus(db_->raw()) != CONNECTION_OK) connectDb();
}

// Reads until the kernel has nothing more. One read may bring several messages or part of one; the
// reader keeps an unfinished message until the next bytes arrive.
void Hub::onReadable(Conn& c) {
  char buf[65536];
  for (;;) {
    ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      // A closing socket is still read, so that the peer's end is noticed, but what it sends is
      // thrown away.
      if (c.closing) continue;  // dropped
      c.reader.feed(buf, static_cast<size_t>(n));
      ws::Message m;
      for (;;) {
        auto state = c.reader.poll(m);
        if (state == ws::FrameReader::State::kNeedMore) break;
        if (state == ws::FrameReader::State::kFailed) {
          closeSocket(c, c.reader.closeCode(), c.reader.reason());
          break;
        }
        handle(c, m);
        // The message may have closed the socket, and whatever was sent behind it is then left
        // unhandled.
        if (c.closing) break;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The peer is gone.
    c.closing = true;
    // Tells reap not to linger, since there is nobody left to wait for.
    c.writable = false;
    return;
  }
}

// Sorts a complete message by its kind. Control frames are answered here, binary ones are
// broadcasts, and text is parsed below and goes to handleText.
void Hub::handle(Conn& c, ws::Message& m) {
  switch (m.opcode) {
    case ws::Opcode::kPing:
      // A pong has to carry the ping's own payload.
      send(c, ws::encodeFrame(ws::Opcode::kPong, m.payload));
      return;
    case ws::Opcode::kPong:
      return;
    case ws::Opcode::kClose: {
      uint16_t code = ws::kCloseNormal;
      // The code is the first two bytes, high byte first: 0x03 0xE8 gives 1000. A close without
      // them is answered as a normal one.
      if (m.payload.size() >= 2)
        code = static_cast<uint16_t>((static_cast<uint8_t>(m.payload[0]) << 8) |
                                     static_cast<uint8_t>(m.payload[1]));
      closeSocket(c, code, "");
      return;
    }
    case ws::Opcode::kBinary: {
      auto b = parseBinary(m.payload);
      if (!b) {
        closeSocket(c, ws::kCloseInvalidData, "malformed message");
        return;
      }
      auto it = c.channels.find(b->topic);
      // Binary messages are answered with text replies, so the header is put in the form reply
      // takes. An empty reference becomes null.
      PhxMessage asText{b->joinRef.empty() ? base::Json() : base::Json(b->joinRef),
                        b->ref.empty() ? base::Json() : base::Json(b->ref), b->topic, "broadcast",
                        base::Json::object()};
      if (it == c.channels.end()) {
        reply(c, asText, "error", {{"reason", "unmatched topic"}});
        return;
      }
      base::Json payload = b->jsonPayload ? base::Json::parse(b->payload) : base::Json();
      broadcast(c, it->second, b->event, payload, b->jsonPayload, b->payload, b->metadata);
      // The acknowledgement follows once broadcast() returns. It does not wait for receivers, and
      // it is sent even if the database refused the message.
      if (it->second.ack) reply(c, asText, "ok", base::Json::object());
      return;
    }
    default:
      break;
  }
  auto msg = parseText(m.payload);
  if (!msg) {
    closeSocket(c, ws::kCloseInvalidData, "malformed message");
    return;
  }
  handleText(c, *msg);
}

// The "phoenix" topic concerns the socket itself and belongs to no channel, and a join is for a
// channel that may not exist yet. Both are therefore settled before the channel is looked up.
void Hub::handleText(Conn& c, const PhxMessage& m) {
  if (m.topic == "phoenix") {
    if (m.event == "heartbeat") {
      c.lastHeartbeat = Clock::now();
      reply(c, m, "ok", base::Json::object());
    } else {
      reply(c, m, "error", {{"reason", "unknown event"}});
    }
    return;
  }
  if (m.event == "phx_join") {
    join(c, m);
    return;
  }
  auto it = c.channels.find(m.topic);
  if (it == c.channels.end()) {
    reply(c, m, "error", {{"reason", "unmatched topic"}});
    return;
  }
  Channel& ch = it->second;
  if (m.event == "phx_leave") {
    reply(c, m, "ok", base::Json::object());
    // Only this topic ends; the socket and its other channels go on.
    c.channels.erase(it);
  } else if (m.event == "access_token") {
    accessToken(c, ch, m);
  } else if (m.event == "broadcast") {
    auto event = m.payload.find("event");
    if (event == m.payload.end() || !event->is_string()) {
      reply(c, m, "error", {{"reason", "broadcast without an event"}});
      return;
    }
    // A broadcast may come without a payload, and receivers then get an empty object.
    base::Json payload = m.payload.value("payload", base::Json::object());
    broadcast(c, ch, event->get<std::string>(), payload, true, "", "");
    if (ch.ack) reply(c, m, "ok", base::Json::object());
  } else {
    reply(c, m, "error", {{"reason", "unknown event"}});
  }
}

// Puts the token and the key into a made-up request, so that a socket's caller is established by
// authenticate as for HTTP. Without a token the API key alone decides. On failure the result is
// empty and error holds the sentence for the client.
std::optional<Caller> Hub::identify(const std::string& token, const std::string& apiKey,
                                    std::string& error) {
  Request r;
  r.headers["apikey"] = apiKey;
  if (!token.empty()) r.headers["authorization"] = "Bearer " + token;
  try {
    if (!db_ && !connectDb()) {
      error = "Database unavailable";
      return std::nullopt;
    }
    return authenticate(r, settings_, *db_);
  } catch (const HttpError& e) {
    error = e.body.is_object() && e.body.contains("message") && e.body["message"].is_string()
                ? e.body["message"].get<std::string>()
                : "Invalid token";
    // Brings the wording in line with what tick sends when a joined channel's token runs out.
    if (error == "JWT expired") error = "Token has expired";
  } catch (const std::exception&) {
    error = "Database unavailable";
  }
  return std::nullopt;
}

// Everything is checked on a new Channel before c.channels is touched, so a refused join leaves an
// earlier channel of the same topic working.
void Hub::join(Conn& c, const PhxMessage& m) {
  auto fail = [&](const std::string& reason) { reply(c, m, "error", {{"reason", reason}}); };
  if (m.topic.rfind(kTopicPrefix, 0) != 0 || m.topic.size() == std::string(kTopicPrefix).size()) {
    fail("Unknown topic");
    return;
  }
  const base::Json config = m.payload.value("config", base::Json::object());
  if (!config.is_object()) {
    fail("Invalid join payload");
    return;
  }
  if (config.value("private", false) == true) {
    fail("Private channels are not supported");
    return;
  }
  std::string token;
  // A null token counts as none, while any other value that is not a string is refused.
  if (auto t = m.payload.find("access_token"); t != m.payload.end() && !t->is_null()) {
    if (!t->is_string()) {
      fail("Invalid token");
      return;
    }
    token = t->get<std::string>();
  }
  std::string error;
  auto caller = identify(token, c.apiKey, error);
  if (!caller) {
    fail(error);
    return;
  }
  Channel ch;
  ch.topic = m.topic;
  ch.joinRef = m.joinRef;
  ch.identity = Identity::of(*caller);
  // tick compares this with the wall clock and closes the channel when the second is reached.
  if (auto exp = caller->claims.find("exp"); exp != caller->claims.end() && exp->is_number())
    ch.expiresAt = exp->get<long long>();
  if (auto b = config.find("broadcast"); b != config.end() && b->is_object()) {
    ch.self = b->value("self", false) == true;
    ch.ack = b->value("ack", false) == true;
  }
  base::Json replies = base::Json::array();
  if (auto pc = config.find("postgres_changes"); pc != config.end() && !pc->is_null()) {
    if (!pc->is_array()) {
      fail("Invalid join payload");
      return;
    }
    for (const auto& wanted : *pc) {
      if (!wanted.is_object()) {
        fail("Invalid join payload");
        return;
      }
      Binding b;
      base::Json event = wanted.value("event", base::Json());
      base::Json schema = wanted.value("schema", base::Json());
      base::Json tableName = wanted.value("table", base::Json());
      base::Json filter = wanted.value("filter", base::Json());
      if (!event.is_string()) {
        fail("Unknown event");
        return;
      }
      std::string ev = event.get<std::string>();
      // Clients may write "insert" or "INSERT". The upper-case form is what deliver compares with
      // the change's operation, and the reply gives the event back as it was written.
      std::transform(ev.begin(), ev.end(), ev.begin(),
                     [](unsigned char ch) { return std::toupper(ch); });
      if (ev != "*" && ev != "INSERT" && ev != "UPDATE" && ev != "DELETE") {
        fail("Unknown event: " + event.get<std::string>());
        return;
      }
      if ((!schema.is_null() && !schema.is_string()) || !tableName.is_string() ||
          (!filter.is_null() && !filter.is_string())) {
        fail("Invalid join payload");
        return;
      }
      b.event = ev;
      // A missing schema is taken as "public" for matching, but the reply repeats the client's
      // null.
      b.schema = schema.is_string() ? schema.get<std::string>() : "public";
      b.table = tableName.get<std::string>();
      // Null for a table that is not listed, and also when its description cannot be read; the
      // client gets the same refusal in both cases.
      const Table* t = table(b.schema, b.table);
      if (!t) {
        fail("Table is not enabled for realtime: " + b.schema + "." + b.table);
        return;
      }
      if (filter.is_string() && !filter.get<std::string>().empty()) {
        b.filter = parseFilter(filter.get<std::string>());
        // A filter on a column the table lacks is refused here, so the client learns of the
        // mistake instead of waiting for changes.
        bool known = false;
        if (b.filter)
          for (const auto& col : t->columns) known = known || col["name"] == b.filter->column;
        if (!b.filter || !known) {
          fail("Invalid filter: " + filter.get<std::string>());
          return;
        }
      }
      b.filterText = filter;
      // This number goes out with each matching change, which lets the client tell which of its
      // subscriptions it belongs to. The replies keep the order of the request.
      b.id = nextBindingId_++;
      base::Json r = {{"id", b.id}, {"event", event}, {"schema", schema}, {"table", tableName}};
      if (!filter.is_null()) r["filter"] = filter;
      replies.push_back(r);
      ch.bindings.push_back(std::move(b));
    }
  }
  // A second join of a topic on one socket replaces the first.
  if (auto old = c.channels.find(m.topic); old != c.channels.end()) {
    // The close carries the old join's reference, so the client can tell it from the join being
    // made. It is sent before the new channel's reply.
    send(c, ws::encodeFrame(ws::Opcode::kText,
                            encodeText(old->second.joinRef, old->second.joinRef, m.topic,
                                       "phx_close", base::Json::object())));
    c.channels.erase(old);
  }
  // Read now because ch is moved from on the next line.
  bool hasChanges = !ch.bindings.empty();
  c.channels.emplace(m.topic, std::move(ch));
  reply(c, m, "ok", {{"postgres_changes", replies}});
  if (hasChanges)
    send(c, ws::encodeFrame(ws::Opcode::kText, encodeText(m.joinRef, nullptr, m.topic, "system",
                                                          {{"channel", subtopic(m.topic)},
                                                           {"extension", "postgres_changes"},
                                                           {"message", "Subscribed to PostgreSQL"},
                                                           {"status", "ok"}})));
}

// Replaces the identity of a joined channel. A token that is missing or refused closes the channel
// instead of leaving it on the old identity.
void Hub::accessToken(Conn& c, Channel& ch, const PhxMessage& m) {
  auto t = m.payload.find("access_token");
  std::string token = t != m.payload.end() && t->is_string() ? t->get<std::string>() : "";
  std::string error = "Invalid token";
  std::optional<Caller> caller;
  if (!token.empty()) caller = identify(token, c.apiKey, error);
  if (!caller) {
    // Erases the channel ch refers to, so nothing may use ch after this.
    closeChannel(c, ch.topic, error);
    return;
  }
  ch.identity = Identity::of(*caller);
  // Cleared first, so a new token without an expiry does not inherit the old one's.
  ch.expiresAt = 0;
  if (auto exp = caller->claims.find("exp"); exp != caller->claims.end() && exp->is_number())
    ch.expiresAt = exp->get<long long>();
  reply(c, m, "ok", base::Json::object());
}

// Sends the message through PostgreSQL even for receivers on this very process. Listeners on other
// connections thus get it too, and all are served by deliverBroadcast.
void Hub::broadcast(Conn& c, const Channel& ch, const std::string& event, const base::Json& payload,
                    bool json, const std::string& raw, const std::string& metadata) {
  base::Json body = {{"o", origin_},  {"s", c.serial}, {"self", ch.self},
                     {"t", ch.topic}, {"e", event},    {"j", json}};
  // Raw bytes need not be valid text and could not stand in JSON, so they travel as base64url and
  // are decoded on delivery.
  body["p"] = json ? payload : base::Json(jwt::base64UrlEncode(raw));
  if (!metadata.empty()) body["m"] = metadata;
  // Invalid UTF-8 is replaced, where the default would throw.
  std::string text = body.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  try {
    if (!db_ && !connectDb()) return;
    // The 1 is for the kind letter put in front. A text of 7899 bytes is still sent whole, and one
    // of 7900 goes through the table.
    if (text.size() + 1 <= kMaxNotifyPayload) {
      db_->exec("SELECT pg_notify('realtime', $1)", {"b" + text});
    } else {
      // The capital letter announces that only a row's id follows. Row and notification come from
      // one statement, so the row is there once the notification arrives.
      db_->exec(
          "WITH b AS (INSERT INTO app_private.realtime_broadcasts (body) VALUES ($1::jsonb) "
          "RETURNING id) SELECT pg_notify('realtime', 'B' || id) FROM b",
          {text});
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oskendel_backend: realtime: broadcast lost: %s\n", e.what());
  }
}

void Hub::onDatabase() {
  // Statements run on this connection (checks, joins) read notifications into libpq's queue,
  // where the socket no longer shows them: drain until none is left.
  for (;;) {
    if (!db_) return;
    PGconn* conn = db_->raw();
    // Failure means the connection is unusable. Its descriptor leaves the epoll set before the
    // connection is dropped.
    if (!PQconsumeInput(conn)) {
      if (dbFd_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, dbFd_, nullptr);
      dbFd_ = -1;
      db_.reset();  // the timer reconnects
      return;
    }
    // Everything queued is collected before anything is handled, because handling runs statements
    // on this same connection and these may bring in more. The outer loop then goes round again.
    std::vector<std::pair<long long, std::optional<Change>>> changes;
    std::vector<long long> bigBroadcasts;
    std::vector<base::Json> broadcasts;
    while (PGnotify* n = PQnotifies(conn)) {
      std::string payload = n->extra ? n->extra : "";
      PQfreemem(n);
      if (payload.empty()) continue;
      // The first letter tells the kind: "c" a change by its id, "C" a change in full, "b" a
      // broadcast in full, "B" a broadcast by its id. Others are ignored.
      char kind = payload[0];
      std::string rest = payload.substr(1);
      if (kind == 'c') {
        changes.emplace_back(std::atoll(rest.c_str()), std::nullopt);
      } else if (kind == 'C') {
        auto j = base::Json::parse(rest, nullptr, false);
        // Looking up a missing field yields null, which fails its type test, so an incomplete
        // change is skipped before any value is taken from it.
        if (!j.is_object() || !j["id"].is_number_integer() || !j["schema"].is_string() ||
            !j["table"].is_string() || !j["op"].is_string() || !j["commit_timestamp"].is_string())
          continue;
        Change ch{j["schema"].get<std::string>(), j["table"].get<std::string>(),
                  j["op"].get<std::string>(),     std::move(j["record"]),
                  std::move(j["old_record"]),     j["commit_timestamp"].get<std::string>()};
        changes.emplace_back(j["id"].get<long long>(), std::move(ch));
      } else if (kind == 'B') {
        bigBroadcasts.push_back(std::atoll(rest.c_str()));
      } else if (kind == 'b') {
        auto j = base::Json::parse(rest, nullptr, false);
        if (j.is_object()) broadcasts.push_back(std::move(j));
      }
    }
    // The way out once a round finds nothing to deliver. Within a round, broadcasts go out before
    // changes.
    if (changes.empty() && broadcasts.empty() && bigBroadcasts.empty()) return;
    for (auto& b : broadcasts) deliverBroadcast(b);
    for (long long id : bigBroadcasts) {
      try {
        auto r = db_->exec("SELECT body FROM app_private.realtime_broadcasts WHERE id = $1",
                           {std::to_string(id)});
        if (r.rows() == 1) {
          auto j = base::Json::parse(r.text(0, 0), nullptr, false);
          if (j.is_object()) deliverBroadcast(j);
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "oskendel_backend: realtime: broadcast lost: %s\n", e.what());
      }
    }
    if (!changes.empty()) deliverChanges(changes);
  }
}

// Builds one frame and sends that same frame to each socket that joined the topic.
void Hub::deliverBroadcast(const base::Json& body) {
  std::string topic = body.value("t", "");
  std::string event = body.value("e", "");
  bool json = body.value("j", true);
  bool self = body.value("self", false);
  bool fromHere = body.value("o", "") == origin_;
  unsigned long long sender = body.value("s", 0ull);
  std::string frame;
  if (json) {
    base::Json payload = {{"type", "broadcast"},
                          {"event", event},
                          {"payload", body.value("p", base::Json::object())}};
    // Metadata arrives as text. In a JSON message it is passed on only if it parses to an object,
    // while the binary form carries it unchanged.
    if (body.contains("m")) {
      auto meta = base::Json::parse(body["m"].get<std::string>(), nullptr, false);
      if (meta.is_object()) payload["meta"] = meta;
    }
    frame = ws::encodeFrame(ws::Opcode::kText,
                            encodeText(nullptr, nullptr, topic, "broadcast", payload));
  } else {
    std::string raw;
    jwt::base64UrlDecode(body.value("p", ""), raw);
    frame = ws::encodeFrame(ws::Opcode::kBinary,
                            encodeBinaryBroadcast(topic, event, body.value("m", ""), false, raw));
  }
  for (auto& [fd, c] : conns_) {
    if (c->closing || !c->channels.count(topic)) continue;
    // The sender is left out unless it asked to hear itself. Serial 3 may exist in two processes,
    // and the origin makes sure only the one that sent is skipped.
    if (!self && fromHere && c->serial == sender) continue;
    send(*c, frame);
  }
}

// Describes a table listed for realtime, from the cache or from the database. A failed lookup is
// not remembered, so a table listed later is found on the next try.
const Hub::Table* Hub::table(const std::string& schema, const std::string& name) {
  auto key = std::make_pair(schema, name);
  if (auto it = tables_.find(key); it != tables_.end() && it->second) return &*it->second;
  if (!db_ && !connectDb()) return nullptr;
  try {
    auto r = db_->exec(
        "SELECT array_to_json(key_columns)::text, visible_function, together_function "
        "FROM app_private.realtime_tables WHERE schema_name = $1 AND table_name = $2",
        {schema, name});
    // Without a function that decides visibility there is no way to tell who may see a row, so
    // such a table counts as not enabled.
    if (r.rows() != 1 || r.isNull(0, 1)) return nullptr;
    Table t;
    for (const auto& k : base::Json::parse(r.text(0, 0))) t.keys.push_back(k.get<std::string>());
    auto cols = db_->exec(
        "SELECT a.attname, ty.typname FROM pg_attribute a JOIN pg_type ty ON ty.oid = a.atttypid "
        "WHERE a.attrelid = (quote_ident($1) || '.' || quote_ident($2))::regclass "
        "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        {schema, name});
    for (int i = 0; i < cols.rows(); ++i) {
      std::string col(cols.text(i, 0));
      t.columns.push_back({{"name", col}, {"type", std::string(cols.text(i, 1))}});
      if (col == "organization_id") t.hasOrganization = true;
    }
    // A function's name cannot be a query parameter, so it is written into the statement as a
    // quoted identifier.
    t.visibleSql = "SELECT app_private." + quoteIdent(r.text(0, 1)) +
                   "($1::text[], $2, $3::text[], $4::text[], $5::text[], $6::text[])";
    // The function for many identities at once is optional; without it togetherSql stays empty,
    // and visible goes straight to the other query.
    if (!r.isNull(0, 2))
      t.togetherSql = "SELECT seen::text, ask::text FROM app_private." + quoteIdent(r.text(0, 2)) +
                      "($1::text[], $2, $3::text[], $4::text[])";
    auto& slot = tables_[key];
    slot = std::move(t);
    return &*slot;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oskendel_backend: realtime: table %s.%s: %s\n", schema.c_str(),
                 name.c_str(), e.what());
    return nullptr;
  }
}

// Reads the rows of all changes that came by id in one query, then delivers everything in the
// order it was notified.
void Hub::deliverChanges(std::vector<std::pair<long long, std::optional<Change>>>& changes) {
  std::string list;
  for (const auto& [id, change] : changes)
    if (!change) list += (list.empty() ? "" : ",") + std::to_string(id);
  // Ids 5 and 9 are sent as the array "{5,9}". With no bare ids there is no query at all.
  if (!list.empty()) {
    try {
      auto r = db_->exec(
          "SELECT id, schema_name, table_name, op, record::text, old_record::text, "
          "to_char(commit_timestamp AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') "
          "FROM app_private.realtime_changes WHERE id = ANY ($1::bigint[])",
          {"{" + list + "}"});
      // The query promises no order, so rows are kept by id and then put back in their places in
      // the list.
      std::map<long long, Change> read;
      for (int i = 0; i < r.rows(); ++i) {
        Change ch;
        ch.schema = r.text(i, 1);
        ch.table = r.text(i, 2);
        ch.op = r.text(i, 3);
        ch.record = r.isNull(i, 4) ? base::Json() : base::Json::parse(r.text(i, 4));
        ch.oldRecord = r.isNull(i, 5) ? base::Json() : base::Json::parse(r.text(i, 5));
        ch.commitTimestamp = r.text(i, 6);
        read.emplace(std::atoll(std::string(r.text(i, 0)).c_str()), std::move(ch));
      }
      // An id whose row was not found stays empty and is passed over below. The same holds for all
      // bare ids when the query fails, while changes that came in full still go out.
      for (auto& [id, change] : changes)
        if (!change)
          if (auto it = read.find(id); it != read.end()) change = std::move(it->second);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "oskendel_backend: realtime: changes lost: %s\n", e.what());
    }
  }
  for (const auto& [id, change] : changes)
    if (change) deliver(*change);
}

// Finds the channels that want the change, asks the database which of their identities may see it,
// and only then sends.
void Hub::deliver(const Change& change) {
  struct Target {
    Conn* conn;
    const Channel* channel;
    base::Json ids = base::Json::array();
    size_t identity = 0;
  };
  std::vector<Target> targets;
  // A deleted row has no new version, so filters are tried on the old one.
  const base::Json& filtered = change.op == "DELETE" ? change.oldRecord : change.record;
  for (auto& [fd, c] : conns_) {
    if (c->closing) continue;
    for (auto& [topic, ch] : c->channels) {
      Target t{c.get(), &ch};
      // A channel gets one message however many of its bindings match. With binding 4 on "*" and
      // binding 5 on "UPDATE", an update is sent once with the ids 4 and 5.
      for (const auto& b : ch.bindings) {
        if (b.schema != change.schema || b.table != change.table) continue;
        if (b.event != "*" && b.event != change.op) continue;
        if (b.filter && !matches(*b.filter, filtered)) continue;
        t.ids.push_back(b.id);
      }
      if (!t.ids.empty()) targets.push_back(std::move(t));
    }
  }
  // Leaves before any query when nobody here listens for this change.
  if (targets.empty()) return;
  const Table* t = table(change.schema, change.table);
  if (!t) return;
  // Each distinct identity is asked once, however many of its sockets listen.
  std::unordered_map<std::string_view, size_t> index;
  // Three targets of which the first two share a key get the positions 0, 0 and 1. The keys and
  // pointers refer into the channels, which must not change until the sending is done.
  std::vector<const Identity*> identities;
  for (auto& target : targets) {
    const Identity& id = target.channel->identity;
    auto [it, added] = index.emplace(id.key, identities.size());
    if (added) identities.push_back(&id);
    target.identity = it->second;
  }
  std::vector<bool> allowed = visible(*t, change, identities);
  base::Json data = {{"schema", change.schema},
                     {"table", change.table},
                     {"commit_timestamp", change.commitTimestamp},
                     {"type", change.op},
                     {"columns", t->columns},
                     {"errors", nullptr}};
  if (change.op != "DELETE") data["record"] = change.record;
  if (change.op != "INSERT") data["old_record"] = change.oldRecord;
  // The row is written out once; each receiver's message differs only in its topic and ids.
  std::string dataText = data.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  // send may mark a connection as closing but erases neither it nor its channels, so the pointers
  // in targets hold to the end of the loop.
  for (auto& target : targets) {
    if (!allowed[target.identity]) continue;
    send(*target.conn, ws::encodeFrame(ws::Opcode::kText,
                                       encodeChange(target.channel->topic, target.ids, dataText)));
  }
}

// Answers for each identity, by position, whether it may see the change. All start as false, so a
// missing key, an empty answer or a failed query leaves them unseen.
std::vector<bool> Hub::visible(const Table& t, const Change& change,
                               const std::vector<const Identity*>& identities) {
  std::vector<bool> out(identities.size(), false);
  std::vector<size_t> asked;
  for (size_t i = 0; i < identities.size(); ++i) {
    // The service role sees every change and is not asked about; the rest are kept by their
    // position in identities.
    if (identities[i]->role == "service_role")
      out[i] = true;
    else
      asked.push_back(i);
  }
  if (asked.empty()) return out;
  std::vector<Param> params;
  std::string sql;
  if (change.op == "DELETE") {
    // Only the key and the organization are left: the organization's members see it.
    if (!t.hasOrganization || !change.oldRecord.is_object() ||
        !change.oldRecord.contains("organization_id") ||
        change.oldRecord["organization_id"].is_null())
      return out;
    sql =
        "SELECT app_private.realtime_members_see($1::uuid, $2::text[], $3::text[], $4::text[], "
        "$5::text[])";
    params.push_back(paramText(change.oldRecord["organization_id"]));
  } else {
    std::vector<std::string> key;
    // Without a complete key the row cannot be looked up, so only the service role is left to see
    // the change.
    for (const auto& k : t.keys) {
      if (!change.record.is_object() || !change.record.contains(k) || change.record[k].is_null())
        return out;
      key.push_back(paramText(change.record[k]));
    }
    std::vector<const std::string*> keyRefs;
    for (const auto& k : key) keyRefs.push_back(&k);
    params.push_back(textArray(keyRefs));
    // The row must still be in the change's organization (a table without one has none).
    Param organization;
    if (t.hasOrganization && change.record.is_object() &&
        change.record.contains("organization_id") && !change.record["organization_id"].is_null())
      organization = paramText(change.record["organization_id"]);
    // Stays empty when the table or the row has no organization.
    params.push_back(organization);
    sql = t.visibleSql;
  }
  // "{1,4,5}": positions, from 1, into `among`.
  auto positions = [](std::string_view text, const std::vector<size_t>& among) {
    // Reads runs of digits and skips everything else. With `among` holding 0, 2, 5 and 7, the text
    // "{1,4}" gives 0 and 7; a number outside 1 to 4 is dropped.
    std::vector<size_t> found;
    size_t at = 0;
    while (at < text.size()) {
      if (text[at] < '0' || text[at] > '9') {
        ++at;
        continue;
      }
      size_t n = 0;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        n = n * 10 + (text[at++] - '0');
      if (n >= 1 && n <= among.size()) found.push_back(among[n - 1]);
    }
    return found;
  };
  // Most identities at once, where the table has the query for it: those it leaves (null: all)
  // are read one by one below, and all of them when it fails.
  if (!t.togetherSql.empty() && change.op != "DELETE") {
    try {
      std::vector<const std::string*> roles, subs;
      for (size_t i : asked) {
        roles.push_back(&identities[i]->role);
        subs.push_back(&identities[i]->sub);
      }
      auto results = db_->pipeline(
          {{t.togetherSql, {params[0], params[1], textArray(roles), textArray(subs)}, true}});
      const PgResult& r = results.at(0);
      if (r.rows() == 1 && !r.isNull(0, 1)) {
        // Both columns count positions in the list as it was sent, so the seen ones must be marked
        // before asked is replaced by those still open.
        for (size_t i : positions(r.text(0, 0), asked)) out[i] = true;
        asked = positions(r.text(0, 1), asked);
        if (asked.empty()) return out;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "oskendel_backend: realtime: visibility of a change: %s\n", e.what());
    }
  }
  try {
    // The four lists run in parallel: entry n of each describes the same identity, and the answer
    // names it by n. They follow one parameter for a deletion and two otherwise, as the statements
    // number them.
    std::vector<const std::string*> roles, claims, subs, claimRoles;
    for (size_t i : asked) {
      roles.push_back(&identities[i]->role);
      claims.push_back(&identities[i]->claims);
      subs.push_back(&identities[i]->sub);
      claimRoles.push_back(&identities[i]->claimRole);
    }
    params.push_back(textArray(roles));
    params.push_back(textArray(claims));
    params.push_back(textArray(subs));
    params.push_back(textArray(claimRoles));
    auto results = db_->pipeline({{sql, params, true}});
    const PgResult& r = results.at(0);
    if (r.rows() != 1 || r.isNull(0, 0)) return out;
    for (size_t i : positions(r.text(0, 0), asked)) out[i] = true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oskendel_backend: realtime: visibility of a change: %s\n", e.what());
  }
  return out;
}

// Returns the message's own references, by which the client matches the answer to its request.
void Hub::reply(Conn& c, const PhxMessage& m, const std::string& status,
                const base::Json& response) {
  send(c, ws::encodeFrame(ws::Opcode::kText,
                          encodeText(m.joinRef, m.ref, m.topic, "phx_reply",
                                     {{"status", status}, {"response", response}})));
}

// Tells the reason first and then closes the channel, while the socket stays open. topic may be
// the channel's own string, so it must not be used after the erase.
void Hub::closeChannel(Conn& c, const std::string& topic, const std::string& message) {
  auto it = c.channels.find(topic);
  if (it == c.channels.end()) return;
  base::Json joinRef = it->second.joinRef;
  send(c, ws::encodeFrame(ws::Opcode::kText, encodeText(joinRef, nullptr, topic, "system",
                                                        {{"channel", subtopic(topic)},
                                                         {"extension", "system"},
                                                         {"message", message},
                                                         {"status", "error"}})));
  send(c, ws::encodeFrame(ws::Opcode::kText,
                          encodeText(joinRef, joinRef, topic, "phx_close", base::Json::object())));
  c.channels.erase(it);
}

void Hub::send(Conn& c, std::string frame) {
  if (!c.writable) return;
  // Nothing is queued once closing is set, which keeps the close frame the last one.
  if (c.closing) return;
  // Keeps a slow reader from filling memory: with a limit of 100 bytes and 80 waiting, a frame of
  // 30 ends the connection. There is no close frame, since part of a dropped frame may already be
  // out and nothing sensible could follow it.
  if (c.outBytes + frame.size() > options_.maxQueuedBytes) {
    c.out.clear();
    c.outBytes = 0;
    c.outOffset = 0;
    c.closing = true;
    c.writable = false;
    return;
  }
  c.outBytes += frame.size();
  c.out.push_back(std::move(frame));
  // Tried at once, so in the usual case nothing waits for the next event.
  flush(c);
}

// Writes as much as the socket takes. outOffset counts only within the front frame: after 600 of
// its 1000 bytes, the next write begins at 600 and outBytes is 600 lower.
void Hub::flush(Conn& c) {
  while (!c.out.empty() && c.writable) {
    const std::string& front = c.out.front();
    ssize_t n = ::send(c.fd, front.data() + c.outOffset, front.size() - c.outOffset, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The socket is full. The rest stays queued until epoll tells of room.
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      c.writable = false;
      c.closing = true;
      break;
    }
    c.outOffset += static_cast<size_t>(n);
    c.outBytes -= static_cast<size_t>(n);
    if (c.outOffset == front.size()) {
      c.out.pop_front();
      c.outOffset = 0;
    }
  }
  // Asked to hear of room to write only while something waits, and told only when that changes.
  bool waiting = !c.out.empty();
  if (waiting != c.watchingOut) {
    modFd(epoll_, c.fd, EPOLLIN | EPOLLRDHUP | (waiting ? EPOLLOUT : 0u));
    c.watchingOut = waiting;
  }
}

// Starts an orderly end, which reap completes. Repeated calls do nothing, so the first code and
// reason stand.
void Hub::closeSocket(Conn& c, uint16_t code, const std::string& reason) {
  if (c.closing) return;
  // Queued before closing is set, because send drops everything afterwards.
  send(c, ws::encodeClose(code, reason));
  c.closing = true;
  // Ends all deliveries to this socket. References to its channels are invalid from here on.
  c.channels.clear();
}

}  // namespace backend::realtime
