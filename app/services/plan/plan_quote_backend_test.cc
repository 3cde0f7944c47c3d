// Supplier quoting against the local backend: RFQ numbers, the RFQ from forecast lines with its
// NDA holds, quotes priced per RFQ line, the purchase order drafted from one and its e-mail.
#include <gtest/gtest.h>

#include "app/services/plan/plan_quote_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Prepares the organization and the shared services for each test. The helpers write and read rows
// by SQL, so a test can set up a state or check a result without relying on the service it is
// testing.
class PlanQuoteBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  PlanQuoteBackendTest()
      : ProxiedOwnerBackendTest({.tag = "plan-quote", .organization = "Quote Works"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skipped or failed base setup leaves no organization to work with, so the rest must not
    // run.
    if (IsSkipped() || HasFatalFailure()) return;
    // The settings service is one shared instance. It is reset before and after a test so that
    // what it holds for one organization does not carry over to the next.
    PlanSettingsService::instance()._forget();
    // The quote service takes its organization from here; without it the creating calls throw and
    // the lists come back empty.
    AuthService::instance().setOrganizationContext(OrganizationContext{
        .organizationId = org_, .organizationName = "Quote Works", .role = "owner"});
    year_ = std::to_string(base::DateTime::now().year());
  }
  void TearDown() override {
    PlanSettingsService::instance()._forget();
    OwnerBackendTest::TearDown();
  }

  PlanQuoteService& service() { return PlanQuoteService::instance(); }
  // Appends the returning clause itself, so the statement must not bring its own and must yield a
  // row with an id.
  std::int64_t id(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(value(statement + " returning id::text", params));
  }
  // An empty e-mail is stored as null, which is how a test gets a supplier that cannot be written
  // to.
  std::int64_t supplier(const std::string& name, const std::string& email) {
    return id(
        "insert into public.supplier (organization_id, supplier_name, supplier_email) values "
        "($1::uuid, $2, nullif($3, ''))",
        {org_, name, email});
  }
  // Inserts a real part, since the RFQ line stores its id, and builds the forecast line around it.
  // The minimum order of 4 is the quantity asked for when there is nothing to buy, and the need
  // date is 7 March of next year, so it lies ahead whenever the test runs.
  PlanForecastLine line(const std::string& number, double buy, bool controlled,
                        std::vector<std::string> exceptions = {}) {
    PlanForecastLine l;
    l.part.id =
        id("insert into public.parts (organization_id, part_number, is_active) values "
           "($1::uuid, $2, true)",
           {org_, number});
    l.part.partNumber = number;
    l.part.description = "Part " + number;
    l.part.minOrderQty = 4;
    l.part.isControlled = controlled;
    l.suggestedQty = buy;
    l.needDate = base::DateTime::local(base::DateTime::now().year() + 1, 3, 7);
    l.exceptions = std::move(exceptions);
    return l;
  }
  std::string rfqNumber(std::int64_t rfqId) {
    return value("select rfq_number from public.plan_rfqs where id = $1::bigint",
                 {std::to_string(rfqId)});
  }
  // Takes the row with the highest id, or null when the organization has none. The payload is
  // fetched as text and parsed here so that tests can index into it.
  base::Json newestConfirmation() {
    const auto rows =
        sql("select id, kind, status, title, summary, payload::text as payload from "
            "public.plan_confirmations where organization_id = $1::uuid order by id desc limit 1",
            {org_});
    if (rows.empty()) return nullptr;
    base::Json row = rows[0];
    row["payload"] = base::Json::parse(row["payload"].get<std::string>());
    return row;
  }

  std::string year_;
};

