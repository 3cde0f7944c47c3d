// Part push and pull between simulated devices and the local backend.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/custom_code/actions/part_sync_actions.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

// Two devices that share an organization but meet only through the backend: what one pushes, the
// other sees after its own pull.
class PartSyncTest : public testing::DeviceBackendTest {
 protected:
  PartSyncTest() : DeviceBackendTest({.tag = "partsync", .organization = "Parts Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so without this
    // check the devices would be made on a backend that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    a_ = ownerDevice();
    b_ = ownerDevice();
  }
  // Leaves the row unsynced, so the next push takes it up. The number is a sqlite::Value so that a
  // test can pass null, and created_at is fixed so that it can be compared after the push.
  void typePart(Device& d, const std::string& partId, const sqlite::Value& number) {
    d.db()
        .insert("local_parts", {{"part_id", partId},
                                {"part_number", number},
                                {"description", "Valve"},
                                {"price", 12.5},
                                {"created_at", 1'700'000'000'000},
                                {"synced", 0}})
        .get();
  }
  // Clears synced along with the edit; otherwise the push, which takes unsynced parts, would pass
  // over it.
  void edit(Device& d, const std::string& partId, const std::string& column, sqlite::Value v) {
    d.db().update("local_parts", {{column, v}, {"synced", 0}}, "part_id = ?", {partId}).get();
  }
  // Pushes before it pulls, so the pull reads a backend that already holds this device's edits.
  // Both actions print their failures, so a broken sync shows only in the expectations that
  // follow.
  void sync(Device& d) {
    wait(syncLocalPartsToSupabase(d.ctx()));
    wait(pullPartsFromSupabase(d.ctx()));
  }
  // Expects exactly one match. With none it records the failure and returns an empty row, so the
  // test runs on.
  sqlite::Row local(Device& d, const std::string& where, const std::string& arg) {
    auto rows = d.db().rawQuery("SELECT * FROM local_parts WHERE " + where, {arg}).get();
    EXPECT_EQ(rows.size(), 1u) << arg;
    return rows.empty() ? sqlite::Row() : rows.front();
  }

  std::unique_ptr<Device> a_, b_;
};

TEST_F(PartSyncTest, OfflineEditsOnTwoDevicesConvergeAndANoteSurvivesAPull) {
  typePart(*a_, "PX-1", "PN-100");
  sync(*a_);
  sync(*b_);
  // From a common price of 12.5 the devices now part ways, each editing columns the other leaves
  // alone.
  edit(*a_, "PX-1", "price", 14.0);
  edit(*b_, "PX-1", "notes", "shelf B2");
  edit(*b_, "PX-1", "quantity", 7.0);
  sync(*a_);
  // A pull without a push: b_'s edits are still pending when a_'s price arrives, so the merge has
  // to go column by column.
  wait(pullPartsFromSupabase(b_->ctx()));
  auto b = local(*b_, "part_id = ?", "PX-1");
  EXPECT_EQ(b["notes"], sqlite::Value("shelf B2"));
  EXPECT_EQ(b["price"], sqlite::Value(14.0));
  // Taking the price must not mark the row synced, or the next push would leave out the notes and
  // quantity.
  EXPECT_EQ(b["synced"], sqlite::Value(0));
  sync(*b_);
  sync(*a_);
  for (Device* d : {a_.get(), b_.get()}) {
    auto row = local(*d, "part_id = ?", "PX-1");
    EXPECT_EQ(row["price"], sqlite::Value(14.0));
    EXPECT_EQ(row["quantity"], sqlite::Value(7.0));
    EXPECT_EQ(row["notes"], sqlite::Value("shelf B2"));
    EXPECT_EQ(row["synced"], sqlite::Value(1));
  }
  auto j =
      sql("select price, quantity, notes, created_at from public.parts where "
          "organization_id = $1 and part_number = 'PN-100'",
          {org_});
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0]["notes"], "shelf B2");
  // Compared in milliseconds because the device stores an integer and the backend answers with
  // text.
  EXPECT_EQ(base::DateTime::parse(j[0]["created_at"].get<std::string>()).millisecondsSinceEpoch(),
            1'700'000'000'000);
}

