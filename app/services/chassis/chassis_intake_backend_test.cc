// Chassis stock against the local backend: receive by VIN into one serial lot, assignment to a
// build and moves between builds decided whole, the issue from the place that holds the chassis,
// the stock list with its holders, and two receives of one VIN at once.
#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/chassis/chassis_intake_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// The tests also type this VIN in lower case, with a dash and behind a "vin:" label, and expect
// this upper-case form back each time.
constexpr const char* kVin = "1HGCM82633A004352";
constexpr const char* kOtherVin = "1FTFW1E50PFA00000";

// The fixture calls the real service but reads its results back with plain SQL, so an expectation
// checks the stored row and not merely what the service answered.
class ChassisIntakeBackendTest : public testing::OwnerBackendTest {
 protected:
  ChassisIntakeBackendTest() : OwnerBackendTest({.tag = "chassis", .organization = "Bodies Co"}) {}

  ChassisIntakeService& chassis = ChassisIntakeService::instance();

  // Inserts the build order directly, so a test can start from a status such as "cancelled"
  // without going through the build service. The first call in a test also makes the one bill of
  // materials that later builds share.
  std::int64_t build(const std::string& number, const std::string& status = "planned") {
    if (bom_.empty())
      bom_ = value("insert into public.assembly_boms (organization_id, name) values ($1::uuid, "
                   "'Dump body') returning id::text",
                   {org_});
    // The id comes back as text, since value() yields a string, and is parsed here for the service
    // calls.
    return std::stoll(value(
        "insert into public.build_orders (organization_id, bom_id, order_number, status) values "
        "($1::uuid, $2::bigint, $3, $4) returning id::text",
        {org_, bom_, number, status}));
  }
  // The col text is pasted into the statement, so it may be an expression such as concat_ws(...).
  // It has to be a single term, because ::text binds only to the last operand of something like a
  // || b. Tests compare a cleared column with "".
  std::string column(std::int64_t buildId, const std::string& col) {
    return value("select " + col + "::text from public.build_orders where id = $1::bigint",
                 {std::to_string(buildId)});
  }
  // Finds the lot by organization and serial number, so vin must be in the stored upper-case form.
  // The same rule for col applies as in column().
  std::string lot(const std::string& vin, const std::string& col) {
    return value("select " + col + "::text from public.inventory_lots where organization_id = "
                 "$1::uuid and serial_number = $2",
                 {org_, vin});
  }
  ChassisReceiveResult receive(const std::string& vin, std::optional<std::int64_t> buildId = {},
                               VinDecodeResult decoded = {}) {
    return wait(chassis.receiveChassis({.vin = vin, .buildOrderId = buildId, .decoded = decoded}));
  }
  // The VIN to assign is the vin argument; the VIN inside decoded is not read by the service when
  // assigning.
  std::optional<std::string> assign(std::int64_t buildId, const std::string& vin,
                                    VinDecodeResult decoded = {}) {
    return wait(chassis.assignChassisToBuild(buildId, {.decoded = decoded, .vin = vin}));
  }
  // Empty at the start of each test, because gtest builds a new fixture object per test.
  std::string bom_;
};

