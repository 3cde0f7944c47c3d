// Payment reminders against the local backend: planning, the run's channels by the client's
// preference, claims shared by two runs, failures that keep a reminder for the next run, and the
// organization boundary. Mail and texts end in the backend's outbox.
#include <gtest/gtest.h>

#include "app/services/invoice_mail/invoice_email.h"
#include "app/services/invoice_mail/invoice_reminder_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// The defaults describe a client who can be reached by mail and by text, so a case names just the
// field it changes. An empty string stands for a missing value, because client() stores it as
// null.
struct ClientSetup {
  std::string preference = "any";
  std::string email = "ann@example.com";
  std::string phone = "+1 555 123 4567";
  bool optedOut = false;
};

// The helpers write rows straight into the tables, so a test starts from an exact state without
// going through the services it checks. Results are read back as short strings that one comparison
// can cover.
class InvoiceRemindersBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  InvoiceRemindersBackendTest()
      : ProxiedOwnerBackendTest(
            {.tag = "reminders", .organization = "Remind Co", .otherOrganization = true}) {}

  InvoiceReminderService& svc() { return InvoiceReminderService::instance(); }

  // Values are bound as text: nullif turns an empty e-mail, phone or preference into null, and the
  // opt-out flag is cast from "true" or "false".
  std::int64_t client(const ClientSetup& c) {
    return std::stoll(value(
        "insert into public.clients (organization_id, client_id, first_name, email, phone, "
        "preferred_contact_method, sms_opt_out) values ($1::uuid, gen_random_uuid()::text, "
        "'Ann', nullif($2, ''), nullif($3, ''), nullif($4, ''), $5::boolean) returning id::text",
        {org_, c.email, c.phone, c.preference, c.optedOut ? "true" : "false"}));
  }
  // The invoice was due yesterday. Without a client id an empty string is bound, which nullif
  // makes null before the cast to bigint; an empty org means the fixture's own organization.
  std::int64_t invoice(std::optional<std::int64_t> clientId, const std::string& status = "sent",
                       const std::string& org = "") {
    return std::stoll(value(
        "insert into public.invoices (organization_id, client_id, amount, status, "
        "invoice_number, due_date) values ($1::uuid, nullif($2, '')::bigint, 120, $3, 'INV-' || "
        "substr(gen_random_uuid()::text, 1, 8), now() - interval '1 day') returning id::text",
        {org.empty() ? org_ : org, clientId ? std::to_string(*clientId) : "", status}));
  }
  // The date lies an hour back, so the next run finds the reminder due at once. The row bypasses
  // scheduleReminder(), which lets a test choose the type and the organization.
  std::int64_t dueReminder(std::int64_t invoiceId, const std::string& type = "payment_due",
                           const std::string& org = "") {
    return std::stoll(value(
        "insert into public.invoice_reminders (organization_id, invoice_id, reminder_type, "
        "reminder_date, status, message_text) values ($1::uuid, $2::bigint, $3, now() - interval "
        "'1 hour', 'scheduled', 'Pay please') returning id::text",
        {org.empty() ? org_ : org, std::to_string(invoiceId), type}));
  }
  void textsOn(bool on) {
    sql("update public.organizations set sms_enabled = $2::boolean where id = $1::uuid",
        {org_, on ? "true" : "false"});
  }
  // status and sent_via, "scheduled/" while it waits.
  std::string outcome(std::int64_t reminder) {
    // A claim still held adds " (claimed)" to the text. Comparing with "sent/sms" or "scheduled/"
    // therefore also proves that claimed_until is null.
    return value(
        "select status || '/' || coalesce(sent_via, '') || case when claimed_until is null then "
        "'' else ' (claimed)' end from public.invoice_reminders where id = $1::bigint",
        {std::to_string(reminder)});
  }
  std::string invoiceStatus(std::int64_t invoiceId) {
    return value("select status from public.invoices where id = $1::bigint",
                 {std::to_string(invoiceId)});
  }
  // Messages in the outbox about the invoice, by function.
  std::string outbox(const std::string& function, std::int64_t invoiceId) {
    // The recipient has a different key in the two kinds of message. The key is joined into the
    // SQL as text, so it has to stay one of these constants.
    const char* key = function == "send-sms" ? "to_phone" : "to";
    // A text is tied to its invoice through its sms_messages row, a mail through invoice_id in its
    // body. Recipients are joined by commas, so a single address proves one message, a duplicate
    // would read "a,a", and no message gives "".
    return value(
        "select coalesce(string_agg(o.body->>'" + std::string(key) +
            "', ','), '') from public.function_outbox o where o.function_name = $1 and "
            "(o.body->>'invoice_id' = $2 or o.body->>'sms_message_id' in (select m.id::text from "
            "public.sms_messages m where m.invoice_id = $2::bigint))",
        {function, std::to_string(invoiceId)});
  }
  // Leaves nothing due for the next case.
  void settleAll() {
    // Reminders that a case expects to stay scheduled would be picked up by the next case's run
    // and could change its count, so they are marked sent here.
    sql("update public.invoice_reminders set status = 'sent', sent_via = 'sms' where "
        "organization_id = $1::uuid and status = 'scheduled'",
        {org_});
  }
};

