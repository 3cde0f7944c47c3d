// Realtime through servers of the test's own: a socket that stops sending heartbeats is closed,
// and the C++ client follows a restart of the server, joins again and receives later changes.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/server/auth/testing/own_server.h"
#include "backend/server/realtime/websocket.h"
#include "platform/supabase/realtime.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/testing/backend_env.h"

namespace {

using backend::testing::OwnServer;
using base::Json;

// Runs the main loop until `done` holds; the deadline only keeps a broken build from hanging.
bool runUntil(const std::function<bool()>& done,
              std::chrono::seconds deadline = std::chrono::seconds(30)) {
  // The steady clock keeps the deadline right even if the system time is changed during the wait.
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE makes the iteration return at once when nothing is pending. A blocking one could sleep
    // past the deadline and would not look at `done` again until some event arrived.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

int portOf(const std::string& url) {
  return std::stoi(url.substr(url.rfind(':') + 1));
}

// A websocket opened by hand that never sends a heartbeat.
int openSilentSocket(int port, const std::string& apiKey) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  timeval tv{30, 0};  // a safety net only
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // The upgrade request is written out in full, so no client library is involved that might send
  // heartbeats by itself. The empty line at the end completes the request.
  std::string head =
      "GET /realtime/v1/websocket?apikey=" + apiKey +
      "&vsn=2.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  return fd;
}

TEST(RealtimeServer, ClosesASocketThatMissesItsHeartbeat) {
  // Half a second keeps the test short, and stays far below the 30 seconds after which the
  // socket's own receive timeout would end the read.
  auto server = OwnServer::start({{"realtime-heartbeat-timeout", "0.5"}});
  if (!server) GTEST_SKIP() << "local backend not running";
  int fd = openSilentSocket(portOf(server->url()), server->anonKey());
  ASSERT_GE(fd, 0);
  std::string in;
  char buf[4096];
  // Collects everything until the server closes. The handshake's answer and the close frame may
  // come in one read or in several, so they are only taken apart afterwards. An expired receive
  // timeout ends the loop too, and then the frame comparison below fails.
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  ASSERT_EQ(in.rfind("HTTP/1.1 101", 0), 0u) << in;
  std::string frames = in.substr(in.find("\r\n\r\n") + 4);
  // The comparison covers all bytes after the response head, so the close frame must be the only
  // frame sent, with exactly this code and reason.
  EXPECT_EQ(frames, backend::ws::encodeClose(backend::ws::kClosePolicy, "heartbeat timeout"));
}

// Gives each test a server of its own, a newly signed-up user who owns an organization, and a
// realtime client that uses that user's session. Rows are inserted by SQL through the shared
// backend environment, not through the client under test, so a test can write while its client is
// disconnected or disposed.
class RealtimeClientTest : public ::testing::Test {
 protected:
  // The order matters: the account needs the server, the organization needs the account, and the
  // realtime client needs the session holder of the signed-in client. A skip or failed assertion
  // ends the setup here and the test body does not run.
  void SetUp() override {
    server_ = OwnServer::start({});
    if (!server_) GTEST_SKIP() << "local backend not running";
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    client_ = supabase::SupabaseClient::create(server_->url(), server_->anonKey());
    email_ = supabase::testing::uniqueEmail("rt-client");
    auto r = supabase::testing::wait(client_->auth().signUp(email_, "first-pass-1"));
    ASSERT_TRUE(r.session);
    userId_ = r.session->user.id;
    org_ = supabase::testing::organizationOwnedBy(env_, email_, "Realtime client");
    // Short reconnect delays, at most 400 ms, let the restart test finish well within the 30
    // seconds of runUntil.
    supabase::RealtimeOptions options;
    options.reconnectBase = std::chrono::milliseconds(50);
    options.reconnectCap = std::chrono::milliseconds(400);
    realtime_ = supabase::RealtimeClient::create(server_->url(), server_->anonKey(),
                                                 client_->authPtr(), options);
  }
  // This also runs after a setup that was skipped halfway, when either pointer may still be null.
  // The realtime client goes first because it was given the auth object of the other.
  void TearDown() override {
    if (realtime_) realtime_->disconnect();
    if (client_) client_->dispose();
  }

