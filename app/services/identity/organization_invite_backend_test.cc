// Invitations, the technician switch and technicians' sites against the local backend, signed in
// as real users: what the invite function mails, who may accept which link, and what a member
// may not do.
#include <gtest/gtest.h>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/organization_invite_service.h"
#include "app/services/identity/organization_location_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/identity/technician_location_service.h"
#include "app/services/identity/technician_roster_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/testing/app_backend_test.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// The user as returned at sign-up, with the address needed to sign in again later; all accounts
// share kPassword.
struct Account {
  supabase::User user;
  std::string email;
};

// Gives each test its own owner and organization. There is one client, and the helpers move it
// from account to account, so a call runs as whoever signed up or was signed in last. The role in
// the app's context is set separately from the member row the backend keeps, which lets a test
// make the two disagree.
class OrganizationInviteBackendTest : public testing::AppBackendTest {
 protected:
  OrganizationInviteBackendTest() : AppBackendTest({.auth = false}) {}

  void SetUp() override {
    AppBackendTest::SetUp();
    // A skip or fatal failure in the base set-up only returns from that function, so it has to be
    // tested here before the backend is used.
    if (IsSkipped() || HasFatalFailure()) return;
    owner_ = signUp("inv-owner");
    // The account has to exist first, since the organization is tied to it by address.
    org_ = supabase::testing::organizationOwnedBy(env_, owner_.email, "Invite Works", true);
  }
  static AuthService& auth() { return AuthService::instance(); }
  static OrganizationInviteService& invites() { return OrganizationInviteService::instance(); }

  // A new account; the client is then signed in as it.
  Account signUp(const std::string& tag) {
    // A new address each time keeps repeated runs on the same database from meeting an account
    // that already exists.
    const std::string email = supabase::testing::uniqueEmail(tag);
    auto r = wait(SupaLoom::client()->auth().signUp(email, kPassword));
    EXPECT_TRUE(r.session);
    return {r.session->user, email};
  }
  // Signs the client in as the account and acts in the organization with that role.
  void actAs(const Account& who, const std::string& role) {
    wait(SupaLoom::client()->auth().signInWithPassword(who.email, kPassword));
    // Changes only what the app believes. No member row is written, so join() must have run first
    // for accounts other than the owner.
    auth().setOrganizationContext(OrganizationContext{.organizationId = org_, .role = role});
  }
  void join(const Account& who, const std::string& role) {
    // Written by SQL, so that membership in a test does not depend on the invitation code being
    // tested.
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1, $2, $3)",
        {org_, who.user.id, role});
  }
  // The token of an invitation link.
  static std::string tokenOf(const std::string& link) {
    // The 6 is the length of "token=", so a link ending in "?token=abc" gives "abc". All text up
    // to the end is taken, so the link must contain "token=" and have it as its last parameter.
    return link.substr(link.find("token=") + 6);
  }
  std::string invite(const std::string& email, const std::string& role = "member") {
    auto sent = wait(invites().sendInvite(email, role));
    EXPECT_EQ(sent.error, std::nullopt);
    // A result without a link becomes "", which has no "token=" in it.
    return sent.inviteUrl.value_or("");
  }
  // Signs the account in on the client and in the auth service, then accepts.
  std::optional<std::string> acceptAs(const Account& who, const std::string& token) {
    wait(SupaLoom::client()->auth().signInWithPassword(who.email, kPassword));
    // Cleared first, so a context found after the call can only have been loaded by the acceptance
    // itself.
    auth().setOrganizationContext(std::nullopt);
    auth().setCurrentUser(*SupaLoom::client()->auth().currentUser());
    return wait(invites().acceptInvite(token));
  }
  std::optional<std::string> roleIn(const std::string& userId) {
    auto rows = sql(
        "select role from public.organization_members where organization_id = $1 and user_id = $2",
        {org_, userId});
    // No row means the user is not a member at all, which is different from any stored role.
    if (rows.empty()) return std::nullopt;
    return rows[0]["role"].get<std::string>();
  }

  Account owner_;
};

