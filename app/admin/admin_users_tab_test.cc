// The people tab headless over reads and writes held in memory: how members are named and marked,
// what members and admins see, and each operation's lines, reloads and failures.
#include "app/admin/admin_users_tab.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// The tab falls back to an id's first eight characters for a member with no name, so the ids start
// differently: Cy shows as "User cccccccc…", and Ann as "User aaaaaaaa…" once her profile cannot
// be read.
const std::string kAnnId = "aaaaaaaa-1111-4111-8111-111111111111";
const std::string kBoId = "bbbbbbbb-2222-4222-8222-222222222222";
const std::string kCyId = "cccccccc-3333-4333-8333-333333333333";
const std::string kDiId = "dddddddd-4444-4444-8444-444444444444";

// The fakes read the fixture's fields when they are called, so a test can change a field after the
// tab is open and the next read or write sees it. GoogleTest builds a new fixture for each TEST_F,
// but the cases looped over inside one test share it. Counters and recorded calls therefore carry
// over between cases, and the loops either clear them or compare against a count taken beforehand.
class AdminUsersTabTest : public ::testing::Test {
 protected:
  // Fills every member of the struct, so nothing here falls back to the backend or the services.
  // The initializers must keep the order in which the struct declares its members. The lambdas
  // hold this, so the fixture has to outlive the widget; the testers are locals of the test bodies
  // and go first.
  AdminUsersTabActions actions() {
    return {
        .organizationId = [this] { return org_; },
        .canManage = [this] { return admin_; },
        .currentUserId = [] { return std::optional<std::string>(kAnnId); },
        .members = [this](std::string) -> base::Future<std::vector<OrganizationMembersRow>> {
          // Counted before the throw, so a failed load counts as well.
          ++loads_;
          if (membersError_) throw std::runtime_error(*membersError_);
          // The range constructor turns each Json row into a typed row, which lets the fixture's
          // rows leave out the fields a test does not need.
          co_return std::vector<OrganizationMembersRow>(members_.begin(), members_.end());
        },
        .profiles = [this](std::vector<std::string>) -> base::Future<std::vector<Json>> {
          if (profilesFail_) throw std::runtime_error("profiles down");
          co_return profiles_;
        },
        .technicians = [this](std::string, std::vector<std::string>)
            -> base::Future<std::vector<TechniciansRow>> {
          // The requested ids are ignored and the whole roster comes back, so it is the tab that
          // has to match rows to members by user_id.
          co_return std::vector<TechniciansRow>(technicians_.begin(), technicians_.end());
        },
        .pendingInvites = [this]() -> base::Future<std::vector<Json>> {
          ++inviteReads_;
          co_return invites_;
        },
        .locations = [this]() -> base::Future<std::vector<OrganizationLocationsRow>> {
          if (locationsFail_) throw std::runtime_error("sites down");
          co_return std::vector<OrganizationLocationsRow>(locations_.begin(), locations_.end());
        },
        .allowedLocations = [this](std::vector<std::int64_t>)
            -> base::Future<std::map<std::int64_t, std::set<std::int64_t>>> { co_return allowed_; },
        .sendInvite = [this](std::string email,
                             std::string role) -> base::Future<InviteSendResult> {
          sent_.push_back(email + " as " + role);
          co_return sendResult_;
        },
        .revokeInvite = [this](std::string id) -> base::Future<std::optional<std::string>> {
          // Recorded before the throw, so revoked_ also lists attempts that failed.
          revoked_.push_back(id);
          if (revokeThrows_) throw std::runtime_error("network down");
          co_return std::nullopt;
        },
        .setMemberIsTech = [this](
                               std::string name, std::optional<std::string> email, bool on,
                               OrganizationMembersRow) -> base::Future<std::optional<std::string>> {
          // The name recorded is the one the tab passed, which lets a test check that it equals
          // the title on the card. A missing email is written as "none".
          techCalls_.push_back(name + "|" + email.value_or("none") + "|" + (on ? "on" : "off"));
          // A refusal is a returned sentence and nullopt means success; this fake does not throw,
          // unlike the site writes below.
          co_return techError_;
        },
        .setHomeLocation = [this](std::optional<std::int64_t> location,
                                  std::int64_t tech) -> base::Future<void> {
          // Noted as "technician->site", for example "7->2", or "7->none" when the home is
          // cleared. This happens before the throw, so a failed write leaves an entry too.
          homes_.push_back(std::to_string(tech) + "->" +
                           (location ? std::to_string(*location) : "none"));
          if (writeError_) throw std::runtime_error(*writeError_);
          co_return;
        },
        .setAllowedLocations = [this](std::set<std::int64_t> sites,
                                      std::int64_t) -> base::Future<void> {
          // The tab sends the complete set of allowed sites, not the one that changed, and this
          // keeps the latest set even when the write then fails.
          wantedSites_ = sites;
          if (writeError_) throw std::runtime_error(*writeError_);
          co_return;
        },
        .openLocations = [this](BuildContext&) { ++locationOpens_; },
    };
  }

