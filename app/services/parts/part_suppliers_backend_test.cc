// A part's lead time from its supplier links on the local backend.
#include "app/services/parts/part_suppliers_service.h"

#include <gtest/gtest.h>

#include "app/services/foundation/testing/signed_in_member.h"

namespace app {
namespace {

using supabase::testing::wait;

class PartSuppliersTest : public testing::SignedInMemberTest {
 protected:
  std::int64_t part() {
    return insertId("insert into public.parts (organization_id, part_number) values ($1, $2)",
                    {org_, "P-" + std::to_string(++parts_)});
  }
  void link(std::int64_t partId, const std::string& preferred, const std::string& leadTime) {
    const auto supplier = insertId(
        "insert into public.supplier (organization_id, supplier_name) values ($1, 'S')", {org_});
    sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, preferred, "
        "lead_time_days) values ($1, $2::bigint, $3::bigint, " +
            preferred + ", " + leadTime + ")",
        {org_, s(partId), s(supplier)});
  }
  int parts_ = 0;
};

TEST_F(PartSuppliersTest, LeadTimeIsThePreferredLinksElseTheFirstOnes) {
  auto& service = PartSuppliersService::instance();
  const auto none = part();
  EXPECT_EQ(wait(service.leadTimeDaysForPart(none)), std::nullopt);

  const auto preferred = part();
  link(preferred, "false", "3");
  link(preferred, "true", "12");
  link(preferred, "null", "5");
  EXPECT_EQ(wait(service.leadTimeDaysForPart(preferred)), 12);
  EXPECT_EQ(wait(service.getForPart(preferred)).front().preferred(), true);

  // None preferred: the first link, where an unset flag sorts after a cleared one.
  const auto nonePreferred = part();
  link(nonePreferred, "null", "7");
  link(nonePreferred, "false", "9");
  EXPECT_EQ(wait(service.leadTimeDaysForPart(nonePreferred)), 9);

  const auto preferredWithout = part();
  link(preferredWithout, "false", "4");
  link(preferredWithout, "true", "null");
  EXPECT_EQ(wait(service.leadTimeDaysForPart(preferredWithout)), std::nullopt);
}

}  // namespace
}  // namespace app