TEST_F(InvoiceRemindersBackendTest, PlanningGivesThreeRemindersOnceAroundTheDueDate) {
  // Three days before 20 April gives the 17 April expected below; the overdue reminder follows
  // seven days after the due date, on 27 April.
  sql("update public.organizations set reminder_days_before_due = 3 where id = $1::uuid", {org_});
  const auto id = invoice(client({}));
  sql("update public.invoices set due_date = '2027-04-20T14:30:00Z' where id = $1::bigint",
      {std::to_string(id)});
  // The planner works from the row it is given, so the row is read after the due date was changed.
  auto row = wait(InvoiceService::instance().getInvoice(id));
  ASSERT_TRUE(row);
  wait(svc().autoScheduleForInvoice(*row));
  wait(svc().autoScheduleForInvoice(*row));  // planning happens once
  const auto planned = sql(
      "select reminder_type, to_char(reminder_date at time zone 'UTC', 'YYYY-MM-DD HH24:MI') as d, "
      "status, message_text, user_id::text as u from public.invoice_reminders where invoice_id = "
      "$1::bigint order by reminder_date",
      {std::to_string(id)});
  // Three rows after two planning calls show that the second call added none. ASSERT stops on
  // another count, since the loop below indexes three rows.
  ASSERT_EQ(planned.size(), 3u);
  const std::string number = row->invoiceNumber().value();
  struct Want {
    const char *type, *date;
    std::string message;
  } want[] = {{"before_due", "2027-04-17 14:30", InvoiceReminderService::kDefaultMessage},
              {"on_due", "2027-04-20 14:30", InvoiceReminderService::kDefaultMessage},
              {"overdue", "2027-04-27 14:30", InvoiceReminderService::overdueMessage(number)}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(planned[i]["reminder_type"], want[i].type);
    EXPECT_EQ(planned[i]["d"], want[i].date);
    EXPECT_EQ(planned[i]["status"], "scheduled");
    EXPECT_EQ(planned[i]["message_text"], want[i].message);
    EXPECT_EQ(planned[i]["u"], ownerId_);
  }
  // Latest first.
  const auto listed = wait(svc().getRemindersForInvoice(id));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.front().reminderType(), "overdue");
  EXPECT_EQ(listed.back().reminderType(), "before_due");

  // Without a due date: now + 27, 30 and 37 days.
  const auto open = invoice(client({}));
  sql("update public.invoices set due_date = null where id = $1::bigint", {std::to_string(open)});
  wait(svc().autoScheduleForInvoice(*wait(InvoiceService::instance().getInvoice(open))));
  // The gaps are the same as with a due date, counted from 30 days ahead: 30 - 3, 30 and 30 + 7.
  // The query runs a moment after planning, so the difference is slightly short of whole days and
  // is rounded: 26.9999 becomes 27.
  EXPECT_EQ(
      value("select string_agg(round(extract(epoch from reminder_date - now()) / 86400)::text, "
            "',' order by reminder_date) from public.invoice_reminders where invoice_id = "
            "$1::bigint",
            {std::to_string(open)}),
      "27,30,37");

  // With automatic reminders off nothing is planned.
  sql("update public.organizations set auto_send_invoice_reminders = false where id = $1::uuid",
      {org_});
  const auto off = invoice(client({}));
  wait(svc().autoScheduleForInvoice(*wait(InvoiceService::instance().getInvoice(off))));
  EXPECT_EQ(value("select count(*)::text from public.invoice_reminders where invoice_id = "
                  "$1::bigint",
                  {std::to_string(off)}),
            "0");
}

