// Estimates against the local backend: reads, numbering, saves that happen whole or not at all,
// the linked job and the conversion into a job, and the device's copy of that job.
#include "app/services/estimates/estimate_service.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/utils/unicode_text.h"
#include "base/async.h"

namespace app {
namespace {

using supabase::testing::wait;

// Runs the estimate service against a local backend and a device database, and checks what each
// call leaves in both. Each test seeds an organization's rows with plain SQL or through the
// service, awaits the service's futures, then reads the stored rows back rather than relying on
// the returned object alone. The base class supplies the two organizations and the signed-in
// context; this class adds one client and the device's database, which must exist before a call
// mirrors a job. Failures are compared by their exact sentence, since users see those sentences.
class EstimateServiceBackendTest : public testing::OrganizationBackendTest {
 protected:
  // The base goes first because the client below is inserted into the organization it sets up. A
  // skip raised there ends only the base's own SetUp, so it has to be checked again here before
  // touching the backend.
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    if (IsSkipped()) return;
    local_ = std::make_unique<testing::ManagedDatabase>();
    clientId_ = idOf(
        "insert into public.clients (organization_id, client_id, first_name) "
        "values ($1::uuid, 'CL-' || gen_random_uuid(), 'Dana') returning id",
        {orgId_});
  }
  // Taken down in the reverse order of SetUp. After a skipped SetUp the pointer is still null, and
  // resetting it does nothing.
  void TearDown() override {
    local_.reset();
    OrganizationBackendTest::TearDown();
  }

  // Writes the row directly, past the service: it has no client, no lines and no linked job, and
  // carries whatever number the test wants. Tests of a clientless estimate rely on that.
  std::int64_t newEstimate(const std::string& orgId, const std::string& number) {
    return idOf(
        "insert into public.estimates (organization_id, amount, estimate_number) "
        "values ($1::uuid, 120, $2) returning id",
        {orgId, number});
  }
  // One line per description, with the sort order given ("" for none).
  void addItems(const std::string& orgId, std::int64_t estimateId,
                const std::vector<std::pair<std::string, std::string>>& lines) {
    // Each line is its own insert, so ids rise in the order given; that is what decides between
    // lines without a sort order. All parameters travel as text, so an empty string is turned into
    // null before the cast to integer.
    for (const auto& [description, sortOrder] : lines)
      sql("insert into public.estimate_items (organization_id, estimate_id, description, "
          "unit_price, sort_order) values ($1::uuid, $2::bigint, $3, 10, nullif($4, '')::integer)",
          {orgId, std::to_string(estimateId), description, sortOrder});
  }
  // The random suffix keeps part numbers distinct when a test asks for the same one again. An
  // empty `orgId` stands for the test's own organization.
  std::int64_t newPart(const std::string& number, std::string orgId = {}) {
    return idOf(
        "insert into public.parts (organization_id, part_number, description) "
        "values ($1::uuid, $2 || '-' || gen_random_uuid(), 'Pump') returning id",
        {orgId.empty() ? orgId_ : orgId, number});
  }
  std::int64_t newServiceItem(const std::string& orgId, const std::string& name) {
    return idOf(
        "insert into public.service_items (organization_id, name) values ($1::uuid, $2) "
        "returning id",
        {orgId, name});
  }
  // Sort order is left out on purpose: the service gives each line its position in the list,
  // starting at 0.
  static DocumentLineInput line(std::string description, double quantity, double price,
                                std::optional<std::int64_t> partId = std::nullopt,
                                bool optional = false) {
    DocumentLineInput l;
    l.description = std::move(description);
    l.quantity = Money::fromDouble(quantity);
    l.unitPrice = Money::fromDouble(price);
    l.partId = partId;
    l.isOptional = optional;
    return l;
  }
  static std::vector<std::string> descriptions(const std::vector<EstimateItemsRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.description());
    return out;
  }
  // The row as JSON, with its columns' own types.
  base::Json row(const std::string& table, std::int64_t id) {
    // Values read through `sql` come back as text, so a quantity compares as "4". Going through
    // JSON keeps numbers, booleans and nulls apart, which lets tests compare with 525 or nullptr.
    // A missing row throws at `.at(0)` instead of yielding an empty object.
    return base::Json::parse(
        sql("select to_jsonb(t)::text as j from public." + table + " t where id = $1::bigint",
            {std::to_string(id)})
            .at(0)
            .at("j")
            .get<std::string>());
  }
  std::string number(std::int64_t sequence) {
    // Expected numbers come from the backend's own formatting function for the current year; the
    // format itself is pinned with literal strings in a separate test.
    return sql("select public.estimate_number($1::integer, $2::bigint) as n",
               {std::to_string(base::DateTime::now().year()), std::to_string(sequence)})
        .at(0)
        .at("n");
  }
  // Looks the job up by its text id, such as "Q-0003", not by the backend's row id.
  sqlite::Rows localJob(const std::string& jobId) {
    return wait(local_->db().query("local_jobs", {.where = "job_id = ?", .whereArgs = {jobId}}));
  }
  // With default options this also makes the linked job and its copy on the device. Tests that
  // need an estimate without a job pass `ensurePhotoJob = false`.
  EstimatesRow create(std::vector<DocumentLineInput> lines, CreateEstimateOptions options = {}) {
    return wait(EstimateService::instance().createEstimate(clientId_, std::move(lines),
                                                           std::nullopt, std::move(options)));
  }
  // Turns an expected failure into its message, so one equality check covers both that the call
  // failed and what it said. A call that succeeds yields the marker text, which matches no
  // expected sentence.
  template <typename T>
  std::string failureOf(base::Future<T> f) {
    try {
      wait(std::move(f));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no failure>";
  }

  std::unique_ptr<testing::ManagedDatabase> local_;
  // Stays 0 until SetUp has inserted the client; the service refuses ids below 1.
  std::int64_t clientId_ = 0;
};

TEST_F(EstimateServiceBackendTest, TheEstimateAndItsLinesInTheirSortOrder) {
  auto& service = EstimateService::instance();
  const std::int64_t id = newEstimate(orgId_, "Q-1");
  // Inserted out of order, with a negative position and two lines that have none. Neither
  // insertion order nor treating a missing position as 0 would produce the expected list.
  addItems(orgId_, id,
           {{"third", "2"},
            {"unsorted a", ""},
            {"first", "0"},
            {"second", "1"},
            {"unsorted b", ""},
            {"before all", "-5"}});
  // A second estimate with a line at position 0 shows that the read is limited to the estimate
  // asked for.
  addItems(orgId_, newEstimate(orgId_, "Q-2"), {{"of another estimate", "0"}});

  const auto estimate = wait(service.getEstimate(id));
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->estimateNumber(), "Q-1");
  EXPECT_EQ(descriptions(wait(service.getItemsForEstimate(id))),
            (std::vector<std::string>{"before all", "first", "second", "third", "unsorted a",
                                      "unsorted b"}));
  const auto items = wait(service.getItemsForEstimate(id));
  EXPECT_EQ(items.front().sortOrder(), -5);
  EXPECT_EQ(items.back().sortOrder(), std::nullopt);

