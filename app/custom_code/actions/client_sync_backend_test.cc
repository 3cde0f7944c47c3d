// Client push and pull between simulated devices and the local backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "app/custom_code/actions/client_sync_actions.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/foundation/testing/notice_counter.h"
#include "app/services/clients/client_ids.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

// Two devices of one owner share an organization on the backend while each keeps its own local
// database, so a row gets from one to the other only through a push and a pull.
class ClientSyncTest : public testing::DeviceBackendTest {
 protected:
  ClientSyncTest() : DeviceBackendTest({.tag = "clientsync", .organization = "Clients Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
    // here before any device is built on an environment that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    a_ = ownerDevice();
    b_ = ownerDevice();
  }
  // Inserts a client as yet unknown to the backend. No id is given, so the row takes the one the
  // local table assigns; both times are milliseconds, the unit pushClient converts from.
  void typeClient(Device& d, const std::string& clientId,
                  std::int64_t createdMs = 1'700'000'000'000) {
    d.db()
        .insert("local_clients", {{"client_id", clientId},
                                  {"first_name", "Ann"},
                                  {"city", "Riga"},
                                  {"created_at", createdMs},
                                  {"updated_at", createdMs},
                                  {"synced", 0}})
        .get();
  }
  // Clears synced together with the change, because the push takes only rows with synced = 0.
  // updated_at stays as it was.
  void edit(Device& d, const std::string& clientId, const std::string& column, sqlite::Value v) {
    d.db().update("local_clients", {{column, v}, {"synced", 0}}, "client_id = ?", {clientId}).get();
  }
  // Push first, then pull: the device's own edits are on the backend before it reads, so one call
  // both sends and receives.
  void sync(Device& d) {
    wait(syncLocalClientsToSupabase(d.ctx()));
    wait(pullClientsFromSupabase(d.ctx()));
  }
  sqlite::Row local(Device& d, const std::string& clientId) {
    auto rows =
        d.db().rawQuery("SELECT * FROM local_clients WHERE client_id = ?", {clientId}).get();
    EXPECT_EQ(rows.size(), 1u) << clientId;
    // EXPECT_EQ does not stop the test, so a missing client is reported above and an empty row is
    // returned instead of reading the front of an empty list.
    return rows.empty() ? sqlite::Row() : rows.front();
  }

  std::unique_ptr<Device> a_, b_;
};

// Phone is edited only on A, city and notes only on B, and email on both. The first three must
// merge column by column; only email is a real conflict, settled by the later push.
TEST_F(ClientSyncTest, OfflineEditsOnTwoDevicesConvergeAndANoteSurvivesAPull) {
  typeClient(*a_, "C-1");
  sync(*a_);
  sync(*b_);
  ASSERT_EQ(local(*b_, "C-1")["city"], sqlite::Value("Riga"));

  edit(*a_, "C-1", "phone", "555-0100");
  edit(*a_, "C-1", "email", "a@example.com");
  edit(*b_, "C-1", "city", "Liepaja");
  edit(*b_, "C-1", "notes", "side door");
  edit(*b_, "C-1", "email", "b@example.com");
  sync(*a_);
  // B pulls before it pushes: its edits stay, A's arrive.
  wait(pullClientsFromSupabase(b_->ctx()));
  auto b = local(*b_, "C-1");
  EXPECT_EQ(b["notes"], sqlite::Value("side door"));
  EXPECT_EQ(b["city"], sqlite::Value("Liepaja"));
  EXPECT_EQ(b["phone"], sqlite::Value("555-0100"));
  // The pull merged A's phone into the row but confirmed none of B's own edits, so the row must
  // still wait for its push.
  EXPECT_EQ(b["synced"], sqlite::Value(0));
  sync(*b_);  // lands last: B's e-mail wins
  // A has nothing unsynced left by now, so this pull lets B's city, notes and email replace A's
  // values.
  sync(*a_);
  for (Device* d : {a_.get(), b_.get()}) {
    auto row = local(*d, "C-1");
    EXPECT_EQ(row["phone"], sqlite::Value("555-0100"));
    EXPECT_EQ(row["city"], sqlite::Value("Liepaja"));
    EXPECT_EQ(row["notes"], sqlite::Value("side door"));
    EXPECT_EQ(row["email"], sqlite::Value("b@example.com"));
    EXPECT_EQ(row["synced"], sqlite::Value(1));
  }
}

// The open screens hear of a pull once for all it brought, on the main loop, and not at all when
// it only read rows again as they already lie here.
TEST_F(ClientSyncTest, APullThatChangedRowsRaisesTheClientsNoticeOnce) {
  typeClient(*a_, "C-1");
  typeClient(*a_, "C-2");
  // Pushed before the counter exists and without a pull on A, so that the counts below come from
  // B's pulls alone.
  wait(syncLocalClientsToSupabase(a_->ctx()));
  testing::NoticeCounter clients("clients");
  wait(pullClientsFromSupabase(b_->ctx()));
  EXPECT_EQ(clients.count, 1) << "two clients arrived";
  wait(pullClientsFromSupabase(b_->ctx()));
  EXPECT_EQ(clients.count, 1) << "the overlap read them again unchanged";
  edit(*a_, "C-1", "city", "Liepaja");
  wait(syncLocalClientsToSupabase(a_->ctx()));
  wait(pullClientsFromSupabase(b_->ctx()));
  // One more than before: the single changed city raised one notice, on top of the one for the
  // first pull.
  EXPECT_EQ(clients.count, 2);
  EXPECT_FALSE(clients.offThread);
}

TEST_F(ClientSyncTest, ABadPageOfAPullWritesNothingOfItAndKeepsTheBookmark) {
  typeClient(*a_, "C-GOOD");
  wait(syncLocalClientsToSupabase(a_->ctx()));
  // Only device C reads through the proxy; A keeps talking to the backend directly and can go on
  // supplying real changes.
  testing::FaultProxy proxy(env_.url);
  Device c(env_, email_, org_, proxy.url());
  // A clean pull first gives C one stored client and a bookmark, the state that each bad answer
  // below must leave untouched.
  wait(pullClientsFromSupabase(c.ctx()));
  const auto bookmark = c.prefs().getString(kClientsPullBookmarkKey);
  ASSERT_TRUE(bookmark);
  const auto rows = [&] {
    return c.db().rawQuery("SELECT client_id, first_name FROM local_clients ORDER BY id").get();
  };
  const auto before = rows();
  // This row could be saved on its own, so if C-PAGE is missing after the last case, it was the
  // rollback of the page that removed it.
  const std::string good =
      R"({"id": 990001, "client_id": "C-PAGE", "first_name": "Bo", )"
      R"("updated_at": "2030-01-01T00:00:00Z"})";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"truncated", R"([{"id": 1, "client_id": "C-BAD", "first_name": "Bo)"},
      {"invalid UTF-8", "[{\"id\": 1, \"client_id\": \"C-BAD\", \"first_name\": \"Bo\xff\"}]"},
      {"not an array", R"({"id": 1, "client_id": "C-BAD"})"},
      {"50 MB", "[" + std::string(50u << 20, ' ') + "]"},
      // The page's rows saved before a row that cannot be are rolled back with it.
      {"a bad row after a good one",
       "[" + good + R"(, {"id": 990002, "client_id": "C-BAD", "created_at": "not a time"}])"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    // The first page of what changed since the bookmark.
    proxy.rewrite = [&](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
      // The earlier listing of ids carries no updated_at filter and gets its real answer. Only the
      // read of changed rows is replaced, so the failure comes after the pull has begun its work.
      if (r.method == "GET" && r.target.rfind("/rest/v1/clients", 0) == 0 &&
          r.target.find("updated_at=gte.") != std::string::npos &&
          r.target.find("or=") == std::string::npos)
        a.body = cs.body;
    };
    EXPECT_ANY_THROW(wait(pullClientsFromSupabase(c.ctx())));
    EXPECT_EQ(rows(), before);
    // The pull writes the bookmark after its last page is saved. Had it moved past a failed page,
    // the next pull could skip the rows that page held.
    EXPECT_EQ(c.prefs().getString(kClientsPullBookmarkKey), bookmark);
  }
  // With real answers back, the same device must recover by itself, starting from the bookmark it
  // kept.
  proxy.rewrite = nullptr;
  edit(*a_, "C-GOOD", "city", "Tallinn");
  wait(syncLocalClientsToSupabase(a_->ctx()));
  wait(pullClientsFromSupabase(c.ctx()));
  EXPECT_EQ(local(c, "C-GOOD")["city"], sqlite::Value("Tallinn"));
  // Compared as parsed times, not as text, so the way the time is written does not matter.
  EXPECT_GT(parseMicros(*c.prefs().getString(kClientsPullBookmarkKey)), parseMicros(*bookmark));
}

