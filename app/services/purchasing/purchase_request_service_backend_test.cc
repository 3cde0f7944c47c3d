// Purchase requests against the local backend: the creators, the purchasing list, approval by
// owners and admins only (also over REST), and conversion into purchase orders, once.
#include "app/services/purchasing/purchase_request_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/online_lookup/vendor_quote_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

using supabase::testing::wait;

// The parse result is dereferenced without a check, so pass only amounts that parse.
Money m(const char* text) { return *Money::parse(text); }

// Shared fixture: service calls go through the app as the signed-in user, while the helpers below
// read and write the tables with SQL. Checks therefore compare stored rows, not what the service
// reports about itself. Names, counts and orders are looked up within org_.
class PurchaseRequestServiceBackendTest : public testing::OwnerBackendTest {
 protected:
  // The second organization is there for the test that checks another organization's request stays
  // out of the open list.
  PurchaseRequestServiceBackendTest()
      : OwnerBackendTest({.tag = "preq", .organization = "Requesters", .otherOrganization = true}) {}

  static PurchaseRequestService& service() { return PurchaseRequestService::instance(); }

  // The id comes back as text and is parsed here, since the service takes suppliers as integers
  // while SQL parameters are strings.
  std::int64_t newSupplier(const std::string& name) {
    return std::stoll(value(
        "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, $2) "
        "returning id::text",
        {org_, name}));
  }
  std::int64_t newPart(const std::string& number) {
    return std::stoll(value(
        "insert into public.parts (organization_id, part_number, description, is_active) "
        "values ($1::uuid, $2, 'part ' || $2, true) returning id::text",
        {org_, number}));
  }
  // Returns JSON null when the request does not exist. The total goes through float8 so that
  // trailing zeros drop out and tests can compare plain text: 20.00 reads "20" and 8.20 reads
  // "8.2". Ids are cast to text to compare with std::to_string and ownerId_.
  base::Json request(std::int64_t id) {
    const auto rows = sql(
        "select status, notes, total_amount::float8::text as total, supplier_id::text as supplier, "
        "affiliate_url, requested_by::text as requested_by, approved_by::text as approved_by "
        "from public.purchase_requests where id = $1",
        {std::to_string(id)});
    return rows.empty() ? base::Json(nullptr) : rows[0];
  }
  // Ordering by id makes an index mean the order of insertion, which the tests rely on when they
  // read items(id)[1].
  base::Json items(std::int64_t id) {
    return sql(
        "select description, quantity::text as quantity, unit_price::float8::text as price, "
        "part_id::text as part, affiliate_url from public.purchase_request_items "
        "where purchase_request_id = $1 order by id",
        {std::to_string(id)});
  }
  // A table name cannot be a bound parameter, so it is joined into the statement. Pass a literal
  // name of a table that has an organization_id column.
  std::string count(const std::string& table) {
    return value("select count(*)::text from public." + table + " where organization_id = $1",
                 {org_});
  }
  // The ids of the pending purchasing-list requests by their notes.
  std::int64_t listRequest(const std::string& notes) {
    // The status filter matters: once a list is approved, a new one may carry the same notes, and
    // the lookup must find the new one.
    return std::stoll(value(
        "select id::text from public.purchase_requests where organization_id = $1 and notes = $2 "
        "and status = 'pending_approval'",
        {org_, notes}));
  }
  // Dereferences the result, which is empty when no organization is set, so call it before a test
  // clears the organization context. The request starts out pending approval.
  std::int64_t buyRequest(const std::string& title, const char* price = "10") {
    return *wait(service().createBuyRequest("other", m(price), "needed", title));
  }
  // Hands the id back so that creating and approving can be nested in one expression. The check is
  // an EXPECT because gtest's fatal assertions need a function returning void.
  std::int64_t approved(std::int64_t id, std::int64_t supplier) {
    EXPECT_EQ(wait(service().approve(id, supplier)), std::nullopt);
    return id;
  }
  // Ordered by id, so index 0 is the order created first; the tests on grouping depend on this to
  // check the sequence of creation.
  base::Json orders() {
    return sql(
        "select id, supplier_id::text as supplier, notes, total_amount::text as total, status "
        "from public.purchase_orders where organization_id = $1 order by id",
        {org_});
  }
  base::Json orderLines(const std::string& orderId) {
    return sql(
        "select description, quantity::text as quantity, unit_price::float8::text as price, "
        "part_id::text as part from public.purchase_order_items where purchase_order_id = "
        "$1::bigint order by id",
        {orderId});
  }
  // Builds a line without a part number or coupon; a test that needs a coupon sets it afterwards.
  PurchaseLine line(std::string description, double quantity, const char* price,
                    std::optional<std::int64_t> part = std::nullopt,
                    std::optional<std::int64_t> supplier = std::nullopt,
                    std::optional<std::string> link = std::nullopt) {
    PurchaseLine l;
    l.description = std::move(description);
    l.quantity = quantity;
    l.unitPrice = m(price);
    l.partId = part;
    l.supplierId = supplier;
    l.affiliateUrl = std::move(link);
    // Reads the stored link, not the parameter, which the line before has moved from.
    l.asin = PurchasingList::asinIn(l.affiliateUrl);
    return l;
  }
};