// Follows three invitations to their ends: one accepted, one withdrawn, one expired. The order of
// sending matters, because the pending list is later read by position.
TEST_F(OrganizationInviteBackendTest, AnInviteIsMailedAndAcceptedOnlyAsSent) {
  Account admin = signUp("inv-admin");
  join(admin, "admin");
  Account invitee = signUp("inv-new");
  Account stranger = signUp("inv-stranger");
  Account revokedOne = signUp("inv-revoked");
  Account lateOne = signUp("inv-late");
  // Every signUp left the client signed in as the new account, so the switch to the admin comes
  // after the last of them.
  actAs(admin, "admin");

  // The address reaches the function trimmed and in lower case; the mail carries the link.
  std::string upper = invitee.email;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string link = invite("  " + upper + " ", "technician");
  ASSERT_NE(link.find("token="), std::string::npos) << link;
  // Selecting by the link finds this very mail, whatever else the outbox holds from other tests.
  const Json mail = sql(
      "select body, caller from public.function_outbox where function_name = 'organization-invite' "
      "and body->>'invite_url' = $1",
      {link});
  ASSERT_EQ(mail.size(), 1u);
  const Json body = Json::parse(mail[0]["body"].get<std::string>());
  EXPECT_EQ(body["to"], invitee.email);
  EXPECT_EQ(body["role"], "technician");
  // The function ran with the admin's own session, not under an identity of the service.
  EXPECT_EQ(mail[0]["caller"], admin.user.id);
  // Only the digest of the token is stored.
  EXPECT_TRUE(
      sql("select 1 from public.organization_invites where token_hash = $1", {tokenOf(link)})
          .empty());

  // Sent second and third, so the newest-first list holds lateOne at 0, revokedOne at 1 and the
  // invitee at 2.
  const std::string revokedLink = invite(revokedOne.email);
  const std::string lateLink = invite(lateOne.email, "admin");
  // Moves the end into the past instead of waiting for it. The status stays "pending", which is
  // why the list below still counts three.
  sql("update public.organization_invites set expires_at = now() - interval '1 minute' "
      "where email = $1",
      {lateOne.email});

  // The newest first; a withdrawn one leaves the list.
  auto pending = wait(invites().listPendingInvites());
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0]["email"], lateOne.email);
  EXPECT_EQ(pending[2]["email"], invitee.email);
  EXPECT_EQ(pending[2]["role"], "technician");
  // Withdrawing the middle entry moves the invitee from position 2 to position 1.
  EXPECT_EQ(wait(invites().revokeInvite(pending[1]["id"].get<std::string>())), std::nullopt);
  pending = wait(invites().listPendingInvites());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[1]["email"], invitee.email);

  // Refused by the function, with its own sentences.
  struct Refusal {
    const char* role;
    std::string email;
    const char* error;
  } refusals[] = {
      {"owner", stranger.email, "An invite cannot make someone an owner."},
      {"boss", stranger.email, "Choose the role technician, member or admin."},
      {"member", admin.email, "That person is already a member of this organization."},
  };
  // The admin is still signed in, so the app's own check lets these through. The first two fail on
  // the role, the third on an address that already belongs to a member.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.role);
    EXPECT_EQ(wait(invites().sendInvite(r.email, r.role)).error, r.error);
  }

  // One reason for refusal per row. The unknown token is tried by the real invitee, so that only
  // the token can be what is wrong.
  struct Acceptance {
    const char* what;
    const Account* who;
    std::string link;
    const char* error;
  } refused[] = {
      {"another address", &stranger, link,
       "This invitation was sent to another email address. Sign in with the address that "
       "received it."},
      {"withdrawn", &revokedOne, revokedLink, "This invitation was withdrawn. Ask for a new one."},
      {"expired", &lateOne, lateLink, "This invitation has expired. Ask for a new one."},
      {"unknown", &invitee, "baltrune://accept-invite?token=nothing-like-it",
       "This invitation link is not valid."},
  };
  for (const auto& a : refused) {
    SCOPED_TRACE(a.what);
    EXPECT_EQ(acceptAs(*a.who, tokenOf(a.link)), a.error);
    // A refusal must also leave no member row behind, not just return a sentence.
    EXPECT_EQ(roleIn(a.who->user.id), std::nullopt);
  }

  // The invited address accepts and works in the inviting organization with the invited role.
  EXPECT_EQ(acceptAs(invitee, tokenOf(link)), std::nullopt);
  // Fatal on failure, because the next lines dereference the context. acceptAs emptied it, so its
  // content comes from the reload after the acceptance.
  ASSERT_TRUE(auth().organizationContext());
  EXPECT_EQ(auth().organizationContext()->organizationId, org_);
  EXPECT_EQ(auth().organizationContext()->role, "technician");
  // Accepting also points the user's profile at the organization, beside adding the member row.
  EXPECT_EQ(sql("select organization_id from public.user_profiles where id = $1",
                {invitee.user.id})[0]["organization_id"],
            org_);
  // A link works once.
  EXPECT_EQ(acceptAs(invitee, tokenOf(link)), "This invitation has already been used.");
}

