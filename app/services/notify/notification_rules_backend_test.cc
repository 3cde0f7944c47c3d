// Notification rules against the local backend: what saving, switching, seeding and test-firing
// store, that members read rules but cannot change them, and whom an emitted event reaches.
#include <gtest/gtest.h>

#include <set>

#include "app/services/notify/notification_event_catalog.h"
#include "app/services/notify/notification_rules_service.h"
#include "app/services/notify/notify_test_fixture.h"

namespace app {
namespace {

using supabase::testing::wait;

// The helpers read and write the tables by SQL, which does not depend on who is signed in: a row
// stays readable here after the client has moved to a member or to another organization. Tests use
// that to check what was really stored, not just what the service reports.
class Rules : public testing::NotifyBackendTest {
 protected:
  static NotificationRulesService& rules() { return NotificationRulesService::instance(); }

  // A missing id marks the test as failed but lets it run on with "", which is no valid uuid for
  // the queries that follow.
  std::string save(NotificationRuleInput input) {
    auto id = wait(rules().saveRule(std::move(input)));
    EXPECT_TRUE(id && !id->empty());
    return id.value_or("");
  }
  // The database builds one JSON object, so arrays, nulls and booleans keep their types for the
  // comparisons. 'fresh' reduces updated_at to a yes or no: the service stamps it with its own
  // clock, so abs() accepts a difference of under 60 seconds from the database clock in either
  // direction.
  base::Json stored(const std::string& id) {
    return base::Json::parse(sqlValue(
        "select jsonb_build_object('name', name, 'description', description, 'enabled', enabled, "
        "'conditions', conditions, 'channels', channels, 'groups', target_permission_group_ids, "
        "'roles', target_roles, 'users', target_user_ids, 'emails', target_emails, "
        "'subject_template', subject_template, 'body_template', body_template, "
        "'fresh', abs(extract(epoch from now() - updated_at)) < 60)::text "
        "from public.notification_rules where id = $1::uuid",
        {id}));
  }
  std::string newGroup(const std::string& name) {
    return sqlValue(
        "insert into public.permission_groups (organization_id, name) values ($1::uuid, $2) "
        "returning id::text",
        {orgId_, name});
  }
  // A membership holds a single group, so a second call for the same user replaces the first
  // group.
  void putInGroup(const std::string& userId, const std::string& groupId) {
    sql("update public.organization_members set permission_group_id = $2::uuid where user_id = "
        "$1::uuid",
        {userId, groupId});
  }
  // user id:title:body of the feed rows of this type, by user id.
  std::set<std::string> feedRows(const std::string& type) {
    // The query sets no order, so results are compared as a set.
    std::set<std::string> out;
    for (const auto& r : sql("select user_id::text || ':' || title || ':' || body as r from "
                             "public.in_app_notifications where organization_id = $1::uuid and "
                             "notification_type = $2",
                             {orgId_, type}))
      out.insert(r.at("r").get<std::string>());
    return out;
  }
  // Rows are found by subject, not by organization. A test that needs its mails kept apart has to
  // put something of its own into the subject.
  std::set<std::string> mails(const std::string& subject) {
    std::set<std::string> out;
    for (const auto& r : sql("select to_email from public.email_outbox where kind = "
                             "'notification_rule' and subject = $1",
                             {subject}))
      out.insert(r.at("to_email").get<std::string>());
    return out;
  }
  // The call runs as whoever is signed in on the shared client, so the same helper serves to check
  // who may raise an event. A refusal comes out of wait() as an exception. The default title and
  // body stand in where a matching rule has no template.
  void emit(const std::string& key, base::Json payload, const std::string& title,
            const std::string& body) {
    wait(SupaLoom::client()->rpc("emit_notification_event", {{"p_organization_id", orgId_},
                                                             {"p_event_key", key},
                                                             {"p_payload", std::move(payload)},
                                                             {"p_default_title", title},
                                                             {"p_default_body", body}}));
  }
};

TEST_F(Rules, SeedingMakesTheFourStorefrontRulesOnce) {
  const std::string engineering = newGroup("Engineering");
  // Sales is given as blanks here and as nullopt below; both count as no group. The second call
  // finds all four event keys present and so creates nothing.
  EXPECT_EQ(wait(rules().seedShowDefaults(engineering, std::string("  "))), 4);
  EXPECT_EQ(wait(rules().seedShowDefaults(engineering, std::nullopt)), 0);

  const auto list = wait(rules().listRules());
  ASSERT_EQ(list.size(), 4u);
  // The order matters: the list comes back oldest first and seeding saves one rule after another,
  // so list[i] has to match keys[i]. Index 1 is the one seed aimed at engineering.
  const char* keys[] = {"show.configuration_submitted", "show.feature_request_submitted",
                        "show.feature_request_approved", "show.feature_request_rejected"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& rule = list[i];
    SCOPED_TRACE(rule.name);
    EXPECT_EQ(rule.eventKey, keys[i]);
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.channels, (std::vector<std::string>{"in_app", "email"}));
    const NotificationEvent* event = NotificationEventCatalog::byKey(rule.eventKey);
    // Seeding copies the catalog texts into the rule itself, so the stored templates are filled
    // and not null.
    EXPECT_EQ(rule.subjectTemplate, event->defaultSubject);
    EXPECT_EQ(rule.bodyTemplate, event->defaultBody);
    EXPECT_TRUE(rule.targetEmails.empty());
    // Engineering has a group; the blank sales id counts as none and goes to owners and admins.
    if (i == 1) {
      EXPECT_EQ(rule.name, "Custom feature request → engineering");
      EXPECT_EQ(rule.targetPermissionGroupIds, std::vector<std::string>{engineering});
      EXPECT_TRUE(rule.targetRoles.empty());
    } else {
      EXPECT_TRUE(rule.targetPermissionGroupIds.empty());
      EXPECT_EQ(rule.targetRoles, (std::vector<std::string>{"owner", "admin"}));
    }
  }
}

TEST_F(Rules, SavingCleansTheInputAndAnEditKeepsWhatTheEditorDoesNotShow) {
  // Channels and body are left out on purpose, to see their defaults. Of the four addresses two
  // are blank, so two remain, trimmed and in lower case.
  const std::string id = save({.name = "  Paid orders ",
                               .eventKey = "show.order_paid",
                               .roles = {"admin"},
                               .emails = {" Ops@Example.COM", "", " ", "yard@example.org "},
                               .subject = std::string("  Paid {{reference_code}} ")});
  auto row = stored(id);
  EXPECT_EQ(row.at("name"), "Paid orders");
  EXPECT_EQ(row.at("channels"), base::Json::array({"in_app"}));
  EXPECT_EQ(row.at("emails"), base::Json::array({"ops@example.com", "yard@example.org"}));
  EXPECT_EQ(row.at("subject_template"), "Paid {{reference_code}}");
  // A text that was never given is stored as null, which differs from an empty string.
  EXPECT_TRUE(row.at("body_template").is_null());
  EXPECT_EQ(row.at("users"), base::Json::array());
  EXPECT_EQ(row.at("fresh"), true);

  // Set elsewhere: a description, conditions and individual users; then switched off.
  const std::string someone = addMember("rules-target", "member");
  // The service's input has no say over these three columns, so SQL sets them. The edit below must
  // bring them through unchanged.
  sql("update public.notification_rules set description = 'Kept', conditions = "
      "'{\"min_total\": 100}', target_user_ids = array[$2] where id = $1::uuid",
      {id, someone});
  wait(rules().setEnabled(id, false));
  EXPECT_EQ(stored(id).at("enabled"), false);

  // Lists are replaced, not merged: this edit names no roles and only blank addresses, so the
  // stored "admin" and both addresses have to be gone afterwards. For an edit the id returned is
  // the one passed in.
  EXPECT_EQ(wait(rules().saveRule({.id = id,
                                   .name = "Paid orders",
                                   .eventKey = "show.order_paid",
                                   .channels = {"email"},
                                   .emails = {"", " ", ""}})),  // ", ," split at commas
            id);
  row = stored(id);
  EXPECT_EQ(row.at("enabled"), true);  // saving switches a rule on again
  EXPECT_EQ(row.at("channels"), base::Json::array({"email"}));
  EXPECT_EQ(row.at("emails"), base::Json::array());
  EXPECT_EQ(row.at("roles"), base::Json::array());
  EXPECT_EQ(row.at("description"), "Kept");
  EXPECT_EQ(row.at("conditions"), (base::Json{{"min_total", 100}}));
  EXPECT_EQ(row.at("users"), base::Json::array({someone}));

  // A rule deleted meanwhile is not reported as saved.
  wait(rules().deleteRule(id));
  // The update matches no row and comes back empty, which saveRule turns into an exception. The
  // listing afterwards shows that it did not insert a new rule instead.
  EXPECT_THROW(wait(rules().saveRule({.id = id, .name = "Again", .eventKey = "show.order_paid"})),
               std::exception);
  EXPECT_TRUE(wait(rules().listRules()).empty());
}

TEST_F(Rules, ListingReadsOddRowsAndNeedsAnOrganization) {
  // The rows go in by SQL because saveRule would not write such values: null for enabled and
  // channels, and a channel list of blanks. "Second" is inserted first but dated an hour later, so
  // the order of the list can only come from created_at.
  sql("insert into public.notification_rules (organization_id, name, event_key, enabled, "
      "channels, created_at) values ($1::uuid, 'Second', 'job.arrived', null, null, "
      "now()), ($1::uuid, 'First', 'job.enroute', false, array[' ', ''], now() - interval '1 "
      "hour')",
      {orgId_});
  const auto list = wait(rules().listRules());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "First");
  EXPECT_FALSE(list[0].enabled);
  // Both blanks are dropped, and a list with nothing left falls back to in_app, as does the null
  // list of the other row.
  EXPECT_EQ(list[0].channels, std::vector<std::string>{"in_app"});
  EXPECT_EQ(list[1].name, "Second");
  // Null counts as switched on; only an explicit false, as in "First", switches a rule off.
  EXPECT_TRUE(list[1].enabled);
  EXPECT_EQ(list[1].channels, std::vector<std::string>{"in_app"});