// Adding a line that matches one on the list raises its quantity and takes over the newer price
// and description. Here 2 at 5.00 and then 3 at 4.00 become 5 at 4.00, so the total is 20 and not
// the 22 that the two additions would sum to.
TEST_F(PurchaseRequestServiceBackendTest, ThePurchasingListMergesLinesAndKeepsItsTotal) {
  const std::int64_t part = newPart("HB-10");
  ASSERT_EQ(wait(service().addToPurchasingList(line("Hex bolt", 2, "5.00", part))).error,
            std::nullopt);
  ASSERT_EQ(wait(service().addToPurchasingList(line("Hex bolt M10", 3, "4.00", part))).error,
            std::nullopt);
  const std::int64_t id = listRequest("Purchasing list");
  const auto lines = items(id);
  // Fatal, because the next lines index into the result.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["quantity"], "5");
  EXPECT_EQ(lines[0]["price"], "4");
  EXPECT_EQ(lines[0]["description"], "Hex bolt M10");
  EXPECT_EQ(request(id)["total"], "20");
  EXPECT_TRUE(request(id)["affiliate_url"].is_null());
  EXPECT_EQ(request(id)["requested_by"], ownerId_);

  // A free line matches apart from case and blanks; with a coupon only the same coupon.
  wait(service().addToPurchasingList(line("Gloves", 1, "3")));
  wait(service().addToPurchasingList(line("  GLOVES ", 1, "3")));
  // The coupon is part of what makes lines equal, so these gloves start a line of their own beside
  // the ones without a coupon, and adding the same coupon twice merges into it.
  auto coupon = line("Gloves", 1, "2");
  coupon.couponCode = "SAVE10";
  wait(service().addToPurchasingList(coupon));
  wait(service().addToPurchasingList(coupon));
  const auto all = items(id);
  ASSERT_EQ(all.size(), 3u);
  // The latest spelling is stored as typed, blanks included; trimming and case folding serve only
  // the comparison.
  EXPECT_EQ(all[1]["description"], "  GLOVES ");
  EXPECT_EQ(all[1]["quantity"], "2");
  EXPECT_EQ(all[2]["description"], "Gloves · Coupon SAVE10");
  EXPECT_EQ(all[2]["quantity"], "2");
  // Bolts 5 x 4, gloves 2 x 3 and coupon gloves 2 x 2 give 20 + 6 + 4 = 30.
  EXPECT_EQ(request(id)["total"], "30");
  // The coupon is stored inside the description, after " · Coupon ", so this checks that reading
  // the lines back recovers it as a separate value.
  const auto readBack = wait(service().linesFor(id));
  ASSERT_EQ(readBack.size(), 3u);
  EXPECT_EQ(readBack[2].couponCode, "SAVE10");
}

// Pending lists are told apart by their notes, which name the supplier when there is one. Three
// additions for two suppliers and no supplier must give three requests.
TEST_F(PurchaseRequestServiceBackendTest, OneListPerSupplierAndANewOneAfterApproval) {
  const std::int64_t four = newSupplier("Four"), nine = newSupplier("Nine");
  const std::int64_t part = newPart("P-1");
  const auto saved = wait(service().addToPurchasingList(line("Pump", 1, "40", part, four)));
  EXPECT_TRUE(saved.vendorSaved);
  wait(service().addToPurchasingList(line("Valve", 1, "9", std::nullopt, nine)));
  wait(service().addToPurchasingList(line("Tape", 1, "1")));
  const std::string fourNotes = "Purchasing list · supplier " + std::to_string(four);
  const std::int64_t fourList = listRequest(fourNotes);
  EXPECT_EQ(request(fourList)["supplier"], std::to_string(four));
  // The id is not needed; the call is made to look up the second supplier's list by its notes.
  listRequest("Purchasing list · supplier " + std::to_string(nine));
  const std::int64_t plain = listRequest("Purchasing list");
  EXPECT_EQ(count("purchase_requests"), "3");

  // The vendor is remembered once, as the part's only preferred supplier at that price.
  wait(service().addToPurchasingList(line("Pump", 1, "38", part, four)));
  // All rows of the part are joined into one string, so a second supplier row would show up as an
  // extra entry after a comma. The price has moved from 40 to 38 with the second addition, and the
  // quote date must be today's in UTC.
  EXPECT_EQ(value("select string_agg(supplier_id || ':' || preferred || ':' || unit_price::float8 || ':' "
                  "|| price_source || ':' || (price_quoted_at = (now() at time zone 'UTC')::date),"
                  " ',') from public.part_suppliers where part_id = $1",
                  {std::to_string(part)}),
            std::to_string(four) + ":true:38:confirmed:true");
  // A line with neither part id nor part number gives no part to remember the vendor for. The line
  // is still added, but vendorSaved stays false.
  EXPECT_FALSE(wait(service().addToPurchasingList(line("Free", 1, "5", std::nullopt, four)))
                   .vendorSaved);

  // Approval closes the list to further additions: the next "Tape" must open a new request and
  // leave the approved one with its single line, or approved purchases could grow afterwards.
  approved(plain, four);
  wait(service().addToPurchasingList(line("Tape", 1, "1")));
  EXPECT_NE(listRequest("Purchasing list"), plain);
  EXPECT_EQ(items(plain).size(), 1u);
}

