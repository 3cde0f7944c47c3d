// Requests for quotation against the local backend: numbering, lines taking the request's
// organization, the award and its refusals, one order however often it is pressed, and other
// organizations' requests.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/services/rfq/rfq_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Gives each test an organization with one supplier, a second organization for the isolation
// checks, and helpers that read the tables directly with SQL. Reading past the service shows what
// was really stored, not what the service reports.
class RfqBackendTest : public testing::OwnerBackendTest {
 protected:
  RfqBackendTest()
      : OwnerBackendTest({.tag = "rfq", .organization = "Quotes Co", .otherOrganization = true}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip in the base SetUp only returns to this function, so without this check the insert
    // below would still run.
    if (IsSkipped()) return;
    supplier_ = std::stoll(value(
        "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'Acme') "
        "returning id::text",
        {org_}));
  }
  void TearDown() override {
    // The service is one instance shared by every test in the process, so a clock fixed by one
    // test would otherwise carry over to the next. This puts back the real time in milliseconds.
    service.nowMillis = [] { return base::Clock::current().utcMicros() / 1000; };
    OwnerBackendTest::TearDown();
  }

  std::string count(const std::string& table) {
    return value("select count(*)::text from public." + table + " where organization_id = $1::uuid",
                 {org_});
  }
  // Table and column names are joined into the text because SQL parameters can stand only for
  // values. The result is cast to text, so tests compare strings, such as "37.2" for an amount.
  std::string col(const std::string& table, std::int64_t id, const std::string& column) {
    return value("select " + column + "::text from public." + table + " where id = $1::bigint",
                 {std::to_string(id)});
  }
  // A request for Acme with lines quoted as given (none: not quoted).
  PurchaseRfq quoted(const std::vector<std::optional<double>>& prices,
                     std::optional<std::int64_t> supplier) {
    std::vector<RfqLineInput> lines;
    // Quantities start at 2 and differ from line to line, so a total that pairs a price with the
    // wrong line comes out wrong.
    for (std::size_t i = 0; i < prices.size(); ++i)
      lines.push_back({.description = "Line " + std::to_string(i + 1), .qty = double(i + 2)});
    const PurchaseRfq rfq = wait(service.createRfq(lines, supplier));
    const auto items = wait(service.getItems(rfq.id));
    for (const auto& item : items) {
      const std::size_t index = std::stoul(item.description.substr(5)) - 1;
      if (prices[index]) wait(service.setQuotedPrice(item.id, *prices[index]));
    }
    return rfq;
  }
  // Passes only for an RfqStateError with exactly this message. Returning normally, even with no
  // order, counts as a failure, and an exception of another type leaves the helper and fails the
  // test.
  void expectRefused(std::int64_t rfqId, const std::string& message) {
    try {
      wait(service.awardToPurchaseOrder(rfqId));
      ADD_FAILURE() << "awarded, expected " << message;
    } catch (const RfqStateError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }

  RfqService& service = RfqService::instance();
  std::int64_t supplier_ = 0;
};

TEST_F(RfqBackendTest, RequestsAreNumberedAndTheirLinesListedNewestFirst) {
  // Fixing the clock makes the number predictable: the last eight digits of 1766203200123 are
  // 03200123. It also makes the second request start from the same number, which forces the clash
  // that must end in 03200124.
  service.nowMillis = [] { return std::int64_t{1766203200123}; };
  const PurchaseRfq first = wait(service.createRfq(
      {{.description = "Hinge", .qty = 4, .target = 2.5}, {.description = "Latch", .partId = std::nullopt}},
      supplier_));
  const PurchaseRfq second = wait(service.createRfq({}, std::nullopt));
  EXPECT_EQ(first.rfqNumber, "RFQ-03200123");
  EXPECT_EQ(second.rfqNumber, "RFQ-03200124") << "a clash draws again";
  EXPECT_EQ(first.status, "draft");
  EXPECT_EQ(first.supplierName, "Acme");
  EXPECT_FALSE(second.supplierName);

  const auto lines = wait(service.getItems(first.id));
  ASSERT_EQ(lines.size(), 2u);
  // The lines were given as Hinge, then Latch, so the reversed order shows newest first holds even
  // within a single request.
  EXPECT_EQ(lines[0].description, "Latch");
  EXPECT_EQ(lines[1].description, "Hinge");
  EXPECT_EQ(lines[1].targetUnitPrice, 2.5);
  EXPECT_EQ(col("purchase_rfq_items", lines[0].id, "organization_id"), org_)
      << "a line takes its request's organization";
  EXPECT_EQ(col("purchase_rfqs", first.id, "created_by"), ownerId_);

  const auto listed = wait(service.listRfqs());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, second.id);

