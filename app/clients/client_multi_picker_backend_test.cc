// The multi-picker's read of the local backend: every client of the organization, past the
// server's row cap, in company-name order with the nameless last, without archived clients or
// those of another organization.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/clients/client_multi_picker.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

class ClientMultiPickerBackendTest : public testing::OwnerBackendTest {
 protected:
  ClientMultiPickerBackendTest()
      : OwnerBackendTest(
            {.tag = "mp-owner", .organization = "Mail Co", .otherOrganization = true}) {}

  // `count` clients named company + a four-digit number counting down as the ids go up (none: no
  // company name), first names P0001 up.
  void clients(const std::string& org, int count, const std::string& company,
               const std::string& deletedAt = "") {
    sql("insert into public.clients (organization_id, client_id, company_name, first_name, email, "
        "deleted_at) select $1::uuid, gen_random_uuid()::text, "
        "nullif($3, '') || lpad(($2::int + 1 - n)::text, 4, '0'), 'P' || lpad(n::text, 4, '0'), "
        "'p' || n || '@mail.test', nullif($4, '') from generate_series(1, $2::int) n",
        {org, std::to_string(count), company, deletedAt});
  }
};

TEST_F(ClientMultiPickerBackendTest, ReadsEveryLiveClientOfTheOrganizationInCompanyOrder) {
  // More than two pages of the server's cap of 1,000 rows.
  clients(org_, 1800, "Co ");
  clients(org_, 450, "");                            // no company name: after the others
  clients(org_, 3, "Gone ", "2026-11-01T00:00:00Z");  // archived
  clients(otherOrg_, 5, "Theirs ");

  const auto rows = wait(loadClientsForMultiPicker(org_));
  ASSERT_EQ(rows.size(), 2250u);
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto company = rows[i].companyName();
    if (i < 1800) {
      char expected[16];
      std::snprintf(expected, sizeof expected, "Co %04zu", i + 1);
      ASSERT_EQ(company, std::optional<std::string>(expected)) << i;
    } else {
      ASSERT_FALSE(company) << i;
    }
    ids.push_back(rows[i].id());
  }
  // The nameless keep the backend's order (by id), and no row comes twice across the pages.
  EXPECT_TRUE(std::is_sorted(ids.begin() + 1800, ids.end()));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(rows[1800].displayName(), "P0001");
  EXPECT_EQ(rows[0].email(), "p1800@mail.test");
}

TEST_F(ClientMultiPickerBackendTest, AnotherOrganizationsClientsAreNotReadEvenWhenAskedFor) {
  clients(otherOrg_, 4, "Theirs ");
  EXPECT_TRUE(wait(loadClientsForMultiPicker(otherOrg_)).empty());
}

}  // namespace
}  // namespace app