// Part numbers are matched as whole text, apart from case and surrounding blanks, although they
// may contain characters that a LIKE pattern treats as wildcards.
TEST_F(PurchaseRequestServiceBackendTest, AVendorIsRememberedByPartNumberInAnyCaseOnly) {
  const std::int64_t supplier = newSupplier("Harbor");
  const std::int64_t part = newPart("HB_10%");
  // A decoy: read as a pattern, "hb_10%" would match this number too, with "_" standing for the X
  // and "%" for the rest.
  newPart("HBX10-other");
  auto& quotes = VendorQuoteService::instance();
  EXPECT_EQ(wait(quotes.partIdForNumber(" hb_10% ")), part);
  // The number's own "_" and "%" match only themselves, and "*" is no wildcard either.
  EXPECT_EQ(wait(quotes.partIdForNumber("HBX10%")), std::nullopt);
  // As a pattern this would match every part of the organization.
  EXPECT_EQ(wait(quotes.partIdForNumber("%")), std::nullopt);
  // PostgREST accepts "*" in place of "%" in its like filters, so it needs the same care as the
  // SQL wildcards.
  EXPECT_EQ(wait(quotes.partIdForNumber("HB*10%")), std::nullopt);
  // The part may be given by id or by number. The three calls cover a number that resolves, a
  // price of 0, which is not remembered, and a number that no part has.
  EXPECT_TRUE(wait(quotes.remember(std::nullopt, "hb_10%", supplier, m("12.5"))));
  EXPECT_FALSE(wait(quotes.remember(part, std::nullopt, supplier, m("0"))));
  EXPECT_FALSE(wait(quotes.remember(std::nullopt, "missing", supplier, m("3"))));
  // The two refused calls must not have added or changed a preferred row.
  EXPECT_EQ(value("select count(*)::text from public.part_suppliers where part_id = $1 and "
                  "preferred",
                  {std::to_string(part)}),
            "1");
}

// Builds one part with four vendors that differ in price, lead time, approval and name, then
// checks the ranking and the marks on each offer.
TEST_F(PurchaseRequestServiceBackendTest, VendorPricesOfAPartReadRankedWithTheirMarks) {
  const std::int64_t part = newPart("Pump-7");
  const std::int64_t acme = newSupplier("  Acme Supply ");
  const std::int64_t unnamed = newSupplier("");
  const std::int64_t harbor = newSupplier("Harbor");
  const std::int64_t free = newSupplier("Gratis");
  // newSupplier takes a string and cannot insert a null name, so the name is cleared afterwards.
  // Such a vendor is shown as "Vendor " and its id.
  sql("update public.supplier set supplier_name = null where id = $1", {std::to_string(unnamed)});
  // The run of blanks and the line break must collapse to single blanks in the shipping hint read
  // back below.
  sql("update public.supplier set supplier_notes = 'Free   shipping for\nmembers over $50' "
      "where id = $1",
      {std::to_string(harbor)});
  sql("insert into public.approved_suppliers (organization_id, supplier_id) values ($1, $2)",
      {org_, std::to_string(unnamed)});
  // An empty lead time is turned into null by nullif, which makes it "unknown" rather than 0 days.
  const auto link = [&](std::int64_t supplier, const char* price, const char* lead) {
    sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, unit_price, "
        "lead_time_days) values ($1, $2, $3, $4::numeric, nullif($5, '')::bigint)",
        {org_, std::to_string(part), std::to_string(supplier), price, lead});
  };
  link(unnamed, "20", "3");
  link(harbor, "20", "");
  link(free, "0", "1");
  link(acme, "25", "9");
  auto& quotes = VendorQuoteService::instance();
  // Makes acme the preferred vendor at a confirmed price. At 25 it still ranks behind the two
  // offers at 20, which shows that being preferred does not move a vendor up the ranking.
  ASSERT_TRUE(wait(quotes.remember(part, std::nullopt, acme, m("25"))));

  const auto found = wait(quotes.forPartNumber(" pump-7 "));
  EXPECT_EQ(found.partId, part);
  ASSERT_EQ(found.prices.size(), 3u);  // a price of 0 is not offered
  const auto& first = found.prices[0];
  EXPECT_EQ(first.supplierName, "Vendor " + std::to_string(unnamed));
  EXPECT_TRUE(first.approved);
  EXPECT_EQ(first.leadTimeDays, 3);
  // Demoted by the remembered choice: still approved for the part, at a confirmed price.
  EXPECT_TRUE(first.confirmedPrice && first.approvedForPart && !first.preferred);
  EXPECT_EQ(found.prices[1].supplierName, "Harbor");
  EXPECT_EQ(found.prices[1].shippingHint, "Free shipping for members over $50");
  const auto& saved = found.prices[2];
  EXPECT_EQ(saved.supplierName, "Acme Supply");
  EXPECT_TRUE(saved.preferred && saved.confirmedPrice && saved.approvedForPart);
  // The default choice goes to the preferred vendor even though it is ranked last here, so ranking
  // and preselection must not be treated as the same thing.
  EXPECT_EQ(PurchasingList::defaultChoice(found.prices, {})->supplierId, acme);

  const std::int64_t bare = newPart("Bare-1");
  // An unknown number gives no part id, whereas a known part without vendors gives its id and an
  // empty price list. Callers can tell the two cases apart.
  EXPECT_EQ(wait(quotes.forPartNumber("Nope-1")).partId, std::nullopt);
  const auto unpriced = wait(quotes.forPartNumber("bare-1"));
  EXPECT_EQ(unpriced.partId, bare);
  EXPECT_TRUE(unpriced.prices.empty());
}