TEST_F(PartSyncTest, APulledPartTakesTheCatalogsIdUnlessTheDeviceHoldsIt) {
  // The catalog's new ids lie above every id the device holds (its sample parts among them), so
  // only the row made to sit on one below takes it; a fresh backend would number from 1. The
  // sequence only moves on: tests beside this one hold ids that no count of the table sees yet.
  auto held = b_->db().rawQuery("SELECT COALESCE(MAX(id), 0) AS m FROM local_parts").get();
  // setval marks its value as used: with a highest local id of 40 and a sequence still below 41,
  // it is set to 41 and the next part gets 42.
  sql("select setval(pg_get_serial_sequence('public.parts', 'id'), greatest($1::bigint + 1, "
      "nextval(pg_get_serial_sequence('public.parts', 'id'))))",
      {std::to_string(held.front()["m"].asInteger())});
  Json made =
      sql("insert into public.parts (organization_id, part_id, part_number, description) values "
          "($1, 'CAT-1', 'PN-401', 'Elbow'), ($1, 'CAT-2', 'PN-402', 'Tee') returning id, part_id",
          {org_});
  ASSERT_EQ(made.size(), 2u);
  std::map<std::string, std::int64_t> ids;
  // Keyed by part_id, so the order of the returned rows does not matter.
  for (const auto& r : made) ids[r["part_id"]] = std::stoll(r["id"].get<std::string>());
  // A part typed on this device sits on the second one's id; the first was pulled before, under
  // a row id of its own.
  b_->db()
      .insert("local_parts", {{"id", ids["CAT-2"]}, {"part_id", "MINE"}, {"part_number", "PN-9"},
                              {"synced", 0}})
      .get();
  // The added 1000 keeps this row off both new ids, so the pull has to move it to the catalog's
  // id.
  b_->db()
      .insert("local_parts", {{"id", ids["CAT-2"] + 1000}, {"part_id", "CAT-1"},
                              {"part_number", "PN-401"}, {"synced", 1}})
      .get();
  wait(pullPartsFromSupabase(b_->ctx()));
  EXPECT_EQ(local(*b_, "part_id = ?", "CAT-1")["id"], sqlite::Value(ids["CAT-1"]));
  EXPECT_EQ(local(*b_, "part_id = ?", "MINE")["id"], sqlite::Value(ids["CAT-2"]));
  auto tee = local(*b_, "part_id = ?", "CAT-2");
  EXPECT_NE(tee["id"], sqlite::Value(ids["CAT-2"]));
  EXPECT_EQ(tee["description"], sqlite::Value("Tee"));
}

TEST_F(PartSyncTest, NumbersMatchWithinTheOrganizationOnly) {
  // The same user owns this organization too, so the number match itself must keep to one
  // organization.
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  sql("insert into public.parts (organization_id, part_id, part_number, description) values "
      "($1, 'THEIRS', 'PN-200', 'Their valve'), ($2, 'REMOTE-ID', 'PN-300', 'Remote')",
      {other, org_});
  typePart(*a_, "PX-2", "PN-200");
  typePart(*a_, "P-local", "PN-300");  // the same number as a backend part with another id
  typePart(*a_, "P-nonumber", nullptr);
  sync(*a_);
  EXPECT_EQ(sql("select description from public.parts where organization_id = $1 and "
                "part_number = 'PN-200'",
                {other})[0]["description"],
            "Their valve");
  // One new PN-200 and the existing PN-300; a count of 3 would mean P-local was inserted beside
  // REMOTE-ID instead of matched to it.
  EXPECT_EQ(sql("select count(*) as n from public.parts where organization_id = $1 and "
                "part_number in ('PN-200', 'PN-300')",
                {org_})[0]["n"],
            "2");
  EXPECT_TRUE(
      a_->db().rawQuery("SELECT id FROM local_parts WHERE part_id = 'THEIRS'").get().empty());
  // Without a number there is nothing to match on, so the part stays unsynced.
  EXPECT_EQ(local(*a_, "part_id = ?", "P-nonumber")["synced"], sqlite::Value(0));
  // Looked up by number, so the check holds whichever part_id the row ends up with.
  EXPECT_EQ(local(*a_, "part_number = ?", "PN-300")["synced"], sqlite::Value(1));
}

}  // namespace
}  // namespace app
