// Bin labels made from the local backend's parts: the current organization's only, inactive ones
// too, at most 400, and none for ids without a part.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/services/foundation/testing/signed_in_member.h"
#include "app/services/scanning/material_label_service.h"
#include "platform/pdf/testing/pdf_read.h"

namespace app {
namespace {

using supabase::testing::wait;

class MaterialLabelBackendTest : public testing::SignedInMemberTest {};

TEST_F(MaterialLabelBackendTest, LabelsForTheOrganizationsPartsOnly) {
  // One row stands for three cases: an inactive part, a barcode of blanks, and a maker's number
  // with blanks around it.
  const std::int64_t full = insertId(
      "insert into public.parts (organization_id, part_number, description, barcode, "
      "mfg_part_number, is_active) values ($1, 'P-1', 'Hex bolt', ' ', ' ABC-1 ', false)",
      {org_});
  const std::int64_t bare =
      insertId("insert into public.parts (organization_id) values ($1)", {org_});
  const std::int64_t gone = insertId(
      "insert into public.parts (organization_id, part_number) values ($1, 'GONE')", {org_});
  // The id belonged to a real part of this organization, so its absence from the result comes from
  // the missing row and not from the organization filter.
  sql("delete from public.parts where id = $1", {std::to_string(gone)});
  // The owner is a member of a second organization too: its parts are readable, never labelled.
  const std::string other = otherOrganization();
  sql("insert into public.organization_members (organization_id, user_id, role) values ($1::uuid, "
      "$2::uuid, 'member')",
      {other, ownerId_});
  const std::int64_t theirs = insertId(
      "insert into public.parts (organization_id, part_number) values ($1, 'THEIRS')", {other});

  // The call mixes two usable ids with a deleted one and one of a readable foreign part; the last
  // is kept out by the query's organization condition.
  auto labels = wait(MaterialLabelService::instance().labelsForParts({full, bare, gone, theirs}));
  ASSERT_EQ(labels.size(), 2u);
  // The service asks for no order, so the checks sort by id first. full was inserted before bare,
  // and the checks count on its id being the lower.
  std::sort(labels.begin(), labels.end(),
            [](const auto& a, const auto& b) { return a.partId < b.partId; });
  EXPECT_EQ(labels[0].partId, full);
  EXPECT_EQ(labels[0].partNumber, "P-1");
  EXPECT_EQ(labels[0].description, "Hex bolt");
  EXPECT_EQ(labels[0].fallbackScan(), "ABC-1");
  EXPECT_EQ(labels[1].partId, bare);
  EXPECT_EQ(labels[1].partNumber, std::nullopt);
  EXPECT_EQ(labels[1].fallbackScan(), std::nullopt);

  // An empty list is answered before the organization or the backend is consulted.
  EXPECT_TRUE(wait(MaterialLabelService::instance().labelsForParts({})).empty());
}

TEST_F(MaterialLabelBackendTest, AtMostFourHundredLabels) {
  // 450 parts are 50 more than the service asks the backend for, so the cap has to take effect.
  sql("insert into public.parts (organization_id, part_number) select $1, 'N-' || g from "
      "generate_series(1, 450) g",
      {org_});
  const auto rows =
      sql("select id::text as id from public.parts where organization_id = $1", {org_});
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) ids.push_back(std::stoll(row["id"].get<std::string>()));
  ASSERT_EQ(ids.size(), 450u);
  const auto labels = wait(MaterialLabelService::instance().labelsForParts(ids));
  EXPECT_EQ(labels.size(), 400u);
  // Counting distinct ids proves that the 400 labels are 400 different parts and not some rows
  // given twice.
  std::set<std::int64_t> distinct;
  for (const auto& label : labels) distinct.insert(label.partId);
  EXPECT_EQ(distinct.size(), 400u);
  // Forty full pages of tabs.
  pdf::testing::Read read(MaterialLabelService::instance().buildBinLabelPdf(labels, {}).get());
  EXPECT_EQ(read.pages(), 40);
}

}  // namespace
}  // namespace app
