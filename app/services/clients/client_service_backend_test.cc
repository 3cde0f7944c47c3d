// The client service against the local backend: what blocks an archive and how it reads, archive
// and restore on both copies, the archived list (paged, one organization), contacts, and a new
// client whose drawn number is already another client's.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/client_ids.h"
#include "app/services/clients/client_service.h"
#include "app/services/foundation/testing/notice_counter.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Records are set up and checked with direct SQL through `sql`, which also reaches the other
// organization's rows, so a check does not depend on the service it is testing. Tests that need a
// current user set one themselves.
class ClientServiceBackendTest : public testing::OwnerBackendTest {
 protected:
  ClientServiceBackendTest()
      : OwnerBackendTest({.tag = "clients-owner",
                          .organization = "Ours Co",
                          .currentUser = false,
                          .otherOrganization = true}) {}

  // No value clears the context, which is the state in which saveContact tries a refresh before
  // refusing.
  static void useOrganization(const std::optional<std::string>& org) {
    AuthService::instance().setOrganizationContext(
        org ? std::optional(OrganizationContext{.organizationId = *org, .role = "owner"})
            : std::nullopt);
  }

  // Returns the backend number, not the business id passed in. `sql` hands values back as text,
  // hence the stoll.
  std::int64_t newClient(const std::string& org, const std::string& businessId,
                         const std::string& first = "Dana") {
    return std::stoll(sql("insert into public.clients (organization_id, client_id, first_name) "
                          "values ($1::uuid, $2, $3) returning id",
                          {org, businessId, first})
                          .at(0)
                          .at("id")
                          .get<std::string>());
  }
  // Whatever is neither "jobs" nor "estimates" goes to invoices. Job ids and estimate numbers are
  // drawn fresh so that several records can be added side by side.
  void addRecord(const std::string& table, std::int64_t client, const std::string& status) {
    const std::string id = std::to_string(client);
    if (table == "jobs")
      sql("insert into public.jobs (organization_id, client_id, job_id, title, status) "
          "values ($1::uuid, $2::bigint, gen_random_uuid()::text, 'Job', $3)",
          {org_, id, status});
    else if (table == "estimates")
      sql("insert into public.estimates (organization_id, client_id, amount, estimate_number, "
          "status) values ($1::uuid, $2::bigint, 10, gen_random_uuid()::text, $3)",
          {org_, id, status});
    else
      sql("insert into public.invoices (organization_id, client_id, status) "
          "values ($1::uuid, $2::bigint, $3)",
          {org_, id, status});
  }
  // A missing client makes at(0) throw, so a wrong id fails the test instead of reading as "not
  // archived".
  Json backendClient(std::int64_t id) {
    return sql("select client_id, first_name, deleted_at from public.clients where id = $1",
               {std::to_string(id)})
        .at(0);
  }
  static ClientService& service() { return ClientService::instance(); }
};

TEST_F(ClientServiceBackendTest, BlockersCountOpenWorkOnlyAndSummaryKeepsItsOrder) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> records;  // table, status
    ClientArchiveBlockers expected;
  };
  // Expected flags that are not named stay false, so {} means nothing blocks. The cancelled and
  // completed jobs show that a job's status plays no part, unlike that of quotes and invoices.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"paid and void invoices, declined quote",
       {{"invoices", "paid"}, {"invoices", "void"}, {"estimates", "declined"}},
       {}},
      {"a draft estimate", {{"estimates", "draft"}}, {.activeQuotes = true}},
      {"a cancelled job", {{"jobs", "cancelled"}}, {.jobsOnFile = true}},
      {"a finished job and a partial invoice",
       {{"jobs", "completed"}, {"invoices", "partial"}},
       {.openInvoices = true, .jobsOnFile = true}},
      {"everything",
       {{"invoices", "overdue"}, {"estimates", "accepted"}, {"jobs", "scheduled"}},
       {.openInvoices = true, .activeQuotes = true, .jobsOnFile = true}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a client of its own, so the records of one case cannot block the next.
    const std::int64_t client = newClient(org_, "cli_block" + std::to_string(n++));
    for (const auto& [table, status] : c.records) addRecord(table, client, status);
    EXPECT_EQ(wait(service().checkArchiveBlockers(client)), c.expected) << c.name;
  }
  // With the middle flag off, the two phrases must still be joined by a single comma.
  EXPECT_EQ(ClientArchiveBlockers({.openInvoices = true, .jobsOnFile = true}).summary(),
            "This client has open invoices, jobs on file. Archive anyway? Historical records "
            "will be kept.");
  EXPECT_EQ(ClientArchiveBlockers({true, true, true}).summary(),
            "This client has open invoices, active quotes, jobs on file. Archive anyway? "
            "Historical records will be kept.");
}