  // An id far above the one just made stands for an estimate that does not exist. It gives none
  // and an empty list, not an error.
  EXPECT_EQ(wait(service.getEstimate(id + 1000000)), std::nullopt);
  EXPECT_TRUE(wait(service.getItemsForEstimate(id + 1000000)).empty());
}

TEST_F(EstimateServiceBackendTest, AnotherOrganizationsEstimateIsNeverReadNorListed) {
  const std::int64_t foreign = newEstimate(otherOrgId_, "Q-9");
  addItems(otherOrgId_, foreign, {{"hidden", "0"}});
  auto& service = EstimateService::instance();
  // At this point the user does not belong to the other organization. Its estimate answers exactly
  // like a missing one, so the caller cannot tell the two apart.
  EXPECT_EQ(wait(service.getEstimate(foreign)), std::nullopt);
  EXPECT_TRUE(wait(service.getItemsForEstimate(foreign)).empty());

  // A member of both organizations lists the current one's only.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "select $1::uuid, m.user_id, 'member' from public.organization_members m "
      "where m.organization_id = $2::uuid",
      {otherOrgId_, orgId_});
  // Made after the user has joined both organizations. From here on membership alone would let
  // both estimates through, so the list has to be narrowed to the current organization.
  const std::int64_t own = newEstimate(orgId_, "Q-10");
  std::vector<std::int64_t> listed;
  const auto all = wait(service.getAllEstimates());
  for (const auto& e : all) listed.push_back(e.id());
  EXPECT_EQ(listed, std::vector<std::int64_t>{own});
  // Without a current organization the list is empty rather than a failure.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service.getAllEstimates()).empty());
}

TEST_F(EstimateServiceBackendTest, TheOrganizationsListGoesPastTheServersRowCapNewestFirst) {
  // More rows than one answer may hold, many sharing one creation time, so only the id keeps
  // the pages apart.
  sql("insert into public.estimates (organization_id, amount, estimate_number, created_at) "
      "select $1::uuid, n, 'P-' || n, timestamp '2026-01-01' + (n / 400) * interval '1 day' "
      "from generate_series(1, 2501) n",
      {orgId_});
  // Inserted last, so it has the largest id. Ordering by id, or putting nulls first, would place
  // it at the top instead of the end.
  const std::int64_t undated = idOf(
      "insert into public.estimates (organization_id, amount, estimate_number, created_at) "
      "values ($1::uuid, 1, 'P-undated', null) returning id",
      {orgId_});
  auto all = wait(EstimateService::instance().getAllEstimates());
  // 2501 generated rows plus the undated one. The integer division n / 400 gives them seven
  // creation times: 399 rows on the first day, 400 on each of the next five and 102 on the last.
  ASSERT_EQ(all.size(), 2502u);
  EXPECT_EQ(all.back().id(), undated) << "no creation time sorts last";
  // The loop below dereferences each creation time, so the row without one has to go first.
  all.pop_back();
  std::set<std::int64_t> ids;
  for (std::size_t i = 0; i < all.size(); ++i) {
    ids.insert(all[i].id());
    if (i == 0) continue;
    const auto previous = *all[i - 1].createdAt(), current = *all[i].createdAt();
    EXPECT_FALSE(previous.isBefore(current)) << i;
    // Neither time before the other means they are equal, and then the larger id must come first.
    // Without that second key, a page boundary inside a group of 400 equal times could repeat or
    // lose rows.
    if (!(previous.isBefore(current)) && !(current.isBefore(previous)))
      EXPECT_GT(all[i - 1].id(), all[i].id()) << i;
  }
  EXPECT_EQ(ids.size(), 2501u) << "no estimate twice";
}

TEST_F(EstimateServiceBackendTest, NumbersTakeTheYearAndTheSequencePaddedToFourDigits) {
  const auto rows =
      sql("select public.estimate_number(2025, 1) as a, public.estimate_number(2026, 42) "
          "as b, public.estimate_number(2025, 12345) as c");
  // Four digits is a minimum width, not a limit: 1 becomes 0001, while 12345 below keeps all five
  // digits.
  EXPECT_EQ(rows.at(0).at("a"), "EST-2025-0001");
  EXPECT_EQ(rows.at(0).at("b"), "EST-2026-0042");
  EXPECT_EQ(rows.at(0).at("c"), "EST-2025-12345");
}

