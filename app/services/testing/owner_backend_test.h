// A fixture for services that talk to the local backend through the app's client: a new user signed
// up there, owner of a new organization that the auth service holds as current, and optionally a
// client row of that organization. Tests pass options for what differs and reach the database
// directly as its owner for set-up and checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/json.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

struct OwnerBackendOptions {
  // Part of the owner's e-mail address, to tell a run's users apart in the database.
  std::string tag = "owner";
  std::string organization = "Test Co";
  bool onboarded = false;
  // Whether the auth service holds the owner as its current user (the organization is always
  // current); some services read only the organization.
  bool currentUser = true;
  // The first name of a client row opened in the organization; none when absent.
  std::optional<std::string> client;
  // A second organization with an owner of its own, made first so that ours stays signed in.
  bool otherOrganization = false;
};

class OwnerBackendTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "a long enough password 1";

  explicit OwnerBackendTest(OwnerBackendOptions options = {}) : options_(std::move(options)) {}

  // Where the app's client reaches the backend; a test may put a proxy in between.
  virtual std::string backendUrl() { return env_->url; }

  void SetUp() override {
    env_ = supabase::testing::BackendEnv::fromEnvironment();
    if (!env_) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    SupaLoom::reinitialize(env_->anonKey, backendUrl());
    if (options_.otherOrganization)
      otherOrg_ = supabase::testing::organizationOwnedBy(*env_, signUp("other"), "Other Co");
    ownerEmail_ = signUp(options_.tag);
    ASSERT_TRUE(SupaLoom::client()->auth().currentUser()) << "the owner is not signed in";
    org_ = supabase::testing::organizationOwnedBy(*env_, ownerEmail_, options_.organization,
                                                  options_.onboarded);
    ownerId_ = SupaLoom::client()->auth().currentUser()->id;
    if (options_.currentUser) {
      become(ownerId_, "owner");
    } else {
      actAs("owner");
    }
    if (options_.client) client_ = newClient(org_, *options_.client);
  }
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
    if (env_) SupaLoom::dispose();
  }

  // A new user, signed in on the app's client; gives the e-mail address.
  std::string signUp(const std::string& tag) {
    const std::string email = supabase::testing::uniqueEmail(tag);
    EXPECT_TRUE(
        supabase::testing::wait(SupaLoom::client()->auth().signUp(email, kPassword)).session);
    return email;
  }
  // The organization is current with that role, whoever the current user is.
  void actAs(const std::string& role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org_, .role = role});
  }
  // The client's signed-in user becomes the auth service's, with that role in the organization.
  void become(const std::string& userId, const std::string& role) {
    AuthService::instance().setCurrentUser(*SupaLoom::client()->auth().currentUser());
    actAs(role);
    ASSERT_EQ(AuthService::instance().currentUser()->id, userId);
  }
  // Signs a new member of the organization in; the client's session becomes theirs.
  std::string signInMember(const std::string& tag = "member", const std::string& role = "member") {
    signUp(tag);
    const std::string id = SupaLoom::client()->auth().currentUser()->id;
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1::uuid, $2::uuid, $3)",
        {org_, id, role});
    become(id, role);
    return id;
  }
  void signInOwner() {
    supabase::testing::wait(SupaLoom::client()->auth().signInWithPassword(ownerEmail_, kPassword));
    become(ownerId_, "owner");
  }

  base::Json sql(const std::string& statement, const std::vector<std::string>& params = {}) {
    return supabase::testing::sql(*env_, statement, params);
  }
  // The first column of the first row, as text; empty when there is no row or it is null.
  std::string value(const std::string& statement, const std::vector<std::string>& params = {}) {
    const auto rows = sql(statement, params);
    if (rows.empty() || rows[0].begin()->is_null()) return "";
    return rows[0].begin()->get<std::string>();
  }
  // A client row of an organization; gives its backend id.
  std::int64_t newClient(const std::string& org, const std::string& firstName,
                         const std::string& lastName = "") {
    return std::stoll(
        value("insert into public.clients (organization_id, client_id, first_name, last_name) "
              "values ($1::uuid, gen_random_uuid()::text, $2, nullif($3, '')) returning id::text",
              {org, firstName, lastName}));
  }

  // The call fails with an error whose text holds `text`.
  void expectFailure(const std::function<void()>& call, const std::string& text) {
    try {
      call();
      ADD_FAILURE() << "no error, expected " << text;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  }

  OwnerBackendOptions options_;
  std::optional<supabase::testing::BackendEnv> env_;
  std::string ownerEmail_, ownerId_, org_, otherOrg_;
  std::int64_t client_ = 0;
};

}  // namespace app::testing