// While no line has an Amazon product id, the request carries the first product link. As soon as
// one has, a cart link built from such lines replaces it.
TEST_F(PurchaseRequestServiceBackendTest, TheListCarriesACartLinkElseTheFirstProductLink) {
  wait(service().addToPurchasingList(line("Plain", 1, "1", std::nullopt, std::nullopt,
                                          "https://shop.test/plain")));
  const std::int64_t id = listRequest("Purchasing list");
  EXPECT_EQ(request(id)["affiliate_url"], "https://shop.test/plain");
  wait(service().addToPurchasingList(line("Cable", 2.4, "3", std::nullopt, std::nullopt,
                                          "https://www.amazon.com/dp/B00ABC1234")));
  // The shop.test line has no ASIN and is left out of the cart, so numbering starts at ASIN.1 with
  // the cable. Its quantity of 2.4 becomes a whole 2 in the link.
  EXPECT_EQ(request(id)["affiliate_url"],
            "https://www.amazon.com/gp/aws/cart/add.html?AssociateTag=baltrune&ASIN.1=B00ABC1234&"
            "Quantity.1=2");
  // The total keeps the fraction that the cart link drops: 1 x 1 + 2.4 x 3 = 8.2.
  EXPECT_EQ(request(id)["total"], "8.2");
}