TEST_F(EstimateServiceBackendTest, CreateNumbersAfterTheOrganizationsLargestIdAndStoresTheRow) {
  int refreshed = 0;
  auto& bus = FinanceRefreshBus::instance();
  // Counts the finance notices. The counter is checked at the end, after two successful creates
  // and one refused one.
  const auto listening = bus.addListener([&] { ++refreshed; });
  CreateEstimateOptions options;
  // A title of blanks only is stored as null, not as an empty string.
  options.title = "  ";
  options.description = "  Replace the pump ";
  // So late in the day that, in a zone behind UTC, the UTC date is already 1 April. The expected
  // 31 March holds only if the local calendar date is what gets stored.
  options.validUntil = base::DateTime::local(2026, 3, 31, 23, 30);
  // Not one of the known types, so it is stored as "none" and the amount of 100 set below is
  // dropped with it.
  options.depositType = "deposit";
  options.depositAmount = 100;
  options.ensurePhotoJob = false;
  const EstimatesRow first =
      create({line("Labor", 2.5, 90), line("Add-on", 3, 100, {}, true)}, options);
  EXPECT_EQ(first.estimateNumber(), number(1));  // the organization's first
  EXPECT_EQ(first.status(), "draft");
  const base::Json stored = row("estimates", first.id());
  // 2.5 × 90 = 225 for the labor and 3 × 100 = 300 for the add-on: optional lines count towards
  // the amount.
  EXPECT_EQ(stored.at("amount"), 525);
  EXPECT_EQ(stored.at("title"), nullptr);
  EXPECT_EQ(stored.at("description"), "Replace the pump");
  // No notes were passed, so the description fills them, already trimmed.
  EXPECT_EQ(stored.at("notes"), "Replace the pump");
  EXPECT_EQ(stored.at("valid_until"), "2026-03-31");
  EXPECT_EQ(stored.at("deposit_type"), "none");
  EXPECT_EQ(stored.at("deposit_amount"), nullptr);
  EXPECT_EQ(stored.at("organization_id"), orgId_);
  EXPECT_FALSE(stored.at("user_id").is_null());
  // The time of day is lost in storage; the date reads back as local midnight.
  EXPECT_EQ(first.validUntil(), base::DateTime::local(2026, 3, 31));
  const auto items = wait(EstimateService::instance().getItemsForEstimate(first.id()));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].sortOrder(), 0);
  EXPECT_FALSE(items[0].isOptional());
  EXPECT_EQ(items[1].sortOrder(), 1);
  EXPECT_TRUE(items[1].isOptional());

  // A number already taken (here by a row made elsewhere) is passed over.
  const std::int64_t other = newEstimate(orgId_, "TMP");
  // Takes the number the next estimate would otherwise get. If this row's id is 57, sequence 58
  // follows the largest id but is already used here, so the next create must land on 59.
  sql("update public.estimates set estimate_number = $2 where id = $1::bigint",
      {std::to_string(other), number(other + 1)});
  // The options still carry the amount of 100 from the first create. With type "percent" only the
  // 10 may be stored, and the amount must come back empty.
  options.depositType = "percent";
  options.depositPercent = 10;
  const EstimatesRow next = create({line("Labor", 1, 90)}, options);
  EXPECT_EQ(next.estimateNumber(), number(other + 2));
  EXPECT_EQ(next.depositType(), "percent");
  EXPECT_EQ(next.depositPercent(), 10);
  EXPECT_EQ(next.depositAmount(), std::nullopt);

  EXPECT_EQ(failureOf(EstimateService::instance().createEstimate(0, {}, std::nullopt)),
            "Cannot create estimate: choose a client first.");
  // One notice for each estimate made; the refused create raised none.
  EXPECT_EQ(refreshed, 2);
  // The listener refers to the local counter, so it must be off the shared bus before the test
  // returns.
  bus.removeListener(listening);
}

TEST_F(EstimateServiceBackendTest, TextsAreStoredAsTyped) {
  // Holds both kinds of quotes, a backslash and the pattern characters % and _, so escaping done
  // twice or left out anywhere on the way would show as a difference. It is all ASCII, so cutting
  // it at 500 bytes splits no character.
  std::string text = "It's a \"50%\" job; 100% 'quoted' \\ ";
  while (text.size() < 500) text += "%_'\"x";
  text.resize(500);
  CreateEstimateOptions options;
  options.ensurePhotoJob = false;
  options.title = text;
  const EstimatesRow e = wait(
      EstimateService::instance().createEstimate(clientId_, {line(text, 1, 1)}, text, options));
  EXPECT_EQ(e.notes(), text);
  EXPECT_EQ(wait(EstimateService::instance().getItemsForEstimate(e.id())).at(0).description(),
            text);
  // Titles are trimmed on the way in, while notes and line descriptions are kept exactly as typed,
  // hence the different expectation here.
  EXPECT_EQ(e.title(), trimText(text));
}

TEST_F(EstimateServiceBackendTest, TwoCreatesAtOnceAreNumberedApart) {
  CreateEstimateOptions options;
  options.ensurePhotoJob = false;
  auto& service = EstimateService::instance();
  std::vector<base::Future<EstimatesRow>> both;
  // All four calls are made before any is awaited, so they compete for the same next sequence. A
  // number computed from a plain read would be handed out more than once, and the set below would
  // come out smaller than 4.
  for (int i = 0; i < 4; ++i)
    both.push_back(service.createEstimate(clientId_, {line("Labor", 1, 90)}, "n", options));
  std::set<std::string> numbers;
  const auto made = wait(base::whenAll(std::move(both)));
  for (const auto& e : made) numbers.insert(e.estimateNumber());
  EXPECT_EQ(numbers.size(), 4u);
}

TEST_F(EstimateServiceBackendTest, UpdateReplacesTheLinesAndRefusesAnAcceptedEstimate) {
  auto& service = EstimateService::instance();
  CreateEstimateOptions options;
  options.ensurePhotoJob = false;
  const EstimatesRow e = create({line("old a", 1, 10), line("old b", 1, 10)}, options);
  // The notes end in a space and no description is given; the dispatcher notes are blank; and the
  // deposit passes both a percent and an amount. Each of these exercises a separate storing rule
  // checked below.
  const EstimatesRow updated = wait(service.updateEstimate(
      e.id(), clientId_, {line("new a", 2, 50), line("new b", 1, 5), line("new c", 1, 1)},
      "notes kept ", " Title ", std::nullopt, " gate code ", "  ", std::nullopt, "amount", 10, 300,
      base::Json{{"included", true}}));
  EXPECT_EQ(updated.estimateNumber(), e.estimateNumber());
  EXPECT_EQ(updated.title(), "Title");
  EXPECT_EQ(updated.notes(), "notes kept ");
  // The missing description is filled from the notes. The description is trimmed, whereas the
  // notes above keep their trailing space.
  EXPECT_EQ(updated.description(), "notes kept");
  EXPECT_EQ(updated.accessNotes(), "gate code");
  EXPECT_EQ(updated.dispatcherNotes(), std::nullopt);
  // 2 × 50 + 1 × 5 + 1 × 1 = 106, computed from the new lines alone.
  EXPECT_EQ(updated.amount(), 106);
  // Type "amount" keeps the 300 and drops the 10 percent passed beside it.
  EXPECT_EQ(updated.depositAmount(), 300);
  EXPECT_EQ(updated.depositPercent(), std::nullopt);
  EXPECT_EQ(updated.hostVehicle(), (JsonMap{{"included", true}}));
  const auto items = wait(service.getItemsForEstimate(e.id()));
  EXPECT_EQ(descriptions(items), (std::vector<std::string>{"new a", "new b", "new c"}));
  EXPECT_EQ(items.back().sortOrder(), 2);

  // Tries to replace the lines with a single "x" and returns the refusal, so a refused update that
  // still wrote its lines would show in the last check of the test.
  auto update = [&](std::int64_t id, std::int64_t client) {
    return failureOf(service.updateEstimate(id, client, {line("x", 1, 1)}, std::nullopt,
                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, "none", 0, 0, std::nullopt));
  };
  EXPECT_EQ(update(e.id(), 0), "Cannot update estimate: choose a client first.");
  EXPECT_EQ(update(e.id() + 1000000, clientId_),
            "Estimate " + std::to_string(e.id() + 1000000) + " not found.");
  // Written in mixed case directly to the table: the check must ignore case, and the sentence
  // shows the status in lower case.
  for (const char* status : {"Accepted", "DECLINED"}) {
    sql("update public.estimates set status = $2 where id = $1::bigint",
        {std::to_string(e.id()), status});
    const std::string lower = status[0] == 'A' ? "accepted" : "declined";
    EXPECT_EQ(update(e.id(), clientId_),
              "This estimate is " + lower + " and can no longer be edited.");
  }
  EXPECT_EQ(descriptions(wait(service.getItemsForEstimate(e.id()))),
            (std::vector<std::string>{"new a", "new b", "new c"}));
}