TEST_F(ClientServiceBackendTest, ArchiveRefusesWithBlockersUnlessForcedAndRestoreUndoesBoth) {
  // The service writes through SQLiteManager and the checks read through local.db(); both reach
  // this same database, so it has to exist before the first service call.
  testing::ManagedDatabase local;
  // Starts as a synced row with a fixed old change time, so that a write touching either column
  // would show later.
  auto addLocal = [&](const std::string& businessId) {
    wait(local.db().insert("local_clients", {{"client_id", businessId},
                                             {"first_name", "Dana"},
                                             {"updated_at", 1'700'000'000'000},
                                             {"synced", 1}}));
  };
  // Reads the mark together with the two columns an archive must leave alone.
  auto localMark = [&](const std::string& businessId) {
    return wait(local.db().rawQuery("SELECT deleted_at, synced, updated_at FROM local_clients "
                                    "WHERE client_id = ?",
                                    {businessId}))
        .at(0);
  };
  // The completed job and the sent invoice both block, which gives the two phrases expected below.
  const std::int64_t busy = newClient(org_, "cli_busy");
  addLocal("cli_busy");
  addRecord("jobs", busy, "completed");
  addRecord("invoices", busy, "sent");
  // The open client lists hear of each archive and restore, and of no refused one.
  testing::NoticeCounter notices("clients");

  EXPECT_EQ(wait(service().archiveClient(busy, "cli_busy")),
            "This client has open invoices, jobs on file. Archive anyway? Historical records "
            "will be kept.");
  // A refusal must leave both copies unmarked and raise no notice.
  EXPECT_TRUE(backendClient(busy)["deleted_at"].is_null());
  EXPECT_TRUE(localMark("cli_busy")["deleted_at"].isNull());
  EXPECT_EQ(notices.count, 0);

  // The blocking records are still there; only force makes the difference.
  EXPECT_EQ(wait(service().archiveClient(busy, "cli_busy", /*force=*/true)), std::nullopt);
  EXPECT_EQ(notices.count, 1);
  const Json archived = backendClient(busy);
  // An assertion that stops the test, since reading a null mark as a string below would throw.
  ASSERT_TRUE(archived["deleted_at"].is_string());
  // UTC with its zone, the same time in both copies.
  EXPECT_TRUE(std::regex_search(archived["deleted_at"].get<std::string>(), std::regex("Z$")));
  const sqlite::Row mark = localMark("cli_busy");
  EXPECT_EQ(mark["deleted_at"], sqlite::Value(archived["deleted_at"].get<std::string>()));
  EXPECT_EQ(mark["synced"], sqlite::Value(1));  // the local change is not a pending edit
  EXPECT_EQ(mark["updated_at"], sqlite::Value(1'700'000'000'000));
  // The local client search must no longer find the archived client by first name.
  EXPECT_TRUE(wait(SQLiteManager::instance().getClients("Dana")).empty());

  // Without a business id only the backend row changes.
  const std::int64_t quiet = newClient(org_, "cli_quiet");
  addLocal("cli_quiet");
  // This client has no records, so it is archived without force.
  EXPECT_EQ(wait(service().archiveClient(quiet, std::nullopt)), std::nullopt);
  EXPECT_TRUE(backendClient(quiet)["deleted_at"].is_string());
  EXPECT_TRUE(localMark("cli_quiet")["deleted_at"].isNull());

  wait(service().restoreClient(busy, "cli_busy"));
  EXPECT_TRUE(backendClient(busy)["deleted_at"].is_null());
  EXPECT_TRUE(localMark("cli_busy")["deleted_at"].isNull());
  // Three in all: the forced archive, the archive without a business id, and this restore.
  EXPECT_EQ(notices.count, 3);
  // A restore whose local row is missing changes the backend and reports nothing.
  wait(service().restoreClient(quiet, "cli_not_here"));
  // The local UPDATE matches no row, which SQLite does not treat as an error, so the backend
  // restore stands.
  EXPECT_TRUE(backendClient(quiet)["deleted_at"].is_null());
}