TEST_F(ChassisIntakeBackendTest, ReceivesOneSerialLotByTheVinFoundAndRefusesItTwice) {
  // The dash and the lower case must vanish from the VIN, and the padded color and nickname must
  // arrive trimmed.
  const auto first = wait(chassis.receiveChassis(
      {.vin = "1hgcm-82633a004352",
       .color = " White ",
       .decoded = {.vin = kVin, .modelYear = 2003, .make = "HONDA", .model = "Accord"},
       .mileage = 40,
       .nickname = " Unit 4 ",
       .plate = "abc 123",
       .notes = "Dent"}));
  ASSERT_EQ(first.error, std::nullopt);
  EXPECT_EQ(first.vin, kVin);
  EXPECT_TRUE(first.lotId && first.partId);
  EXPECT_EQ(first.buildOrderId, std::nullopt);
  // No part exists beforehand: the first receive creates it, and it has to be tracked by serial
  // for a VIN to identify a lot.
  EXPECT_EQ(value("select tracking_mode || ' ' || description from public.parts where id = "
                  "$1::bigint",
                  {std::to_string(*first.partId)}),
            "serial Vehicle chassis (VIN serial)");
  EXPECT_EQ(lot(kVin, "qty_on_hand"), "1");
  // concat_ws skips nulls, so a column that was not written would shorten this text. The plate
  // "abc 123" becomes "ABC 123" with its inner space kept.
  EXPECT_EQ(lot(kVin, "concat_ws('|', vehicle_year, vehicle_make, vehicle_model, vehicle_color, "
                      "vehicle_plate, vehicle_mileage, vehicle_nickname, vehicle_notes)"),
            "2003|HONDA|Accord|White|ABC 123|40|Unit 4|Dent");

  // The label and the spaces are stripped, so this is the same VIN again. The refusal still
  // carries the id of the lot already there, and the quantity must not rise to 2.
  const auto again = receive(" vin: 1HGCM82633A004352 ");
  EXPECT_EQ(again.error, "VIN 1HGCM82633A004352 is already in chassis inventory.");
  EXPECT_EQ(again.lotId, first.lotId);
  EXPECT_EQ(lot(kVin, "qty_on_hand"), "1");

  // Both inputs are turned down by validation before anything is stored, which is why the stock
  // list below still has exactly one entry.
  const struct {
    const char* typed;
    const char* error;
  } refused[] = {{"", "Enter a VIN."}, {"1HGCM8263", "VIN should be 17 characters (got 9)."}};
  for (const auto& r : refused) EXPECT_EQ(receive(r.typed).error, r.error) << r.typed;

  const auto stock = wait(chassis.listChassisStock());
  ASSERT_EQ(stock.size(), 1u);
  EXPECT_EQ(stock[0].serialNumber, kVin);
  EXPECT_EQ(stock[0].identityLabel(), "2003 HONDA Accord");
  EXPECT_TRUE(stock[0].isAvailable());
}

// Receiving and assigning are two steps. A refused assignment does not undo the receipt, so the
// result has an error and a lot id together.
TEST_F(ChassisIntakeBackendTest, AReceiveForACancelledBuildStaysInStockUnassigned) {
  const std::int64_t cancelled = build("BO-C", "cancelled");
  const auto result = receive(kVin, cancelled);
  EXPECT_EQ(result.error,
            "Received to inventory, but assign failed: Cannot assign chassis to a cancelled build.");
  EXPECT_TRUE(result.lotId);
  EXPECT_EQ(lot(kVin, "qty_on_hand"), "1");
  EXPECT_EQ(column(cancelled, "chassis_vin"), "");

  // The successful counterpart: buildOrderId is filled in only when the assignment went through.
  const std::int64_t open = build("BO-O");
  EXPECT_EQ(receive(kOtherVin, open).buildOrderId, open);
  EXPECT_EQ(column(open, "chassis_vin"), kOtherVin);
  EXPECT_NE(column(open, "chassis_received_at"), "");
}

TEST_F(ChassisIntakeBackendTest, AnotherChassisClearsTheEarlierDescriptionTheSameOneKeepsIt) {
  const std::int64_t b = build("BO-1");
  ASSERT_EQ(receive(kVin).error, std::nullopt);
  ASSERT_EQ(receive(kOtherVin).error, std::nullopt);
  ASSERT_EQ(assign(b, kVin, {.vin = kVin, .modelYear = 2003, .make = "HONDA", .model = "Accord",
                             .trim = "EX"}),
            std::nullopt);
  // Only a color is sent for the chassis the build already has, so the year and make from the
  // first assignment must survive beside "Red".
  ASSERT_EQ(wait(chassis.assignChassisToBuild(b, {.color = "Red", .vin = kVin})), std::nullopt);
  EXPECT_EQ(column(b, "concat_ws('|', chassis_year, chassis_make, chassis_color)"), "2003|HONDA|Red");

  // A different chassis arrives with no description. Keeping "2003 HONDA" would describe the wrong
  // vehicle, so the old columns have to be empty, color included.
  ASSERT_EQ(assign(b, kOtherVin), std::nullopt);
  EXPECT_EQ(column(b, "chassis_vin"), kOtherVin);
  EXPECT_EQ(column(b, "concat_ws('|', chassis_year, chassis_make, chassis_model, chassis_trim, "
                      "chassis_color)"),
            "");
  // No lot id was passed to assign, so the lot must have been found from the VIN.
  EXPECT_EQ(column(b, "chassis_lot_id"), lot(kOtherVin, "id"));
}