TEST_F(EstimateServiceBackendTest, AFailureInsideTheSaveKeepsTheOldLines) {
  CreateEstimateOptions options;
  options.ensurePhotoJob = false;
  const EstimatesRow e = create({line("kept a", 1, 10), line("kept b", 1, 10)}, options);
  // Counted before the failing saves, to show that the attempt to create leaves no estimate
  // without lines behind.
  const auto before =
      sql("select count(*) as n from public.estimates where organization_id = $1::uuid", {orgId_});
  // The second line cannot be stored; the first would have been written before it.
  const base::Json items =
      base::Json::array({{{"description", "fine"}, {"quantity", 1}, {"unit_price", 1}},
                         {{"description", "broken"}, {"quantity", "abc"}, {"unit_price", 1}}});
  // An id makes the procedure replace an existing estimate; a null id makes it create a new one.
  // Both paths must undo everything when the second line fails.
  for (const base::Json& id : {base::Json(e.id()), base::Json()}) {
    // Calls the procedure directly because a line built through the service has a numeric quantity
    // and could not carry "abc".
    EXPECT_ANY_THROW(wait(SupaLoom::client()->rpc(
        "save_estimate",
        base::Json{
            {"p_estimate", {{"client_id", clientId_}, {"amount", 1}, {"organization_id", orgId_}}},
            {"p_items", items},
            {"p_estimate_id", id}})));
  }
  // Replacing lines means removing the old ones. They are still here, so that removal was undone
  // together with the failed insert.
  EXPECT_EQ(descriptions(wait(EstimateService::instance().getItemsForEstimate(e.id()))),
            (std::vector<std::string>{"kept a", "kept b"}));
  EXPECT_EQ(
      sql("select count(*) as n from public.estimates where organization_id = $1::uuid", {orgId_}),
      before);
}

TEST_F(EstimateServiceBackendTest, OnlyTheOrganizationsOwnClientPartsAndPricebookItemsAreSaved) {
  auto& service = EstimateService::instance();
  CreateEstimateOptions options;
  options.ensurePhotoJob = false;
  const std::int64_t ownPart = newPart("OWN");
  const std::int64_t ownItem = newServiceItem(orgId_, "Tune");
  const std::int64_t foreignClient = newClient(otherOrgId_, "Eve");
  const std::int64_t foreignPart = newPart("F", otherOrgId_);
  const std::int64_t foreignItem = newServiceItem(otherOrgId_, "Theirs");
  auto withItem = [](DocumentLineInput l, std::int64_t item) {
    l.serviceItemId = item;
    return l;
  };
  // An accepted save with the organization's own part and pricebook item. It is also the estimate
  // that the refused updates below try to change.
  const EstimatesRow e =
      create({line("Pump", 1, 10, ownPart), withItem(line("Tune", 1, 50), ownItem)}, options);
  const auto estimates = [&] {
    return sql("select count(*) as n from public.estimates where organization_id = $1::uuid",
               {orgId_});
  };
  const auto before = estimates();

  const std::string n = std::to_string(foreignPart), m = std::to_string(foreignItem);
  struct Case {
    const char* name;
    std::int64_t client;
    std::vector<DocumentLineInput> lines;
    std::string refusal;
  } cases[] = {
      {"client",
       foreignClient,
       {line("Labor", 1, 90)},
       "Cannot save estimate: client " + std::to_string(foreignClient) +
           " is not one of this organization's clients."},
      {"part",
       clientId_,
       {line("Labor", 1, 90), line("Theirs", 1, 10, foreignPart)},
       "Cannot save estimate: line 2 names part " + n +
           ", which is not in this organization's catalog."},
      {"pricebook item",
       clientId_,
       {withItem(line("Theirs", 1, 10), foreignItem)},
       "Cannot save estimate: line 1 names pricebook item " + m +
           ", which is not in this organization's pricebook."},
  };
  // The same input goes through both create and update, which must refuse it with the same
  // sentence.
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf(service.createEstimate(c.client, c.lines, std::nullopt, options)),
              c.refusal)
        << c.name;
    EXPECT_EQ(failureOf(service.updateEstimate(
                  e.id(), c.client, c.lines, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt, std::nullopt, "none", 0, 0, std::nullopt)),
              c.refusal)
        << c.name;
  }
  // The refused creates added no estimate; the checks that follow show the refused updates changed
  // neither lines nor client.
  EXPECT_EQ(estimates(), before);
  EXPECT_EQ(descriptions(wait(service.getItemsForEstimate(e.id()))),
            (std::vector<std::string>{"Pump", "Tune"}));
  EXPECT_EQ(row("estimates", e.id()).at("client_id"), clientId_);

  // What the estimate already holds can stay though its part was deleted since.
  sql("delete from public.parts where id = $1::bigint", {std::to_string(ownPart)});
  wait(service.updateEstimate(e.id(), clientId_, {line("Pump, kept", 2, 10, ownPart)}, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              "none", 0, 0, std::nullopt));
  // The line was rewritten with a new text and quantity, yet its reference to the deleted part is
  // accepted and kept, because the estimate already held that part. Refusing it would make such an
  // estimate impossible to edit.
  EXPECT_EQ(wait(service.getItemsForEstimate(e.id())).at(0).partId(), ownPart);
}