  // Without an organization, reading gives an empty list while saving throws. The try block is
  // there to compare the message, which EXPECT_THROW would not do.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(rules().listRules()).empty());
  try {
    wait(rules().saveRule({.name = "x", .eventKey = "job.arrived"}));
    ADD_FAILURE() << "saved without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No organization selected");
  }
}

TEST_F(Rules, MembersReadRulesButEveryChangeIsRefused) {
  const std::string id = save({.name = "Arrivals", .eventKey = "job.arrived", .roles = {"owner"}});

  const auto member = addMemberAccount("rules-member", "member");
  // The session and the organization context are separate state and both have to change. The
  // sign-in is an ASSERT because the checks below mean nothing while the owner is still signed in.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signInWithPassword(member.email, kPassword)).session);
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = orgId_, .role = "member"});

  // The member does see the rule, so the refusals that follow are about changing it and not about
  // failing to find it.
  ASSERT_EQ(wait(rules().listRules()).size(), 1u);
  EXPECT_THROW(wait(rules().saveRule({.name = "Mine", .eventKey = "job.arrived"})), std::exception);
  EXPECT_THROW(wait(rules().saveRule({.id = id, .name = "Renamed", .eventKey = "job.arrived"})),
               std::exception);
  // setEnabled and deleteRule do not look at how many rows they matched, so these exceptions must
  // come from the backend refusing the call.
  EXPECT_THROW(wait(rules().setEnabled(id, false)), std::exception);
  EXPECT_THROW(wait(rules().deleteRule(id)), std::exception);
  EXPECT_THROW(wait(rules().testRule(id)), std::exception);
  // An exception alone does not show that nothing was written, so the row is read again. The count
  // of 1 covers the refused insert of "Mine".
  const auto row = stored(id);
  EXPECT_EQ(row.at("name"), "Arrivals");
  EXPECT_EQ(row.at("enabled"), true);
  EXPECT_EQ(sqlValue("select count(*)::text from public.notification_rules where "
                     "organization_id = $1::uuid",
                     {orgId_}),
            "1");

  // Another organization's owner neither sees the rule nor gets it tested.
  signUpOwner("rules-stranger", "Stranger Co");
  EXPECT_TRUE(wait(rules().listRules()).empty());
  EXPECT_THROW(wait(rules().testRule(id)), std::exception);
  wait(rules().deleteRule(id));  // matches nothing it may see
  // The stranger's delete ends without an error, unlike the member's, so only the stored row shows
  // that the rule survived.
  EXPECT_EQ(stored(id).at("name"), "Arrivals");
}