TEST_F(InvoiceRemindersBackendTest, AReminderAddedByHandTakesTheDefaults) {
  const auto id = invoice(client({}));
  const auto when = base::DateTime::utc(2027, 5, 1, 9);
  const auto row = wait(svc().scheduleReminder(id, when));
  EXPECT_EQ(row.reminderType(), "payment_due");
  EXPECT_EQ(row.status(), "scheduled");
  EXPECT_EQ(row.messageText(), InvoiceReminderService::kDefaultMessage);
  // Compared as instants, so the zone in which the row's date comes back does not matter.
  EXPECT_EQ(row.reminderDate()->microsecondsSinceEpoch(), when.microsecondsSinceEpoch());
  // Two by hand are allowed; the planned types stay once per invoice.
  wait(svc().scheduleReminder(id, when, "Weekly"));
  EXPECT_EQ(wait(svc().getRemindersForInvoice(id)).size(), 2u);
  // Another organization's invoice is refused.
  const auto foreign = invoice(std::nullopt, "sent", otherOrg_);
  EXPECT_ANY_THROW(wait(svc().scheduleReminder(foreign, when)));
}

// Preference "any" uses whichever channels are open, while "email" and "sms" do not fall back to
// the other one. A "phone" preference and paid, void or cancelled invoices close the reminder
// without a message. With no open channel the reminder stays scheduled for a later run.
TEST_F(InvoiceRemindersBackendTest, ChannelsFollowThePreferenceTextSettingAndInvoiceStatus) {
  struct Case {
    const char* name;
    ClientSetup client;
    bool texts;
    const char* status;
    const char* want;  // status/sent_via afterwards
    // What the run returns. Two channels for one reminder count once, and a skipped reminder is
    // marked sent but counts 0.
    int counted;
    bool mailed, texted;
  } cases[] = {
      {"any, both", {}, true, "sent", "sent/email_pdf+sms", 1, true, true},
      {"any, texts off", {}, false, "sent", "sent/email_pdf", 1, true, false},
      {"any, no e-mail address", {.email = ""}, true, "sent", "sent/sms", 1, false, true},
      {"any, opted out", {.optedOut = true}, true, "sent", "sent/email_pdf", 1, true, false},
      {"any, no address and no phone",
       {.email = "", .phone = ""},
       true,
       "sent",
       "scheduled/",
       0,
       false,
       false},
      {"email", {.preference = "email"}, true, "sent", "sent/email_pdf", 1, true, false},
      {"email without address",
       {.preference = "email", .email = ""},
       true,
       "sent",
       "scheduled/",
       0,
       false,
       false},
      {"sms", {.preference = "sms"}, true, "sent", "sent/sms", 1, false, true},
      {"sms, texts off", {.preference = "sms"}, false, "sent", "scheduled/", 0, false, false},
      {"sms, opted out",
       {.preference = "sms", .optedOut = true},
       true,
       "sent",
       "scheduled/",
       0,
       false,
       false},
      {"phone",
       {.preference = "phone"},
       true,
       "sent",
       "sent/skipped_phone_preferred",
       0,
       false,
       false},
      {"paid", {}, true, "paid", "sent/skipped_paid", 0, false, false},
      {"void", {}, true, "void", "sent/skipped_void", 0, false, false},
      {"cancelled", {}, true, "cancelled", "sent/skipped_void", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    textsOn(c.texts);
    const auto inv = invoice(client(c.client), c.status);
    const auto reminder = dueReminder(inv);
    EXPECT_EQ(wait(processInvoiceReminders()), c.counted);
    EXPECT_EQ(outcome(reminder), c.want);
    EXPECT_EQ(outbox("send-invoice-email", inv), c.mailed ? c.client.email : "");
    EXPECT_EQ(outbox("send-sms", inv), c.texted ? c.client.phone : "");
    // Needed between cases: "sms, texts off" leaves its reminder scheduled, and the next case
    // turns texts on again, so that reminder would go out then and make the count 1 instead of 0.
    settleAll();
  }
}

// The invoices here were due yesterday, yet a sent one with an on_due reminder stays sent: the
// reminder's type moves the status, not the date. A partial invoice keeps its status even under an
// overdue reminder.
TEST_F(InvoiceRemindersBackendTest, OverdueRemindersMoveOnlySentInvoicesAndMailKeepsPayments) {
  textsOn(true);
  struct Case {
    const char* preference;
    const char* status;
    const char* type;
    const char* after;
  } cases[] = {
      {"sms", "sent", "overdue", "overdue"},
      {"sms", "partial", "overdue", "partial"},
      {"sms", "sent", "on_due", "sent"},
      // E-mail marks the invoice sent again, but never hides a payment or lateness.
      {"email", "partial", "on_due", "partial"},
      {"email", "overdue", "on_due", "overdue"},
      {"email", "draft", "on_due", "sent"},
      {"email", "sent", "overdue", "overdue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preference) + " " + c.status + " " + c.type);
    const auto inv = invoice(client({.preference = c.preference}), c.status);
    dueReminder(inv, c.type);
    EXPECT_EQ(wait(processInvoiceReminders()), 1);
    EXPECT_EQ(invoiceStatus(inv), c.after);
    settleAll();
  }
}

TEST_F(InvoiceRemindersBackendTest, TwoRunsAtOnceSendEachReminderOnce) {
  textsOn(true);
  std::vector<std::int64_t> invoices, reminders;
  for (int i = 0; i < 6; ++i) {
    invoices.push_back(invoice(client({.preference = "sms"})));
    reminders.push_back(dueReminder(invoices.back()));
  }
  // Both runs are started before either is waited for, so they can compete for the same six
  // reminders.
  auto first = svc().processDueReminders();
  auto second = svc().processDueReminders();
  // How the reminders split between the runs is left open; the claims have to make the sum six.
  // Twelve would mean double sending.
  EXPECT_EQ(wait(first) + wait(second), 6);
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    EXPECT_EQ(outcome(reminders[i]), "sent/sms");
    EXPECT_EQ(outbox("send-sms", invoices[i]), "+1 555 123 4567") << "sent once";
  }
}

// A refused recipient is an ordinary outcome: the run returns 0 and does not throw.
TEST_F(InvoiceRemindersBackendTest, AFailedSendKeepsTheReminderForTheNextRun) {
  textsOn(true);
  // The mail service refuses the address; the text gateway refuses the number.
  const auto badMail = invoice(client({.preference = "email", .email = "ann at example"}));
  const auto badPhone = invoice(client({.preference = "sms", .phone = "12"}));
  const auto mailReminder = dueReminder(badMail);
  const auto textReminder = dueReminder(badPhone);
  // The second run meets the same two reminders and must end the same way, which shows that a
  // failed try does not use a reminder up.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(wait(processInvoiceReminders()), 0);
    EXPECT_EQ(outcome(mailReminder), "scheduled/") << "given back, not left claimed";
    EXPECT_EQ(outcome(textReminder), "scheduled/");
  }
  EXPECT_EQ(invoiceStatus(badMail), "sent");
  EXPECT_EQ(outbox("send-invoice-email", badMail), "");
  // A failed e-mail tries no text either.
  const auto both = invoice(client({.email = "nowhere"}));
  // This client has the preference "any" and a good phone number, and texts are on, so a text
  // could have gone out. Sent now, it would go out again when the kept reminder is retried.
  const auto bothReminder = dueReminder(both);
  EXPECT_EQ(wait(processInvoiceReminders()), 0);
  EXPECT_EQ(outcome(bothReminder), "scheduled/");
  EXPECT_EQ(outbox("send-sms", both), "");
}