  // Settling lets the chained reads finish before a test looks at the tree. Fields that shape the
  // first load, such as org_ or admin_, must be set before this call.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<AdminUsersTab>(actions())}));
    t.pumpAndSettle();
  }
  static std::string errorLine(WidgetTester& t) { return lineOf(t, "users-error"); }
  static std::string noticeLine(WidgetTester& t) { return lineOf(t, "users-notice"); }
  // A line that is not on screen reads as "", so a test can expect "" where no message should be
  // shown.
  static std::string lineOf(WidgetTester& t, const char* key) {
    auto f = find::byKey(ValueKey(key));
    return t.exists(f) ? t.props<RawTextProps>(f).text : "";
  }
  // The drop-down's own properties, whether it is enabled (wrapped) or not.
  static const DropdownProps& dropdown(WidgetTester& t, const std::string& key) {
    // If the key sits on a wrapper, the drop-down is found beneath it; if nothing is found there,
    // the keyed widget is itself the drop-down.
    const auto inside = find::descendant(find::byKey(ValueKey(key)), find::byKind("Dropdown"));
    return t.exists(inside) ? t.props<DropdownProps>(inside)
                            : t.props<DropdownProps>(find::byKey(ValueKey(key)));
  }
  // Takes the member row's id, such as "m-bo", not the user id.
  static bool switchOn(WidgetTester& t, const std::string& memberId) {
    return *t.props<ToggleProps>(find::byKey(ValueKey("member-" + memberId + "-tech"))).value;
  }

  std::optional<std::string> org_ = "org-1";
  bool admin_ = true;
  // Ann (the signed-in owner, named by her profile), Bo (a technician named only on the roster),
  // Cy (nothing but an id) and Di (off the roster, named by her old row), newest first.
  std::vector<Json> members_ = {
      {{"id", "m-ann"}, {"user_id", kAnnId}, {"role", "Owner"}},
      {{"id", "m-bo"}, {"user_id", kBoId}, {"role", "technician"}},
      {{"id", "m-cy"}, {"user_id", kCyId}},
      {{"id", "m-di"}, {"user_id", kDiId}, {"role", "member"}},
  };
  // Ann's padded values check trimming, and her two names check that display_name wins over
  // full_name. Bo's null and blank names count as no name, so his title has to come from the
  // roster. Cy and Di have no profile row.
  std::vector<Json> profiles_ = {
      {{"id", kAnnId},
       {"email", " ann@example.com "},
       {"display_name", " Ann Owner "},
       {"full_name", "Ann Full"}},
      {{"id", kBoId}, {"display_name", nullptr}, {"full_name", "  "}},
  };
  // The row's id, 7 for Bo, is the technician id that the site reads and writes use; user_id ties
  // the row to a member.
  std::vector<Json> technicians_ = {
      {{"id", 7},
       {"user_id", kBoId},
       {"full_name", " Bo Tech "},
       {"is_active", true},
       {"home_organization_location_id", 1}},
      {{"id", 8}, {"user_id", kDiId}, {"full_name", "Di Former"}, {"is_active", false}},
  };
  std::vector<Json> invites_ = {
      {{"id", "inv-1"},
       {"email", "new@example.com"},
       {"role", "admin"},
       {"expires_at", "2026-12-22T10:00:00Z"}},
      {{"id", "inv-2"}, {"email", "odd@example.com"}, {"role", "Boss"}, {"expires_at", "soon"}},
  };
  std::vector<Json> locations_ = {{{"id", 1}, {"name", "North Shop"}, {"code", "NTH"}},
                                  {{"id", 2}, {"name", "South Yard"}}};
  // Keyed by technician id: Bo may also work at site 2. His home, site 1, is not in the set.
  std::map<std::int64_t, std::set<std::int64_t>> allowed_ = {{7, {2}}};
  // The three errors travel differently. membersError_ is thrown and shown as it is, techError_ is
  // returned as a refusal, and writeError_ is thrown by both site writes and shown after a "Could
  // not …" prefix.
  std::optional<std::string> membersError_, techError_, writeError_;
  bool profilesFail_ = false, locationsFail_ = false, revokeThrows_ = false;
  InviteSendResult sendResult_{.inviteUrl = "baltrune://accept-invite?token=abc"};
  int loads_ = 0, inviteReads_ = 0, locationOpens_ = 0;
  std::vector<std::string> sent_, revoked_, techCalls_, homes_;
  std::set<std::int64_t> wantedSites_;
};