TEST_F(Rules, AnEventReachesEachNamedMemberOnceWithItsTextsFilled) {
  // Taken while the owner is still the signed-in user.
  const std::string owner = SupaLoom::client()->auth().currentUser()->id;
  const auto inGroup = addMemberAccount("rules-group", "member");
  const auto both = addMemberAccount("rules-both", "technician");  // in the group and by role
  const auto tech = addMemberAccount("rules-tech", "technician");
  const auto quiet = addMemberAccount("rules-quiet", "technician");  // takes no e-mail
  const auto muted = addMemberAccount("rules-muted", "technician");  // takes nothing
  // This member matches only the switched-off rule and the rule for another event, so a row for
  // this user would mean that one of those had fired.
  addMember("rules-bystander", "member");
  const std::string group = newGroup("Dispatch");
  putInGroup(inGroup.id, group);
  putInGroup(both.id, group);
  // The two preferences differ in reach: without e-mail the feed row still arrives, while
  // switching notifications off stops both.
  sql("insert into public.user_notification_preferences (user_id, email_enabled) values "
      "($1::uuid, false)",
      {quiet.id});
  sql("insert into public.user_notification_preferences (user_id, notifications_enabled) values "
      "($1::uuid, false)",
      {muted.id});

  // The group and the role overlap in one account, which must still count as one recipient. In the
  // body, {{eta}} has an empty value and {{unknown}} has none at all; both come out as nothing.
  save({.name = "Office",
        .eventKey = "job.enroute",
        .channels = {"in_app", "email"},
        .permissionGroupIds = {group},
        .roles = {"technician"},
        .emails = {"Partner@Example.com"},
        .subject = std::string("On the way: {{job_title}}"),
        .body = std::string("{{technician}} → {{client_name}}{{eta}} {{unknown}}!")});
  // Blank templates take the event's own texts; the owner is named by id.
  const std::string blank = save({.name = "Owner copy", .eventKey = "job.enroute"});
  sql("update public.notification_rules set target_user_ids = array[$2] where id = $1::uuid",
      {blank, owner});
  const std::string off = save({.name = "Off", .eventKey = "job.enroute", .roles = {"member"}});
  wait(rules().setEnabled(off, false));
  save({.name = "Other event", .eventKey = "job.arrived", .roles = {"member"}});

  // The job title itself contains a placeholder, to show that templates are filled in a single
  // pass.
  emit("job.enroute",
       {{"client_name", "Dana"},
        {"job_title", "Boiler {{eta}}"},
        {"eta", ""},
        {"technician", "Sam"}},
       "Default title", "Default body");

  const std::string title = "On the way: Boiler {{eta}}";  // a value is never filled again
  // The text between the placeholders stays: "Sam", " → ", "Dana", nothing for eta, the space,
  // nothing for unknown, then "!". That leaves the space before the exclamation mark.
  const std::string body = "Sam → Dana !";
  // The muted account and the bystander are absent, the account without e-mail is present, and the
  // owner gets the default texts because that rule has no templates.
  EXPECT_EQ(feedRows("job.enroute"),
            (std::set<std::string>{
                inGroup.id + ":" + title + ":" + body, both.id + ":" + title + ":" + body,
                tech.id + ":" + title + ":" + body, quiet.id + ":" + title + ":" + body,
                owner + ":Default title:Default body"}));
  // The three accounts that take mail plus the outside address, which saving has put in lower
  // case. The account without e-mail drops out here only.
  EXPECT_EQ(mails(title),
            (std::set<std::string>{inGroup.email, both.email, tech.email, "partner@example.com"}));
  EXPECT_TRUE(feedRows("job.arrived").empty());
}