// Unlike a refused recipient, an error from the backend passes through the run to its caller. The
// claim has to be released on that path too.
TEST_F(InvoiceRemindersBackendTest, ABackendFailureEndsTheRunAndGivesTheReminderBack) {
  textsOn(true);
  const auto inv = invoice(client({.preference = "sms"}));
  // The missing invoice number is what makes this run throw.
  sql("update public.invoices set invoice_number = null where id = $1::bigint",
      {std::to_string(inv)});
  const auto reminder = dueReminder(inv);
  EXPECT_ANY_THROW(wait(processInvoiceReminders()));
  EXPECT_EQ(outcome(reminder), "scheduled/") << "not left claimed";
}

// The reminder has to be closed even though the run throws, because the mail cannot be taken back:
// left scheduled, it would mail the client a second time.
TEST_F(InvoiceRemindersBackendTest, AFailureAfterTheMailWentOutDoesNotSendItAgain) {
  const auto inv = invoice(client({.preference = "email"}));
  const auto reminder = dueReminder(inv);
  // Marking the invoice sent fails once the mail is out.
  refuseUpdates("invoices", inv, "invoice update refused");
  EXPECT_ANY_THROW(wait(processInvoiceReminders()));
  // Updates are allowed again before the second run, so its 0 comes from the reminder being closed
  // and not from the refusal.
  allowUpdates();
  EXPECT_EQ(outcome(reminder), "sent/email_pdf");
  EXPECT_EQ(wait(processInvoiceReminders()), 0);
  EXPECT_EQ(outbox("send-invoice-email", inv), "ann@example.com") << "mailed once";
}

