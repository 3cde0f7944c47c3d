// The estimate preview's answer when there is nothing to show.
#include "app/custom_code/actions/preview_estimate_pdf.h"

#include <gtest/gtest.h>

#include "app/services/testing/organization_backend_test.h"

namespace app {
namespace {

class PreviewEstimatePdfBackendTest : public testing::OrganizationBackendTest {};

TEST_F(PreviewEstimatePdfBackendTest, AMissingOrForeignEstimateIsNotFound) {
  // This estimate exists but belongs to another organization, so only the organization check can
  // hide it.
  const std::int64_t foreign = idOf(
      "insert into public.estimates (organization_id, amount, estimate_number) "
      "values ($1::uuid, 1, 'F-1') returning id",
      {otherOrgId_});
  // The second id lies far above the row just inserted, standing for no estimate at all; both
  // cases must give the same text.
  for (std::int64_t id : {foreign, foreign + 1000000})
    EXPECT_EQ(supabase::testing::wait(previewEstimatePdf(id)), "Estimate not found");
}

}  // namespace
}  // namespace app