TEST_F(Rules, MembersRaiseOnlyTheJobEventsTheServerDoesNotRaiseItself) {
  const auto tech = addMemberAccount("rules-raiser", "technician");
  // The rules are saved while the owner is signed in, since members may not save any. Each would
  // give one feed row, for the owner, and two mails, for the owner and the partner.
  for (const char* key : {"show.order_paid", "visit.addon_approved", "job.enroute"})
    save({.name = key,
          .eventKey = key,
          .channels = {"in_app", "email"},
          .roles = {"owner"},
          .emails = {"partner@example.com"}});
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signInWithPassword(tech.email, kPassword)).session);

  struct Case {
    const char* key;
    bool delivered;
  } cases[] = {{"show.order_paid", false}, {"visit.addon_approved", false}, {"job.enroute", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The rules have no subject, so this default title becomes the mail subject. The key and the
    // organization id in it keep mails() from counting rows of other cases or other organizations.
    const std::string title = std::string("Raised ") + c.key + " in " + orgId_;
    bool refused = false;
    try {
      emit(c.key, {{"reference_code", "R-1"}}, title, "Body");
    } catch (const std::exception&) {
      refused = true;
    }
    EXPECT_EQ(refused, !c.delivered);
    // A refused event must also leave nothing behind, so the stored rows are counted in both
    // outcomes.
    EXPECT_EQ(feedRows(c.key).size(), c.delivered ? 1u : 0u);
    EXPECT_EQ(mails(title).size(), c.delivered ? 2u : 0u);  // the owner and the partner
  }
}