TEST_F(InvoiceRemindersBackendTest, OnlyTheCurrentOrganizationsRemindersAreSent) {
  textsOn(true);
  // The owner belongs to both organizations, so only the run's own filter keeps them apart.
  sql("insert into public.organization_members (organization_id, user_id, role) values "
      "($1::uuid, $2::uuid, 'owner')",
      {otherOrg_, ownerId_});
  // Text setting, phone number and preference would all let the foreign reminder go out, which
  // leaves its organization as the thing that stops it.
  sql("update public.organizations set sms_enabled = true where id = $1::uuid", {otherOrg_});
  const auto foreignClient =
      std::stoll(value("insert into public.clients (organization_id, client_id, first_name, phone, "
                       "preferred_contact_method) values ($1::uuid, gen_random_uuid()::text, 'Bo', "
                       "'+1 555 000 1111', 'sms') returning id::text",
                       {otherOrg_}));
  const auto foreign =
      dueReminder(invoice(foreignClient, "sent", otherOrg_), "payment_due", otherOrg_);
  const auto own = dueReminder(invoice(client({.preference = "sms"})));
  EXPECT_EQ(wait(processInvoiceReminders()), 1);
  EXPECT_EQ(outcome(own), "sent/sms");
  EXPECT_EQ(outcome(foreign), "scheduled/");

  // Signed out: nothing is read or sent.
  const auto later = dueReminder(invoice(client({.preference = "sms"})));
  AuthService::instance().setCurrentUser(std::nullopt);
  // With no user the run returns 0 and does not throw, and it leaves the reminder unclaimed.
  EXPECT_EQ(wait(processInvoiceReminders()), 0);
  EXPECT_EQ(outcome(later), "scheduled/");
}