TEST_F(ChassisIntakeBackendTest, AssignMovesTheChassisOffTheBuildThatHadNotStarted) {
  const std::int64_t first = build("BO-1"), second = build("BO-2");
  ASSERT_EQ(receive(kVin, first, {.vin = kVin, .modelYear = 2003}).error, std::nullopt);
  // The earlier build is not named here; it has to be found through the chassis and emptied in the
  // same step.
  EXPECT_EQ(assign(second, "1hgcm82633a004352"), std::nullopt);
  EXPECT_EQ(column(second, "chassis_vin"), kVin);
  EXPECT_EQ(column(first, "concat_ws('|', chassis_vin, chassis_lot_id, chassis_year, "
                          "chassis_received_at, chassis_assigned_at)"),
            "");

  // The second VIN was never received in this test, so there is no lot to assign.
  EXPECT_EQ(assign(first, kOtherVin),
            "Chassis VIN 1FTFW1E50PFA00000 is not in inventory. Receive it first.");
  // Two dashes hold no VIN. The service passes on empty text in that case, and the refusal comes
  // from the database function.
  EXPECT_EQ(assign(first, "--"), "Invalid VIN.");
  EXPECT_EQ(column(second, "chassis_vin"), kVin);
}

TEST_F(ChassisIntakeBackendTest, ARefusedReassignLeavesBothBuildsAsTheyWere) {
  const std::int64_t source = build("BO-S"), cancelled = build("BO-X", "cancelled"),
                     issued = build("BO-I");
  ASSERT_EQ(receive(kVin, source, {.vin = kVin, .make = "FORD"}).error, std::nullopt);
  // Stamps the issue time by hand, so this build counts as issued without ever having held a
  // chassis.
  sql("update public.build_orders set chassis_issued_at = now() where id = $1::bigint",
      {std::to_string(issued)});

  // Each refusal concerns the target. Had the source been emptied before the target was checked,
  // the chassis would now belong to neither build, which the check of the source below would show.
  EXPECT_EQ(wait(chassis.reassignChassis(source, cancelled)),
            "Cannot assign chassis to a cancelled build.");
  EXPECT_EQ(wait(chassis.reassignChassis(source, issued)),
            "This build already issued its chassis; cannot reassign.");
  EXPECT_EQ(column(source, "concat_ws('|', chassis_vin, chassis_make)"), std::string(kVin) + "|FORD");
  EXPECT_EQ(wait(chassis.reassignChassis(cancelled, source)), "Source build has no chassis.");

  const std::int64_t target = build("BO-T");
  // The make "FORD" is not passed in again: it has to travel from the source build's own columns.
  EXPECT_EQ(wait(chassis.reassignChassis(source, target)), std::nullopt);
  EXPECT_EQ(column(target, "concat_ws('|', chassis_vin, chassis_make)"), std::string(kVin) + "|FORD");
  EXPECT_EQ(column(source, "chassis_vin"), "");

  // The build is still planned here; the release looks at the chassis and its issue time, not at
  // the build's status. Letting go of the chassis leaves the stock quantity at 1.
  EXPECT_EQ(wait(chassis.releaseChassisOnCancel(target)), std::nullopt);
  EXPECT_EQ(column(target, "chassis_vin"), "");
  EXPECT_EQ(lot(kVin, "qty_on_hand"), "1");
}

TEST_F(ChassisIntakeBackendTest, TwoReceivesOfOneVinAtOnceMakeOneLotOfOne) {
  // Both calls are made before either is waited for. Which one wins is not fixed, so the test
  // counts errors instead of naming the loser.
  auto a = chassis.receiveChassis({.vin = kVin});
  auto b = chassis.receiveChassis({.vin = kVin});
  const auto first = wait(a), second = wait(b);
  EXPECT_EQ((first.error ? 1 : 0) + (second.error ? 1 : 0), 1);
  EXPECT_EQ(lot(kVin, "qty_on_hand"), "1");
  // Counts the lots of the whole organization, so a second lot would be noticed even under another
  // serial number.
  EXPECT_EQ(value("select count(*)::text from public.inventory_lots where organization_id = "
                  "$1::uuid",
                  {org_}),
            "1");
}

