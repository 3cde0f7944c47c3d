// Returns and the warranty lookup against the local backend: numbers and first status from the
// backend per organization, status moves and their stamps, machines found by serial only in the
// organization, and the warranty of machines before and after they ship.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/services/returns/rma_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/clock.h"
#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

using supabase::testing::wait;

// The second organization, otherOrg_, holds the rows that the tests expect the services not to
// reach.
class RmaBackendTest : public testing::OwnerBackendTest {
 protected:
  RmaBackendTest()
      : OwnerBackendTest({.tag = "rmas", .organization = "Pump Works", .otherOrganization = true}) {}

  // The column text goes straight into the SQL, so callers may pass an expression such as
  // "closed_at is null" and compare with "true". Reading the table directly checks what was
  // stored, apart from what the service returns.
  std::string col(std::int64_t id, const std::string& column) {
    return value("select " + column + "::text from public.rmas where id = $1::bigint",
                 {std::to_string(id)});
  }
  // A machine of the organization, shipped that many days ago (none: not shipped).
  std::string machine(const std::string& org, const std::string& serial,
                      std::optional<int> shippedDaysAgo, std::optional<int> months = std::nullopt) {
    // Empty strings stand for absent values. Without days the interval is NULL, which makes
    // shipped_at NULL; without months the warranty is 12. A given 0 is not empty, so it stays 0.
    return value(
        "insert into public.machines (organization_id, machine_serial, shipped_at, warranty_months) "
        "values ($1::uuid, $2, now() - make_interval(days => nullif($3, '')::int), "
        "coalesce(nullif($4, '')::int, 12)) returning id",
        {org, serial, shippedDaysAgo ? std::to_string(*shippedDaysAgo) : "",
         months ? std::to_string(*months) : ""});
  }

  RmaService& rmas = RmaService::instance();
  WarrantyService& warranty = WarrantyService::instance();
};

TEST_F(RmaBackendTest, TheBackendNumbersEachOrganizationsReturnsAndOpensThem) {
  const Rma first = wait(rmas.create({.partNumber = "PUMP-1"}));
  const Rma second = wait(rmas.create({.direction = RmaDirection::fromCustomer,
                                       .failureReason = RmaFailure::damagedInTransit,
                                       .failureDetail = "Cracked housing",
                                       .machineSerial = "SN-9",
                                       .partNumber = "VALVE-2",
                                       .serialNumber = "V-77",
                                       .underWarranty = true}));
  EXPECT_EQ(first.rmaNumber, "RMA-0001");
  EXPECT_EQ(second.rmaNumber, "RMA-0002");
  EXPECT_EQ(first.status, "open");
  // The first return gave only a part number, so this and the next checks cover defaults. An
  // unstated warranty stays unset, which is different from false.
  EXPECT_EQ(first.failureReason, RmaFailure::failedInTest);
  EXPECT_EQ(first.underWarranty, std::nullopt);
  EXPECT_EQ(col(first.id, "quantity"), "1");
  EXPECT_EQ(col(first.id, "created_by"), ownerId_);
  EXPECT_EQ(second.direction, RmaDirection::fromCustomer);
  EXPECT_EQ(second.underWarranty, true);
  EXPECT_EQ(col(second.id, "failure_detail"), "Cracked housing");

  // Neither the number nor the first status can be chosen, nor the number changed later.
  sql("insert into public.rmas (organization_id, rma_number, status) values ($1::uuid, 'RMA-0001', "
      "'closed')",
      {org_});
  // The direct insert asked for a number already taken and for a closed status, yet the row reads
  // RMA-0003 and open, so the rule holds outside the service too.
  EXPECT_EQ(value("select string_agg(rma_number || ' ' || status, ', ' order by id) "
                  "from public.rmas where organization_id = $1::uuid",
                  {org_}),
            "RMA-0001 open, RMA-0002 open, RMA-0003 open");
  sql("update public.rmas set rma_number = 'X' where id = $1::bigint", {std::to_string(first.id)});
  EXPECT_EQ(col(first.id, "rma_number"), "RMA-0001");
  sql("insert into public.rmas (organization_id) values ($1::uuid)", {otherOrg_});
  // The other organization starts again at 0001 although three numbers are already used, which
  // shows a separate count for each.
  EXPECT_EQ(value("select rma_number from public.rmas where organization_id = $1::uuid",
                  {otherOrg_}),
            "RMA-0001");

  const auto listed = wait(rmas.list());
  // Three includes the row inserted by SQL; a fourth would be the other organization's.
  ASSERT_EQ(listed.size(), 3u) << "another organization's return is not listed";
  EXPECT_EQ(listed.back().rmaNumber, "RMA-0001") << "newest first";

  // Cleared last because the calls above need an organization. Without one, listing gives an empty
  // result while creating fails.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(rmas.list()).empty());
  expectFailure([&] { wait(rmas.create({.partNumber = "X"})); }, "Organization required");
}