TEST_F(AdminUsersTabTest, MembersAreNamedAndMarkedAsTheirRowsSay) {
  WidgetTester t({.size = {1280, 2400}});
  open(t);
  struct Case {
    const char* member;
    const char* title;
    const char* role;
    bool tech;
  } cases[] = {
      {"m-ann", "Ann Owner (you)", "Owner", false},
      {"m-bo", "Bo Tech", "Technician", true},
      // No profile, no name: the id's start.
      {"m-cy", "User cccccccc…", "Member", false},
      // An inactive roster row still names the member, who is no tech.
      {"m-di", "Di Former", "Member", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    const auto card = find::byKey(ValueKey(std::string("member-") + c.member));
    // Searched inside the card because a text such as "Member" occurs in several places on the
    // tab.
    EXPECT_TRUE(t.exists(find::descendant(card, find::text(c.title))));
    EXPECT_TRUE(t.exists(find::descendant(card, find::text(c.role))));
    EXPECT_EQ(switchOn(t, c.member), c.tech);
    // The home drop-down is there exactly when the switch is on, so Di's inactive roster row
    // brings neither.
    EXPECT_EQ(t.exists(find::byKey(ValueKey(std::string("member-") + c.member + "-home"))), c.tech);
  }
  EXPECT_TRUE(t.exists(find::text("ann@example.com")));
  // The tech's home site and the further site already allowed.
  EXPECT_EQ(dropdown(t, "member-m-bo-home").value, "1");
  EXPECT_TRUE(t.props<ChipPrimitiveProps>(find::byKey(ValueKey("member-m-bo-site-2"))).selected);
  // The home site has a chip as well, but it stays unselected because the chips show the allowed
  // set and not the home.
  EXPECT_FALSE(t.props<ChipPrimitiveProps>(find::byKey(ValueKey("member-m-bo-site-1"))).selected);
  // Invitations: a parsable expiry is shown as a date, any role but the known ones is "Member".
  EXPECT_TRUE(t.exists(find::text("Admin · expires Dec 22, 2026")));
  EXPECT_TRUE(t.exists(find::text("Member")));
  EXPECT_TRUE(t.exists(find::text("odd@example.com")));
}

TEST_F(AdminUsersTabTest, OnlyOwnersAndAdminsSeeTheControls) {
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin ? "admin" : "member");
    admin_ = admin;
    // Both passes share the fixture, so the count restarts for the exact check below: one read for
    // an admin and none for a member.
    inviteReads_ = 0;
    WidgetTester t({.size = {1280, 2400}});
    open(t);
    EXPECT_EQ(t.exists(find::text("Invite user")), admin);
    EXPECT_EQ(t.exists(find::text("Company locations")), admin);
    EXPECT_EQ(t.exists(find::text("Pending invites")), admin);
    EXPECT_EQ(inviteReads_, admin ? 1 : 0);
    EXPECT_EQ(t.exists(find::textContaining("Only owners and admins can invite")), !admin);
    EXPECT_EQ(t.props<ToggleProps>(find::byKey(ValueKey("member-m-ann-tech"))).enabled, admin);
    // A member still sees Bo's home drop-down; a null onChanged is what marks it as read-only.
    EXPECT_EQ(t.props<DropdownProps>(
                   find::descendant(find::byKey(ValueKey("member-m-bo")), find::byKind("Dropdown")))
                      .onChanged != nullptr,
              admin);
    if (admin) {
      t.tap(find::text("Company locations"));
      EXPECT_EQ(locationOpens_, 1);
    }
  }
}