// Both additions are started before either is waited for. Were they to look for the list or the
// line independently, each could find nothing and create its own; one request with one line of 1 +
// 2 = 3 shows that they are brought together.
TEST_F(PurchaseRequestServiceBackendTest, AdditionsAtOnceMakeOneRequestAndOneLine) {
  auto first = service().addToPurchasingList(line("Washer", 1, "1"));
  auto second = service().addToPurchasingList(line("washer", 2, "1"));
  EXPECT_EQ(wait(std::move(first)).error, std::nullopt);
  EXPECT_EQ(wait(std::move(second)).error, std::nullopt);
  EXPECT_EQ(count("purchase_requests"), "1");
  const auto lines = items(listRequest("Purchasing list"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["quantity"], "3");

  // Without an organization the addition is refused with a message in the result, not by an
  // exception.
  AuthService::instance().setOrganizationContext(std::nullopt);
  const auto refused = wait(service().addToPurchasingList(line("Washer", 1, "1")));
  EXPECT_EQ(refused.error, "Sign in to add this to the purchasing list.");
  EXPECT_FALSE(refused.vendorSaved);
}

// Covers the three creators: a buy request, shortage items and the weekly list. Each stores a
// request with its lines, and a refused write must leave nothing, which the counts of requests
// check.
TEST_F(PurchaseRequestServiceBackendTest, CreatorsWriteTheRequestWithItsLinesOrNothing) {
  // The quotes, percent sign and emoji check that free text is stored unchanged. A price of 0 adds
  // no cost line to the notes, and the title is trimmed before it becomes the line's description.
  const auto id = wait(service().createBuyRequest(
      "special_tool", m("0"), "He said \"now\" · 100% 🔧", "  Torque wrench  "));
  ASSERT_TRUE(id);
  EXPECT_EQ(request(*id)["notes"], "Buy request · Special tool\nReason: He said \"now\" · 100% 🔧");
  EXPECT_EQ(request(*id)["total"], "0");
  EXPECT_EQ(request(*id)["status"], "pending_approval");
  const auto lines = items(*id);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["description"], "Torque wrench");
  EXPECT_EQ(lines[0]["quantity"], "1");
  EXPECT_EQ(lines[0]["price"], "0");

  // A line the backend refuses leaves no request behind (only this organization's lines are
  // refused, as other tests write lines at the same time).
  const std::string refuse = "refuse_line_" + std::to_string(*id);
  // The organization id is written into the function's body because a body in $$ quotes cannot
  // take bound parameters.
  sql("create function public." + refuse + "() returns trigger language plpgsql as $$ begin "
      "if new.organization_id = '" + org_ + "' then raise exception 'refused line'; end if; "
      "return new; end $$");
  sql("create trigger " + refuse + " before insert on public.purchase_request_items "
      "for each row execute function public." + refuse + "()");
  // Not a fatal assertion, so the trigger and function below are dropped even when the expected
  // exception does not come; left in place, they would go on refusing this organization's lines.
  EXPECT_ANY_THROW(wait(service().createBuyRequest("vehicle", m("900"), "van", "Van")));
  // The trigger goes first, as PostgreSQL will not drop a function that a trigger still depends
  // on.
  sql("drop trigger " + refuse + " on public.purchase_request_items");
  sql("drop function public." + refuse + "()");
  // Still just the torque wrench request; the one for the van is gone together with its refused
  // line.
  EXPECT_EQ(count("purchase_requests"), "1");

  const std::int64_t part = newPart("S-1");
  const std::int64_t shortage = wait(service().createFromShortageItems(
      {{.partId = part, .description = "Seal", .quantity = 4, .unitPrice = m("2.5"),
        .leadTimeDays = 6},
       {.description = "Grease", .quantity = 2}},
      "From ATP shortages · 2026-12-19"));
  // Seal gives 4 x 2.5 = 10, and grease, which has no price, is stored at 0 and adds nothing.
  EXPECT_EQ(request(shortage)["total"], "10");
  EXPECT_EQ(items(shortage)[1]["price"], "0");
  EXPECT_EQ(value("select lead_time_days::text from public.purchase_request_items where "
                  "purchase_request_id = $1 and part_id is not null",
                  {std::to_string(shortage)}),
            "6");
  // 1e400 is beyond the range of a double, so strtod returns infinity. Such a quantity must be
  // refused, and the count of 3 further down confirms that no request was left behind.
  const double inf = std::strtod("1e400", nullptr);
  EXPECT_ANY_THROW(wait(service().createFromShortageItems({{.description = "x", .quantity = inf}},
                                                          std::nullopt)));

  // The estimated cost is for the whole line, so the unit price is 10 / 4 = 2.5. Reasons are
  // appended to the label after " · ".
  BuyWeekLine week;
  week.label = "Studs";
  week.quantity = 4;
  week.estimatedCost = 10;
  week.reasons = {"Short"};
  // The same line without cost and reasons: it is stored at price 0 under its bare label.
  BuyWeekLine free = week;
  free.label = "Nails";
  free.estimatedCost.reset();
  free.reasons.clear();
  const std::int64_t weekly = wait(service().createFromBuyWeek({week, free}));
  EXPECT_EQ(request(weekly)["notes"], "Buy this week · plant");
  const auto weekLines = items(weekly);
  EXPECT_EQ(weekLines[0]["description"], "Studs · Short");
  EXPECT_EQ(weekLines[0]["price"], "2.5");
  EXPECT_EQ(weekLines[1]["description"], "Nails");
  EXPECT_EQ(weekLines[1]["price"], "0");
  // The buy request, the shortage request and the weekly request.
  EXPECT_EQ(count("purchase_requests"), "3");

  // A try block rather than EXPECT_THROW, because the message itself is part of what is checked.
  try {
    wait(service().createFromBuyWeek({}));
    ADD_FAILURE() << "an empty week was written";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Nothing to buy this week.");
  }
  AuthService::instance().setOrganizationContext(std::nullopt);
  // The creators differ without an organization: a buy request comes back empty, while shortage
  // items throw.
  EXPECT_EQ(wait(service().createBuyRequest("other", std::nullopt, "r", "t")), std::nullopt);
  try {
    // The empty item list is not what is refused here; with an organization set, a request without
    // lines can be created.
    wait(service().createFromShortageItems({}, std::nullopt));
    ADD_FAILURE() << "written without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Organization required to create purchase request.");
  }
  EXPECT_EQ(count("purchase_requests"), "3");
}