TEST_F(InvoiceRemindersBackendTest, TheMailFunctionChecksTheCallerAndTakesTheClientsAddress) {
  // The stored address has spaces around it, and the outbox must show it trimmed.
  const auto inv = invoice(client({.email = "  ann@example.com "}));
  EXPECT_EQ(wait(mailInvoiceToClient(inv)), InvoiceMailOutcome::accepted);
  EXPECT_EQ(outbox("send-invoice-email", inv), "ann@example.com");
  const auto mail =
      sql("select body->>'organization_id' as org, body->>'subject' as subject, "
          "left(body->>'attachment_base64', 7) as pdf from public.function_outbox where "
          "function_name = 'send-invoice-email' and body->>'invoice_id' = $1",
          {std::to_string(inv)});
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0]["org"], org_);
  EXPECT_EQ(mail[0]["subject"],
            "Invoice " + *wait(InvoiceService::instance().getInvoice(inv))->invoiceNumber());
  EXPECT_EQ(mail[0]["pdf"], "JVBERi0") << "a PDF";

  // A client without an address is reported as an outcome and not as an exception, unlike the
  // malformed address in the next test.
  EXPECT_EQ(wait(mailInvoiceToClient(invoice(client({.email = ""})))),
            InvoiceMailOutcome::noAddress);

  // Another organization's invoice, named with our organization or with theirs.
  const auto foreign = invoice(std::nullopt, "sent", otherOrg_);
  for (const std::string& org : {org_, otherOrg_}) {
    // Calling the function directly leaves out mailInvoiceToClient(), so the refusal has to come
    // from the function itself, whichever organization the request names.
    auto call = SupaLoom::client()->functions().invoke("send-invoice-email",
                                                       base::Json{{"organization_id", org},
                                                                  {"invoice_id", foreign},
                                                                  {"subject", "x"},
                                                                  {"body", "x"},
                                                                  {"pdf_base64", "JVBERi0="}});
    EXPECT_ANY_THROW(wait(call)) << org;
  }
  EXPECT_EQ(outbox("send-invoice-email", foreign), "");
}

TEST_F(InvoiceRemindersBackendTest, LineBreaksCannotAddMailHeaders) {
  // An address with a header after it is refused; nothing is recorded.
  const auto badAddress = invoice(client({.email = "ann@example.com\r\nBcc: eve@evil.test"}));
  // A malformed address stops the whole message; the valid part before the line break is not used
  // on its own.
  EXPECT_THROW(wait(mailInvoiceToClient(badAddress)), std::runtime_error);
  EXPECT_EQ(outbox("send-invoice-email", badAddress), "");

  // A number with line breaks reaches the subject on one line.
  const auto inv = invoice(client({}));
  // The doubled backslashes reach Postgres as \r\n inside an E'' string, which turns them into a
  // real carriage return and line feed.
  sql("update public.invoices set invoice_number = E'INV-7\\r\\nBcc: eve@evil.test' where id = "
      "$1::bigint",
      {std::to_string(inv)});
  EXPECT_EQ(wait(mailInvoiceToClient(inv)), InvoiceMailOutcome::accepted);
  // The pair \r\n becomes one space, so "INV-7\r\nBcc" is stored as "INV-7 Bcc". The text stays in
  // the subject but cannot start a header line of its own.
  EXPECT_EQ(value("select body->>'subject' from public.function_outbox where function_name = "
                  "'send-invoice-email' and body->>'invoice_id' = $1",
                  {std::to_string(inv)}),
            "Invoice INV-7 Bcc: eve@evil.test");

  // So does an attachment name the caller gives.
  wait(SupaLoom::client()->functions().invoke(
      "send-invoice-email", base::Json{{"organization_id", org_},
                                       {"invoice_id", inv},
                                       {"subject", "x"},
                                       {"body", "x"},
                                       {"file_name", "a.pdf\r\nBcc: eve@evil.test"},
                                       {"pdf_base64", "JVBERi0="}}));
  // The invoice now has two mails in the outbox; the subject 'x' picks the one sent directly.
  EXPECT_EQ(value("select body->>'attachment_name' from public.function_outbox where "
                  "function_name = 'send-invoice-email' and body->>'invoice_id' = $1 and "
                  "body->>'subject' = 'x'",
                  {std::to_string(inv)}),
            "a.pdf Bcc: eve@evil.test");
}

}  // namespace
}  // namespace app