  wait(service.setStatus(first.id, "cancelled"));
  EXPECT_EQ(col("purchase_rfqs", first.id, "status"), "cancelled");

  // Comes last because everything above needs the organization. Listing then gives an empty
  // result, while creating must raise an error, as there is nowhere to put the request.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service.listRfqs()).empty());
  try {
    wait(service.createRfq({}, std::nullopt));
    ADD_FAILURE() << "created without an organization";
  } catch (const RfqStateError& e) {
    EXPECT_EQ(std::string(e.what()), "Organization required");
  }
}

using RfqRowCapTest = testing::RowCapped<RfqBackendTest>;

// More requests, and more lines on one, than one answer of the server holds: all are listed.
TEST_F(RfqRowCapTest, RequestsAndLinesPastTheRowCapAreListed) {
  // The same lines go on every request, so a single setup takes both the list of requests and the
  // lines of the last one past the cap.
  std::vector<RfqLineInput> lines;
  for (int i = 0; i < pastCap(); ++i)
    lines.push_back({.description = "Line " + std::to_string(i), .qty = 1});
  std::int64_t last = 0;
  for (int i = 0; i < pastCap(); ++i) last = wait(service.createRfq(lines, supplier_)).id;
  EXPECT_EQ(wait(service.listRfqs()).size(), static_cast<std::size_t>(pastCap()));
  const auto items = wait(service.getItems(last));
  std::vector<std::string> listed;
  for (const auto& item : items) listed.push_back(item.description);
  std::vector<std::string> expected;
  // Counts down because the line added last is listed first. Comparing the full list also catches
  // a line that is repeated or dropped where two pages meet, which a count alone could miss.
  for (int i = pastCap() - 1; i >= 0; --i) expected.push_back("Line " + std::to_string(i));
  EXPECT_EQ(listed, expected) << "newest first";
}

TEST_F(RfqBackendTest, ARefusedLineLeavesNoRequestBehind) {
  const std::int64_t ours = std::stoll(value(
      "insert into public.parts (organization_id, part_number) values ($1::uuid, 'P-1') "
      "returning id::text",
      {org_}));
  // A part of the other organization, which a line of ours must not refer to.
  const std::int64_t theirs = std::stoll(value(
      "insert into public.parts (organization_id, part_number) values ($1::uuid, 'P-2') "
      "returning id::text",
      {otherOrg_}));
  // The first line is valid and only the second is refused, so the zero counts below show that the
  // request and its good line are undone together.
  EXPECT_ANY_THROW(wait(service.createRfq({{.description = "Ours", .partId = ours, .qty = 1},
                                           {.description = "Theirs", .partId = theirs, .qty = 1}},
                                          supplier_)));
  EXPECT_EQ(count("purchase_rfqs"), "0");
  EXPECT_EQ(count("purchase_rfq_items"), "0");

  // The valid line alone goes through, which shows that the foreign part caused the refusal and
  // that the failed attempt does not block a new one.
  const PurchaseRfq retried =
      wait(service.createRfq({{.description = "Ours", .partId = ours, .qty = 1}}, supplier_));
  EXPECT_EQ(wait(service.getItems(retried.id)).size(), 1u);
  EXPECT_EQ(count("purchase_rfqs"), "1");
}

