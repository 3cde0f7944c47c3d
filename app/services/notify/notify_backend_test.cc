// Text messages, on-the-way and arrival notices and job threads against the local backend: what
// reaches the send-sms function's outbox and the organization's event rows, and who may write to a
// job's thread.
#include <gtest/gtest.h>

#include "app/services/notify/job_status_notify_service.h"
#include "app/services/notify/notify_test_fixture.h"
#include "app/services/notify/org_messaging_service.h"
#include "app/services/notify/sms_service.h"

namespace app {
namespace {

using supabase::testing::wait;
using Notify = testing::NotifyBackendTest;

// The text and the office notice are decided separately. A blank number, the switch being off or
// the client's opt-out each stop the text alone, while a missing organization stops both.
TEST_F(Notify, NoticeTextsTheCustomerOnlyWhenAllowedAndAlwaysTellsTheOffice) {
  struct Case {
    const char* name;
    std::string phone;
    bool smsOn;
    bool optedOut;
    // Whether the app has a current organization during the call; the client belongs to the test's
    // organization either way.
    bool organization;
    bool smsSent;
    bool officeNotified;
  } cases[] = {
      {"sent", " 555-010-2000 ", true, false, true, true, true},
      {"blank phone", "   ", true, false, true, false, true},
      {"texts off", "555-010-2000", false, false, true, false, true},
      {"opted out", "555-010-2000", true, true, true, false, true},
      {"no organization", "555-010-2000", true, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setSmsEnabled(c.smsOn);
    // A fresh client per case, so that one case's opt-out does not carry over into the next.
    const auto client = newClient({.smsOptOut = c.optedOut});
    // The outbox, the log and the events pile up over the cases, so each case compares growth, not
    // totals.
    const auto textsBefore = outbox().size();
    const auto logBefore = smsLogSize();
    const auto eventsBefore = sql("select id from public.notification_events where "
                                  "organization_id = $1::uuid",
                                  {orgId_})
                                  .size();
    // Cleared only now, after the case's setup, and put back right after the call. Otherwise the
    // checks and the cases that follow would run without an organization.
    if (!c.organization) AuthService::instance().setOrganizationContext(std::nullopt);
    const auto result = wait(JobStatusNotifyService::instance().announce(
        client, "Dana Reyes", std::string(" (scheduled 2:00 PM)"), "Roof repair",
        JobStatusMilestone::enRoute, c.phone, std::string("Sam")));
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = orgId_, .role = "owner"});

    // The wording is composed and returned in every case, also when no text goes out.
    EXPECT_EQ(result.message, "On my way to Roof repair (scheduled 2:00 PM). See you soon!");
    EXPECT_EQ(result.smsSent, c.smsSent);
    EXPECT_EQ(result.officeNotified, c.officeNotified);
    const auto texts = outbox();
    // Has to hold before back() is read below; an older case's text would otherwise be checked in
    // place of this one's.
    ASSERT_EQ(texts.size() - textsBefore, c.smsSent ? 1u : 0u);
    // A text held back is not even attempted: the log has no failed row for it either.
    EXPECT_EQ(smsLogSize() - logBefore, c.smsSent ? 1u : 0u);
    if (c.smsSent) {
      // The number was passed with blanks around it and arrives trimmed, its dashes kept.
      EXPECT_EQ(texts.back().at("to_phone"), "555-010-2000");
      EXPECT_EQ(texts.back().at("body"), result.message);
      EXPECT_EQ(texts.back().at("message_type"), "status_enroute");
      EXPECT_EQ(texts.back().at("client_id"), client);
    }
    // Ordered by id so that back() is the event this case added.
    const auto events =
        sql("select event_key, payload::text as payload, default_title, default_body from "
            "public.notification_events where organization_id = $1::uuid order by id",
            {orgId_});
    ASSERT_EQ(events.size() - eventsBefore, c.officeNotified ? 1u : 0u);
    if (c.officeNotified) {
      const auto& e = events.back();
      EXPECT_EQ(e.at("event_key"), "job.enroute");
      EXPECT_EQ(e.at("default_title"), "On the way: Roof repair");
      // The trimmed suffix follows the title directly.
      EXPECT_EQ(e.at("default_body"),
                "Sam is on the way to Dana Reyes for Roof repair(scheduled 2:00 PM).");
      // The payload comes as text and is parsed before comparing, so key order and spacing in the
      // stored form do not matter. The eta is the suffix without its leading blank.
      EXPECT_EQ(base::Json::parse(e.at("payload").get<std::string>()),
                (base::Json{{"client_name", "Dana Reyes"},
                            {"job_title", "Roof repair"},
                            {"eta", "(scheduled 2:00 PM)"},
                            {"technician", "Sam"}}));
    }
  }
}

// Blank and absent values are treated alike: the blank client name becomes "the customer", the
// blank job title "a visit" and the missing technician "A technician". The customer's text has a
// wording of its own for a job without a title. Without a client id the text still goes out.
TEST_F(Notify, ArrivalWithBlanksUsesTheFallbacks) {
  setSmsEnabled(true);
  const auto result = wait(JobStatusNotifyService::instance().announce(
      std::nullopt, " ", std::nullopt, "  ", JobStatusMilestone::arrived, std::string("5550102000"),
      std::nullopt));
  EXPECT_EQ(result.message, "I've arrived for your appointment and will get started shortly.");
  EXPECT_TRUE(result.smsSent);
  EXPECT_TRUE(result.officeNotified);
  EXPECT_EQ(outbox().back().at("message_type"), "status_arrived");
  // The ->> operator gives null for a missing key, so the empty text expected for eta below shows
  // that the payload holds the key even without a suffix.
  const auto e = sql("select event_key, default_title, default_body, payload->>'eta' as eta from "
                     "public.notification_events where organization_id = $1::uuid",
                     {orgId_})
                     .at(0);
  EXPECT_EQ(e.at("event_key"), "job.arrived");
  EXPECT_EQ(e.at("default_title"), "Arrived: a visit");
  EXPECT_EQ(e.at("default_body"), "A technician arrived at the customer for a visit.");
  EXPECT_EQ(e.at("eta"), "");
}

// sendSms answers nullopt when the text was accepted and otherwise the reason as text, so a
// refusal is a value to compare here and not an exception.
TEST_F(Notify, SendSmsAnswersAndTheFunctionsLog) {
  // Unset counts as off: nothing is called.
  EXPECT_EQ(wait(SmsService::instance().sendSms("Hi", "555 010 2000")),
            std::string(SmsService::kNotEnabled));
  EXPECT_TRUE(outbox().empty());

  setSmsEnabled(true);
  // The number travels as typed; its blank and its dash are not normalized on the way to the
  // outbox.
  EXPECT_EQ(wait(SmsService::instance().sendSms("Hi", "555 010-2000")), std::nullopt);
  ASSERT_EQ(outbox().size(), 1u);
  EXPECT_EQ(outbox()[0].at("to_phone"), "555 010-2000");
  EXPECT_EQ(outbox()[0].at("message_type"), "general");
  EXPECT_TRUE(outbox()[0].at("client_id").is_null());

  // The gateway's refusal is passed on word for word and logged as failed; nothing goes out.
  EXPECT_EQ(wait(SmsService::instance().sendSms("Hi", "12", {.messageType = "test"})),
            "The number is not a valid phone number.");
  EXPECT_EQ(outbox().size(), 1u);
  // Two entries for three calls: the first one, made while texting was off, left no row at all.
  EXPECT_EQ(sqlValue("select string_agg(status || ':' || to_phone, ',' order by id) from "
                     "public.sms_messages where organization_id = $1::uuid",
                     {orgId_}),
            "queued:555 010-2000,failed:12");

  // A user of another organization neither sees this one's switch nor gets the function to send
  // for it.
  const std::string mine = orgId_;
  signUpOwner("notify-other", "Other Co");
  // The context names the first organization and the owner role, which the new account does not
  // hold there. The app's own state therefore would let the text through, and the backend's view
  // of the account has to decide.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = mine, .role = "owner"});
  EXPECT_EQ(wait(SmsService::instance().sendSms("Hi", "5550102000")),
            std::string(SmsService::kNotEnabled));
  // Calls the function directly, past the check of the switch in sendSms, so the refusal has to
  // come from the function itself.
  EXPECT_THROW(
      wait(SupaLoom::client()->functions().invoke(
          "send-sms", {{"organization_id", mine}, {"to_phone", "5550102000"}, {"body", "Hi"}})),
      std::exception);
  EXPECT_EQ(outbox().size(), 1u);
}

// Someone the SMS inbox is closed to texts only a number on file for a client of the
// organization, as the app's own texts and a client's thread on the job page do; the inbox's
// people, and the owner, text any number.
TEST_F(Notify, WithoutTheSmsAreaOnlyAClientsNumberIsTexted) {
  setSmsEnabled(true);
  // On file with a plus sign, parentheses and dashes. The cases below write the same number as
  // 15550102000 and as +1 555-010-2000, so a match must not depend on punctuation.
  newClient({.phone = "+1 (555) 010-2000"});
  const std::string owner = orgId_;
  const auto person = addMemberAccount("notify-texter", "member");
  // From here on the requests are made as this person; the cases change the person's role and
  // group, not the account.
  wait(SupaLoom::client()->auth().signInWithPassword(person.email, kPassword));
  constexpr const char* kRefused =
      "Texting a number that is not a client's requires access to SMS settings.";
  // The first three are refused: neither role is enough alone, and edit access to other areas does
  // not help. A client's number passes without any group, view access to smsSettings opens all
  // numbers, and the owner needs no group.
  const struct {
    const char* role;
    const char* areas;  // the group's; nullptr: no group
    const char* phone;
    bool sent;
  } cases[] = {
      {"member", nullptr, "555 019 9000", false},
      {"technician", nullptr, "555 019 9000", false},
      {"member", R"({"navJobs": "edit", "clientContact": "edit"})", "555 019 9000", false},
      {"member", nullptr, "15550102000", true},
      {"technician", nullptr, "+1 555-010-2000", true},
      {"member", R"({"smsSettings": "view"})", "555 019 9000", true},
      {"owner", nullptr, "555 019 9000", true},
  };
  // A running total that grows only where a text is expected. Compared after every case, it
  // catches a text that went out despite a refusal as well as one that was lost.
  std::size_t sent = outbox().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " / " + (c.areas ? c.areas : "no group") + " / " + c.phone);
    // The stored membership and the app's context are separate, so both are set to the case's
    // role; changing just one would test a mixture of two roles.
    supabase::testing::regroupMember(*env_, owner, person.id, c.role, c.areas);
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = owner, .role = c.role});
    const auto answer = wait(SmsService::instance().sendSms("Hi", c.phone));
    if (c.sent) {
      EXPECT_EQ(answer, std::nullopt);
      ++sent;
    } else {
      EXPECT_EQ(answer, std::string(kRefused));
    }
    EXPECT_EQ(outbox().size(), sent);
  }
}