TEST_F(ChassisIntakeBackendTest, IssuesFromThePlaceThatHoldsItAndIsFinalThen) {
  const std::int64_t b = build("BO-9");
  const auto received = receive(kVin, b);
  ASSERT_EQ(received.error, std::nullopt);
  // A warehouse added later that sorts first would have been the default place.
  ASSERT_TRUE(wait(InventoryService::instance().createLocation("Zulu Yard", "warehouse")));
  // Two open material lines ask for the same part, one piece each. One chassis may fill only one
  // of them.
  for (int i = 0; i < 2; ++i)
    sql("insert into public.build_order_materials (build_order_id, part_id, required_qty, status) "
        "values ($1::bigint, $2::bigint, 1, 'pending')",
        {std::to_string(b), std::to_string(*received.partId)});

  EXPECT_EQ(wait(chassis.issueChassisOnBuildStart(b)), std::nullopt);
  // The lot stays as a row with quantity 0, and the build keeps its VIN.
  EXPECT_EQ(lot(kVin, "qty_on_hand"), "0");
  EXPECT_NE(column(b, "chassis_issued_at"), "");
  EXPECT_EQ(column(b, "chassis_vin"), kVin);
  // Ordered by id, the first line must still be pending and the second picked with the VIN as its
  // serial number.
  EXPECT_EQ(value("select string_agg(status || ':' || coalesce(serial_number, '-'), ',' order by "
                  "id) from public.build_order_materials where build_order_id = $1::bigint",
                  {std::to_string(b)}),
            std::string("pending:-,picked:") + kVin);
  EXPECT_EQ(wait(chassis.issueChassisOnBuildStart(b)), std::nullopt) << "nothing twice";

  EXPECT_EQ(wait(chassis.unassignChassis(b)),
            "Chassis already issued to this build; cannot unassign.");
  EXPECT_EQ(wait(chassis.reassignChassis(b, build("BO-10"))),
            "Chassis already issued; cannot reassign.");
  // The lot is at 0, yet the VIN cannot be received again, because the build that used it still
  // carries it.
  EXPECT_EQ(receive(kVin).error, "VIN 1HGCM82633A004352 is already assigned to build BO-9.");
  // The list reads only lots with a quantity above 0.
  EXPECT_TRUE(wait(chassis.listChassisStock()).empty());
}

TEST_F(ChassisIntakeBackendTest, StockShowsHoldersAndADescriptionACancelledBuildRecorded) {
  const std::int64_t was = build("BO-old");
  ASSERT_EQ(receive(kVin, was, {.vin = kVin, .modelYear = 2021, .make = "RAM", .model = "5500"})
                .error,
            std::nullopt);
  ASSERT_EQ(wait(chassis.releaseChassisOnCancel(was)), std::nullopt);
  // The build's record of the chassis outlives the lot's own description.
  sql("update public.build_orders set status = 'cancelled', chassis_vin = $2, chassis_year = 2021, "
      "chassis_make = 'RAM', chassis_model = '5500', chassis_received_at = now() where id = "
      "$1::bigint",
      {std::to_string(was), kVin});
  // With the lot's own year, make and model gone, the label can come only from the cancelled
  // build's record.
  sql("update public.inventory_lots set vehicle_year = null, vehicle_make = null, vehicle_model = "
      "null where serial_number = $1",
      {kVin});
  const std::int64_t holder = build("BO-new");
  ASSERT_EQ(receive(kOtherVin, holder).error, std::nullopt);

  const auto stock = wait(chassis.listChassisStock());
  ASSERT_EQ(stock.size(), 2u);
  // The expected order is newest first. Picking the rows by VIN keeps the checks below on the
  // right items even if that expectation fails.
  const bool newestFirst = stock[0].serialNumber == kOtherVin;
  EXPECT_TRUE(newestFirst);
  const ChassisStockItem& held = stock[newestFirst ? 0 : 1];
  const ChassisStockItem& free = stock[newestFirst ? 1 : 0];
  EXPECT_EQ(held.buildOrderId, holder);
  EXPECT_EQ(held.orderNumber, "BO-new");
  // This chassis was received without decoded data, so the label falls back to the plain word.
  EXPECT_EQ(held.identityLabel(), "Chassis");
  EXPECT_EQ(free.serialNumber, kVin);
  // A cancelled build still names this VIN, but it does not count as a holder; it only lends its
  // description.
  EXPECT_TRUE(free.isAvailable());
  EXPECT_EQ(free.identityLabel(), "2021 RAM 5500");
}

}  // namespace
}  // namespace app