TEST_F(AdminUsersTabTest, SendingAnInvite) {
  struct Case {
    const char* what;
    const char* typed;
    InviteSendResult result;
    std::vector<std::string> sent;
    const char* error;
    const char* notice;
    std::optional<std::string> clipboard;
    const char* fieldAfter;
  } cases[] = {
      {"no at sign",
       " nobody ",
       {},
       {},
       "Enter a valid email address.",
       "",
       std::nullopt,
       " nobody "},
      {"link",
       " Ann@Example.com ",
       {.inviteUrl = "baltrune://accept-invite?token=abc"},
       {"Ann@Example.com as member"},
       "",
       "Invite created. Link copied to clipboard.",
       "baltrune://accept-invite?token=abc",
       ""},
      {"no link",
       "bo@example.com",
       {.inviteUrl = ""},
       {"bo@example.com as member"},
       "",
       "Invite sent.",
       std::nullopt,
       ""},
      {"refused",
       "cy@example.com",
       {.error = "An invite cannot make someone an owner."},
       {"cy@example.com as member"},
       "An invite cannot make someone an owner.",
       "",
       std::nullopt,
       "cy@example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sent_.clear();
    sendResult_ = c.result;
    WidgetTester t({.size = {1280, 2400}});
    open(t);
    // Calls the drop-down's callback directly instead of opening its menu. Choosing "member" is
    // what puts "as member" into the recorded calls; the pump then rebuilds the tab with that
    // role.
    dropdown(t, "invite-role").onChanged("member");
    t.pump();
    t.enterText(find::byKey(ValueKey("invite-email")), c.typed);
    // Taken after opening, since opening already loads the members once.
    const int loadsBefore = loads_;
    t.tap(find::byKey(ValueKey("send-invite")));
    t.pumpAndSettle();
    EXPECT_EQ(sent_, c.sent);
    EXPECT_EQ(errorLine(t), c.error);
    EXPECT_EQ(noticeLine(t), c.notice);
    // The new tester in each pass starts with an empty clipboard, so nullopt shows that this case
    // copied nothing, even right after the case that copied a link.
    EXPECT_EQ(t.clipboard().text, c.clipboard);
    EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("invite-email"))).text, c.fieldAfter);
    // An invite that went out gives a notice and one reload. A bad address or a refusal gives
    // neither, and the field keeps what was typed.
    EXPECT_EQ(loads_ - loadsBefore, std::string(c.notice).empty() ? 0 : 1);
    EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("send-invite"))).enabled);
  }
}

TEST_F(AdminUsersTabTest, TheTechSwitchAndTheSites) {
  struct Case {
    const char* what;
    std::function<void(WidgetTester&)> act;
    std::optional<std::string> writeError;
    const char* error;
    const char* notice;
    // Switch and home changes are followed by a reload of the members. A site change is not,
    // because the tab updates its own map.
    int reloads;
  } cases[] = {
      {"switch on", [](WidgetTester& t) { t.tap(find::byKey(ValueKey("member-m-cy-tech"))); },
       std::nullopt, "", "User cccccccc… added to tech roster.", 1},
      {"switch off", [](WidgetTester& t) { t.tap(find::byKey(ValueKey("member-m-bo-tech"))); },
       std::nullopt, "", "Bo Tech removed from tech roster.", 1},
      {"home", [](WidgetTester& t) { dropdown(t, "member-m-bo-home").onChanged("2"); },
       std::nullopt, "", "Home location updated for Bo Tech.", 1},
      {"unassigned",
       [](WidgetTester& t) { dropdown(t, "member-m-bo-home").onChanged("unassigned"); },
       std::nullopt, "", "Cleared home location for Bo Tech.", 1},
      {"home fails", [](WidgetTester& t) { dropdown(t, "member-m-bo-home").onChanged("2"); },
       "boom", "Could not set home location: boom", "", 0},
      {"site added", [](WidgetTester& t) { t.tap(find::byKey(ValueKey("member-m-bo-site-1"))); },
       std::nullopt, "", "Bo Tech can now work at another shop.", 0},
      {"site removed", [](WidgetTester& t) { t.tap(find::byKey(ValueKey("member-m-bo-site-2"))); },
       std::nullopt, "", "Removed a shop from Bo Tech.", 0},
      {"sites fail", [](WidgetTester& t) { t.tap(find::byKey(ValueKey("member-m-bo-site-1"))); },
       "boom", "Could not update shops: boom", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeError_ = c.writeError;
    // The fakes do not apply writes to their rows, so a new tab starts each case from the same
    // state: Bo on the roster, home 1, allowed site 2.
    WidgetTester t({.size = {1280, 2400}});
    open(t);
    const int loadsBefore = loads_;
    c.act(t);
    t.pumpAndSettle();
    EXPECT_EQ(errorLine(t), c.error);
    EXPECT_EQ(noticeLine(t), c.notice);
    EXPECT_EQ(loads_ - loadsBefore, c.reloads);
  }
  EXPECT_EQ(techCalls_, (std::vector<std::string>{"User cccccccc…|none|on", "Bo Tech|none|off"}));
  // The third entry comes from the failing home case, which was recorded before it threw.
  EXPECT_EQ(homes_, (std::vector<std::string>{"7->2", "7->none", "7->2"}));

  // The map follows a successful change without a reload and keeps its set after a failure.
  writeError_.reset();
  WidgetTester t({.size = {1280, 2400}});
  open(t);
  t.tap(find::byKey(ValueKey("member-m-bo-site-1")));
  t.pumpAndSettle();
  // Site 2 was already allowed and the tap adds site 1, so the set sent is {1, 2}.
  EXPECT_EQ(wantedSites_, (std::set<std::int64_t>{1, 2}));
  EXPECT_TRUE(t.props<ChipPrimitiveProps>(find::byKey(ValueKey("member-m-bo-site-1"))).selected);
  writeError_ = "boom";
  t.tap(find::byKey(ValueKey("member-m-bo-site-2")));
  t.pumpAndSettle();
  // The tap would have deselected site 2, but the write failed, so the chip stays selected.
  EXPECT_TRUE(t.props<ChipPrimitiveProps>(find::byKey(ValueKey("member-m-bo-site-2"))).selected);

  // A refused switch shows the roster's sentence and still reloads, keeping it.
  techError_ = "Only admins can change technician access.";
  const int loadsBefore = loads_;
  t.tap(find::byKey(ValueKey("member-m-ann-tech")));
  t.pumpAndSettle();
  EXPECT_EQ(errorLine(t), "Only admins can change technician access.");
  // A refused switch reloads once, whereas a failed home or site write does not reload.
  EXPECT_EQ(loads_ - loadsBefore, 1);
}

TEST_F(AdminUsersTabTest, SitesFollowTheirCount) {
  // Without sites only the note is shown. One site is enough to choose a home, but the chips need
  // a second site to offer.
  struct Case {
    std::size_t sites;
    bool note, home, chips;
  } cases[] = {{0, true, false, false}, {1, false, true, false}, {2, false, true, true}};
  // A copy, because the loop overwrites locations_ with the first 0, 1 and 2 entries of the full
  // list; a case may not ask for more than it holds.
  const auto all = locations_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sites);
    locations_.assign(all.begin(), all.begin() + c.sites);
    WidgetTester t({.size = {1280, 2400}});
    open(t);
    EXPECT_EQ(t.exists(find::text("Add company locations to assign a home shop.")), c.note);
    EXPECT_EQ(t.exists(find::byKey(ValueKey("member-m-bo-home"))), c.home);
    EXPECT_EQ(t.exists(find::text("Also works at")), c.chips);
  }
}