TEST_F(ClientServiceBackendTest, ArchivedListIsTheOrganizationsNewestFirstPastTheRowCap) {
  // More archived clients than one read returns; the server stamps each row's change time as it
  // writes it, in whatever order it visits the rows.
  sql("insert into public.clients (organization_id, client_id, first_name, deleted_at) "
      "select $1::uuid, 'cli_many' || g, 'Many ' || g, '2026-01-01T00:00:00Z' "
      "from generate_series(1, 1005) g",
      {org_});
  // Setting the name to itself alters no data but still counts as an update, so the server stamps
  // the rows again.
  sql("update public.clients set first_name = first_name where organization_id = $1::uuid", {org_});
  // The expected first and last rows, by the service's own order: latest change first, then lowest
  // id. The last row therefore needs both directions reversed. The id settles rows that share a
  // change time.
  const base::Json ends =
      sql("select (select client_id from public.clients where organization_id = $1::uuid "
          "        order by updated_at desc, id limit 1) as newest, "
          "       (select client_id from public.clients where organization_id = $1::uuid "
          "        order by updated_at, id desc limit 1) as oldest",
          {org_});
  // Two rows that must stay out of the list: an active client of ours here, and an archived one of
  // the other organization below.
  newClient(org_, "cli_active");
  const std::int64_t theirs = newClient(otherOrg_, "cli_theirs");
  // The mark is plain text, and the list asks only whether it is null, so "x" counts as archived.
  sql("update public.clients set deleted_at = 'x' where id = $1", {std::to_string(theirs)});

  const std::vector<ClientsRow> rows = wait(service().listArchivedClients());
  // Stops here on a wrong size, because front() and back() need a list that is not empty. A list
  // cut off at the row cap would fail on this line.
  ASSERT_EQ(rows.size(), 1005u);
  EXPECT_EQ(rows.front().clientId(), ends[0]["newest"].get<std::string>());
  EXPECT_EQ(rows.back().clientId(), ends[0]["oldest"].get<std::string>());
  // Equal neighbours are allowed, since rows written together may share a change time.
  for (std::size_t i = 1; i < rows.size(); ++i)
    ASSERT_GE(*rows[i - 1].updatedAt(), *rows[i].updatedAt()) << i;
  for (const auto& r : rows) ASSERT_EQ(r.organizationId(), org_);
}

