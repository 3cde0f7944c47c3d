#include "backend/server/testing/tenancy_check.h"

#include <gtest/gtest.h>

#include "backend/server/testing/test_backend.h"

namespace backend::testing {
namespace {

TEST(TenancyCheck, EveryOrganizationTableKeepsOrganizationsApart) {
  BALTRUNE_REQUIRE_BACKEND(env);
  Db db(env.databaseUrl);
  applyRestFixture(db, env);
  auto findings = checkTenancy(db);
  EXPECT_TRUE(findings.empty()) << describe(findings);
}

constexpr const char* kPlainPartKey =
    "alter table public.job_parts drop constraint job_parts_part_id_fkey; "
    "alter table public.job_parts add constraint job_parts_part_id_fkey "
    "foreign key (part_id) references public.parts (id) on delete cascade";

TEST(TenancyCheck, ReportsAPolicyOrKeyThatIsRemovedOrWeakened) {
  BALTRUNE_REQUIRE_BACKEND(env);
  Db db(env.databaseUrl);
  applyRestFixture(db, env);
  struct Case {
    const char* change;
    const char* table;
    const char* problem;
  } cases[] = {
      {"drop policy organization_members_select on public.organization_members",
       "organization_members", "a member cannot read their own organization's row"},
      {"alter table public.rt_notes disable row level security", "rt_notes",
       "reads another organization's row"},
      {"drop policy org_member_select on public.rt_notes; "
       "create policy leak on public.rt_notes for select using (true)",
       "rt_notes", "lists another organization's rows"},
      {"drop policy org_member_insert on public.rt_notes; "
       "create policy leak on public.rt_notes for insert with check (true)",
       "rt_notes", "inserts a row for another organization"},
      // Changing and deleting also need the row to be visible, so these open both.
      {"drop policy org_member_select on public.rt_notes; drop policy org_member_update on "
       "public.rt_notes; create policy leak on public.rt_notes using (true) with check (true)",
       "rt_notes", "changes another organization's row"},
      {"drop policy org_member_select on public.rt_notes; drop policy org_member_delete on "
       "public.rt_notes; create policy leak on public.rt_notes using (true)",
       "rt_notes", "deletes another organization's row"},
      {"alter table public.rt_notes disable row level security", "rt_notes",
       "moves a row into another organization"},
      // A plain key on the id takes any organization's row.
      {kPlainPartKey, "job_parts", "column part_id takes a row of another organization's parts"},
      {kPlainPartKey, "job_parts",
       "column part_id can be changed to a row of another organization's parts"},
      {kPlainPartKey, "job_parts",
       "column part_id still points at a row of parts moved to another organization"},
  };
  for (const auto& c : cases) {
    db.exec("begin");
    db.exec(c.change);
    auto findings = checkTenancy(db);
    db.exec("rollback");
    bool reported = std::any_of(findings.begin(), findings.end(), [&](const TenancyFinding& f) {
      return f.table == c.table && f.problem == c.problem;
    });
    EXPECT_TRUE(reported) << c.change << "\nfound:\n" << describe(findings);
  }
}

}  // namespace
}  // namespace backend::testing
