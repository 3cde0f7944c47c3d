// What a scanned code names on the local backend: the app's own part label, a maker's barcode in
// another of its forms, a part number typed loosely, a company tool, or nothing; each lookup
// recorded with what it found.
#include "app/services/scanning/barcode_lookup_service.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/custom_code/actions/testing/dead_port.h"
#include "app/services/foundation/testing/signed_in_member.h"
#include "app/utils/text_format.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class BarcodeLookupTest : public testing::SignedInMemberTest {
 protected:
  std::int64_t part(const std::string& partNumber, const std::string& barcode,
                    const std::string& org = "") {
    return insertId(
        "insert into public.parts (organization_id, part_number, barcode, is_active) values ($1, "
        "$2, nullif($3, ''), true)",
        {org.empty() ? org_ : org, partNumber, barcode});
  }
};

TEST_F(BarcodeLookupTest, FindsPartsFirstThenToolsAndRecordsWhatItFound) {
  const auto labelled = part("L-1", "");
  const auto upc = part("U-1", "0036000291452");
  const auto loose = part("ABC 123", "");
  const auto both = part("B-1", "T-100");
  const std::string other = otherOrganization();
  part("THEIRS", "999888777", other);
  const auto tool = insertId(
      "insert into public.tool_assets (organization_id, barcode, name) values ($1, 'TL-7', "
      "'Press'), "
      "($1, 'T-100', 'Also a part')",
      {org_});
  sql("insert into public.tool_assets (organization_id, barcode, name) values ($1, 'TL-8', 'Saw')",
      {other});

  const struct {
    const char* code;
    std::optional<std::int64_t> part, tool;
    const char* type;
  } cases[] = {
      {"  BTR:P:LABEL ", std::nullopt, std::nullopt, "unknown"},
      {"036000291452", upc, std::nullopt, "part"},
      {"abc-123", loose, std::nullopt, "part"},
      {"T-100", both, std::nullopt, "part"},
      {"TL-7", std::nullopt, tool, "tool"},
      {"TL-8", std::nullopt, std::nullopt, "unknown"},
      {"999888777", std::nullopt, std::nullopt, "unknown"},
      {"a-1", std::nullopt, std::nullopt, "unknown"},
  };
  const std::string label = "BTR:P:" + s(labelled);
  auto result = wait(BarcodeLookupService::instance().lookup(" " + label + " "));
  EXPECT_EQ(result.code, label);
  ASSERT_TRUE(result.part);
  EXPECT_EQ(result.part->id(), labelled);
  std::vector<Json> wanted{{{"type", "part"}, {"barcode", label}}};
  for (const auto& c : cases) {
    result = wait(BarcodeLookupService::instance().lookup(c.code));
    EXPECT_EQ(result.part ? std::optional(result.part->id()) : std::nullopt, c.part) << c.code;
    EXPECT_EQ(result.tool ? std::optional((*result.tool)["id"].get<std::int64_t>()) : std::nullopt,
              c.tool)
        << c.code;
    wanted.push_back({{"type", c.type}, {"barcode", trimmedText(std::string(c.code))}});
  }
  EXPECT_EQ(events("barcode_scanned"), wanted);

  result = wait(BarcodeLookupService::instance().lookup("   "));
  EXPECT_EQ(result.code, "   ");
  EXPECT_FALSE(result.part || result.tool);
  EXPECT_EQ(events("barcode_scanned").size(), wanted.size());
}