TEST_F(ClientServiceBackendTest, ContactsAreSavedWithTheirKeysListedByNameAndArchived) {
  const std::int64_t client = newClient(org_, "cli_people");
  // The fixture leaves the current user unset; without this the saved row would have no user_id to
  // compare.
  AuthService::instance().setCurrentUser(SupaLoom::client()->auth().currentUser());
  const std::string userId = AuthService::instance().currentUser().value().id;
  // Outer spaces in the name, no phone and no notes: the name must come back trimmed and the phone
  // as no value, not as an empty text.
  const ClientContactsRow zed =
      wait(service().saveContact(client, "  Zed Site ", "zed@example.com", std::nullopt,
                                 std::nullopt, std::string("Site manager")));
  EXPECT_EQ(zed.name(), "Zed Site");
  EXPECT_EQ(zed.role(), "Site manager");
  EXPECT_EQ(zed.phone(), std::nullopt);
  EXPECT_EQ(zed.clientId(), client);
  EXPECT_EQ(zed.organizationId(), org_);
  // The form of a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(zed.contactId().value_or(""),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                          "[0-9a-f]{12}")));
  EXPECT_EQ(zed.userId(), userId);
  // Both are written from one clock reading; the archive check further down relies on them
  // starting equal.
  EXPECT_EQ(zed.createdAt(), zed.updatedAt());

  // Names and notes as typed, found again exactly.
  const std::vector<std::string> awkward = {"O'Brien \"Bo\"", "100% _under_ \\back", "Zoë 🚀 Ünal",
                                            std::string(500, 'x')};
  // The note repeats the name, so each listed row can be checked against itself whatever its place
  // in the list.
  for (const auto& text : awkward) wait(service().saveContact(client, text, "", "", text));
  const ClientContactsRow amy = wait(service().saveContact(client, "Amy", std::nullopt, "555"));

  std::vector<std::string> names;
  const std::vector<ClientContactsRow> listed = wait(service().getContactsForClient(client));
  for (const auto& r : listed) {
    names.push_back(r.name());
    // Amy and Zed Site were saved without notes, so the comparison leaves them out.
    if (r.name() != "Amy" && r.name() != "Zed Site") EXPECT_EQ(r.notes(), r.name());
  }
  // In the backend's order (byte order: capitals before small letters), not re-sorted here.
  EXPECT_EQ(names, (std::vector<std::string>{"100% _under_ \\back", "Amy", "O'Brien \"Bo\"",
                                             "Zed Site", "Zoë 🚀 Ünal", std::string(500, 'x')}));

  wait(service().archiveContact(amy.id()));
  // The two times were equal at the insert, so a later updated_at proves that the archive stamped
  // the row. The booleans come back as "t" or "f".
  const Json stored = sql("select deleted_at is not null as gone, updated_at > created_at as moved "
                          "from public.client_contacts where id = $1",
                          {std::to_string(amy.id())})
                          .at(0);
  EXPECT_EQ(stored["gone"], "t");
  EXPECT_EQ(stored["moved"], "t");
  names.clear();
  const std::vector<ClientContactsRow> after = wait(service().getContactsForClient(client));
  for (const auto& r : after) names.push_back(r.name());
  EXPECT_EQ(std::count(names.begin(), names.end(), "Amy"), 0);

  // Saved while nobody is signed in here: no user, the row is still written.
  AuthService::instance().setCurrentUser(std::nullopt);
  // The organization context is still set, and that is all a save requires; the user is optional.
  EXPECT_EQ(wait(service().saveContact(client, "Anon", std::nullopt, std::nullopt)).userId(),
            std::nullopt);
}