TEST_F(PlanQuoteBackendTest, RfqNumbersFollowTheYearsHighestAndNeverCollide) {
  // The random part number keeps repeated calls from inserting the same part again.
  const auto make = [&] {
    return service().createRfqFromForecast({line("N-" + std::to_string(std::rand()), 1, false)},
                                           {});
  };
  const auto first = wait(make());
  const auto second = wait(make());
  EXPECT_EQ(rfqNumber(first), "RFQ-" + year_ + "-0001");
  EXPECT_EQ(rfqNumber(second), "RFQ-" + year_ + "-0002");
  // A deleted RFQ leaves a gap; counting rows would hand out 0002 again.
  sql("delete from public.plan_rfqs where id = $1::bigint", {std::to_string(first)});
  EXPECT_EQ(rfqNumber(wait(make())), "RFQ-" + year_ + "-0003");
  // Two at once get distinct numbers.
  auto a = make();
  // Both futures are made before either is waited for; a wait in between would only repeat the
  // one-after-another case above.
  auto b = make();
  const auto ra = wait(std::move(a));
  const auto rb = wait(std::move(b));
  EXPECT_NE(rfqNumber(ra), rfqNumber(rb));
  // Other years' numbers and odd ones do not count; past 9999 the number grows.
  sql("insert into public.plan_rfqs (organization_id, rfq_number) values ($1::uuid, "
      "'RFQ-2001-5000'),"
      " ($1::uuid, 'RFQ-' || $2 || '-x12'), ($1::uuid, 'RFQ-' || $2 || '-9999')",
      {org_, year_});
  // The highest number of this year is now 9999, so the next one takes a fifth digit.
  EXPECT_EQ(rfqNumber(wait(make())), "RFQ-" + year_ + "-10000");

  try {
    // Nothing to buy and no exception: the line is dropped, and the empty selection is refused
    // before a number is asked for.
    wait(service().createRfqFromForecast({line("Q-1", 0, false)}, {}));
    ADD_FAILURE() << "a line that needs nothing made an RFQ";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Select lines that need a buy or an availability quote.");
  }
}