TEST_F(RmaBackendTest, StatusMovesStampWhatTheyRecord) {
  const Rma r = wait(rmas.create({.partNumber = "PUMP-1"}));
  const std::string id = std::to_string(r.id);
  wait(rmas.setStatus(r.id, "replaced"));
  // concat_ws skips NULLs, so the bare word "replaced" proves that the serial and both time stamps
  // are still unset.
  EXPECT_EQ(value("select concat_ws(',', status, replacement_serial, replacement_received_at, "
                  "closed_at) from public.rmas where id = $1::bigint",
                  {id}),
            "replaced");
  // Repeating the same status with a serial records the replacement and its receipt, but the
  // return is not closed by it.
  wait(rmas.setStatus(r.id, "replaced", std::nullopt, "P-2"));
  EXPECT_EQ(col(r.id, "replacement_serial"), "P-2");
  EXPECT_EQ(col(r.id, "replacement_received_at is not null"), "true");
  EXPECT_EQ(col(r.id, "closed_at is null"), "true");

  wait(rmas.setStatus(r.id, "credited", 125.5));
  EXPECT_EQ(col(r.id, "credit_amount"), "125.5");
  // The parentheses make the ::text that col appends apply to the whole comparison and not to the
  // interval alone.
  EXPECT_EQ(col(r.id, "(closed_at > now() - interval '1 minute')"), "true");
  const Rma credited = wait(rmas.list()).front();
  EXPECT_FALSE(credited.isOpen());
  EXPECT_EQ(credited.creditAmount, 125.5);

  // Another organization's return is not reached by its id.
  const std::string theirs =
      value("insert into public.rmas (organization_id) values ($1::uuid) returning id::text",
            {otherOrg_});
  // The move must throw, not quietly change nothing; the status is then read by SQL because the
  // service does not reach this row.
  EXPECT_THROW(wait(rmas.setStatus(std::stoll(theirs), "rejected")), RmaStateError);
  EXPECT_EQ(col(std::stoll(theirs), "status"), "open");
  // The offset picks an id far from those in use. It fails with the same error type as the other
  // organization's return.
  EXPECT_THROW(wait(rmas.setStatus(std::stoll(theirs) + 1000000, "rejected")), RmaStateError)
      << "a return that does not exist";
}

TEST_F(RmaBackendTest, EveryReturnIsListedPastTheServersRowCap) {
  // Each row is one minute older than the one before, so BULK-1 is the newest and the expected
  // order has no ties.
  sql("insert into public.rmas (organization_id, part_number, created_at) "
      "select $1::uuid, 'BULK-' || g, now() - g * interval '1 minute' "
      "from generate_series(1, 1100) g",
      {org_});
  const auto all = wait(rmas.list());
  ASSERT_EQ(all.size(), 1100u);
  EXPECT_EQ(all.front().partNumber, "BULK-1") << "newest first";
  EXPECT_EQ(all.back().partNumber, "BULK-1100");
  // The count alone could hide a row read twice and another missed where pages meet; 1100 distinct
  // ids rule that out.
  std::set<std::int64_t> ids;
  for (const auto& r : all) ids.insert(r.id);
  EXPECT_EQ(ids.size(), 1100u) << "no return twice";
}

TEST_F(RmaBackendTest, MachinesAreFoundBySerialInTheOrganizationOnly) {
  const std::string ours = machine(org_, "SN-100", std::nullopt);
  machine(otherOrg_, "SN-200", std::nullopt);
  // The padding checks that the serial is trimmed before the lookup.
  const auto found = wait(warranty.findBySerial("  SN-100 "));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->at("id"), ours);
  EXPECT_FALSE(wait(warranty.findBySerial("SN-200")));
  // As a LIKE pattern this would match SN-100, so finding nothing shows that the percent sign is
  // taken literally.
  EXPECT_FALSE(wait(warranty.findBySerial("SN-10%")));
  // An overlong serial, like the blank one below, gives no machine instead of an error.
  EXPECT_FALSE(wait(warranty.findBySerial(std::string(500, 'S'))));
  EXPECT_FALSE(wait(warranty.findBySerial("   ")));
}