TEST_F(ClientServiceBackendTest, ContactsNeedAnOrganizationAndStayInIt) {
  const std::int64_t ours = newClient(org_, "cli_ours");
  const std::int64_t theirs = newClient(otherOrg_, "cli_theirs");
  // A contact the list would show if the other organization's rows could be read from here.
  sql("insert into public.client_contacts (organization_id, client_id, name) "
      "values ($1::uuid, $2::bigint, 'Hidden')",
      {otherOrg_, std::to_string(theirs)});

  // Nothing of the other organization is read, added to or archived from here.
  EXPECT_TRUE(wait(service().getContactsForClient(theirs)).empty());
  // Our organization context is set, so the service's own check passes and the refusal comes from
  // the backend, hence the exception type.
  EXPECT_THROW(wait(service().saveContact(theirs, "Intruder", std::nullopt, std::nullopt)),
               supabase::PostgrestException);
  addRecord("jobs", ours, "open");
  // addRecord writes into our organization only, so the other one's job needs its own statement.
  // Read from here, it would set jobsOnFile.
  sql("insert into public.jobs (organization_id, client_id, job_id, title) "
      "values ($1::uuid, $2::bigint, 'J-theirs', 'Theirs')",
      {otherOrg_, std::to_string(theirs)});
  EXPECT_EQ(wait(service().checkArchiveBlockers(theirs)), ClientArchiveBlockers{});
  // The update reaches no row and does not throw, so only the stored row can show that nothing was
  // archived.
  wait(service().archiveClient(theirs, std::nullopt, true));
  EXPECT_TRUE(backendClient(theirs)["deleted_at"].is_null());

  // A user of no organization: refused before anything is written.
  signUp("clients-loner");
  // Takes over the account just signed up, so that the service and the backend client agree on who
  // is signed in.
  AuthService::instance().setCurrentUser(SupaLoom::client()->auth().currentUser());
  // With the context cleared, saveContact refreshes it once; this account belongs to no
  // organization, so the save is still refused.
  useOrganization(std::nullopt);
  try {
    wait(service().saveContact(ours, "Nobody", std::nullopt, std::nullopt));
    ADD_FAILURE() << "saved without an organization";
  } catch (const std::logic_error& e) {
    // The text is written out here, so a change to the constant's wording shows up as a failure.
    // Another type of exception would pass this handler and fail the test.
    EXPECT_STREQ(e.what(), "Organization not found. Sign out and back in, then try again.");
  }
  EXPECT_EQ(sql("select count(*)::text as n from public.client_contacts "
                "where name = 'Nobody'")[0]["n"],
            "0");
}

TEST_F(ClientServiceBackendTest, ANewClientWhoseNumberIsTakenIsRenumberedHereAndThere) {
  testing::ManagedDatabase local;
  // Two generators with one seed draw the same numbers, as two devices would by bad luck.
  ClientIdGenerator theirDevice(42), ourDevice(42);
  // Both generators have drawn once after the next line, so the number `ourDevice` gives during
  // the retry is its second draw.
  const std::int64_t taken = theirDevice.next();
  ASSERT_EQ(ourDevice.next(), taken);
  ASSERT_TRUE(isDrawnClientId(taken));
  // The other organization holds the number first, so our insert must fail on the primary key.
  sql("insert into public.clients (id, organization_id, client_id, first_name) "
      "values ($1::bigint, $2::uuid, 'cli_theirs', 'Theirs')",
      {std::to_string(taken), otherOrg_});

  // Our client was written here first, with a job that names it by number and one by business id.
  wait(local.db().insert(
      "local_clients",
      {{"id", taken}, {"client_id", "cli_ours"}, {"first_name", "Ours"}, {"synced", 0}}));
  wait(local.db().insert(
      "local_jobs",
      {{"job_Id", "J-num"}, {"client_id", std::to_string(taken)}, {"title", "By number"}}));
  wait(local.db().insert("local_jobs",
                         {{"job_Id", "J-key"}, {"client_id", "cli_ours"}, {"title", "By key"}}));

  // The first insert clashes, the local rows move to the next draw, and the second insert goes
  // through with that number.
  const Json row = wait(createBackendClient(
      {{"id", taken}, {"client_id", "cli_ours"}, {"organization_id", org_}, {"first_name", "Ours"}},
      &local.db(), ourDevice));
  const std::int64_t moved = row["id"].get<std::int64_t>();
  EXPECT_NE(moved, taken);
  EXPECT_TRUE(isDrawnClientId(moved));
  EXPECT_EQ(row["client_id"], "cli_ours");
  EXPECT_EQ(backendClient(taken)["first_name"], "Theirs");  // theirs untouched
  EXPECT_EQ(backendClient(moved)["first_name"], "Ours");

  // Still a single local row: the client was renumbered in place, not copied.
  const sqlite::Rows clients = wait(local.db().rawQuery("SELECT id FROM local_clients"));
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0]["id"], sqlite::Value(moved));
  // "J-key" sorts before "J-num", so the first row is the job that names the client by business id
  // and must not change.
  const sqlite::Rows jobs =
      wait(local.db().rawQuery("SELECT client_id FROM local_jobs ORDER BY job_Id"));
  EXPECT_EQ(jobs[0]["client_id"], sqlite::Value("cli_ours"));
  EXPECT_EQ(jobs[1]["client_id"], sqlite::Value(std::to_string(moved)));

  // Any other refusal is the caller's, and nothing is renumbered for it.
  EXPECT_THROW(wait(createBackendClient(
                   {{"id", ourDevice.next()}, {"client_id", "cli_ours"}, {"organization_id", org_}},
                   &local.db(), ourDevice)),
               supabase::PostgrestException);
  // That insert used a freshly drawn number, so its failure was no clash and the local client
  // keeps the number it had.
  EXPECT_EQ(wait(local.db().rawQuery("SELECT id FROM local_clients"))[0]["id"],
            sqlite::Value(moved));
}