TEST_F(EstimateServiceBackendTest, TheLinkedJobIsMadeOnceAndMirroredOnTheDevice) {
  auto& service = EstimateService::instance();
  const EstimatesRow e = create({line("Labor", 1, 90)});  // makes its linked job
  const base::Json estimate = row("estimates", e.id());
  ASSERT_FALSE(estimate.at("job_id").is_null());
  const base::Json job = row("jobs", estimate.at("job_id").get<std::int64_t>());
  // The estimate has no title, so the job is named after its number.
  EXPECT_EQ(job.at("title"), "Quote " + e.estimateNumber());
  EXPECT_EQ(job.at("status"), "estimate");
  EXPECT_EQ(job.at("client_id"), clientId_);
  const auto mirrored = localJob(job.at("job_id"));
  ASSERT_EQ(mirrored.size(), 1u);
  // The device's row takes the backend's row id, so both sides name the job by the same number.
  EXPECT_EQ(mirrored[0]["id"], sqlite::Value(job.at("id").get<std::int64_t>()));
  EXPECT_EQ(mirrored[0]["synced"], sqlite::Value(1));
  EXPECT_EQ(mirrored[0]["status"], sqlite::Value("estimate"));

  // Two openings at once make one job.
  CreateEstimateOptions options;
  options.ensurePhotoJob = false;
  options.title = "Deck";
  // Has neither lines nor a job yet, so the calls below race to make the first one.
  const EstimatesRow bare = create({}, options);
  std::vector<base::Future<std::optional<EstimateJobConversion>>> openings;
  for (int i = 0; i < 3; ++i) openings.push_back(service.ensureLinkedEstimateJob(bare.id()));
  const auto linked = wait(base::whenAll(std::move(openings)));
  ASSERT_TRUE(linked[0]);
  // Whichever call makes the job, the others must return that same job rather than fail or make
  // another.
  for (const auto& l : linked) EXPECT_EQ(l, linked[0]);
  EXPECT_EQ(linked[0]->jobTitle, "Deck");
  // Equal answers alone would not reveal a surplus job left unlinked, so the table is counted too.
  EXPECT_EQ(sql("select count(*)::int as n from public.jobs where title = 'Deck' and "
                "organization_id = $1::uuid",
                {orgId_})
                .at(0)
                .at("n"),
            "1");
}

// A new linked job is numbered as the device numbers a job: the organization's prefix and width,
// above its next number and every number in use, on the backend or only on the device; the next
// number is raised past it.
TEST_F(EstimateServiceBackendTest, ANewLinkedJobIsNumberedAboveEveryNumberInUse) {
  // The prefix is stored with spaces around it and used without them.
  sql("update public.organizations set job_id_prefix = ' Q- ', job_id_pad_length = 4, "
      "job_id_next_number = 3 where id = $1::uuid",
      {orgId_});
  // The cases share one organization and build on each other, so their order matters. The first
  // uses 3 and leaves 4. Then q-0007 counts despite its case, while Q-12x and R-0100 do not,
  // giving 8. The device's " Q-0020 " counts once trimmed and "Q-" has no number, giving 21.
  // Finally 99999 gives 100000, wider than the four digits of padding.
  struct Case {
    const char* what;
    std::vector<std::string> backend, device;
    std::string number, next;
  } cases[] = {
      {"the next number", {}, {}, "Q-0003", "4"},
      {"above the backend's", {"q-0007", "Q-12x", "R-0100"}, {}, "Q-0008", "9"},
      {"above the device's", {}, {" Q-0020 ", "Q-"}, "Q-0021", "22"},
      {"wider than the padding", {"Q-99999"}, {}, "Q-100000", "100001"},
  };
  CreateEstimateOptions options;
  // Creating the estimate must not take a job number; the explicit call in the loop is the one
  // being measured.
  options.ensurePhotoJob = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& id : c.backend)
      sql("insert into public.jobs (organization_id, job_id, title) values ($1::uuid, $2, 'x')",
          {orgId_, id});
    // These jobs exist on the device alone, so the backend could not know their numbers unless the
    // service takes them into account.
    for (const auto& id : c.device)
      wait(local_->db().insert("local_jobs", {{"job_id", id}, {"title", "x"}}));
    const EstimatesRow e = create({line("Labor", 1, 90)}, options);
    const auto linked = wait(EstimateService::instance().ensureLinkedEstimateJob(e.id()));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->jobId, c.number);
    EXPECT_EQ(row("jobs", linked->jobRowId).at("job_id"), c.number);
    EXPECT_EQ(sql("select job_id_next_number::text as n from public.organizations where id = "
                  "$1::uuid",
                  {orgId_})
                  .at(0)
                  .at("n"),
              c.next);
    // The new job is mirrored under its final number, so the next case's search of the device sees
    // it as well.
    EXPECT_EQ(localJob(c.number).size(), 1u);
  }
}

TEST_F(EstimateServiceBackendTest, ATakenJobIdGivesTheNext) {
  CreateEstimateOptions options;
  options.ensurePhotoJob = false;
  const EstimatesRow e = create({line("Labor", 1, 90)}, options);
  // A prefix containing the estimate's id keeps these job ids apart from those of other rows.
  const std::string prefix = "EJ" + std::to_string(e.id()) + "-";
  for (const char* taken : {"009", "010"})
    sql("insert into public.jobs (organization_id, job_id, title) values ($1::uuid, $2, 'x')",
        {orgId_, prefix + taken});
  // Asks the procedure for an id that is already in use. 009 and 010 are both taken, so the answer
  // must be 011 instead of a failure on the duplicate.
  const base::Json answer = wait(SupaLoom::client()->rpc(
      "ensure_estimate_job", base::Json{{"p_estimate_id", e.id()}, {"p_job_id", prefix + "009"}}));
  EXPECT_EQ(answer.at("job").at("job_id"), prefix + "011");
  EXPECT_EQ(answer.at("created"), true);

  // The width is kept, and grows when the number needs it; an id without a number gets one.
  struct Case {
    std::vector<std::string> taken;
    std::string asked, given;
  } cases[] = {
      {{"999"}, "999", "1000"},        {{"0099"}, "0099", "0100"}, {{"9", "10"}, "9", "11"},
      {{"PLAIN"}, "PLAIN", "PLAIN-1"}, {{}, "77", "77"},
  };
  for (const auto& c : cases) {
    // The asked id is part of the prefix, so ids inserted for one case cannot be in the way of
    // another.
    const std::string at = "FJ" + std::to_string(e.id()) + "-" + c.asked + "-";
    for (const auto& taken : c.taken)
      sql("insert into public.jobs (organization_id, job_id, title) values ($1::uuid, $2, 'x')",
          {orgId_, at + taken});
    EXPECT_EQ(
        sql("select public.free_job_id($1::uuid, $2) as id", {orgId_, at + c.asked}).at(0).at("id"),
        at + c.given)
        << c.asked;
  }
}