TEST_F(Rules, OnlyPlainAddressesAndOneLineSubjectsReachTheOutbox) {
  const std::string id = save({.name = "Desk", .eventKey = "job.arrived", .channels = {"email"}});
  // Six entries, of which only the first is a single bare address. The others hold a line break, a
  // comma list, a display name, no at sign and a semicolon list, and each is dropped whole rather
  // than cut down to a usable part.
  sql("update public.notification_rules set subject_template = 'Arrived: {{job_title}}', "
      "target_emails = array['desk@example.com', E'x@example.com\\r\\nbcc: evil@example.org', "
      "'a@example.com, b@example.org', 'Name <c@example.com>', 'no-at-sign', "
      "'d@example.com;e@example.org'] where id = $1::uuid",
      {id});
  // The rule has no body template, so the default body is stored as it is. Passing the
  // organization id there gives the query below a mark to find this test's mails by.
  emit("job.arrived", {{"job_title", "Boiler\r\nBcc: evil@example.org"}}, "Default", orgId_);
  const auto rows =
      sql("select to_email, subject from public.email_outbox where kind = 'notification_rule' and "
          "body = $1",
          {orgId_});
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_EQ(rows[0].at("to_email"), "desk@example.com");
  // The line break in the job title becomes one space, so the rest of the value stays ordinary
  // subject text on the same line.
  EXPECT_EQ(rows[0].at("subject"), "Arrived: Boiler Bcc: evil@example.org");
}

TEST_F(Rules, ATestReachesTheRuleTargetsAndCountsThem) {
  const auto admin = addMemberAccount("rules-admin", "admin");
  const std::string id = save({.name = "Admins",
                               .eventKey = "job.arrived",
                               .channels = {"in_app", "email"},
                               .roles = {"admin"},
                               .emails = {"desk@example.com"},
                               .subject = std::string("Arrived: {{job_title}}")});
  wait(rules().setEnabled(id, false));  // a switched-off rule can still be tried
  // The count is of deliveries, not of people: one feed row and one mail for the admin, plus one
  // mail for the desk address, makes 3.
  EXPECT_EQ(wait(rules().testRule(id)), 3);
  // A test has no event payload, so the placeholder stays visible in the title.
  EXPECT_EQ(
      feedRows("notification_rule_test"),
      (std::set<std::string>{admin.id + ":Test: Arrived: {{job_title}}:This is a test of the rule "
                                        "\"Admins\"."}));
  EXPECT_EQ(mails("Test: Arrived: {{job_title}}"),
            (std::set<std::string>{admin.email, "desk@example.com"}));

  // Nobody in this organization is a technician. A rule that reaches no one gives 0 and not an
  // exception.
  const std::string nobody =
      save({.name = "Nobody", .eventKey = "job.arrived", .roles = {"technician"}});
  EXPECT_EQ(wait(rules().testRule(nobody)), 0);
}

}  // namespace
}  // namespace app