  // Feed rows are written by the backend, not by their recipient.
  std::string insert(const std::string& title) {
    const base::Json rows = supabase::testing::sql(
        env_,
        "insert into public.in_app_notifications (organization_id, user_id, title, body, "
        "notification_type) values ($1::uuid, $2::uuid, $3, 'b', 'test') returning id::text as id",
        {org_, userId_, title});
    return rows.at(0).at("id").get<std::string>();
  }

  // A channel on the user's INSERTs that records the rows' ids and its statuses.
  std::shared_ptr<supabase::RealtimeChannel> listen(
      const std::string& name, std::vector<std::string>& ids,
      std::vector<supabase::ChannelStatus>& statuses) {
    // The callbacks keep references to both vectors, so these must outlive every delivery. They
    // run while the main loop is being turned, which is why tests wait with runUntil. The change
    // handler is registered before subscribing so that it is in place when the channel joins.
    auto ch = realtime_->channel(name);
    ch->onPostgresChanges("INSERT", "public", "in_app_notifications", "user_id=eq." + userId_,
                          [&ids](const supabase::PostgresChange& c) {
                            EXPECT_EQ(c.eventType, "INSERT");
                            ids.push_back(c.newRecord.at("id").get<std::string>());
                          });
    ch->subscribe(
        [&statuses](supabase::ChannelStatus s, const std::string&) { statuses.push_back(s); });
    return ch;
  }