// Follows one RFQ from the forecast to a sent purchase order. The steps build on each other's
// rows, so their order matters: the RFQ is queued while the fresh supplier still has no NDA, which
// is what makes its mail a held one.
TEST_F(PlanQuoteBackendTest, RfqToQuoteToPurchaseOrder) {
  const auto trusted = supplier("Trusted Metals", "sales@trusted.example");
  const auto fresh = supplier("Fresh Parts", "hello@fresh.example");
  const auto silent = supplier("Silent Co", "");
  // Only this supplier has an accepted NDA, so only its mail may go out without a hold for the
  // controlled line BR-1.
  sql("insert into public.supplier_ndas (organization_id, supplier_id, status) values "
      "($1::uuid, $2::bigint, 'accepted')",
      {org_, std::to_string(trusted)});
  // BR-1 and PL-2 have something to buy, QT-3 has nothing to buy but asks for an availability
  // check, and NO-4 has neither and is dropped. That leaves the three lines expected below.
  const std::vector<PlanForecastLine> lines = {line("BR-1", 5, true), line("PL-2", 10, false),
                                               line("QT-3", 0, false, {"availability-check"}),
                                               line("NO-4", 0, false)};
  const auto rfqId = wait(service().createRfqFromForecast(lines, {trusted, fresh, silent, 999999}));

  const auto rfq = wait(service().getRfq(rfqId));
  ASSERT_TRUE(rfq);
  EXPECT_TRUE(rfq->hasControlled);
  EXPECT_EQ(rfq->status, "draft");
  ASSERT_EQ(rfq->lines.size(), 3u);
  EXPECT_EQ(rfq->lines[0].description, "BR-1 \xE2\x80\x94 Part BR-1");
  EXPECT_EQ(rfq->lines[2].description, "QT-3 \xE2\x80\x94 Part QT-3 (availability check)");
  // With a suggested quantity of 0 the part's minimum order of 4 is asked for.
  EXPECT_DOUBLE_EQ(rfq->lines[2].quantity, 4);
  EXPECT_EQ(
      value("select notes from public.plan_rfqs where id = $1::bigint", {std::to_string(rfqId)}),
      PlanQuoteService::kAvailabilityNotes);
  // The unknown supplier id is left out.
  ASSERT_EQ(rfq->recipients.size(), 3u);
  EXPECT_EQ(rfq->recipients[0].supplierName, "Trusted Metals");
  EXPECT_EQ(rfq->recipients[0].supplierId, trusted);
  // A supplier without an address is still a recipient of the RFQ; it is left out only when the
  // mails are made.
  EXPECT_FALSE(rfq->recipients[2].email);

  const PlanQueueResult queued = wait(service().queueRfqSend(*rfq));
  EXPECT_FALSE(queued.sent);
  base::Json row = newestConfirmation();
  EXPECT_EQ(row["kind"], "rfq");
  EXPECT_EQ(row["title"], "Send " + rfq->rfqNumber);
  const std::string need = std::to_string(base::DateTime::now().year() + 1) + "-03-07";
  EXPECT_EQ(row["summary"],
            "2 supplier(s) \xC2\xB7 need-by " + need + " \xC2\xB7 controlled lines held until NDA");
  const base::Json& recipients = row["payload"]["recipients"];
  // Three recipients give two mails, because Silent Co has no address.
  ASSERT_EQ(recipients.size(), 2u);
  EXPECT_EQ(recipients[0]["hold_controlled"], false);
  EXPECT_EQ(recipients[1]["hold_controlled"], true);
  EXPECT_EQ(recipients[0]["subject"], "RFQ " + rfq->rfqNumber + " \xC2\xB7 need by " + need);
  // The hold is decided for each recipient, so the same RFQ yields different bodies.
  EXPECT_NE(recipients[1]["body"].get<std::string>().find("Controlled drawings are held"),
            std::string::npos);
  EXPECT_NE(recipients[0]["body"].get<std::string>().find(
                "  \xE2\x80\xA2 PL-2 \xE2\x80\x94 Part PL-2 \xC3\x97 10\n"),
            std::string::npos);
  EXPECT_EQ(wait(service().getRfq(rfqId))->status, "pending_confirm");

  // The fresh supplier's NDA: a new draft row that is now its latest.
  wait(service().queueNdaSend("hello@fresh.example", fresh, "Fresh Parts"));
  EXPECT_EQ(newestConfirmation()["title"], "Send NDA to Fresh Parts");
  EXPECT_EQ(wait(service().ndaLabelForSupplier(fresh)),
            "NDA drafted \xE2\x80\x94 queue it for a quick confirm, then send.");
  EXPECT_EQ(wait(service().ndaLabelForSupplier(trusted)),
            "NDA accepted \xE2\x80\x94 controlled documents may be sent.");

  // The quote prices two of the three lines.
  const auto quoteId = wait(service().addQuote(rfqId, trusted,
                                               {{rfq->lines[0].id, rfq->lines[0].partId, 5, 2.0},
                                                {rfq->lines[1].id, rfq->lines[1].partId, 10, 3.0}},
                                               15, 7));
  const auto quotes = wait(service().quotesForRfq(rfqId));
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_EQ(quotes[0].id, quoteId);
  EXPECT_EQ(quotes[0].supplierName, "Trusted Metals");
  EXPECT_DOUBLE_EQ(quotes[0].quantity, 15);
  // 5 × 2 + 10 × 3 = 40 over 15 pieces is about 2.67 each, and the freight of 15 adds 1 per piece
  // to the landed cost.
  EXPECT_DOUBLE_EQ(quotes[0].unitPrice, 40.0 / 15);
  EXPECT_DOUBLE_EQ(quotes[0].landedUnitCost(), 40.0 / 15 + 1);
  const auto pick = service().recommend(quotes, *rfq->needBy);
  // The quote has no end date, and its seven days of lead time end well before March of next year.
  EXPECT_EQ(pick.pick, PlanQuotePickKind::cheapestOnTime);

  const PlanPoDraft draft = wait(service().draftPoFromQuote(quotes[0], *rfq));
  // QT-3 was not quoted, so it is reported back instead of being ordered without a price.
  EXPECT_EQ(draft.unpricedLines, std::vector<std::string>{rfq->lines[2].description});
  // Prices and quantities here keep a decimal, 5.0 and 2.0, unlike the whole 10 in the RFQ mail.
  EXPECT_EQ(draft.lineTexts,
            (std::vector<std::string>{"BR-1 \xE2\x80\x94 Part BR-1 \xC3\x97 5.0 @ 2.0",
                                      "PL-2 \xE2\x80\x94 Part PL-2 \xC3\x97 10.0 @ 3.0"}));
  // Ordering inside the aggregate makes the joined text independent of the order in which the rows
  // are read.
  EXPECT_EQ(value("select string_agg(quantity || '@' || unit_price, ',' order by quantity) from "
                  "public.purchase_order_items where purchase_order_id = $1::bigint",
                  {std::to_string(draft.purchaseOrderId)}),
            "5@2,10@3");
  EXPECT_EQ(value("select status from public.plan_quotes where id = $1::bigint",
                  {std::to_string(quoteId)}),
            "selected");

  wait(service().queuePoSend("sales@trusted.example", draft.lineTexts, rfq->needBy,
                             draft.purchaseOrderId, draft.poNumber, pick.pick));
  row = newestConfirmation();
  EXPECT_EQ(row["kind"], "po");
  EXPECT_EQ(row["summary"], "sales@trusted.example");
  EXPECT_EQ(row["payload"]["recipients"][0]["subject"], "Purchase order " + draft.poNumber);
  // An empty result means the approval went through; the order's own status must then have moved
  // to sent.
  EXPECT_EQ(wait(PlanConfirmationService::instance().approveAndSend(
                std::stoll(row["id"].get<std::string>()))),
            std::nullopt);
  EXPECT_EQ(value("select status from public.purchase_orders where id = $1::bigint",
                  {std::to_string(draft.purchaseOrderId)}),
            "sent");

  // Refusals.
  PlanRfq mute = *rfq;
  // Silent Co alone leaves no one to write to, which is refused although the RFQ has a recipient.
  mute.recipients = {rfq->recipients[2]};
  try {
    wait(service().queueRfqSend(mute));
    ADD_FAILURE() << "queued without an e-mail";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Add a supplier email before queueing the RFQ.");
  }
  PlanQuoteRow orphan = quotes[0];
  // Zero is also what quotesForRfq gives for a quote row without a supplier.
  orphan.supplierId = 0;
  try {
    wait(service().draftPoFromQuote(orphan, *rfq));
    ADD_FAILURE() << "drafted without a supplier";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Quote has no supplier.");
  }
  EXPECT_FALSE(wait(service().getRfq(rfqId + 100000)));
}