TEST_F(AdminUsersTabTest, RevokingAndFailedLoads) {
  {
    WidgetTester t({.size = {1280, 2400}});
    open(t);
    const int loadsBefore = loads_;
    t.tap(find::byKey(ValueKey("revoke-inv-1")));
    t.pumpAndSettle();
    // Checked before the second tap, which adds "inv-2" to the same list.
    EXPECT_EQ(revoked_, std::vector<std::string>{"inv-1"});
    EXPECT_EQ(loads_ - loadsBefore, 1);
    // A failed write is reported and the tab stays usable.
    revokeThrows_ = true;
    t.tap(find::byKey(ValueKey("revoke-inv-2")));
    t.pumpAndSettle();
    EXPECT_EQ(errorLine(t), "Could not revoke invite: network down");
    EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("revoke-inv-2"))).enabled);

    // A failed reload keeps the lists it had.
    membersError_ = "members down";
    t.tap(find::byKey(ValueKey("users-refresh")));
    t.pumpAndSettle();
    EXPECT_EQ(errorLine(t), "members down");
    EXPECT_TRUE(t.exists(find::text("Bo Tech")));
    // The field outlives this block's tester, so it is cleared to let the next block load its
    // members.
    membersError_.reset();
  }
  {
    // Failing profile, site and extra-site reads still show the members.
    profilesFail_ = locationsFail_ = true;
    WidgetTester t({.size = {1280, 2400}});
    open(t);
    EXPECT_EQ(errorLine(t), "");
    EXPECT_TRUE(t.exists(find::text("Bo Tech")));
    // Ann's name comes from her profile alone, so without it she falls back to her id. The "(you)"
    // mark comes from the signed-in user's id and remains, and Bo keeps his name because the
    // roster supplies it.
    EXPECT_TRUE(t.exists(find::text("User aaaaaaaa… (you)")));
    // A failed read of the sites looks the same as having none.
    EXPECT_TRUE(t.exists(find::text("Add company locations to assign a home shop.")));
  }
  {
    org_.reset();
    const int loadsBefore = loads_;
    WidgetTester t({.size = {1280, 2400}});
    open(t);
    EXPECT_EQ(errorLine(t), "No organization selected.");
    EXPECT_TRUE(t.exists(find::text("No members loaded.")));
    EXPECT_EQ(loads_, loadsBefore);  // no members query without an organization
  }
}

}  // namespace
}  // namespace app