TEST_F(ClientSyncTest, TimesTravelAsUtcAndOrganizationsStayApart) {
  // The same account owns both organizations, so the rows must be told apart by organization and
  // not by user.
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  // C-2 exists in both organizations on purpose: a business id is unique only within one, and the
  // push must not write over the other's row. C-only-theirs shows whether a pull lets a foreign
  // client in.
  sql("insert into public.clients (organization_id, client_id, first_name) values "
      "($1, 'C-2', 'Theirs'), ($1, 'C-only-theirs', 'Theirs')",
      {other});
  typeClient(*a_, "C-2", 1'700'000'000'000);
  sync(*a_);
  sync(*b_);
  auto ours =
      sql("select first_name, created_at from public.clients where "
          "organization_id = $1 and client_id = 'C-2'",
          {org_});
  ASSERT_EQ(ours.size(), 1u);
  // The local milliseconds went up as UTC text; parsing the stored value must give the same
  // instant, with no time zone offset added on the way.
  EXPECT_EQ(
      base::DateTime::parse(ours[0]["created_at"].get<std::string>()).millisecondsSinceEpoch(),
      1'700'000'000'000);
  EXPECT_EQ(sql("select first_name from public.clients where organization_id = $1 and "
                "client_id = 'C-2'",
                {other})[0]["first_name"],
            "Theirs");
  for (Device* d : {a_.get(), b_.get()}) {
    EXPECT_TRUE(d->db()
                    .rawQuery("SELECT id FROM local_clients WHERE client_id = 'C-only-theirs'")
                    .get()
                    .empty());
    EXPECT_EQ(local(*d, "C-2")["first_name"], sqlite::Value("Ann"));
  }
}