// The role is checked twice, by the app, which answers with a message, and by the backend, which
// fails the call. The test passes each layer separately and then checks that neither attempt
// changed the row.
TEST_F(PurchaseRequestServiceBackendTest, OnlyOwnersAndAdminsApproveAlsoOverRest) {
  const std::int64_t supplier = newSupplier("Harbor");
  const std::int64_t id = buyRequest("Drill");
  actAs("member");
  EXPECT_EQ(wait(service().approve(id, supplier)), "Only admins can approve purchases.");
  signInMember("tech", "technician");
  EXPECT_EQ(wait(service().approve(id, supplier)), "Only admins can approve purchases.");
  // A technician's own client asked straight, past the app's check.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = org_, .role = "admin"});
  // The context now claims admin while the signed-in user is still the technician. The app's check
  // passes, so the exception shows the backend deciding by the real user.
  EXPECT_ANY_THROW(wait(service().approve(id, supplier)));
  auto direct = SupaLoom::client()->from("purchase_requests");
  // The same change sent as a plain table update, to show that going round the service does not
  // help.
  direct.update({{"status", "approved"}, {"supplier_id", supplier}}).eq("id", id);
  EXPECT_ANY_THROW(wait(direct.execute()));
  EXPECT_EQ(request(id)["status"], "pending_approval");
  EXPECT_TRUE(request(id)["supplier"].is_null());

  signInOwner();
  approved(id, supplier);
  EXPECT_EQ(request(id)["status"], "approved");
  EXPECT_EQ(request(id)["approved_by"], ownerId_);
  EXPECT_EQ(request(id)["supplier"], std::to_string(supplier));

  // Ordered is final: approving it again would order it twice.
  EXPECT_EQ(wait(service().convertToPurchaseOrder(id)), std::nullopt);
  EXPECT_EQ(wait(service().approve(id, supplier)), "Request already ordered.");
  // Even the owner cannot move an ordered request back to approved, since it could then be
  // converted a second time.
  auto back = SupaLoom::client()->from("purchase_requests");
  back.update({{"status", "approved"}}).eq("id", id);
  EXPECT_ANY_THROW(wait(back.execute()));
  EXPECT_EQ(request(id)["status"], "ordered");
  EXPECT_EQ(wait(service().convertToPurchaseOrder(id)), "Request must be approved first.");
  EXPECT_EQ(orders().size(), 1u);
}

// Converting a single request copies its lines one to one. "Kit" and "kit" stay two lines, unlike
// in the grouped conversion, where lines may merge.
TEST_F(PurchaseRequestServiceBackendTest, OneRequestBecomesOneOrderWithItsLines) {
  const std::int64_t supplier = newSupplier("Harbor");
  const std::int64_t part = newPart("K-1");
  const std::int64_t pending = buyRequest("Kit");
  EXPECT_EQ(wait(service().convertToPurchaseOrder(pending)), "Request must be approved first.");

  const std::int64_t id = wait(service().createFromShortageItems(
      {{.partId = part, .description = "Kit", .quantity = 2, .unitPrice = m("7.25")},
       {.description = "kit", .quantity = 1, .unitPrice = m("1")}},
      "shortage"));
  approved(id, supplier);
  EXPECT_EQ(wait(service().convertToPurchaseOrder(id)), std::nullopt);
  const auto made = orders();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]["notes"], "From purchase request #" + std::to_string(id));
  EXPECT_EQ(made[0]["supplier"], std::to_string(supplier));
  EXPECT_EQ(made[0]["status"], "draft");
  const auto lines = orderLines(made[0]["id"].get<std::string>());
  ASSERT_EQ(lines.size(), 2u) << "no merging of one request's lines";
  EXPECT_EQ(lines[0]["part"], std::to_string(part));
  EXPECT_EQ(request(id)["status"], "ordered");
  // The one request left open is the pending kit from the start of the test; the ordered one has
  // dropped out.
  EXPECT_TRUE(wait(service().listOpen()).size() == 1u);
}

// Two approved requests for the same supplier become one order, with the lines for the same part
// merged and both requests marked ordered.
TEST_F(PurchaseRequestServiceBackendTest, GroupedConversionMergesOneOrderPerSupplier) {
  const std::int64_t seven = newSupplier("Seven");
  const std::int64_t part = newPart("P-5");
  const std::int64_t older = wait(service().createFromShortageItems(
      {{.partId = part, .description = "Part 5", .quantity = 6, .unitPrice = m("12.00")},
       {.description = "Gloves", .quantity = 1, .unitPrice = m("4")}},
      "older"));
  const std::int64_t newer = wait(service().createFromShortageItems(
      {{.partId = part, .description = "Part 5", .quantity = 2, .unitPrice = m("10.00")}},
      "newer"));
  approved(older, seven);
  approved(newer, seven);
  EXPECT_EQ(wait(service().convertApprovedRequestsGroupedBySupplier()),
            "Created 1 purchase order from 2 requests (grouped by supplier).");
  const auto made = orders();
  ASSERT_EQ(made.size(), 1u);
  // Requests are taken newest first, in the notes as well as in the lines.
  EXPECT_EQ(made[0]["notes"], "From purchase requests #" + std::to_string(newer) + ", #" +
                                  std::to_string(older));
  const auto lines = orderLines(made[0]["id"].get<std::string>());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["part"], std::to_string(part));
  // Quantities add up and the price is weighted by quantity: (2 x 10 + 6 x 12) / 8 = 92 / 8 =
  // 11.5, so the order's value equals that of the two requests.
  EXPECT_EQ(lines[0]["quantity"], "8");
  EXPECT_EQ(lines[0]["price"], "11.5");
  EXPECT_EQ(lines[1]["description"], "Gloves");
  EXPECT_EQ(request(older)["status"], "ordered");
  EXPECT_EQ(request(newer)["status"], "ordered");
  // A second run finds nothing approved, so repeating the conversion creates no further order.
  EXPECT_EQ(wait(service().convertApprovedRequestsGroupedBySupplier()),
            "Error: No approved requests with a supplier. Approve requests and pick a supplier "
            "first.");
}