TEST_F(EstimateServiceBackendTest, ConversionMakesOneAcceptedJobWithItsPartLines) {
  auto& service = EstimateService::instance();
  const std::int64_t pump = newPart("PUMP");
  const EstimatesRow e =
      create({line("Labor", 3, 90), line("Travel", 1.5, 40), line("Pump", 4, 250, pump)});
  // Creation has already made the job; this call returns it, so the conversion below can be shown
  // to reuse it.
  const auto linked = wait(service.ensureLinkedEstimateJob(e.id()));
  ASSERT_TRUE(linked);

  const std::string title = "Job from " + e.estimateNumber();
  for (int round = 0; round < 2; ++round) {  // a second conversion copies nothing twice
    const auto job = wait(service.convertToJobDetailed(e.id(), title));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->jobRowId, linked->jobRowId);
    EXPECT_EQ(job->jobTitle, title);
    const base::Json stored = row("jobs", job->jobRowId);
    EXPECT_EQ(stored.at("status"), "accepted");
    // Labor 3 plus travel 1.5. The pump's quantity of 4 is left out because that line names a
    // part.
    EXPECT_EQ(stored.at("estimated_hours"), 4.5);
    const auto parts =
        sql("select job_part_id, quantity, notes from public.job_parts where job_id = $1::bigint",
            {std::to_string(job->jobRowId)});
    // Still one row after the second round: converting again recognizes the part line it has
    // already copied.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts.at(0).at("quantity"), "4");
    EXPECT_EQ(parts.at(0).at("notes"), "From estimate " + e.estimateNumber());
    // A match searched for at position 0 only, that is, a starts-with check. The job part's id
    // begins with the estimate's id; the rest is left open.
    EXPECT_EQ(parts.at(0)
                  .at("job_part_id")
                  .get<std::string>()
                  .rfind("est-" + std::to_string(e.id()) + "-", 0),
              0u);
    const base::Json estimate = row("estimates", e.id());
    EXPECT_EQ(estimate.at("status"), "accepted");
    EXPECT_EQ(estimate.at("job_id"), job->jobRowId);
  }
  // The device's copy follows the conversion without a separate sync.
  EXPECT_EQ(localJob(linked->jobId).at(0)["status"], sqlite::Value("accepted"));

  // Reopening the accepted estimate leaves the crew's job as it is, here and on the device.
  sql("update public.jobs set description = 'crew notes', access_notes = 'side door' "
      "where id = $1::bigint",
      {std::to_string(linked->jobRowId)});
  // Now the estimate and the job differ, so the checks below can tell which of them each value
  // came from.
  sql("update public.estimates set access_notes = 'front gate' where id = $1::bigint",
      {std::to_string(e.id())});
  const auto reopened = wait(service.ensureLinkedEstimateJob(e.id()));
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->jobTitle, title);
  EXPECT_EQ(row("jobs", linked->jobRowId).at("description"), "crew notes");
  EXPECT_EQ(row("jobs", linked->jobRowId).at("access_notes"), "side door");
  // The copy on the device is filled from the job as the backend holds it; filling it from the
  // estimate would put "front gate" over the crew's "side door".
  const auto mirrored = localJob(linked->jobId);
  EXPECT_EQ(mirrored.at(0)["title"], sqlite::Value(title));
  EXPECT_EQ(mirrored.at(0)["description"], sqlite::Value("crew notes"));
  EXPECT_EQ(mirrored.at(0)["access_notes"], sqlite::Value("side door"));
}

TEST_F(EstimateServiceBackendTest, APartsOnlyEstimateTakesTwoHoursAndADeletedJobIsReplaced) {
  auto& service = EstimateService::instance();
  const EstimatesRow e = create({line("Pump", 2, 250, newPart("P2"))});
  const std::int64_t first = row("estimates", e.id()).at("job_id");
  sql("delete from public.jobs where id = $1::bigint", {std::to_string(first)});

  EXPECT_EQ(wait(service.ensureLinkedEstimateJob(e.id())), std::nullopt);  // makes none
  // The estimate goes on pointing at the deleted job. That leftover id is how a deleted job
  // differs from one that was not made yet, and why opening the estimate makes no new one.
  EXPECT_EQ(row("estimates", e.id()).at("job_id"), first);

  // Unlike opening, converting does replace the deleted job and moves the estimate's link to the
  // new one.
  const auto job = wait(service.convertToJobDetailed(e.id(), ""));
  ASSERT_TRUE(job);
  EXPECT_NE(job->jobRowId, first);
  EXPECT_EQ(job->jobTitle, "From " + e.estimateNumber());
  // The fallback for an estimate without labor lines. It equals the pump's quantity by
  // coincidence; lines that name a part add no hours.
  EXPECT_EQ(row("jobs", job->jobRowId).at("estimated_hours"), 2);
  EXPECT_EQ(row("estimates", e.id()).at("job_id"), job->jobRowId);
  EXPECT_EQ(wait(service.convertToJobDetailed(e.id() + 1000000, "")), std::nullopt);
}