TEST_F(Notify, EstimateAndReminderTextsAreLoggedAgainstTheirDocuments) {
  setSmsEnabled(true);
  auto& sms = SmsService::instance();
  // The quotes and the emoji in the estimate number must come through the request and the log
  // unchanged.
  EXPECT_EQ(wait(sms.sendEstimateSent("555-010-2000", 41, "EST-\"41\" 🧾",
                                      "View: https://app.example.com/portal/abc")),
            std::nullopt);
  // The amount is written with two decimals: 250.5 becomes $250.50.
  EXPECT_EQ(wait(sms.sendInvoiceReminder("555-010-2000", 17, "INV-17", std::nullopt,
                                         Money::fromDouble(250.5))),
            std::nullopt);
  // Each message is tied to one document, so its other id is null; coalesce turns that into an
  // empty text, which lets whole rows be compared.
  const auto log = sql(
      "select body, message_type, status, direction, coalesce(estimate_id::text, '') as "
      "estimate_id, coalesce(invoice_id::text, '') as invoice_id from public.sms_messages where "
      "organization_id = $1::uuid order by id",
      {orgId_});
  // Builds an expected log row; status and direction are the same for both messages.
  const auto row = [](const char* body, const char* type, const char* estimate,
                      const char* invoice) {
    return base::Json{{"body", body},
                      {"message_type", type},
                      {"status", "queued"},
                      {"direction", "outbound"},
                      {"estimate_id", estimate},
                      {"invoice_id", invoice}};
  };
  EXPECT_EQ(log, (base::Json{row("Your estimate EST-\"41\" 🧾 is ready for review. View: "
                                 "https://app.example.com/portal/abc",
                                 "estimate_sent", "41", ""),
                             row("Reminder: Invoice INV-17 balance $250.50 is due. View and pay "
                                 "via your client portal link.",
                                 "invoice_reminder", "", "17")}));
  ASSERT_EQ(outbox().size(), 2u);
  EXPECT_EQ(outbox()[1].at("body"), log.at(1).at("body"));
}

