// Who receives a change, through the running local backend: each subscriber's role and claims
// decide, under every policy of the table, including a policy that fails for one of them and a
// role that may not read the table at all; a row that left the change's organization is not the
// change's any more. And a subscriber that reads slowly still gets every change, in order.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/server/core/db.h"
#include "backend/server/realtime/protocol.h"
#include "backend/server/realtime/websocket.h"
#include "backend/server/testing/test_backend.h"

namespace {

using backend::testing::BackendEnv;
using base::Json;

// One websocket written by hand, reading with blocking calls. Its channels, each joined with a
// token of its own, share the socket and so the worker: one change is checked for all of them
// at once.
class Socket {
 public:
  // `receiveBuffer`: the socket's receive buffer in bytes, 0 for the system's.
  explicit Socket(const BackendEnv& env, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port =
        htons(static_cast<uint16_t>(std::atoi(env.url.substr(env.url.rfind(':') + 1).c_str())));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    timeval tv{30, 0};  // a safety net only
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    write("GET /realtime/v1/websocket?apikey=" + env.anonKey +
          "&vsn=2.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    while (in_.find("\r\n\r\n") == std::string::npos)
      if (!fill()) return;
    open_ = in_.rfind("HTTP/1.1 101", 0) == 0;
    in_.erase(0, in_.find("\r\n\r\n") + 4);
  }
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  bool open() const { return open_; }

  // Joins `topic` to every change of the tables as the token's identity; true when accepted.
  bool join(const std::string& topic, const std::string& token,
            const std::vector<std::string>& tables = {"rt_vis_items", "rt_vis_open"}) {
    Json bindings = Json::array();
    for (const auto& table : tables)
      bindings.push_back({{"event", "*"}, {"schema", "public"}, {"table", table}});
    Json payload = {{"config", {{"postgres_changes", bindings}}}, {"access_token", token}};
    write(backend::ws::encodeClientFrame(
        backend::ws::Opcode::kText,
        backend::realtime::encodeText(topic, topic, topic, "phx_join", payload), 0x5a5a1234));
    while (auto m = next())
      if (m->event == "phx_reply" && m->topic == topic) return m->payload["status"] == "ok";
    return false;
  }

  // The changes each topic receives until the one whose body is `last`: "table TYPE body" each.
  std::map<std::string, std::vector<std::string>> changesUntil(const std::string& last,
                                                               size_t topics) {
    std::map<std::string, std::vector<std::string>> seen;
    size_t done = 0;
    while (done < topics) {
      auto m = next();
      if (!m) break;
      if (m->event != "postgres_changes") continue;
      const Json& d = m->payload["data"];
      std::string body = d["record"].value("body", "");
      std::string shown = body.size() > 100 ? std::to_string(body.size()) + " characters" : body;
      seen[m->topic].push_back(d["table"].get<std::string>() + " " + d["type"].get<std::string>() +
                               " " + shown);
      if (body == last) ++done;
    }
    return seen;
  }

 private:
  void write(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  bool fill() {
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }
  // The next text message from the server, or nullopt when the socket ends.
  std::optional<backend::realtime::PhxMessage> next() {
    for (;;) {
      const auto* p = reinterpret_cast<const unsigned char*>(in_.data());
      size_t len = in_.size() >= 2 ? p[1] & 0x7f : 0, head = 2;
      if (len == 126 && in_.size() >= 4) {
        len = (size_t{p[2]} << 8) | p[3];
        head = 4;
      } else if (len == 127 && in_.size() >= 10) {
        len = 0;
        for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
        head = 10;
      }
      if (in_.size() >= 2 && (len < 126 || head > 2) && in_.size() >= head + len) {
        int opcode = p[0] & 0x0f;
        std::string payload = in_.substr(head, len);
        in_.erase(0, head + len);
        if (opcode == 0x8) return std::nullopt;
        if (opcode == 0x1)
          if (auto m = backend::realtime::parseText(payload)) return m;
        continue;
      }
      if (!fill()) return std::nullopt;
    }
  }

  int fd_ = -1;
  std::string in_;
  bool open_ = false;
};

// The tables of these tests, made once per database.
void ensureTables(backend::Db& db) {
  db.exec("begin");
  db.exec("select pg_advisory_xact_lock(727005)");
  if (db.exec("select to_regclass('public.rt_vis_items') is null").text(0, 0) == "t") {
    // A composite key of two types, one named like a parameter of the check; a policy that
    // fails outright for some callers; no grant to anonymous callers, whose read then fails too.
    db.exec(
        "create table public.rt_vis_items (key text, n integer, organization_id uuid not null "
        "references public.organizations (id) on delete cascade, body text not null, "
        "primary key (key, n))");
    db.exec("select app_private.enable_org_rls('public.rt_vis_items')");
    db.exec(
        "create policy rt_vis_fails on public.rt_vis_items as restrictive for select using "
        "(1 / (case when auth.jwt() ->> 'email' like 'fails-%' then 0 else 1 end) = 1)");
    db.exec("revoke all on public.rt_vis_items from anon");
    db.exec("select app_private.enable_realtime('public.rt_vis_items')");
    // No organization: the policy alone decides.
    db.exec(
        "create table public.rt_vis_open (id bigint generated always as identity primary key, "
        "body text not null)");
    db.exec("alter table public.rt_vis_open enable row level security");
    db.exec(
        "create policy rt_vis_open_select on public.rt_vis_open for select using (body <> "
        "'hidden')");
    db.exec("grant select on public.rt_vis_open to anon");
    db.exec("select app_private.enable_realtime('public.rt_vis_open')");
    // The slow reader's own, so other tests' rows never reach it.
    db.exec(
        "create table public.rt_vis_slow (id bigint generated always as identity primary key, "
        "body text not null)");
    db.exec("select app_private.enable_realtime('public.rt_vis_slow')");
  }
  if (db.exec("select to_regclass('public.rt_vis_members') is null").text(0, 0) == "t") {
    // The member rule alone, which the check answers for all identities together.
    db.exec(
        "create table public.rt_vis_members (id bigint generated always as identity primary key, "
        "organization_id uuid not null references public.organizations (id) on delete cascade, "
        "body text not null)");
    db.exec("select app_private.enable_org_rls('public.rt_vis_members')");
    db.exec("select app_private.enable_realtime('public.rt_vis_members')");
    // The same, and then a policy more, added after the check was made.
    db.exec(
        "create table public.rt_vis_members_later (id bigint generated always as identity "
        "primary key, organization_id uuid not null references public.organizations (id) on "
        "delete cascade, body text not null)");
    db.exec("select app_private.enable_org_rls('public.rt_vis_members_later')");
    db.exec("select app_private.enable_realtime('public.rt_vis_members_later')");
    db.exec(
        "create policy rt_vis_not_hidden on public.rt_vis_members_later as restrictive for select "
        "using (body <> 'hidden')");
    // Everyone's: the last change each subscriber waits for.
    db.exec(
        "create table public.rt_vis_members_end (id bigint generated always as identity primary "
        "key, body text not null)");
    db.exec("grant select on public.rt_vis_members_end to anon");
    db.exec("select app_private.enable_realtime('public.rt_vis_members_end')");
  }
  db.exec("commit");
}

// A subscriber as a test sees it: who, the token it joins with, the changes it must receive.
struct Receiver {
  const char* who;
  std::string token;
  std::vector<std::string> receives;
};

// Joins every receiver to `tables` on one socket (so one worker checks each change for all of
// them), runs `write`, and compares what each receives until the change whose body is "end".
void expectEachReceives(const BackendEnv& env, const std::string& topic,
                        const std::vector<Receiver>& receivers,
                        const std::vector<std::string>& tables,
                        const std::function<void()>& write) {
  Socket socket(env);
  ASSERT_TRUE(socket.open());
  for (const auto& c : receivers)
    ASSERT_TRUE(socket.join("realtime:" + topic + "-" + c.who, c.token, tables)) << c.who;
  write();
  auto seen = socket.changesUntil("end", receivers.size());
  for (const auto& c : receivers)
    EXPECT_EQ(seen["realtime:" + topic + "-" + c.who], c.receives) << c.who;
}

TEST(RealtimeVisibility, EachSubscriberReceivesWhatItsRoleAndClaimsMayRead) {
  BALTRUNE_REQUIRE_BACKEND(env);
  backend::Db db(env.databaseUrl);
  ensureTables(db);
  std::string run = backend::testing::uniqueId("vis");
  std::string orgA = backend::testing::createOrganization(db, "Visibility A " + run);
  std::string orgB = backend::testing::createOrganization(db, "Visibility B " + run);
  auto memberA = backend::testing::createUser(db, env);
  auto memberB = backend::testing::createUser(db, env);
  auto failing = backend::testing::createUser(db, env);
  backend::testing::addMember(db, orgA, memberA.id, "member");
  backend::testing::addMember(db, orgB, memberB.id, "member");
  backend::testing::addMember(db, orgA, failing.id, "member");

  const std::string large = "rt_vis_open INSERT 9000 characters";
  std::vector<Receiver> receivers = {
      {"member of A",
       memberA.token,
       {"rt_vis_items INSERT first", large, "rt_vis_open INSERT end"}},
      // The row it sees now is in B, but the insert was A's.
      {"member of B",
       memberB.token,
       {"rt_vis_items UPDATE moved", large, "rt_vis_open INSERT end"}},
      {"member whose read fails",
       backend::testing::mintToken(env, "authenticated", failing.id, 3600,
                                   {{"email", "fails-" + run + "@example.test"}}),
       {large, "rt_vis_open INSERT end"}},
      {"anonymous", env.anonKey, {large, "rt_vis_open INSERT end"}},
      {"service role",
       env.serviceKey,
       {"rt_vis_items INSERT first", "rt_vis_items INSERT moved", "rt_vis_items UPDATE moved",
        "rt_vis_open INSERT hidden", large, "rt_vis_open INSERT end"}},
  };
  expectEachReceives(env, "vis-" + run, receivers, {"rt_vis_items", "rt_vis_open"}, [&] {
    // The move commits with the insert, so both changes are checked against the moved row.
    db.exec("begin");
    db.exec("insert into public.rt_vis_items values ('x' || $1, 1, $2, 'first')", {run, orgA});
    db.exec("insert into public.rt_vis_items values ('y' || $1, 2, $2, 'moved')", {run, orgA});
    db.exec("update public.rt_vis_items set organization_id = $2 where key = 'y' || $1",
            {run, orgB});
    db.exec("commit");
    // Too large for a notification, the middle one is read back by id and keeps its place.
    db.exec(
        "insert into public.rt_vis_open (body) values ('hidden'), (repeat('x', 9000)), ('end')");
  });
}

// Under the member rule, identities of one worker with different rights in one check: each gets
// exactly its organizations' rows, and a policy added later counts at once.
TEST(RealtimeVisibility, TheMemberRuleGivesEachSubscriberItsOrganizationsRowsOnly) {
  BALTRUNE_REQUIRE_BACKEND(env);
  backend::Db db(env.databaseUrl);
  ensureTables(db);
  std::string run = backend::testing::uniqueId("mem");
  std::string orgA = backend::testing::createOrganization(db, "Members A " + run);
  std::string orgB = backend::testing::createOrganization(db, "Members B " + run);
  auto memberA = backend::testing::createUser(db, env);
  auto memberB = backend::testing::createUser(db, env);
  auto memberOfBoth = backend::testing::createUser(db, env);
  auto former = backend::testing::createUser(db, env);
  backend::testing::addMember(db, orgA, memberA.id, "member");
  backend::testing::addMember(db, orgB, memberB.id, "member");
  backend::testing::addMember(db, orgA, memberOfBoth.id, "member");
  backend::testing::addMember(db, orgB, memberOfBoth.id, "owner");
  backend::testing::addMember(db, orgA, former.id, "member");
  std::string capitals = memberA.id;
  for (char& ch : capitals) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  const std::string end = "rt_vis_members_end INSERT end";
  std::vector<Receiver> receivers = {
      {"member of A",
       memberA.token,
       {"rt_vis_members INSERT first", "rt_vis_members_later INSERT shown", end}},
      {"member of A, its subject in capitals",
       backend::testing::mintToken(env, "authenticated", capitals),
       {"rt_vis_members INSERT first", "rt_vis_members_later INSERT shown", end}},
      {"member of A and B",
       memberOfBoth.token,
       {"rt_vis_members INSERT first", "rt_vis_members INSERT theirs",
        "rt_vis_members_later INSERT shown", end}},
      {"member of B", memberB.token, {"rt_vis_members INSERT theirs", end}},
      {"member of A no more", former.token, {end}},
      {"anonymous", env.anonKey, {end}},
      {"service role",
       env.serviceKey,
       {"rt_vis_members INSERT first", "rt_vis_members INSERT theirs",
        "rt_vis_members_later INSERT hidden", "rt_vis_members_later INSERT shown", end}},
  };
  expectEachReceives(
      env, "mem-" + run, receivers,
      {"rt_vis_members", "rt_vis_members_later", "rt_vis_members_end"}, [&] {
        db.exec("delete from public.organization_members where user_id = $1", {former.id});
        db.exec("insert into public.rt_vis_members (organization_id, body) values ($1, 'first')",
                {orgA});
        db.exec("insert into public.rt_vis_members (organization_id, body) values ($1, 'theirs')",
                {orgB});
        db.exec(
            "insert into public.rt_vis_members_later (organization_id, body) values ($1, "
            "'hidden'), ($1, 'shown')",
            {orgA});
        db.exec("insert into public.rt_vis_members_end (body) values ('end')");
      });
}

// The checks themselves, with identities no signed token gives: a subject that is no uuid
// (auth.uid() fails for it), none at all beside the claims' own, a role that may not read the
// table. What the query for all of them answers, and the reads one by one of those it leaves,
// together give what the reads alone give.
TEST(RealtimeVisibility, TheMemberRuleCheckAnswersOddIdentitiesAsTheirReadsWould) {
  BALTRUNE_REQUIRE_BACKEND(env);
  backend::Db db(env.databaseUrl);
  ensureTables(db);
  std::string run = backend::testing::uniqueId("odd");
  std::string orgA = backend::testing::createOrganization(db, "Odd A " + run);
  std::string orgB = backend::testing::createOrganization(db, "Odd B " + run);
  auto memberA = backend::testing::createUser(db, env);
  auto memberB = backend::testing::createUser(db, env);
  backend::testing::addMember(db, orgA, memberA.id, "member");
  backend::testing::addMember(db, orgB, memberB.id, "member");
  auto functions = [&](const std::string& table) {
    auto r = db.exec(
        "select visible_function, coalesce(together_function, '') from app_private.realtime_tables "
        "where schema_name = 'public' and table_name = $1",
        {table});
    return std::make_pair(std::string(r.text(0, 0)), std::string(r.text(0, 1)));
  };
  auto [reads, together] = functions("rt_vis_members");
  ASSERT_FALSE(together.empty());
  auto later = functions("rt_vis_members_later");

  struct Identity {
    std::string role, sub, claimSub;
  };
  const Identity a{"authenticated", memberA.id, memberA.id};
  const Identity b{"authenticated", memberB.id, memberB.id};
  const Identity noUuid{"authenticated", "not-a-uuid", "not-a-uuid"};
  const Identity claimsOnly{"authenticated", "", memberA.id};
  const Identity anonymous{"anon", memberA.id, memberA.id};
  struct Case {
    const char* what;
    std::string table;
    std::vector<Identity> identities;
    std::string seen;      // the positions that see the row
    std::string leftOver;  // those the query for all leaves to the reads
  };
  std::vector<Case> cases = {
      {"members of A and B", "rt_vis_members", {a, b}, "{1}", "{}"},
      {"beside a subject that is no uuid", "rt_vis_members", {b, noUuid, a}, "{3}", ""},
      {"the subject of the claims", "rt_vis_members", {claimsOnly, b}, "{1}", ""},
      {"a role that may not read the table", "rt_vis_members", {anonymous, a}, "{2}", "{1}"},
      {"a policy added since", "rt_vis_members_later", {a, b}, "{}", ""},
  };
  for (const auto& c : cases) {
    auto [readsOf, togetherOf] =
        c.table == "rt_vis_members" ? std::make_pair(reads, together) : later;
    std::string id =
        std::string(db.exec("insert into public." + c.table +
                                " (organization_id, body) values ($1, 'hidden') returning id::text",
                            {orgA})
                        .text(0, 0));
    std::string roles, subs, claimSubs;
    for (const auto& i : c.identities) {
      std::string sep = roles.empty() ? "" : ",";
      roles += sep + i.role;
      subs += sep + "\"" + i.sub + "\"";
      claimSubs += sep + "\"" + i.claimSub + "\"";
    }
    auto readsCall = [&](const std::string& from) {
      return "app_private." + readsOf + "(array[$1], $2, array(select role from " + from +
             " order by n), array(select json_build_object('sub', claim_sub, 'role', role)::text "
             "from " +
             from + " order by n), array(select sub from " + from +
             " order by n), array(select role from " + from + " order by n))";
    };
    auto r = db.exec(
        "with i as (select * from unnest($3::text[], $4::text[], $5::text[]) with ordinality as "
        "i(role, sub, claim_sub, n)), "
        "t as (select * from app_private." +
            togetherOf +
            "(array[$1], $2, array(select role from i order by n), "
            "array(select sub from i order by n))), "
            "rest as (select i.role, i.sub, i.claim_sub, row_number() over (order by i.n) n, "
            "i.n as at from i, t where t.ask is null or i.n = any (t.ask)), "
            "r as (select " +
            readsCall("rest") +
            " seen) "
            "select array(select s from (select unnest(t.seen) s union select rest.at::int "
            "from rest, r where rest.n = any (r.seen)) u order by s)::text, "
            "coalesce(t.ask::text, ''), "
            "array(select s from unnest(" +
            readsCall("i") + ") s order by s)::text from t",
        {id, orgA, "{" + roles + "}", "{" + subs + "}", "{" + claimSubs + "}"});
    EXPECT_EQ(std::string(r.text(0, 0)), c.seen) << c.what;
    EXPECT_EQ(std::string(r.text(0, 1)), c.leftOver) << c.what;
    EXPECT_EQ(std::string(r.text(0, 2)), c.seen) << c.what << ": the reads alone";
  }
}

TEST(RealtimeDelivery, ASubscriberThatReadsSlowlyGetsEveryChangeInOrder) {
  BALTRUNE_REQUIRE_BACKEND(env);
  backend::Db db(env.databaseUrl);
  ensureTables(db);
  // Far more than the socket holds: most of it waits in the server until there is room.
  Socket socket(env, 64 << 10);
  ASSERT_TRUE(socket.open());
  std::string topic = "realtime:slow-" + backend::testing::uniqueId("slow");
  ASSERT_TRUE(socket.join(topic, env.serviceKey, {"rt_vis_slow"}));
  constexpr int kRows = 80;
  db.exec(
      "insert into public.rt_vis_slow (body) select repeat('x', 100000 + i) "
      "from generate_series(1, $1::int) i",
      {std::to_string(kRows)});
  db.exec("insert into public.rt_vis_slow (body) values ('end')");
  std::vector<std::string> expected;
  for (int i = 1; i <= kRows; ++i)
    expected.push_back("rt_vis_slow INSERT " + std::to_string(100000 + i) + " characters");
  expected.push_back("rt_vis_slow INSERT end");
  EXPECT_EQ(socket.changesUntil("end", 1)[topic], expected);
}

}  // namespace