TEST_F(EstimateServiceBackendTest, TheJobsTitleDescriptionAndHours) {
  // A job's title is the estimate's own, else the one asked for, else "From" and the number; the
  // linked job uses "Quote" and the number. The description falls back to the notes, which are
  // kept as typed. Blank also covers Unicode spaces, so a description holding only a narrow
  // no-break space counts as empty.
  struct Case {
    const char* estimate;
    const char* asked;  // the conversion's title
    std::string linkedTitle, jobTitle, description;
  } cases[] = {
      {R"({"title": "  ", "description": " ", "notes": "bring the lift"})", " ",
       "Quote EST-2025-0042", "From EST-2025-0042", "bring the lift"},
      {R"({"title": null, "notes": " as typed "})", "Job from EST-2025-0042", "Quote EST-2025-0042",
       "Job from EST-2025-0042", " as typed "},
      {R"({"title": " Pump swap ", "description": " new pump "})", "", "Pump swap", "Pump swap",
       "new pump"},
      {"{\"title\": \"\u00a0\u2003Pump swap\u3000\", \"description\": \"\u202f\"}", "\u2009",
       "Pump swap", "Pump swap", ""},
      {"{}", "", "Quote EST-2025-0042", "From EST-2025-0042", ""},
  };
  for (const auto& c : cases) {
    // Builds an estimate row in memory from the case's JSON, with the number merged in, so the
    // naming functions run without anything being stored.
    const auto got =
        sql("with e as (select jsonb_populate_record(null::public.estimates, $1::jsonb "
            "|| '{\"estimate_number\": \"EST-2025-0042\"}') as r) "
            "select public.estimate_linked_title(r) as linked, public.estimate_job_title(r, $2) as "
            "job, "
            "public.estimate_job_description(r) as description from e",
            {c.estimate, c.asked});
    EXPECT_EQ(got.at(0).at("linked"), c.linkedTitle) << c.estimate;
    EXPECT_EQ(got.at(0).at("job"), c.jobTitle) << c.estimate;
    EXPECT_EQ(got.at(0).at("description"), c.description) << c.estimate;
  }

  // Hours count the lines without a part, two decimals; 2 when they come to nothing.
  const std::int64_t part = newPart("H");
  // Part lines are skipped: 3 + 1.5 = 4.5 despite the 4 beside them. The sum is what gets rounded:
  // 1.005 + 0.001 = 1.006 gives 1.01. No lines, part lines alone or a sum of -1 all give 2.
  struct Hours {
    std::vector<std::pair<double, bool>> lines;  // quantity, has a part
    std::string hours;
  } hours[] = {
      {{{3, false}, {1.5, false}, {4, true}}, "4.5"}, {{{4, true}, {1, true}}, "2"}, {{}, "2"},
      {{{1.005, false}, {0.001, false}}, "1.01"},     {{{-1, false}}, "2"},
  };
  for (const auto& h : hours) {
    // The pointer difference is the case's index, which gives each estimate its own number.
    const std::int64_t id = newEstimate(orgId_, "H-" + std::to_string(&h - hours));
    for (const auto& [quantity, hasPart] : h.lines)
      sql("insert into public.estimate_items (organization_id, estimate_id, description, "
          "unit_price, quantity, part_id) values ($1::uuid, $2::bigint, 'x', 1, $3::float8, "
          "nullif($4, '')::bigint)",
          {orgId_, std::to_string(id), std::to_string(quantity),
           hasPart ? std::to_string(part) : ""});
    EXPECT_EQ(sql("select public.estimate_job_hours($1::bigint) as h", {std::to_string(id)})
                  .at(0)
                  .at("h"),
              h.hours)
        << &h - hours;
  }
}

TEST_F(EstimateServiceBackendTest, TheJobTakesTheEstimateAsItIsUnderTheLock) {
  auto& service = EstimateService::instance();
  CreateEstimateOptions options;
  options.ensurePhotoJob = false;
  options.title = "Old title";
  // Has no job yet, so the first held call below has to make one and the second has to convert it.
  const EstimatesRow e = create({line("Labor", 1, 90)}, options);
  const std::string id = std::to_string(e.id());

  // Another writer holds the estimate while each call starts, and changes it before letting go.
  auto whileHeld = [&](auto call, const std::vector<std::string>& changes) {
    // A connection of its own, separate from the service's, so that its row lock really makes the
    // service's call wait.
    PGconn* held = PQconnectdb(env_->databaseUrl.c_str());
    ASSERT_EQ(PQstatus(held), CONNECTION_OK) << PQerrorMessage(held);
    auto run = [&](const std::string& statement) {
      PGresult* r = PQexec(held, statement.c_str());
      // Update, insert, begin and commit report a command result, while the locking select reports
      // rows; both count as success.
      EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
          << statement << ": " << PQerrorMessage(held);
      PQclear(r);
    };
    run("begin");
    run("select 1 from public.estimates where id = " + id + " for update");
    auto pending = call();
    // Gives the call time to reach the lock. If it were still pending merely because it had not
    // started, the checks below could not tell an early read from a late one.
    wait(base::delay(std::chrono::milliseconds(400)));
    EXPECT_FALSE(pending.isReady()) << "the call did not wait for the estimate";
    for (const auto& change : changes) run(change);
    // Publishes the changes and releases the lock together, so the waiting call goes on with the
    // new values in place.
    run("commit");
    PQfinish(held);
    ASSERT_TRUE(wait(pending));
  };
  whileHeld([&] { return service.ensureLinkedEstimateJob(e.id()); },
            {"update public.estimates set title = 'New title', description = 'New work' "
             "where id = " +
             id});
  const std::int64_t jobRow = row("estimates", e.id()).at("job_id");
  // A call that read the estimate before waiting for the lock would have stored "Old title".
  EXPECT_EQ(row("jobs", jobRow).at("title"), "New title");
  EXPECT_EQ(row("jobs", jobRow).at("description"), "New work");

  whileHeld([&] { return service.convertToJobDetailed(e.id(), ""); },
            {"update public.estimates set title = 'Newer title' where id = " + id,
             "insert into public.estimate_items (organization_id, estimate_id, description, "
             "unit_price, quantity) values ('" +
                 orgId_ + "', " + id + ", 'More', 1, 2.5)"});
  EXPECT_EQ(row("jobs", jobRow).at("title"), "Newer title");
  // The original labor line of 1 plus the 2.5 added while the conversion waited. The lines, too,
  // must be read after the lock is obtained.
  EXPECT_EQ(row("jobs", jobRow).at("estimated_hours"), 3.5);
}

TEST_F(EstimateServiceBackendTest, AClientChangedOnTheEstimateReachesItsJobAndTheDevice) {
  auto& service = EstimateService::instance();
  const EstimatesRow e = create({line("Labor", 1, 90)});
  const std::int64_t jobRow = row("estimates", e.id()).at("job_id");
  const std::int64_t moved = newClient(orgId_, "Moe");
  // The device stores a job's client by this business code, while the backend's job holds the
  // client's row id.
  const std::string movedCode = row("clients", moved).at("client_id");
  auto update = [&](std::int64_t client) {
    wait(service.updateEstimate(e.id(), client, {line("Labor", 1, 90)}, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, "none", 0,
                                0, std::nullopt));
  };
  // Goes through the service's update with no separate call for the job, so the update itself must
  // carry the client to the linked job and to the device.
  update(moved);
  const std::string jobId = row("jobs", jobRow).at("job_id");
  EXPECT_EQ(row("jobs", jobRow).at("client_id"), moved);
  EXPECT_EQ(localJob(jobId).at(0)["client_id"], sqlite::Value(movedCode));

  // Conversion of the linked job takes the estimate's client too.
  sql("update public.estimates set client_id = $2::bigint where id = $1::bigint",
      {std::to_string(e.id()), std::to_string(clientId_)});
  ASSERT_TRUE(wait(service.convertToJobDetailed(e.id(), "")));
  // The SQL above bypassed the service, so the job still had the former client until the
  // conversion picked up the new one.
  EXPECT_EQ(row("jobs", jobRow).at("client_id"), clientId_);

  // Once the crew has the job, its client is its own; the device mirrors the job's, not the
  // estimate's.
  sql("update public.estimates set client_id = $2::bigint, status = 'sent' where id = $1::bigint",
      {std::to_string(e.id()), std::to_string(moved)});
  // The estimate's status is back at "sent" while the job remains accepted. The job's own status
  // decides whether it still follows the estimate, so the client must not move.
  ASSERT_TRUE(wait(service.ensureLinkedEstimateJob(e.id())));
  EXPECT_EQ(row("jobs", jobRow).at("client_id"), clientId_);
  EXPECT_EQ(localJob(jobId).at(0)["client_id"],
            sqlite::Value(row("clients", clientId_).at("client_id").get<std::string>()));
}