// Local only: which rows follow a client's new number.
TEST(RenumberLocalClientTest, RowsNamingTheNumberFollowUnlessTheNumberIsSomeonesBusinessId) {
  testing::ManagedDatabase local;
  auto& db = local.db();
  // Three clients: one to renumber, one whose business id is the text "77", and one whose number
  // is 77. The last two make "77" ambiguous in a row that refers to a client.
  wait(db.insert("local_clients", {{"id", 3000000000}, {"client_id", "cli_a"}}));
  wait(db.insert("local_clients", {{"id", 3000000001}, {"client_id", "77"}}));
  wait(db.insert("local_clients", {{"id", 77}, {"client_id", "cli_b"}}));
  // A job, the client reference it starts with, and the one it must have after both renumberings.
  struct Ref {
    const char* job;
    const char* clientId;
    const char* after;
  };
  // J1 names the client by its number and follows it. J2 uses the business id, J3 names another
  // client's number, and J4 holds the ambiguous "77"; those three stay.
  const std::vector<Ref> refs = {{"J1", "3000000000", "4000000000"},
                                 {"J2", "cli_a", "cli_a"},
                                 {"J3", "3000000001", "3000000001"},
                                 {"J4", "77", "77"}};
  for (const Ref& r : refs)
    wait(db.insert("local_jobs", {{"job_Id", r.job}, {"client_id", r.clientId}, {"title", "t"}}));
  // A contact that refers by number, to show that the jobs table is not the only one updated.
  wait(db.insert("local_client_contacts", {{"client_id", "3000000000"}, {"name", "Sam"}}));

  wait(renumberLocalClient(db, 3000000000, 4000000000));
  // "77" is the business id of a client, so its rows keep naming that client.
  wait(renumberLocalClient(db, 77, 4000000001));

  // Checked after both calls, so a row moved wrongly by either one is caught.
  for (const Ref& r : refs) {
    const sqlite::Rows rows =
        wait(db.rawQuery("SELECT client_id FROM local_jobs WHERE job_Id = ?", {r.job}));
    EXPECT_EQ(rows.at(0)["client_id"], sqlite::Value(r.after)) << r.job;
  }
  EXPECT_EQ(wait(db.rawQuery("SELECT client_id FROM local_client_contacts"))[0]["client_id"],
            sqlite::Value("4000000000"));
  // Ordered by business id as text, where "77" comes before "cli_a" and "cli_b".
  const sqlite::Rows ids =
      wait(db.rawQuery("SELECT id, client_id FROM local_clients ORDER BY client_id"));
  EXPECT_EQ(ids[0]["id"], sqlite::Value(3000000001));  // "77"
  EXPECT_EQ(ids[1]["id"], sqlite::Value(4000000000));  // cli_a
  // The client itself took its new number although the rows holding "77" were left alone.
  EXPECT_EQ(ids[2]["id"], sqlite::Value(4000000001));  // cli_b
}

}  // namespace
}  // namespace app