TEST_F(PurchaseRequestServiceBackendTest, ThreeSuppliersThreeOrdersNewestSupplierFirst) {
  const std::int64_t a = newSupplier("A"), b = newSupplier("B"), c = newSupplier("C");
  // Created in the sequence c, b, a, which makes the request for a the newest, and its order is
  // the first one made.
  approved(buyRequest("for c"), c);
  approved(buyRequest("for b"), b);
  approved(buyRequest("for a"), a);
  EXPECT_EQ(wait(service().convertApprovedRequestsGroupedBySupplier()),
            "Created 3 purchase orders from 3 requests (grouped by supplier).");
  const auto made = orders();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0]["supplier"], std::to_string(a));
  EXPECT_EQ(made[2]["supplier"], std::to_string(c));
}

TEST_F(PurchaseRequestServiceBackendTest, GroupsWithoutLinesAreSkippedAndStayApproved) {
  const std::int64_t a = newSupplier("A"), b = newSupplier("B");
  // With an organization set, an empty item list is accepted and gives a request without lines,
  // which can be approved like any other.
  const std::int64_t empty = approved(wait(service().createFromShortageItems({}, "none")), a);
  EXPECT_EQ(wait(service().convertApprovedRequestsGroupedBySupplier()),
            "Error: Approved requests had no line items.");
  EXPECT_EQ(request(empty)["status"], "approved");
  const std::int64_t full = approved(buyRequest("Saw"), b);
  // The skipped request is not counted, hence "1 request", and it keeps its approved status
  // instead of being marked ordered with nothing bought.
  EXPECT_EQ(wait(service().convertApprovedRequestsGroupedBySupplier()),
            "Created 1 purchase order from 1 request (grouped by supplier).");
  EXPECT_EQ(request(empty)["status"], "approved");
  EXPECT_EQ(request(full)["status"], "ordered");

  // Approved without a supplier: only REST as an owner could make one.
  sql("update public.purchase_requests set supplier_id = null where id = $1",
      {std::to_string(empty)});
  EXPECT_EQ(wait(service().convertToPurchaseOrder(empty)),
            "Select a supplier before creating PO.");
  // The request is still approved, but without a supplier it belongs to no group, so the answer is
  // the same as with no approved requests.
  EXPECT_EQ(wait(service().convertApprovedRequestsGroupedBySupplier()),
            "Error: No approved requests with a supplier. Approve requests and pick a supplier "
            "first.");
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(service().convertApprovedRequestsGroupedBySupplier()), "Error: Not signed in.");
}

// All three conversions are started before any is waited for, so they compete for the same
// request. Whichever wins, there must be one order.
TEST_F(PurchaseRequestServiceBackendTest, TwoConversionsAtOnceMakeOneOrder) {
  const std::int64_t supplier = newSupplier("Harbor");
  const std::int64_t id = approved(buyRequest("Grinder"), supplier);
  auto first = service().convertApprovedRequestsGroupedBySupplier();
  auto second = service().convertApprovedRequestsGroupedBySupplier();
  auto single = service().convertToPurchaseOrder(id);
  const std::string a = wait(std::move(first)), b = wait(std::move(second));
  const auto c = wait(std::move(single));
  // Which call succeeds depends on timing, so the three answers are not checked but printed if the
  // count is wrong. An empty answer from the single conversion means that it made the order.
  EXPECT_EQ(orders().size(), 1u) << a << " / " << b << " / " << c.value_or("ordered");
  EXPECT_EQ(request(id)["status"], "ordered");
}

