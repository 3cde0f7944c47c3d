// What the notice, reminder and messenger tests against the local backend share: a signed-in
// owner of a fresh organization, and rows made directly in the database.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

class NotifyBackendTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "a long enough password 1";

  // Where the app's client reaches the backend.
  virtual std::string backendUrl() { return env_->url; }

  void SetUp() override {
    env_ = supabase::testing::BackendEnv::fromEnvironment();
    if (!env_) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    SupaLoom::reinitialize(env_->anonKey, backendUrl());
    orgId_ = signUpOwner("notify-owner", "Notify Co");
  }
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    if (env_) SupaLoom::dispose();
  }

  // Signs a new user up (the client's session becomes theirs) with an organization of their own,
  // which becomes the current one.
  std::string signUpOwner(const std::string& tag, const std::string& orgName) {
    const std::string email = supabase::testing::uniqueEmail(tag);
    EXPECT_TRUE(
        supabase::testing::wait(SupaLoom::client()->auth().signUp(email, kPassword)).session);
    const std::string org = supabase::testing::organizationOwnedBy(*env_, email, orgName);
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org, .role = "owner"});
    return org;
  }

  struct Member {
    std::string id, email;
  };
  // A new account made a member of the organization with this role; the client's session stays.
  Member addMemberAccount(const std::string& tag, const std::string& role) {
    const std::string email = supabase::testing::uniqueEmail(tag);
    auto other = supabase::SupabaseClient::create(env_->url, env_->anonKey);
    auto session = supabase::testing::wait(other->auth().signUp(email, kPassword)).session;
    EXPECT_TRUE(session);
    sql("insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, $3)",
        {orgId_, session->user.id, role});
    other->dispose();
    return {session->user.id, email};
  }
  std::string addMember(const std::string& tag, const std::string& role) {
    return addMemberAccount(tag, role).id;
  }

  base::Json sql(const std::string& statement, const std::vector<std::string>& params = {}) {
    return supabase::testing::sql(*env_, statement, params);
  }
  std::string sqlValue(const std::string& statement, const std::vector<std::string>& params = {}) {
    const auto rows = sql(statement, params);
    if (rows.empty() || rows[0].begin() == rows[0].end() || rows[0].begin()->is_null()) return "";
    return rows[0].begin()->get<std::string>();
  }

  void setSmsEnabled(bool on) {
    sql("update public.organizations set sms_enabled = $2::boolean where id = $1::uuid",
        {orgId_, on ? "true" : "false"});
  }

  struct ClientFields {
    std::string phone = "555-010-2000";
    bool smsOptOut = false;
    std::string method = "any";
  };
  std::int64_t newClient(const ClientFields& f) {
    return std::stoll(sqlValue(
        "insert into public.clients (organization_id, client_id, first_name, phone, sms_opt_out, "
        "preferred_contact_method) values ($1::uuid, gen_random_uuid()::text, 'Dana', "
        "nullif($2, ''), $3::boolean, $4) returning id::text",
        {orgId_, f.phone, f.smsOptOut ? "true" : "false", f.method}));
  }

  // scheduled: SQL for the visit's moment, such as "now() + interval '30 hours'".
  std::int64_t newJob(std::int64_t clientId, const std::string& scheduled = "null",
                      const std::string& status = "scheduled",
                      const std::string& title = "Boiler service") {
    return std::stoll(
        sqlValue("insert into public.jobs (organization_id, job_id, title, client_id, status, "
                 "scheduled_date) values ($1::uuid, gen_random_uuid()::text, $2, $3::bigint, $4, " +
                     scheduled + ") returning id::text",
                 {orgId_, title, std::to_string(clientId), status}));
  }

  // The texts the send-sms function passed on for the organization, oldest first.
  std::vector<base::Json> outbox() {
    std::vector<base::Json> bodies;
    for (const auto& r : sql("select body::text as body from public.function_outbox where "
                             "function_name = 'send-sms' and body->>'organization_id' = $1 "
                             "order by id",
                             {orgId_}))
      bodies.push_back(base::Json::parse(r.at("body").get<std::string>()));
    return bodies;
  }

  // Rows of the organization's text log, sent or failed.
  std::size_t smsLogSize() {
    return std::stoul(
        sqlValue("select count(*)::text from public.sms_messages where organization_id = $1::uuid",
                 {orgId_}));
  }

  std::optional<supabase::testing::BackendEnv> env_;
  std::string orgId_;
};

}  // namespace app::testing