// Tries each action at two levels: first stopped by the app because of the role in its context,
// then sent on to the backend, which judges by the signed-in account.
TEST_F(OrganizationInviteBackendTest, MembersCannotInviteOrTouchInvitations) {
  Account member = signUp("inv-member");
  join(member, "member");
  actAs(owner_, "owner");
  // Inviting an address again replaces its open invitation.
  const std::string someone = supabase::testing::uniqueEmail("inv-someone");
  // Same address, two roles: the list must then show one entry, with the later role "admin".
  invite(someone, "technician");
  invite(someone, "admin");
  const auto open = wait(invites().listPendingInvites());
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]["role"], "admin");

  actAs(member, "member");
  EXPECT_EQ(wait(invites().sendInvite("someone@example.test", "member")).error,
            "Only admins can invite team members.");
  // The role is checked before any query is built, so "x" never reaches the backend and need not
  // be a real id.
  EXPECT_EQ(wait(invites().revokeInvite("x")), "Only admins can revoke invites.");
  // Past the app's checks the backend refuses them too, and shows them nothing.
  EXPECT_TRUE(wait(invites().listPendingInvites()).empty());
  // Goes to the table directly, past the service, with a digest the member picked. The backend has
  // to refuse the row itself.
  auto insert = SupaLoom::client()->from("organization_invites");
  insert.insert({{"organization_id", org_},
                 {"email", "mine@example.test"},
                 {"role", "admin"},
                 {"token_hash", "chosen"}});
  EXPECT_THROW(wait(insert.execute()), std::exception);
  // The app's context now claims "admin" while the member row still says "member". The same
  // sentence as before therefore has to come from the function this time.
  auth().setOrganizationContext(OrganizationContext{.organizationId = org_, .role = "admin"});
  EXPECT_EQ(wait(invites().sendInvite("someone@example.test", "member")).error,
            "Only admins can invite team members.");
  EXPECT_TRUE(sql("select 1 from public.organization_invites where email = 'mine@example.test' "
                  "or email = 'someone@example.test'")
                  .empty());
  // Counts come back from sql as text, hence "1". It is the owner's invitation from above,
  // untouched by the member's attempts.
  EXPECT_EQ(sql("select count(*) as n from public.organization_invites where organization_id = $1 "
                "and status = 'pending'",
                {org_})[0]["n"],
            "1");
}