TEST_F(Notify, RecentMessagesAreTheOrganizationsFortyNewestNewestFirst) {
  // The first organization's messages are another's once a second owner signs in.
  const std::string foreign = orgId_;
  // The checks from here on use the new owner's organization, so orgId_ moves along with the
  // sign-in.
  orgId_ = signUpOwner("notify-log", "Log Co");
  // Message i is dated i minutes back, so number 1 is the newest of its batch. Only inbound rows
  // get a from_phone: the case without an else leaves null for the others, which the loop below
  // relies on.
  const auto addMessages = [this](const std::string& org, const std::string& prefix, int count,
                                  const std::string& direction) {
    // Made in shuffled order, so that row ids do not follow the times.
    sql("insert into public.sms_messages (organization_id, direction, to_phone, from_phone, "
        "body, status, message_type, created_at) select $1::uuid, $4, '555-010-2000', "
        "case when $4 = 'inbound' then '555-010-3000' end, $2 || i, 'delivered', 'general', "
        "now() - make_interval(mins => i) from generate_series(1, $3::int) as i order by "
        "random()",
        {org, prefix, std::to_string(count), direction});
  };
  // Together 55 messages, 15 more than the listing returns, so that the cut-off is tested too.
  addMessages(orgId_, "out ", 30, "outbound");
  addMessages(orgId_, "in ", 25, "inbound");
  // Newer than every one of ours.
  sql("insert into public.sms_messages (organization_id, to_phone, body, created_at) values "
      "($1::uuid, '555-010-4000', 'not yours', now() + interval '1 hour')",
      {foreign});

  std::vector<SmsMessagesRow> rows = wait(SmsService::instance().recentMessages());
  // The replies were recorded a moment after the sent ones, so each minute's reply is newer.
  std::vector<std::string> expected, bodies;
  // Twenty minutes with a reply and a sent text each make the forty expected rows: "in 1", "out
  // 1", "in 2" and so on down to "out 20". Everything from minute 21 on falls outside.
  for (int minute = 1; minute <= 20; ++minute) {
    expected.push_back("in " + std::to_string(minute));
    expected.push_back("out " + std::to_string(minute));
  }
  for (const auto& row : rows) {
    bodies.push_back(row.body());
    EXPECT_EQ(row.organizationId(), orgId_);
    EXPECT_EQ(row.fromPhone().has_value(), row.direction() == "inbound") << row.body();
  }
  EXPECT_EQ(bodies, expected);

  // A sent text, quotes and emoji as typed, heads the log at once.
  setSmsEnabled(true);
  const std::string typed = "Tom's \"quick\" fix — done ✅👍";
  EXPECT_EQ(wait(SmsService::instance().sendSms(typed, "555-010-2000")), std::nullopt);
  rows = wait(SmsService::instance().recentMessages());
  // Still forty: the new text takes the first place and pushes the oldest row, "out 20", off the
  // end.
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows[0].body(), typed);
  EXPECT_EQ(rows[0].direction(), "outbound");
  EXPECT_EQ(rows[0].status(), "queued");
  EXPECT_EQ(rows[0].messageType(), "general");
  EXPECT_EQ(rows[0].errorMessage(), std::nullopt);
}