// Pending and approved requests both count as open. The ordered "four" and the other
// organization's "theirs" must be missing from the list.
TEST_F(PurchaseRequestServiceBackendTest, OpenRequestsAreTheOrganizationsNewestFirst) {
  const std::int64_t supplier = newSupplier("Harbor");
  const std::int64_t first = buyRequest("one");
  const std::int64_t second = approved(buyRequest("two"), supplier);
  const std::int64_t third = buyRequest("three");
  ASSERT_EQ(wait(service().convertToPurchaseOrder(approved(buyRequest("four"), supplier))),
            std::nullopt);
  sql("insert into public.purchase_requests (organization_id, notes) values ($1::uuid, 'theirs')",
      {otherOrg_});
  std::vector<std::int64_t> ids;
  const std::vector<base::Json> open = wait(service().listOpen());
  for (const auto& row : open) ids.push_back(row["id"].get<std::int64_t>());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{third, second, first}));
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service().listOpen()).empty());
}

// The app reads through the server that caps each answer at a few rows.
class PurchaseRequestRowCapTest : public testing::RowCapped<PurchaseRequestServiceBackendTest> {
 protected:
  // A request of `count` lines "<name> 1" ... each of quantity 1 at 2.00.
  std::int64_t requestOf(const std::string& name, int count) {
    // The number in each description keeps the lines distinct, so that a grouped conversion has
    // nothing to merge and line counts stay predictable.
    std::vector<ShortageItem> lines;
    for (int i = 1; i <= count; ++i)
      lines.push_back(
          {.description = name + " " + std::to_string(i), .quantity = 1, .unitPrice = m("2.00")});
    return wait(service().createFromShortageItems(lines, name));
  }
  // The number of lines of the organization's order made as the `n`th (from 0).
  std::size_t linesOfOrder(std::size_t n) {
    // Expects the wanted order to be the latest one made. If it is missing the function returns 0
    // instead of indexing past the end, so the test fails with a readable count.
    const auto made = orders();
    EXPECT_EQ(made.size(), n + 1);
    return made.size() <= n ? 0 : orderLines(made[n]["id"].get<std::string>()).size();
  }
};

// A read that stopped at the cap would order only part of a request and still mark it ordered, so
// the lines, the total and the status are all checked with more rows than one answer holds.
TEST_F(PurchaseRequestRowCapTest, EveryLinePastTheRowCapReachesTheOrder) {
  const std::int64_t supplier = newSupplier("Harbor");
  const std::int64_t one = approved(requestOf("Bolt", pastCap()), supplier);
  EXPECT_EQ(wait(service().convertToPurchaseOrder(one)), std::nullopt);
  EXPECT_EQ(linesOfOrder(0), static_cast<std::size_t>(pastCap()));
  // Each line is 1 at 2.00, so the total is twice the number of lines.
  EXPECT_EQ(orders()[0]["total"], std::to_string(2 * pastCap()));
  EXPECT_EQ(request(one)["status"], "ordered");

  // More approved requests than the cap, two lines each, grouped into one order.
  std::vector<std::int64_t> ids;
  // Running up to and including rowCap_ gives one request more than the cap. With a cap of 5 that
  // would be 6 requests and 12 lines, so both reads have to continue past the first answer.
  for (int i = 0; i <= rowCap_; ++i)
    ids.push_back(approved(requestOf("Nut " + std::to_string(i), 2), supplier));
  EXPECT_EQ(wait(service().convertApprovedRequestsGroupedBySupplier()),
            "Created 1 purchase order from " + std::to_string(ids.size()) +
                " requests (grouped by supplier).");
  // Index 1, as the order from the first half of the test is at 0.
  EXPECT_EQ(linesOfOrder(1), 2 * ids.size());
  for (const auto id : ids) EXPECT_EQ(request(id)["status"], "ordered") << id;
}

TEST_F(PurchaseRequestRowCapTest, OpenRequestsAndTheListsTotalGoPastTheRowCap) {
  std::vector<std::int64_t> open;
  // Inserting at the front builds the expected list newest first.
  for (int i = 0; i < pastCap(); ++i)
    open.insert(open.begin(), buyRequest("Buy " + std::to_string(i)));
  std::vector<std::int64_t> listed;
  const std::vector<base::Json> rows = wait(service().listOpen());
  for (const auto& row : rows) listed.push_back(row["id"].get<std::int64_t>());
  EXPECT_EQ(listed, open);  // newest first

  // Lines priced 1.00, 2.00, ...: the total counts every one of them.
  int sum = 0;
  for (int i = 1; i <= pastCap(); ++i) {
    // The text from std::to_string lives until the end of the full expression, and line() parses
    // the price before that.
    ASSERT_EQ(wait(service().addToPurchasingList(
                       line("Item " + std::to_string(i), 1, std::to_string(i).c_str())))
                  .error,
              std::nullopt);
    sum += i;
  }
  const std::int64_t list = listRequest("Purchasing list");
  EXPECT_EQ(wait(service().linesFor(list)).size(), static_cast<std::size_t>(pastCap()));
  // With 4 lines the total would be 1 + 2 + 3 + 4 = 10; a sum over a capped read would come out
  // lower.
  EXPECT_EQ(request(list)["total"], std::to_string(sum));
}

}  // namespace
}  // namespace app
