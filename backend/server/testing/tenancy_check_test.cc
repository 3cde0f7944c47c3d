#include "backend/server/testing/tenancy_check.h"

#include <gtest/gtest.h>

#include "backend/server/testing/row_factory.h"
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
      // A row naming its user is written by that user, so the user is who tries it (the
      // one-row-per-user key is dropped: the check's own row for the user is there already).
      {"alter table public.user_notification_preferences drop constraint "
       "user_notification_preferences_user_key; "
       "drop policy user_notification_preferences_own_insert on "
       "public.user_notification_preferences; create policy leak on "
       "public.user_notification_preferences for insert with check (user_id = auth.uid())",
       "user_notification_preferences", "inserts a row for another organization"},
      // Changing and deleting also need the row to be visible, so these open both.
      {"drop policy org_member_select on public.rt_notes; drop policy org_member_update on "
       "public.rt_notes; create policy leak on public.rt_notes using (true) with check (true)",
       "rt_notes", "changes another organization's row"},
      {"drop policy org_member_select on public.rt_notes; drop policy org_member_delete on "
       "public.rt_notes; create policy leak on public.rt_notes using (true)",
       "rt_notes", "deletes another organization's row"},
      {"alter table public.rt_notes disable row level security", "rt_notes",
       "moves a row into another organization"},
      // Rows without an organization are everyone's to read and nobody's to write.
      {"drop policy fleet_maintenance_templates_select on public.fleet_maintenance_templates; "
       "create policy leak on public.fleet_maintenance_templates for select "
       "using (public.is_org_member(organization_id))",
       "fleet_maintenance_templates", "a member cannot read a shared row"},
      {"create policy leak on public.fleet_maintenance_templates for update using (true) "
       "with check (true)",
       "fleet_maintenance_templates", "a member changes a shared row"},
      // Claiming a shared plan for one's own organization takes it from everyone else.
      {"create policy leak on public.fleet_maintenance_templates for update "
       "using (organization_id is null) with check (public.is_org_member(organization_id))",
       "fleet_maintenance_templates", "a member changes a shared row"},
      {"create policy leak on public.fleet_maintenance_templates for insert "
       "with check (organization_id is null)",
       "fleet_maintenance_templates", "a member adds a shared row"},
      // A view reading as its owner shows every organization's rows.
      {"alter view public.show_catalog_source_settings set (security_invoker = false)",
       "show_catalog_source_settings", "is a view that does not read as the caller"},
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

// A member of A adding a part line with B's part: refused exactly as for a part that does not
// exist, so it neither leaks which ids exist nor ties A's line to B's part.
TEST(TenancyCheck, AnotherOrganizationsIdIsRefusedLikeAMissingOne) {
  BALTRUNE_REQUIRE_BACKEND(env);
  Db db(env.databaseUrl);
  RowFactory factory(db);
  TestUser user = createUser(db, env);
  std::string orgA = createOrganization(db, "Reference A");
  std::string orgB = createOrganization(db, "Reference B");
  addMember(db, orgA, user.id, "owner");
  auto partB = factory.insert("public", "parts", {{"organization_id", orgB}})["id"];
  long long missing = std::stoll(
      std::string(db.exec("select coalesce(max(id), 0) + 1000 from public.parts").text(0, 0)));

  HttpClient http(env.url);
  auto add = [&](const base::Json& part) {
    return http.send("POST", "/rest/v1/job_parts",
                     {{"apikey", env.anonKey},
                      {"Authorization", "Bearer " + user.token},
                      {"Content-Type", "application/json"}},
                     base::Json{{"organization_id", orgA}, {"part_id", part}}.dump());
  };
  auto foreign = add(partB);
  auto absent = add(missing);
  EXPECT_EQ(foreign.status, 409) << foreign.body;
  EXPECT_EQ(foreign.status, absent.status);
  EXPECT_EQ(foreign.json()["code"], "23503") << foreign.body;
  EXPECT_EQ(foreign.json()["code"], absent.json()["code"]);
  auto lines = db.exec("select count(*) from public.job_parts where organization_id = $1", {orgA});
  EXPECT_EQ(lines.text(0, 0), "0");
}

}  // namespace
}  // namespace backend::testing