TEST_F(RfqBackendTest, AnAwardOrdersTheQuotedLinesOnce) {
  // One price of each kind: zero, which counts as quoted, a normal price, and none. Only the first
  // two may become order lines.
  const PurchaseRfq rfq = quoted({0.00, 12.40, std::nullopt}, supplier_);
  const auto po = wait(service.awardToPurchaseOrder(rfq.id));
  ASSERT_TRUE(po);
  EXPECT_EQ(col("purchase_rfqs", rfq.id, "status"), "awarded");
  EXPECT_EQ(col("purchase_rfqs", rfq.id, "purchase_order_id"), std::to_string(*po));
  EXPECT_EQ(col("purchase_orders", *po, "status"), "draft");
  EXPECT_EQ(col("purchase_orders", *po, "supplier_id"), std::to_string(supplier_));
  EXPECT_EQ(col("purchase_orders", *po, "notes"), "Awarded from " + rfq.rfqNumber);
  EXPECT_EQ(col("purchase_orders", *po, "total_amount"), "37.2") << "0 × 2 + 12.40 × 3";
  // The order number is checked by its shape alone, since this test leaves the clock running.
  EXPECT_TRUE(std::regex_match(col("purchase_orders", *po, "po_number"),
                               std::regex("PO-[0-9]{8}")));
  const auto lines = sql(
      "select description, unit_price::text as price, organization_id::text as org from "
      "public.purchase_order_items where purchase_order_id = $1::bigint order by id",
      {std::to_string(*po)});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["description"], "Line 2") << "newest quoted line first";
  EXPECT_EQ(lines[1]["price"], "0");
  EXPECT_EQ(lines[1]["org"], org_);
  EXPECT_EQ(wait(service.getItems(rfq.id)).size(), 3u) << "the unquoted line stays";

  expectRefused(rfq.id, "RFQ already awarded to PO #" + std::to_string(*po) + ".");
  // Putting the status back to "quoted" must not open the way to a second order: the refusal has
  // to hold for a request that already has one, whatever its status says.
  wait(service.setStatus(rfq.id, "quoted"));
  expectRefused(rfq.id, "RFQ already awarded to PO #" + std::to_string(*po) + ".");
  EXPECT_EQ(count("purchase_orders"), "1");
}

TEST_F(RfqBackendTest, TwoAwardsAtOnceMakeOneOrder) {
  const PurchaseRfq rfq = quoted({5.0}, supplier_);
  // Both calls are made before either is waited for, so neither can count on the other having
  // finished.
  auto first = service.awardToPurchaseOrder(rfq.id);
  auto second = service.awardToPurchaseOrder(rfq.id);
  int awarded = 0, refused = 0;
  // Either call may win, so the outcomes are counted instead of tied to one of them. A call that
  // returned no order without raising an error would add to neither count and fail the checks
  // below.
  for (auto* award : {&first, &second}) {
    try {
      if (wait(std::move(*award))) ++awarded;
    } catch (const RfqStateError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("RFQ already awarded to PO #")) << e.what();
      ++refused;
    }
  }
  EXPECT_EQ(awarded, 1);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(count("purchase_orders"), "1");
}

TEST_F(RfqBackendTest, AwardsWithoutWhatTheyNeedWriteNothing) {
  // A missing price and a negative one both count as not quoted, so this request has nothing to
  // order even though it has a supplier.
  const PurchaseRfq unquoted = quoted({std::nullopt, -1.0}, supplier_);
  expectRefused(unquoted.id, "Enter quoted prices before awarding to a PO.");
  // Here the prices are fine and only the supplier is missing, so the message must name that
  // instead.
  const PurchaseRfq noSupplier = quoted({3.0, 4.0}, std::nullopt);
  expectRefused(noSupplier.id, "RFQ has no supplier — assign one before awarding.");
  EXPECT_EQ(col("purchase_rfqs", unquoted.id, "status"), "draft");

  // Inserted by SQL because the service creates requests only for the current organization. The
  // line has a price, so a missing quote cannot be the reason that nothing is awarded.
  const std::string theirs =
      value("insert into public.purchase_rfqs (organization_id, rfq_number) values ($1::uuid, "
            "'RFQ-1') returning id::text",
            {otherOrg_});
  sql("insert into public.purchase_rfq_items (rfq_id, description, quoted_unit_price) values "
      "($1::bigint, 'Theirs', 1)",
      {theirs});
  // Another organization's request gives the same empty result as an id that does not exist, so
  // the caller cannot tell from it that the request is there.
  EXPECT_EQ(wait(service.awardToPurchaseOrder(std::stoll(theirs))), std::nullopt);
  EXPECT_EQ(wait(service.awardToPurchaseOrder(-5)), std::nullopt);
  EXPECT_EQ(count("purchase_orders"), "0");
  // The empty result alone would not show that the other organization's request was left as it
  // was, so its status is read as well.
  EXPECT_EQ(col("purchase_rfqs", std::stoll(theirs), "status"), "draft");
}

}  // namespace
}  // namespace app