// The bin-tab code names its part before any barcode is compared, in any case; a location's code
// is an ordinary code; maker's barcodes match in their 12- and 13-digit forms both ways.
TEST_F(BarcodeLookupTest, TheLabelCodeComesFirstAndBarcodesMatchInTheirOtherForm) {
  const auto labelled = part("L-42", "");
  // A barcode that spells the label's payload loses to the label itself.
  part("DECOY", "BTR:P:" + s(labelled));
  const auto ean = part("EAN-1", "0036000291452");
  const auto upc = part("UPC-1", "042100005264");
  const auto tool = insertId(
      "insert into public.tool_assets (organization_id, barcode, name) values ($1, 'BTR:L:7', "
      "'Cart')",
      {org_});
  const struct {
    std::string code;
    std::optional<std::int64_t> part, tool;
  } cases[] = {
      {"BTR:P:" + s(labelled), labelled, std::nullopt},
      {"btr:p:" + s(labelled), labelled, std::nullopt},
      {" Btr:P:" + s(labelled) + "\n", labelled, std::nullopt},
      {"036000291452", ean, std::nullopt},   // UPC-A scan, EAN-13 stored
      {"0042100005264", upc, std::nullopt},  // EAN-13 scan, UPC-A stored
      {"BTR:L:7", std::nullopt, tool},
      {"BTR:P:999999999", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = wait(BarcodeLookupService::instance().lookup(c.code));
    EXPECT_EQ(result.part ? std::optional(result.part->id()) : std::nullopt, c.part) << c.code;
    EXPECT_EQ(result.tool ? std::optional((*result.tool)["id"].get<std::int64_t>()) : std::nullopt,
              c.tool)
        << c.code;
  }
}

// Offline, no part can be found or read back, and the tool query's failure is the lookup's.
TEST_F(BarcodeLookupTest, AnUnreachableBackendFailsTheLookup) {
  const testing::ManagedDatabase local;
  const auto known = part("OFF-1", "");
  local.db().insert("local_parts", {{"id", known}, {"part_number", "OFF-1"}}).get();
  const auto events = this->events("barcode_scanned").size();
  const auto reachable = SupaLoom::client();
  const testing::DeadPort stopped(false);
  SupaLoom::adopt(supabase::SupabaseClient::create(stopped.url(), env_->anonKey));
  EXPECT_ANY_THROW(wait(BarcodeLookupService::instance().lookup("OFF-1")));
  SupaLoom::adopt(reachable);
  EXPECT_EQ(this->events("barcode_scanned").size(), events) << "nothing recorded";
  EXPECT_TRUE(wait(BarcodeLookupService::instance().lookup("OFF-1")).part);
}

// A part renamed on the backend is still found by the number the device knows it by.
TEST_F(BarcodeLookupTest, TheDevicesCopyOfTheCatalogLeadsToTheBackendsPart) {
  const testing::ManagedDatabase local;
  const auto renamed = part("NEW-9", "");
  const auto byKey = part("KEY-1", "");
  sql("update public.parts set part_id = 'k-1' where id = $1::bigint", {s(byKey)});
  local.db()
      .insert("local_parts", {{"id", renamed}, {"part_id", "p-9"}, {"part_number", "OLD-9"}})
      .get();
  local.db()
      .insert("local_parts", {{"id", std::int64_t{9000000000000000000}}, {"part_id", "k-1"}, {"barcode", "4006381333931"}})
      .get();
  // Ids no backend part can have: other tests move the backend's id sequence on, so a nearby id
  // (the one after the row above, say) may be one of this test's own parts.
  local.db()
      .insert("local_parts", {{"id", -42}, {"part_id", "x"}, {"mfg_part_number", "Zed 42"}})
      .get();

  auto& lookup = BarcodeLookupService::instance();
  auto found = wait(lookup.lookup("OLD-9"));
  ASSERT_TRUE(found.part);
  EXPECT_EQ(found.part->id(), renamed);
  found = wait(lookup.lookup("4006381333931"));  // no backend part has that id: read by its key
  ASSERT_TRUE(found.part);
  EXPECT_EQ(found.part->id(), byKey);
  found = wait(lookup.lookup("zed-42"));  // loosely on the device, but not on the backend
  EXPECT_FALSE(found.part) << (found.part ? "found " + found.part->partNumber().value_or("") +
                                                " id " + std::to_string(found.part->id())
                                          : "");
}

}  // namespace
}  // namespace app