TEST_F(RmaBackendTest, WarrantyRunsFromTheShipDateForTheMachinesMonths) {
  struct Case {
    const char* serial;
    std::optional<int> shippedDaysAgo;
    std::optional<int> months;
    bool covered;
    // Whether an expiry date is expected at all. NONE has one despite zero months, because it did
    // ship; NOT-SHIPPED has none. 400 days is past 12 months but within 24, which separates OLD
    // from LONG.
    bool expires;
  } cases[] = {{"NOT-SHIPPED", std::nullopt, std::nullopt, false, false},
               {"RECENT", 10, std::nullopt, true, true},
               {"OLD", 400, std::nullopt, false, true},
               {"LONG", 400, 24, true, true},
               {"NONE", 1, 0, false, true}};
  std::string recentId;
  for (const auto& c : cases) {
    const std::string id = machine(org_, c.serial, c.shippedDaysAgo, c.months);
    if (std::string(c.serial) == "RECENT") recentId = id;
    const WarrantyStatus s = wait(warranty.statusFor(id));
    EXPECT_EQ(s.covered, c.covered) << c.serial;
    EXPECT_EQ(s.expiresAt.has_value(), c.expires) << c.serial;
    EXPECT_EQ(s.machineId, id);
    if (c.covered) EXPECT_TRUE(s.daysLeft && *s.daysLeft > 0) << c.serial;
  }
  // The database works out the expected date in calendar months, so the check does not lean on the
  // service's own arithmetic.
  const std::string recent = value(
      "select ((shipped_at at time zone 'UTC')::date + interval '12 months')::date::text "
      "from public.machines where organization_id = $1::uuid and machine_serial = 'RECENT'",
      {org_});
  EXPECT_EQ(wait(warranty.statusFor(recentId)).summary(), "Under warranty until " + recent + ".");

  // Today and the ship date are read in the device's calendar, so the last day of a warranty is
  // a whole local day, in the evening west of UTC and in the morning far east of it alike.
  struct ZoneCase {
    const char* zone;
    // Microseconds since the Unix epoch. The first two cases share a ship time and lie 13 hours
    // apart, enough to cross local midnight and end the cover.
    std::int64_t nowUtcMicros;
    const char* shippedAt;
    bool covered;
    const char* summary;
  } zoneCases[] = {
      // 20:00 on 1 January in Los Angeles, 04:00 on the 2nd in UTC.
      {"America/Los_Angeles", 1'767'326'400'000'000, "2025-01-01 12:00-08", true,
       "Under warranty, but only 0 more days \u2014 until 2026-01-01."},
      // 09:00 on the 2nd there.
      {"America/Los_Angeles", 1'767'373'200'000'000, "2025-01-01 12:00-08", false,
       "Warranty ended 2026-01-01."},
      // 02:00 on 2 January at Kiritimati (UTC+14), noon on the 1st in UTC; shipped there at
      // 02:00 on 2 January and at 23:00 on 1 January.
      {"Pacific/Kiritimati", 1'767'268'800'000'000, "2025-01-01 12:00+00", true,
       "Under warranty, but only 0 more days \u2014 until 2026-01-02."},
      {"Pacific/Kiritimati", 1'767'268'800'000'000, "2025-01-01 09:00+00", false,
       "Warranty ended 2026-01-01."},
  };
  // Gives each case its own serial, LAST-DAY-1 to LAST-DAY-4.
  int n = 0;
  for (const auto& c : zoneCases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.shippedAt);
    const std::string id = value(
        "insert into public.machines (organization_id, machine_serial, shipped_at, "
        "warranty_months) values ($1::uuid, $2, $3::timestamptz, 12) returning id",
        {org_, "LAST-DAY-" + std::to_string(++n), c.shippedAt});
    // Zone and clock are set before the status is asked for and live for one pass of the loop, so
    // no case inherits them from the one before. The ship time carries its own offset and does not
    // depend on this zone.
    base::testing::ScopedTimeZone zone(c.zone);
    base::FakeClock clock(c.nowUtcMicros);
    const WarrantyStatus s = wait(warranty.statusFor(id));
    EXPECT_EQ(s.covered, c.covered);
    EXPECT_EQ(s.summary(), c.summary);
  }

  // Another organization's machine answers like none at all.
  const std::string theirs = machine(otherOrg_, "THEIRS", 10);
  const WarrantyStatus s = wait(warranty.statusFor(theirs));
  EXPECT_FALSE(s.covered);
  EXPECT_FALSE(s.expiresAt);
}

}  // namespace
}  // namespace app