  // Members are destroyed in reverse order, so the realtime client's pointer is released before
  // the backend client's, and the server stops last.
  std::unique_ptr<OwnServer> server_;
  supabase::testing::BackendEnv env_;
  std::shared_ptr<supabase::SupabaseClient> client_;
  std::shared_ptr<supabase::RealtimeClient> realtime_;
  std::string email_, userId_, org_;
};

TEST_F(RealtimeClientTest, DeliversChangesUntilUnsubscribed) {
  std::vector<std::string> feed, watch;
  std::vector<supabase::ChannelStatus> feedStatus, watchStatus;
  auto feedChannel = listen("in_app_notifications_" + userId_, feed, feedStatus);
  auto watchChannel = listen("watch_" + userId_, watch, watchStatus);
  // Rows are inserted only after both joins, since a change written earlier need not reach a
  // channel that is still joining.
  ASSERT_TRUE(runUntil([&] { return feedChannel->joined() && watchChannel->joined(); }));
  EXPECT_EQ(feedStatus, std::vector{supabase::ChannelStatus::kSubscribed});

  std::string first = insert("first");
  ASSERT_TRUE(runUntil([&] { return feed.size() == 1 && watch.size() == 1; }));
  EXPECT_EQ(feed, std::vector{first});

  feedChannel->unsubscribe();
  std::string second = insert("second");
  // Both channels share the socket: once the other has the row, the first would have had it.
  ASSERT_TRUE(runUntil([&] { return watch.size() == 2; }));
  // The second channel proves the second insert was really delivered. Without it, an unchanged
  // `feed` could just mean that the row had not arrived yet.
  EXPECT_EQ(watch, (std::vector{first, second}));
  EXPECT_EQ(feed, std::vector{first});
  // Unsubscribing also takes the channel off the client's list, so only the watching one is left.
  EXPECT_EQ(realtime_->channels().size(), 1u);
}

TEST_F(RealtimeClientTest, TheBackendClientsOwnChannelsCloseWhenItIsDisposed) {
  // This reference comes from client_, so it is used for the last time before client_ is replaced
  // further down.
  auto& realtime = client_->realtime();
  EXPECT_EQ(&client_->realtime(), &realtime) << "one realtime client per backend client";
  std::vector<std::string> ids;
  auto ch = realtime.channel("in_app_notifications_" + userId_);
  ch->onPostgresChanges("INSERT", "public", "in_app_notifications", "user_id=eq." + userId_,
                        [&ids](const supabase::PostgresChange& c) {
                          ids.push_back(c.newRecord.at("id").get<std::string>());
                        });
  ch->subscribe();
  ASSERT_TRUE(runUntil([&] { return ch->joined(); }));
  std::string first = insert("before");
  ASSERT_TRUE(runUntil([&] { return ids.size() == 1; }));

  // A client that is replaced lets go of its channels: nothing reaches them afterwards.
  auto writer = supabase::SupabaseClient::create(server_->url(), server_->anonKey());
  // Signing in with the same address gives the same user in a second session, so userId_ and the
  // filters built from it still fit.
  ASSERT_TRUE(supabase::testing::wait(writer->auth().signInWithPassword(email_, "first-pass-1")).session);
  client_->dispose();
  EXPECT_FALSE(realtime.isConnected());
  EXPECT_FALSE(ch->joined());
  // From here TearDown disposes the second client; the first has already been disposed by hand.
  client_ = writer;
  insert("after");
  // The realtime client of the second session sees the row, the disposed one never does.
  std::vector<std::string> later;
  auto probe = writer->realtime().channel("probe_" + userId_);
  probe->onPostgresChanges("INSERT", "public", "in_app_notifications", "user_id=eq." + userId_,
                           [&later](const supabase::PostgresChange& c) {
                             later.push_back(c.newRecord.at("id").get<std::string>());
                           });
  probe->subscribe();
  ASSERT_TRUE(runUntil([&] { return probe->joined(); }));
  insert("probe");
  // Waiting for the probe row keeps the main loop turning, which gives a late delivery to the
  // disposed channel its chance to show up in `ids`.
  ASSERT_TRUE(runUntil([&] { return later.size() == 1; }));
  EXPECT_EQ(ids, std::vector{first});
}

TEST_F(RealtimeClientTest, ReconnectsAfterARestartAndJoinsAgain) {
  int opens = 0;
  // Listening starts before the first subscribe, so the first connection is counted as well and
  // the one after the restart is number 2.
  auto sub = realtime_->onOpen().listen([&](int) { ++opens; });
  std::vector<std::string> ids;
  std::vector<supabase::ChannelStatus> statuses;
  auto ch = listen("restart_" + userId_, ids, statuses);
  ASSERT_TRUE(runUntil([&] { return ch->joined(); }));
  std::string before = insert("before");
  ASSERT_TRUE(runUntil([&] { return ids.size() == 1; }));

  // The port is kept because the client goes on dialling the url it was created with; a server on
  // another port would never be found.
  int port = portOf(server_->url());
  server_.reset();
  // The loss has to be noticed before the new server starts, so that the statuses show an error
  // between the two subscriptions.
  ASSERT_TRUE(runUntil([&] { return !realtime_->isConnected(); }));
  server_ = OwnServer::start({{"server-port", std::to_string(port)}});
  ASSERT_TRUE(server_);
  // An open socket is not enough: the channel must be joined again on it before a row is inserted,
  // or the change could be missed.
  ASSERT_TRUE(runUntil([&] { return opens == 2 && ch->joined(); }));
  using S = supabase::ChannelStatus;
  EXPECT_EQ(statuses, (std::vector{S::kSubscribed, S::kChannelError, S::kSubscribed}));

  std::string after = insert("after");
  ASSERT_TRUE(runUntil([&] { return ids.size() == 2; }));
  EXPECT_EQ(ids, (std::vector{before, after}));
}

TEST_F(RealtimeClientTest, KeepsItsChannelsAcrossARefreshedToken) {
  std::vector<std::string> ids;
  std::vector<supabase::ChannelStatus> statuses;
  auto ch = listen("refresh_" + userId_, ids, statuses);
  ASSERT_TRUE(runUntil([&] { return ch->joined(); }));
  // Held as a copy, so it can still be compared once the refresh has replaced the session's token.
  std::string before = client_->auth().currentSession()->accessToken;
  // Tokens are stamped to the second: the refreshed one must differ from the first.
  for (auto start = std::time(nullptr); std::time(nullptr) == start;) g_usleep(20000);
  auto r = supabase::testing::wait(client_->auth().refreshSession());
  ASSERT_TRUE(r.session);
  ASSERT_NE(r.session->accessToken, before);
  std::string row = insert("after refresh");
  ASSERT_TRUE(runUntil([&] { return ids.size() == 1; }));
  EXPECT_EQ(ids, std::vector{row});
  // A single status shows that the channel neither failed nor had to subscribe a second time when
  // the token changed.
  EXPECT_EQ(statuses, std::vector{supabase::ChannelStatus::kSubscribed});
}

TEST_F(RealtimeClientTest, AnotherOrganizationsMemberReceivesNone) {
  auto other = supabase::SupabaseClient::create(server_->url(), server_->anonKey());
  std::string email = supabase::testing::uniqueEmail("rt-other");
  auto r = supabase::testing::wait(other->auth().signUp(email, "first-pass-1"));
  ASSERT_TRUE(r.session);
  std::string otherOrg = supabase::testing::organizationOwnedBy(env_, email, "Realtime other");
  auto otherRealtime =
      supabase::RealtimeClient::create(server_->url(), server_->anonKey(), other->authPtr());
  // No filter is set and every event is asked for, so only the server's check of what this user
  // may read can hold back the other organization's row.
  std::vector<std::string> seen;
  auto ch = otherRealtime->channel("all_" + r.session->user.id);
  ch->onPostgresChanges(
      "*", "public", "in_app_notifications", std::nullopt,
      [&](const supabase::PostgresChange& c) { seen.push_back(c.newRecord.value("title", "")); });
  ch->subscribe();
  ASSERT_TRUE(runUntil([&] { return ch->joined(); }));
  insert("not for other");
  // Its own row comes after ours in the same stream.
  supabase::testing::sql(env_,
                         "insert into public.in_app_notifications (organization_id, user_id, "
                         "title, body, notification_type) values ($1::uuid, $2::uuid, 'own', 'b', "
                         "'test')",
                         {otherOrg, r.session->user.id});
  ASSERT_TRUE(runUntil([&] { return !seen.empty(); }));
  // The row that must not arrive is written first. Had it been delivered, "not for other" would
  // stand at the front of `seen`, so no waiting for silence is needed.
  EXPECT_EQ(seen, std::vector<std::string>{"own"});
  otherRealtime->disconnect();
  other->dispose();
}

TEST_F(RealtimeClientTest, BroadcastsReachTheOtherMembersAndTheSenderWhenAsked) {
  // This client gets no auth object, only the anon key, while the first one carries the user's
  // session. Both join the same room.
  auto second = supabase::RealtimeClient::create(server_->url(), server_->anonKey());
  std::string room = "room_" + userId_;
  std::vector<std::string> atFirst, atSecond;
  auto first = realtime_->channel(room);
  first->receiveOwnBroadcasts(true).onBroadcast(
      "note", [&](const Json& p) { atFirst.push_back(p.value("from", "")); });
  auto other = second->channel(room);
  other->onBroadcast("note", [&](const Json& p) { atSecond.push_back(p.value("from", "")); });
  first->subscribe();
  other->subscribe();
  ASSERT_TRUE(runUntil([&] { return first->joined() && other->joined(); }));
  ASSERT_TRUE(other->send("note", {{"from", "second"}}));
  // Waiting here fixes the order: the first sends its own note only after the other's has arrived,
  // so `atFirst` can be compared as a sequence.
  ASSERT_TRUE(runUntil([&] { return atFirst.size() == 1; }));
  ASSERT_TRUE(first->send("note", {{"from", "first"}}));
  ASSERT_TRUE(runUntil([&] { return atFirst.size() == 2 && atSecond.size() == 1; }));
  EXPECT_EQ(atFirst, (std::vector<std::string>{"second", "first"}));
  // The second's own note came before the first's, and it has none of its own.
  EXPECT_EQ(atSecond, std::vector<std::string>{"first"});
  second->disconnect();
}

}  // namespace
