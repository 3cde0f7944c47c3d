// The activity log against the local backend: an owner's job edit recorded with its actor and
// changed fields, the table filter, and members who are told no and read nothing.
#include "app/services/identity/audit_log_service.h"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

class AuditLogBackendTest : public testing::OwnerBackendTest {
 protected:
  AuditLogBackendTest()
      : OwnerBackendTest({.tag = "audit-owner", .organization = "Audit", .currentUser = false}) {}

  std::vector<AuditEntry> recent(std::optional<std::string> table = {}) {
    return wait(AuditLogService::instance().recent(std::move(table)));
  }
};

TEST_F(AuditLogBackendTest, AnOwnersJobEditIsListedWithItsChangedFields) {
  auto insert = SupaLoom::client()->from("jobs");
  insert
      .insert({{"organization_id", org_},
               {"job_id", "J-1"},
               {"title", "Brake job"},
               {"status", "Open"}})
      .select("id");
  const base::Json job = wait(insert.single());
  const std::string jobId = job.at("id").dump();
  auto update = SupaLoom::client()->from("jobs");
  update.update({{"status", "Done"}, {"description", "Pads replaced"}, {"title", "Brake job"}})
      .eq("id", job.at("id"));
  wait(update.execute());
  // A change made without a signed-in user, as the service or maintenance makes them.
  sql("insert into public.clients (organization_id, client_id) values ($1::uuid, 'C-1')", {org_});

  const auto jobs = recent("jobs");
  ASSERT_EQ(jobs.size(), 2u);
  const AuditEntry& edit = jobs[0];
  EXPECT_EQ(edit.action, "UPDATE");
  EXPECT_EQ(edit.headline(), ownerEmail_ + " edited Job #" + jobId);
  EXPECT_TRUE(edit.actorId && !edit.actorId->empty());
  // The unchanged title is not listed; the columns come in table order.
  EXPECT_EQ(edit.meaningfulFields(), (std::vector<std::string>{"description", "status"}));
  ASSERT_TRUE(edit.oldValues && edit.newValues);
  EXPECT_EQ(AuditEntry::_short((*edit.oldValues)["status"]), "Open");
  EXPECT_EQ(AuditEntry::_short((*edit.newValues)["status"]), "Done");
  EXPECT_EQ(AuditEntry::_short((*edit.oldValues)["description"]), "—");
  EXPECT_EQ(jobs[1].headline(), ownerEmail_ + " created Job #" + jobId);
  EXPECT_GE(edit.time.microsecondsSinceEpoch(), jobs[1].time.microsecondsSinceEpoch());

  const auto clients = recent("clients");
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0].actorLabel(), "System / automation");
  EXPECT_EQ(recent().size(), 3u);
  EXPECT_TRUE(recent("invoices").empty());

  // Nobody writes the log by hand, not even an owner.
  auto forge = SupaLoom::client()->from("audit_log");
  forge.insert({{"organization_id", org_}, {"table_name", "jobs"}, {"action", "DELETE"}});
  EXPECT_ANY_THROW(wait(forge.execute()));
  auto erase = SupaLoom::client()->from("audit_log");
  erase.deleteRows().eq("organization_id", org_);
  try {
    wait(erase.execute());
  } catch (const std::exception&) {
  }
  EXPECT_EQ(recent().size(), 3u);

  // Deleting the organization takes its log along and is not held up by it.
  sql("delete from public.organizations where id = $1::uuid", {org_});
  EXPECT_TRUE(
      sql("select 1 from public.audit_log where organization_id = $1::uuid", {org_}).empty());
}

TEST_F(AuditLogBackendTest, MembersAreToldNoAndTheBackendShowsThemNothing) {
  sql("insert into public.jobs (organization_id, job_id, title) values ($1::uuid, 'J', 'T')",
      {org_});
  ASSERT_EQ(recent().size(), 1u);

  for (const char* role : {"technician", "member"}) {
    SCOPED_TRACE(role);
    const std::string email = supabase::testing::uniqueEmail(std::string("audit-") + role);
    ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, kPassword)).session);
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "select $1::uuid, id, $3 from auth.users where email = $2",
        {org_, email, role});
    actAs(role);
    try {
      recent();
      ADD_FAILURE() << "the service read the log for a " << role;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), AuditLogService::kNotAllowed);
    }
    auto direct = SupaLoom::client()->from("audit_log");
    direct.select("*").eq("organization_id", org_);
    EXPECT_TRUE(wait(direct.list()).empty());
  }

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(recent().empty());
}

}  // namespace
}  // namespace app