TEST_F(ClientSyncTest, ALocalIdThatIsAnotherClientsBackendIdDoesNotMergeThem) {
  sql("insert into public.clients (organization_id, client_id, first_name) values "
      "($1, 'C-remote', 'Remote')",
      {org_});
  // The backend's own number for the remote client, reused below as the local id of an unrelated
  // one.
  const auto remoteId =
      usableId(sql("select id from public.clients where organization_id = $1 "
                   "and client_id = 'C-remote'",
                   {org_})[0]["id"]);
  // A client made on this device before it ever synced, whose row id happens to be that id.
  a_->db()
      .insert("local_clients",
              {{"id", *remoteId}, {"client_id", "C-local"}, {"first_name", "Local"}, {"synced", 0}})
      .get();
  // No local row has the business id C-remote, and the row holding its number has a business id of
  // its own. saveClient therefore drops the incoming id and inserts the remote client under
  // another local one.
  wait(pullClientsFromSupabase(a_->ctx()));
  EXPECT_EQ(local(*a_, "C-local")["first_name"], sqlite::Value("Local"));
  EXPECT_EQ(local(*a_, "C-remote")["first_name"], sqlite::Value("Remote"));
  // The push must now create C-local as a client of its own on the backend, though its local id
  // equals the number of C-remote there.
  sync(*a_);
  EXPECT_EQ(sql("select first_name from public.clients where organization_id = $1 and "
                "client_id = 'C-local'",
                {org_})[0]["first_name"],
            "Local");
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Two devices that drew one number for two different clients: each reaches the backend whole,
// the second under a new number that its local row and the local job naming it follow.
TEST_F(ClientSyncTest, TwoClientsDrawnWithOneNumberBothArriveIntact) {
  // The number comes from the generator because pushClient offers a local id to the backend only
  // when it is a drawn one; the fixed seed repeats the same numbers on every run.
  ClientIdGenerator seeded(7);
  const std::int64_t same = seeded.next();
  for (auto [d, key, name] : {std::tuple{a_.get(), "cli_aaaa", "Ann"},
                              std::tuple{b_.get(), "cli_bbbb", "Ben"}}) {
    d->db()
        .insert("local_clients",
                {{"id", same}, {"client_id", key}, {"first_name", name}, {"synced", 0}})
        .get();
  }
  // The job names its client by the row number as text, not by the business id, so it would point
  // to nobody if only the client row were renumbered.
  b_->db()
      .insert("local_jobs",
              {{"job_Id", "J-1"}, {"client_id", std::to_string(same)}, {"title", "Gutter"}})
      .get();

  // The order decides who keeps the number: A's insert takes it, then B's insert is refused by the
  // primary key, and B draws a new number, renumbers its local row and tries again.
  wait(syncLocalClientsToSupabase(a_->ctx()));
  wait(syncLocalClientsToSupabase(b_->ctx()));

  const Json rows =
      sql("select id::text as id, client_id, first_name from public.clients "
          "where organization_id = $1 order by client_id",
          {org_});
  // Sorted by client_id, so the first row is cli_aaaa from A and the second cli_bbbb from B.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["first_name"], "Ann");
  EXPECT_EQ(rows[1]["first_name"], "Ben");
  EXPECT_EQ(rows[0]["id"], std::to_string(same));  // the first keeps its number
  const std::int64_t moved = std::stoll(rows[1]["id"].get<std::string>());
  EXPECT_NE(moved, same);
  EXPECT_EQ(local(*a_, "cli_aaaa")["id"], sqlite::Value(same));
  EXPECT_EQ(local(*b_, "cli_bbbb")["id"], sqlite::Value(moved));
  EXPECT_EQ(local(*b_, "cli_bbbb")["synced"], sqlite::Value(1));
  EXPECT_EQ(b_->db().rawQuery("SELECT client_id FROM local_jobs WHERE job_Id = 'J-1'").get()[0]
                ["client_id"],
            sqlite::Value(std::to_string(moved)));

  // A client already on the backend under its business id keeps the backend's number; the
  // local row takes it.
  const std::int64_t other = seeded.next();
  // A now makes the client that B already pushed, with the same business id but a different
  // number.
  a_->db()
      .insert("local_clients",
              {{"id", other}, {"client_id", "cli_bbbb"}, {"first_name", "Ben"}, {"synced", 0}})
      .get();
  // The lookup before the insert finds cli_bbbb, so A's number is not sent. The upsert returns the
  // backend's number and the local row is changed from other to moved.
  wait(syncLocalClientsToSupabase(a_->ctx()));
  EXPECT_EQ(local(*a_, "cli_bbbb")["id"], sqlite::Value(moved));
  // All clients of the organization in one string, so an extra row or a changed number shows up in
  // a single comparison.
  EXPECT_EQ(sql("select coalesce(string_agg(client_id || '=' || id, ',' order by client_id), "
                "'') as ids from public.clients where organization_id = $1",
                {org_})[0]["ids"],
            "cli_aaaa=" + std::to_string(same) + ",cli_bbbb=" + std::to_string(moved));

  // Pushed again after an edit: the row is found by its business id, its number stays.
  edit(*b_, "cli_bbbb", "city", "Cesis");
  // B's earlier push already confirmed this client, so no insert is tried and the payload carries
  // no id that could replace the number.
  wait(syncLocalClientsToSupabase(b_->ctx()));
  EXPECT_EQ(sql("select id::text as id, city from public.clients where client_id = "
                "'cli_bbbb'")[0]["id"],
            std::to_string(moved));
}

}  // namespace
}  // namespace app