// One owner opens a thread and writes to it; then an outsider tries the same calls on it, and the
// row counts at the end show that nothing changed.
TEST_F(Notify, JobThreadIsOnePerJobAndClosedToOtherOrganizations) {
  const auto job = newJob(newClient({}));
  auto& messenger = OrgMessagingService::instance();
  const auto conversation = wait(messenger.ensureJob(job));
  ASSERT_TRUE(conversation);
  // A second call finds the existing thread and answers with the same id, so callers may call
  // ensureJob each time they open a job.
  EXPECT_EQ(wait(messenger.ensureJob(job)), conversation);
  EXPECT_EQ(sqlValue("select title || '/' || kind from public.org_conversations where "
                     "job_id = $1::bigint",
                     {std::to_string(job)}),
            "Boiler service/job");

  const auto first = wait(messenger.post("Parts are on the van", *conversation));
  const auto second = wait(messenger.post("On site at 9", *conversation));
  // post answers with the stored message, or with none when it was not accepted; the fields below
  // are read only once both are there.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->conversationId, *conversation);
  EXPECT_EQ(first->organizationId, orgId_);
  EXPECT_EQ(first->authorUserId, SupaLoom::client()->auth().currentUser()->id);
  // The alert gate keeps the ids of this app's own posts, newest last. The pending body covers the
  // time while a post is under way and must be gone once it has finished.
  EXPECT_TRUE(OrgMessageAlertGate::instance().recentSentIds().back() == second->id);
  EXPECT_EQ(OrgMessageAlertGate::instance().pendingBody(), std::nullopt);
  std::vector<std::string> bodies;
  const std::vector<OrgMessage> listed = wait(messenger.listMessages(*conversation));
  for (const auto& m : listed) bodies.push_back(m.body);
  // The thread lists oldest first, in the order of posting.
  EXPECT_EQ(bodies, (std::vector<std::string>{"Parts are on the van", "On site at 9"}));
  wait(messenger.markRead(*conversation));
  EXPECT_EQ(sql("select user_id from public.org_conversation_reads where conversation_id = "
                "$1::uuid",
                {*conversation})
                .size(),
            1u);

  // A member of another organization can neither open, read, post to nor mark the thread.
  signUpOwner("notify-outsider", "Outsider Co");
  // The outsider's calls answer with nothing and do not throw, so a caller has to check the result
  // to notice a refusal.
  EXPECT_EQ(wait(messenger.ensureJob(job)), std::nullopt);
  EXPECT_EQ(wait(messenger.post("Let me in", *conversation)), std::nullopt);
  // A refused post must clear the pending body too, or the gate would go on treating that text as
  // being sent.
  EXPECT_EQ(OrgMessageAlertGate::instance().pendingBody(), std::nullopt);
  EXPECT_TRUE(wait(messenger.listMessages(*conversation)).empty());
  // Returns without an error although it may not mark anything; only the count of read rows below
  // shows that it had no effect.
  wait(messenger.markRead(*conversation));
  // The listing above came back empty for the outsider, yet both messages are still stored and no
  // third was added.
  EXPECT_EQ(sqlValue("select count(*)::text from public.org_messages where conversation_id = "
                     "$1::uuid",
                     {*conversation}),
            "2");
  EXPECT_EQ(sqlValue("select count(*)::text from public.org_conversation_reads where "
                     "conversation_id = $1::uuid",
                     {*conversation}),
            "1");
  // The outsider's ensureJob must not have opened a second thread for the job either.
  EXPECT_EQ(sqlValue("select count(*)::text from public.org_conversations where job_id = "
                     "$1::bigint",
                     {std::to_string(job)}),
            "1");
}

TEST(OrgConversationPath, EncodesIdAndTitle) {
  // The id is a path segment, where a blank becomes %20 and a slash %2F so that it does not split
  // the path. The title is a query value, where a blank becomes a plus sign and the ampersand %26
  // so that it does not end the value.
  EXPECT_EQ(orgConversationPath("a b/c", "Roof & gutters"),
            "/messages/a%20b%2Fc?title=Roof+%26+gutters");
  // A blank title drops the whole query, not just its value.
  EXPECT_EQ(orgConversationPath("42", "  "), "/messages/42");
}

}  // namespace
}  // namespace app