using PlanQuoteRowCapTest = testing::RowCapped<PlanQuoteBackendTest>;

// More RFQs, and more lines on one, than one answer of the server holds: all are listed.
TEST_F(PlanQuoteRowCapTest, RfqsAndTheirLinesPastTheRowCapAreListed) {
  std::vector<PlanForecastLine> lines;
  for (int i = 0; i < pastCap(); ++i) lines.push_back(line("CAP-" + std::to_string(i), 1, false));
  const auto rfqId = wait(service().createRfqFromForecast(lines, {}));
  // Inserted directly with numbers of 2001, which keeps them apart from this year's numbering.
  for (int i = 0; i < pastCap(); ++i)
    sql("insert into public.plan_rfqs (organization_id, rfq_number) values ($1::uuid, $2)",
        {org_, "RFQ-2001-" + std::to_string(i)});
  // The rows inserted here plus the one RFQ made through the service.
  EXPECT_EQ(wait(service().listRfqs()).size(), static_cast<std::size_t>(pastCap() + 1));
  const auto rfq = wait(service().getRfq(rfqId));
  ASSERT_TRUE(rfq);
  ASSERT_EQ(rfq->lines.size(), lines.size());
  // Comparing the last line's part shows that the tail past the cap arrived and that it is still
  // last.
  EXPECT_EQ(rfq->lines.back().partId.value_or(0), lines.back().part.id) << "in the order made";
}

}  // namespace
}  // namespace app