TEST_F(EstimateServiceBackendTest, TheDeviceKeepsTheJobInItsOwnOrganization) {
  auto& service = EstimateService::instance();
  const EstimatesRow e = create({line("Labor", 1, 90)}, {.ensurePhotoJob = false});
  // A member of both, with the other organization current.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "select $1::uuid, m.user_id, 'member' from public.organization_members m "
      "where m.organization_id = $2::uuid",
      {otherOrgId_, orgId_});
  // From here the current organization is not the estimate's, so a mirror that used the current
  // one would file the job in the wrong place.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrgId_, .role = "member"});
  const auto linked = wait(service.ensureLinkedEstimateJob(e.id()));
  ASSERT_TRUE(linked);
  // The organization comes from the job, not from the context set above.
  EXPECT_EQ(localJob(linked->jobId).at(0)["organization_id"], sqlite::Value(orgId_));
}

TEST_F(EstimateServiceBackendTest, AConversionCountsThePartLinesItCouldNotCopy) {
  auto& service = EstimateService::instance();
  const std::int64_t kept = newPart("KEPT"), gone = newPart("GONE"), alsoGone = newPart("GONE2");
  const EstimatesRow e = create({line("Labor", 2, 90), line("Kept", 1, 10, kept),
                                 line("Gone", 1, 10, gone), line("Also gone", 3, 10, alsoGone)});
  // Deleted after the save, because a new estimate naming parts outside the catalog would be
  // refused.
  sql("delete from public.parts where id in ($1::bigint, $2::bigint)",
      {std::to_string(gone), std::to_string(alsoGone)});
  const auto job = wait(service.convertToJobDetailed(e.id(), ""));
  ASSERT_TRUE(job);
  // Counts lines, not quantities: the two missing parts stand for 1 and 3 pieces, yet the count is
  // 2.
  EXPECT_EQ(job->skippedPartLines, 2);
  const auto parts = sql("select part_id from public.job_parts where job_id = $1::bigint",
                         {std::to_string(job->jobRowId)});
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts.at(0).at("part_id"), std::to_string(kept));
  // Missing parts do not stop the conversion; the part that still exists is copied and the
  // estimate is accepted.
  EXPECT_EQ(row("estimates", e.id()).at("status"), "accepted");
  // Nothing is left out of a conversion whose parts all exist.
  const auto whole = wait(service.convertToJobDetailed(
      create({line("Kept", 1, 10, kept)}, {.ensurePhotoJob = false}).id(), ""));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->skippedPartLines, 0);
}

TEST_F(EstimateServiceBackendTest, ChangesNotYetSentFromTheDeviceSurviveTheMirror) {
  auto& service = EstimateService::instance();
  const EstimatesRow e = create({line("Labor", 1, 90)});
  const auto linked = wait(service.ensureLinkedEstimateJob(e.id()));
  ASSERT_TRUE(linked);
  // Stands for an edit made on the device that the job sync has not sent yet: `synced` at 0 is
  // what protects the row from the mirror.
  wait(local_->db().update("local_jobs", {{"title", "Crew's title"}, {"synced", 0}}, "job_id = ?",
                           {linked->jobId}));

  // Both ways of writing the mirror are tried: opening the linked job here and converting it on
  // the next line. Either one overwriting the row would lose the crew's title for good.
  wait(service.ensureLinkedEstimateJob(e.id()));
  wait(service.convertToJobDetailed(e.id(), "Job from " + e.estimateNumber()));
  const auto mirrored = localJob(linked->jobId);
  ASSERT_EQ(mirrored.size(), 1u);
  EXPECT_EQ(mirrored[0]["title"], sqlite::Value("Crew's title"));
  // Must stay 0 as well; a row marked as synced would no longer be sent, and the title would
  // remain on this device alone.
  EXPECT_EQ(mirrored[0]["synced"], sqlite::Value(0));
}

TEST_F(EstimateServiceBackendTest, ADuplicateIsANewDraftWithItsOwnJob) {
  auto& service = EstimateService::instance();
  CreateEstimateOptions options;
  options.title = "Fence";
  options.depositType = "amount";
  options.depositAmount = 50;
  const EstimatesRow source =
      create({line("Posts", 10, 12), line("Gate", 1, 300, {}, true)}, options);
  // Gives the source a status other than draft, so that a copied status would be noticed.
  sql("update public.estimates set status = 'sent' where id = $1::bigint",
      {std::to_string(source.id())});

  const EstimatesRow copy = wait(service.duplicateEstimate(source.id()));
  EXPECT_NE(copy.estimateNumber(), source.estimateNumber());
  EXPECT_EQ(copy.status(), "draft");
  EXPECT_EQ(copy.title(), "Fence");
  EXPECT_EQ(copy.depositAmount(), 50);
  // The returned row already carries the link, so the caller need not read the estimate again to
  // find the copy's job.
  ASSERT_TRUE(copy.jobId());
  EXPECT_NE(copy.jobId(), row("estimates", source.id()).at("job_id").get<std::int64_t>());
  const auto items = wait(service.getItemsForEstimate(copy.id()));
  EXPECT_EQ(descriptions(items), (std::vector<std::string>{"Posts", "Gate"}));
  // The gate was an add-on in the source; in the copy it is an ordinary line.
  EXPECT_FALSE(items[1].isOptional());

  EXPECT_EQ(failureOf(service.duplicateEstimate(source.id() + 1000000)),
            "Estimate " + std::to_string(source.id() + 1000000) + " not found.");
  // Made by direct insert, since the service itself refuses to create an estimate without a
  // client.
  const std::int64_t clientless = newEstimate(orgId_, "Q-NC");
  EXPECT_EQ(failureOf(service.duplicateEstimate(clientless)),
            "Cannot duplicate: estimate has no client.");
}

}  // namespace
}  // namespace app