// Runs the switch through on and off for a member and an admin, then uses the member's technician
// row for the site checks, and ends with what a technician is refused.
TEST_F(OrganizationInviteBackendTest, TheTechSwitchAndTechniciansSites) {
  Account member = signUp("tech-member");
  join(member, "member");
  Account admin = signUp("tech-admin");
  join(admin, "admin");
  actAs(owner_, "owner");
  // Reads the members anew on every call, since the steps change roles and an older row would
  // carry the role from before.
  auto rowOf = [&](const Account& who) {
    auto members = SchedulingService::instance().getOrganizationMembers();
    for (const auto& m : wait(members))
      if (m.userId() == who.user.id) return m;
    throw std::runtime_error("no member row");
  };
  // Read by SQL rather than through a service, so switched-off rows are seen too.
  auto technician = [&](const Account& who) {
    return sql(
        "select id, is_active, full_name, home_organization_location_id "
        "from public.technicians where organization_id = $1 and user_id = $2",
        {org_, who.user.id});
  };
  auto& roster = TechnicianRosterService::instance();

  // The steps build on each other and must stay in this order. A plain member turns into
  // "technician" and back, while an admin keeps the role and only the technician row changes. sql
  // gives booleans as "t" and "f".
  struct Step {
    const char* what;
    const Account* who;
    bool on;
    const char* role;  // afterwards
    const char* active;
  } steps[] = {
      {"member on", &member, true, "technician", "t"},
      {"technician off", &member, false, "member", "f"},
      {"member on again", &member, true, "technician", "t"},
      {"admin on", &admin, true, "admin", "t"},
      {"admin off", &admin, false, "admin", "f"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // The name is passed with spaces around it and must be stored as "Mia Lane".
    EXPECT_EQ(wait(roster.setMemberIsTech("  Mia Lane ", s.who->email, s.on, rowOf(*s.who))),
              std::nullopt);
    EXPECT_EQ(roleIn(s.who->user.id), s.role);
    auto rows = technician(*s.who);
    ASSERT_EQ(rows.size(), 1u);  // switched off, the row stays
    EXPECT_EQ(rows[0]["is_active"], s.active);
    EXPECT_EQ(rows[0]["full_name"], "Mia Lane");
  }

  // Home and further sites of the member's technician row.
  auto& sites = OrganizationLocationService::instance();
  const auto north = wait(sites.saveLocation({.name = "North Shop", .isPrimary = true}));
  const auto south = wait(sites.saveLocation({.name = "South Yard"}));
  // The third step left this row active. sql returns the id as text, while the location service
  // takes a number.
  const std::int64_t tech = std::stoll(technician(member)[0]["id"].get<std::string>());
  auto& places = TechnicianLocationService::instance();
  wait(places.setHomeLocation(north.id(), tech));
  EXPECT_EQ(technician(member)[0]["home_organization_location_id"], std::to_string(north.id()));
  // No location clears the home site, so the column goes back to null.
  wait(places.setHomeLocation(std::nullopt, tech));
  EXPECT_TRUE(technician(member)[0]["home_organization_location_id"].is_null());

  using Sites = std::map<std::int64_t, std::set<std::int64_t>>;
  wait(places.setAllowedLocations({north.id(), south.id()}, tech));
  EXPECT_EQ(wait(places.allowedLocationsForTechnicians({tech})),
            (Sites{{tech, {north.id(), south.id()}}}));
  // The set replaces the earlier one instead of adding to it: {north, south} followed by {south}
  // leaves only south.
  wait(places.setAllowedLocations({south.id()}, tech));
  EXPECT_EQ(wait(places.allowedLocationsForTechnicians({tech})), (Sites{{tech, {south.id()}}}));
  EXPECT_EQ(sql("select organization_id from public.technician_allowed_locations "
                "where technician_id = $1",
                {std::to_string(tech)})[0]["organization_id"],
            org_);
  // Asking about no technicians gives an empty map, not the sites of everyone.
  EXPECT_TRUE(wait(places.allowedLocationsForTechnicians({})).empty());

  // A member changes neither roles nor the roster of others.
  actAs(member, "technician");
  EXPECT_EQ(wait(roster.setMemberIsTech("Owner", owner_.email, true, rowOf(owner_))),
            "Only admins can change technician access.");
  EXPECT_THROW(
      {
        try {
          wait(SchedulingService::instance().updateMemberRole(rowOf(admin).id(), "member"));
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "Insufficient permissions");
          // Rethrown so that EXPECT_THROW still sees it after the message was compared; a call
          // that does not throw fails the test as well.
          throw;
        }
      },
      std::exception);
  // The refused change must also have left the stored role alone.
  EXPECT_EQ(roleIn(admin.user.id), "admin");
}

}  // namespace
}  // namespace app
