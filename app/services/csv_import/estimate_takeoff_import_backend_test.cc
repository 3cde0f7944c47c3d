// The take-off against the local backend: numbers over several lookup chunks, numbers with
// characters the filter syntax uses, the three spellings a number is tried in, and the catalog
// of the organization the user works in.
#include "app/services/csv_import/estimate_takeoff_import_service.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

TEST(EstimateTakeoffImportBackendTest, ResolvesNumbersExactlyOverSeveralChunks) {
  // The backend's address and keys come from the environment. Without them the test is skipped and
  // not failed, so the suite can run where no backend is up.
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  const std::string email = supabase::testing::uniqueEmail("takeoff");
  // Signing up has to leave a session on the app's own client, because the lookups further down
  // run as this user.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  const std::string org = supabase::testing::organizationOwnedBy(*env, email, "Takeoff");
  const std::string otherEmail = supabase::testing::uniqueEmail("takeoff-other");
  // The second owner signs up on a separate client. Using the app's client would replace the first
  // user's session.
  auto other = supabase::SupabaseClient::create(env->url, env->anonKey);
  wait(other->auth().signUp(otherEmail, "a long enough password 1"));
  other->dispose();
  const std::string otherOrg = supabase::testing::organizationOwnedBy(*env, otherEmail, "Other");
  // The user works in both; the other one's parts share numbers with theirs.
  supabase::testing::sql(*env,
                         "insert into public.organization_members (organization_id, user_id, role) "
                         "select $1, id, 'member' from auth.users where email = $2",
                         {otherOrg, email});

  // 400 numbers that read the same in any case: three chunks of at most 150.
  supabase::testing::sql(*env,
                         "insert into public.parts (organization_id, part_number, description, "
                         "cost) select $1, (50000 + n)::text, 'Stock ' || n, 2 "
                         "from generate_series(1, 400) n",
                         {org});
  // Each pair is a stored number and a description unique to it, so the description on a resolved
  // line tells which part was found.
  const std::vector<std::pair<std::string, std::string>> special = {
      {"Q\"1", "quote"},
      {"50%", "percent"},
      {"A,B", "comma"},
      {"(P)", "parentheses"},
      {"x.in.(1)", "dots"},
      {"ABC-1", "upper"},
      {"def-2", "lower"},
      {"Ghi-3", "mixed"},
      {"back\\slash", "backslash"},
      {"Jkl-4", "mixed, asked in lower case"},
  };
  for (const auto& [number, description] : special)
    supabase::testing::sql(*env,
                           "insert into public.parts (organization_id, part_number, description) "
                           "values ($1, $2, $3)",
                           {org, number, description});
  // The row typed below carries this part's maker's number in the part-number column, so it can be
  // found only by the second query of its chunk.
  supabase::testing::sql(*env,
                         "insert into public.parts (organization_id, part_number, mfg_part_number, "
                         "description) values ($1, 'INT-7', 'MFG\"7%', 'by maker')",
                         {org});
  // 50001 exists in both catalogs. If the lookup were not limited to the current organization, the
  // first line could read "theirs" instead of "Stock 1".
  supabase::testing::sql(*env,
                         "insert into public.parts (organization_id, part_number, description) "
                         "values ($1, '50001', 'theirs'), ($1, 'ONLY-THEIRS', 'theirs')",
                         {otherOrg});

  // Must be set before resolveCsv: the lookup filters by the current organization, and this user
  // belongs to two.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = org, .role = "owner"});
  std::string text = "part_number,qty\n";
  for (int n = 1; n <= 400; ++n) text += std::to_string(50000 + n) + ",1\n";
  // As typed, in lower case and in upper case; a mixed-case number only as stored.
  const std::map<std::string, std::string> typed = {
      {"\"Q\"\"1\"", "quote"},
      {"50%", "percent"},
      {"\"A,B\"", "comma"},
      {"(P)", "parentheses"},
      {"x.in.(1)", "dots"},
      {"abc-1", "upper"},
      {"DEF-2", "lower"},
      {"Ghi-3", "mixed"},
      {"back\\slash", "backslash"},
      {"mfg\"7%", "by maker"},
      {"jkl-4", ""},
      {"5%", ""},
      {"ONLY-THEIRS", ""},
      {"%", ""},
  };
  // The keys are already in CSV form, with quotes doubled inside a quoted cell. The map iterates
  // in sorted order, both here and in the check below, so rows and expectations stay in step.
  for (const auto& [number, _] : typed) text += number + ",2\n";

  // The 400 plain numbers have one spelling each and the typed ones add 26, so 426 values go out
  // in chunks of 150, 150 and 126. The special characters thus share a request with ordinary
  // numbers.
  const auto lines = wait(EstimateTakeoffImportService::instance().resolveCsv(text));
  ASSERT_EQ(lines.size(), 400 + typed.size());
  // Line n holds number 50001 + n, whose seeded description is "Stock" followed by n + 1.
  for (int n = 0; n < 400; ++n) {
    ASSERT_TRUE(lines[n].part) << lines[n].partNumber;
    EXPECT_EQ(lines[n].description, "Stock " + std::to_string(n + 1));
  }
  std::size_t at = 400;
  for (const auto& [number, description] : typed) {
    const auto& line = lines[at++];
    SCOPED_TRACE(number);
    // An empty expectation stands for no match. "5%" and "%" are in this group: read as patterns
    // they would match "50%", but values are compared literally.
    if (description.empty()) {
      EXPECT_EQ(line.error, "Part not in catalog");
    } else {
      ASSERT_TRUE(line.part);
      EXPECT_EQ(line.description, description);
    }
  }
  // The organization context and the client are shared by the whole process, so both are cleared
  // before the next test.
  AuthService::instance().setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

}  // namespace
}  // namespace app
