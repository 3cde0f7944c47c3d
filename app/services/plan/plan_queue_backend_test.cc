// The plan queue of customer e-mail against the local backend: queued by default, sent at once
// for a trusted document when the organization allows it, refusals that queue nothing, and the
// approval paths with their after-send steps.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/services/identity/permission_group.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/invoice_mail/invoice_email.h"
#include "app/services/invoice_mail/invoice_reminder_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/plan/plan_document_send_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;
using testing::FaultProxy;
using testing::ProxyAnswer;
using testing::ProxyRequest;

// The reason given while trusted sends are off. It is expected twice: as the tail of the message
// to the user and as trust_reason in the stored payload. The escapes are curly quotation marks in
// UTF-8.
constexpr const char* kConfirmOn =
    "Confirm is on. Turn on \xE2\x80\x9CSend trusted picks without confirm\xE2\x80\x9D in Plan "
    "settings if the recommendations are accurate.";

// One owner, one organization and one client, with the requests passing a proxy that can answer,
// refuse or hold them. sends() and queue() act through the services as whoever is signed in, while
// sql() and value() address the tables directly, to set up states and to check what was really
// stored.
class PlanQueueBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  PlanQueueBackendTest()
      : ProxiedOwnerBackendTest(
            {.tag = "plan-queue", .organization = "Queue Co", .client = "Ann"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skipped or failed base set-up leaves no backend to work with, so the steps below must not
    // run.
    if (IsSkipped() || HasFatalFailure()) return;
    // The settings service is a single instance for the whole process and caches what it loaded.
    // Without this a test could start with the trusted-send switch of the one before it.
    PlanSettingsService::instance()._forget();
    setEmail(client_, "ann@example.com");
    AuthService::instance().setOrganizationContext(OrganizationContext{
        .organizationId = org_, .organizationName = "Queue Co", .role = "owner"});
  }
  void TearDown() override {
    PlanSettingsService::instance()._forget();
    OwnerBackendTest::TearDown();
  }

  PlanDocumentSendService& sends() { return PlanDocumentSendService::instance(); }
  PlanConfirmationService& queue() { return PlanConfirmationService::instance(); }

  void setEmail(std::int64_t clientId, const std::string& email) {
    // An empty address is stored as null, so passing "" makes the client one without an e-mail.
    sql("update public.clients set email = nullif($2, '') where id = $1::bigint",
        {std::to_string(clientId), email});
  }
  void bypass(bool on) {
    // save takes the whole snapshot, so the current one is loaded first and only the switch is
    // changed. It runs as the signed-in user and fails for someone without the approve right, so
    // tests call it before they sign in a member.
    PlanSettingsSnapshot s = wait(PlanSettingsService::instance().load());
    s.bypassConfirmWhenTrusted = on;
    wait(PlanSettingsService::instance().save(s));
  }
  // With lines the total comes from them, $150 for the default single line, and the amount
  // argument is 0. With no lines the amount 80 is passed instead, which gives an incomplete
  // invoice that still has a total.
  InvoicesRow newInvoice(int lines = 1) {
    std::vector<DocumentLineInput> items;
    for (int i = 0; i < lines; ++i)
      items.push_back({.description = "Service call",
                       .quantity = Money::fromInt(1),
                       .unitPrice = Money::fromDouble(150)});
    return wait(InvoiceService::instance().createInvoice(client_, items, lines ? 0 : 80));
  }
  std::string status(std::int64_t invoiceId) {
    return value("select status from public.invoices where id = $1::bigint",
                 {std::to_string(invoiceId)});
  }
  // The query is everything after "from", including its condition, and $1 in it is the one
  // parameter. The count comes back as text, so it is compared with "0" or "1".
  std::string count(const std::string& query, const std::string& param) {
    return value("select count(*)::text from " + query, {param});
  }
  std::string remindersOf(std::int64_t invoiceId) {
    return count("public.invoice_reminders where invoice_id = $1::bigint",
                 std::to_string(invoiceId));
  }
  std::string mailedTo(std::int64_t confirmationId) {
    return value(
        "select coalesce(string_agg(body->>'to', ',' order by id), '') from public.function_outbox "
        "where function_name = 'plan-send-email' and body->>'confirmation_id' = $1",
        {std::to_string(confirmationId)});
  }
  std::string outboxCount(std::int64_t confirmationId) {
    return count("public.function_outbox where function_name = 'plan-send-email' and "
                 "body->>'confirmation_id' = $1",
                 std::to_string(confirmationId));
  }
  std::string rowState(std::int64_t id) {
    // In SQL, joining text with null gives null, so an item without an error shows its bare
    // status. With one it reads like "failed: Mailbox full".
    return value(
        "select status || coalesce(': ' || error_text, '') from public.plan_confirmations where id "
        "= $1::bigint",
        {std::to_string(id)});
  }
  // An invoice item waiting for review, mailed to the client on file.
  std::int64_t pendingInvoiceItem(const std::string& email = "ann@example.com") {
    // Goes to the confirmation queue directly and not through the document send service, which
    // decides whether to send at once. The item therefore stays pending even while trusted sends
    // are on.
    const auto invoice = newInvoice();
    return wait(queue().queue(
        "invoice",
        {{"invoice_id", invoice.id()},
         {"recipients",
          base::Json::array({{{"email", email}, {"subject", "Invoice"}, {"body", "b"}}})}},
        "s", "t"));
  }
  std::int64_t supplier(const std::string& name, const std::string& email) {
    return std::stoll(value(
        "insert into public.supplier (organization_id, supplier_name, supplier_email) values "
        "($1::uuid, $2, $3) returning id::text",
        {org_, name, email}));
  }
  base::Json recipient(const std::string& email, std::int64_t supplierId) {
    // Tests that address a client, who is no supplier, pass 0 as the supplier id.
    return {{"email", email}, {"subject", "Hello"}, {"body", "b"}, {"supplier_id", supplierId}};
  }
  // The member's role, in a new group of these stored areas and capabilities; no areas: no group.
  void regroup(const std::string& userId, const std::string& role, const char* areas,
               const char* capabilities = nullptr) {
    // The stored membership is changed first, then the app's own context takes the same role. Were
    // only one of them changed, the backend and the app would judge the same person differently.
    supabase::testing::regroupMember(*env_, org_, userId, role, areas, capabilities);
    actAs(role);
  }
  base::Json newestRow() {
    // Newest by id within this organization, whatever its status. The result is null when nothing
    // was queued, which is why a test checks is_object() before reading fields.
    const auto rows = sql(
        "select id, kind, status, title, summary, payload::text as payload, reviewed_by::text "
        "as reviewed_by from public.plan_confirmations where organization_id = $1::uuid order by "
        "id desc limit 1",
        {org_});
    if (rows.empty()) return nullptr;
    base::Json row = rows[0];
    // Query results arrive as text. The payload is parsed back to JSON and the id to a number, so
    // that tests can compare them with typed values and pass the id on to the queue.
    row["payload"] = base::Json::parse(row["payload"].get<std::string>());
    row["id"] = std::stoll(row["id"].get<std::string>());
    return row;
  }
};

TEST_F(PlanQueueBackendTest, WithConfirmOnAnInvoiceWaitsAndNothingChanges) {
  const auto invoice = newInvoice();
  const std::string number = *invoice.invoiceNumber();
  // No settings have been saved in this test, so the trusted-send switch has its default, off, and
  // even a complete invoice has to wait.
  const auto result = wait(sends().queueInvoiceSend(invoice.id()));
  EXPECT_FALSE(result.sent);
  EXPECT_EQ(result.message, std::string("Queued for confirm. ") + kConfirmOn);

  const auto row = newestRow();
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(row["kind"], "invoice");
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["title"], "Send invoice " + number);
  EXPECT_EQ(row["summary"], "Ann \xC2\xB7 $150.00");
  const auto& payload = row["payload"];
  EXPECT_EQ(payload["invoice_id"], invoice.id());
  EXPECT_EQ(payload["trusted_bypass"], false);
  EXPECT_EQ(payload["trust_reason"], kConfirmOn);
  ASSERT_EQ(payload["recipients"].size(), 1u);
  EXPECT_EQ(payload["recipients"][0]["email"], "ann@example.com");
  EXPECT_EQ(payload["recipients"][0]["subject"], "Invoice " + number);
  const std::string body = payload["recipients"][0]["body"];
  // rfind with start position 0 can match only at the very beginning, so this checks the opening
  // of the body without fixing the portal link that follows it.
  EXPECT_EQ(body.rfind("Hello Ann,\n\nInvoice " + number +
                           " from Queue Co is ready. Amount due: "
                           "$150.00.\n",
                       0),
            0u)
      << body;
  EXPECT_NE(body.find("\nView and pay:\n"), std::string::npos) << "with the portal link";

  // Compared with the status the invoice was created with: queueing alone must not mark it sent,
  // schedule reminders or mail anything.
  EXPECT_EQ(status(invoice.id()), *invoice.status());
  EXPECT_EQ(remindersOf(invoice.id()), "0");
  EXPECT_EQ(mailedTo(row["id"]), "");
  const auto listed = wait(queue().list());
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front().id, row["id"].get<std::int64_t>());
}

TEST_F(PlanQueueBackendTest, WithBypassOnATrustedInvoiceGoesOutAndGetsItsReminders) {
  // The switch is read when a send is requested, so it has to be saved before the first call.
  bypass(true);
  const auto invoice = newInvoice();
  const auto result = wait(sends().queueInvoiceSend(invoice.id()));
  EXPECT_TRUE(result.sent);
  EXPECT_EQ(result.message, "Sent without confirm. Trusted: complete invoice with a client email.");
  const auto row = newestRow();
  EXPECT_EQ(row["status"], "sent");
  // A trusted send has no separate review, so the person who sent it is recorded as the reviewer.
  EXPECT_EQ(row["reviewed_by"], ownerId_);
  EXPECT_EQ(mailedTo(row["id"]), "ann@example.com");
  EXPECT_EQ(status(invoice.id()), "sent");
  // Sending schedules three reminders. The invoice had none while it only waited in the queue, so
  // the three show that the after-send step ran once.
  EXPECT_EQ(remindersOf(invoice.id()), "3");

  // A part-paid invoice is sent but stays part-paid.
  const auto partial = newInvoice();
  // 50 of the 150 due is paid, which makes the invoice partial. Marking it sent afterwards would
  // overwrite the record that money has come in.
  wait(InvoiceService::instance().recordPayment(partial.id(), "Cash", std::nullopt,
                                                base::DateTime::now(), 50));
  ASSERT_EQ(status(partial.id()), "partial");
  EXPECT_TRUE(wait(sends().queueInvoiceSend(partial.id())).sent);
  EXPECT_EQ(status(partial.id()), "partial");

  // Without lines it is incomplete, so it waits with its reason.
  const auto empty = newInvoice(0);
  const auto waiting = wait(sends().queueInvoiceSend(empty.id()));
  EXPECT_FALSE(waiting.sent);
  EXPECT_EQ(waiting.message,
            "Queued for confirm. Invoice or quote is incomplete \xE2\x80\x94 confirm the send.");
  // The summary carries the warning too, so the approver sees why the item waits without opening
  // it. The $80.00 is the amount given to newInvoice for an invoice without lines.
  EXPECT_EQ(newestRow()["summary"],
            "Ann \xC2\xB7 $80.00 \xC2\xB7 No line items \xE2\x80\x94 confirm before sending an "
            "empty invoice.");
}

// A refusal arrives as a std::logic_error out of wait(), with the sentence meant for the user as
// its text. It happens before a row is written, which the count after the loop confirms for the
// cases together.
TEST_F(PlanQueueBackendTest, RefusedSendsQueueNothing) {
  const auto invoice = newInvoice();
  const std::string number = *invoice.invoiceNumber();
  const auto paid = newInvoice();
  sql("update public.invoices set status = 'paid' where id = $1::bigint",
      {std::to_string(paid.id())});
  const auto estimate = [&](const char* number, const char* status) {
    return std::stoll(
        value("insert into public.estimates (organization_id, client_id, amount, estimate_number, "
              "status) values ($1::uuid, $2::bigint, 420, $3, $4) returning id::text",
              {org_, std::to_string(client_), number, status}));
  };
  // The cases refused for their status have a valid address, so the status must be the reason. The
  // missing documents use ids far above any created here. "ann@example", with no dot in its
  // domain, is treated like no address at all.
  struct Case {
    bool quote;
    std::int64_t id;
    const char* email;
    std::string want;
  } cases[] = {
      {false, invoice.id() + 1000000, "ann@example.com", "Invoice not found."},
      {false, invoice.id(), "", "Add a client email before sending invoice " + number + "."},
      {false, invoice.id(), "ann@example",
       "Add a client email before sending invoice " + number + "."},
      {false, paid.id(), "ann@example.com",
       "Invoice " + *paid.invoiceNumber() + " is already paid."},
      {true, estimate("EST-R-1", "draft"), "", "Add a client email before sending quote EST-R-1."},
      {true, estimate("EST-R-2", "accepted"), "ann@example.com",
       "Quote EST-R-2 is already accepted."},
      {true, estimate("EST-R-3", "declined"), "ann@example.com", "Quote EST-R-3 was declined."},
      {true, 999999999, "ann@example.com", "Quote not found."},
  };
  for (const auto& c : cases) {
    // The cases share one client, so the address is set anew for each and none inherits the one
    // before.
    setEmail(client_, c.email);
    try {
      wait(c.quote ? sends().queueEstimateSend(c.id) : sends().queueInvoiceSend(c.id));
      // Records the failure but lets the loop go on, so one wrongly accepted document does not
      // hide the results of the others.
      ADD_FAILURE() << "not refused: " << c.want;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), c.want);
    }
  }
  EXPECT_EQ(count("public.plan_confirmations where organization_id = $1::uuid", org_), "0");
}

// approveAndSend returns nothing on success and otherwise a sentence for the user. This test leads
// one item through rejection, failure and a successful retry, then tries items that cannot be
// mailed.
TEST_F(PlanQueueBackendTest, ApprovalPaths) {
  const auto invoice = newInvoice();
  wait(sends().queueInvoiceSend(invoice.id()));
  const std::int64_t id = newestRow()["id"];

  // Rejected meanwhile on another device: nothing goes out.
  wait(queue().reject(id));
  EXPECT_EQ(wait(queue().approveAndSend(id)), "Already reviewed.");
  EXPECT_EQ(mailedTo(id), "");
  // An id that does not exist is answered in words like any other outcome, not with an exception.
  EXPECT_EQ(wait(queue().approveAndSend(id + 1000000)), "Confirmation not found.");

  // A failed row is approved again: the retry.
  sql("update public.plan_confirmations set status = 'failed', error_text = 'timeout' where id = "
      "$1::bigint",
      {std::to_string(id)});
  EXPECT_EQ(wait(queue().approveAndSend(id)), std::nullopt);
  EXPECT_EQ(mailedTo(id), "ann@example.com");
  // The retry runs the same after-send steps as a first approval: the invoice is marked and its
  // reminders are created.
  EXPECT_EQ(status(invoice.id()), "sent");
  EXPECT_EQ(remindersOf(invoice.id()), "3");
  EXPECT_EQ(wait(queue().approveAndSend(id)), "Already reviewed.") << "sent once";

  // A recipient the mail service refuses leaves the row failed with its error.
  const auto bad = wait(queue().queue(
      "invoice",
      {{"invoice_id", invoice.id()},
       {"recipients",
        base::Json::array({{{"email", "ann@nowhere"}, {"subject", "s"}, {"body", "b"}}})}},
      "s", "t"));
  const auto failure = wait(queue().approveAndSend(bad));
  ASSERT_TRUE(failure);
  // The text shown to the user and the one kept in the row must be the same, so the list can later
  // explain the failure in the same words.
  EXPECT_EQ(value("select status || ': ' || error_text from public.plan_confirmations where id = "
                  "$1::bigint",
                  {std::to_string(bad)}),
            "failed: " + *failure);

  // Without recipients only a capacity item is recorded.
  const auto rfq = wait(queue().queue("rfq", {{"recipients", base::Json::array()}}, "s", "t"));
  EXPECT_EQ(wait(queue().approveAndSend(rfq)), "Nothing to send.");
  // This kind has nobody to mail: approval is the whole action. It ends as approved, not sent, yet
  // still gets its sent_at time.
  const auto ot = wait(queue().queue("ot", {{"recommended", "overtime"}}, "s", "t"));
  EXPECT_EQ(wait(queue().approveAndSend(ot)), std::nullopt);
  // The boolean is joined to the status without a blank, hence "approvedtrue" for an approved row
  // whose sent_at is filled.
  EXPECT_EQ(value("select status || (sent_at is not null)::text from public.plan_confirmations "
                  "where id = $1::bigint",
                  {std::to_string(ot)}),
            "approvedtrue");
}

// Calls the mail function directly, without approveAndSend, to show that the function checks the
// item's state itself and does not rely on its caller.
TEST_F(PlanQueueBackendTest, TheMailFunctionSendsOnlyAnApprovedItemOnce) {
  // Returns true when the function refused. The refusal comes as an "error" field in the answer's
  // body, so the call itself completes either way.
  const auto send = [&](std::int64_t id) {
    const auto answer = wait(SupaLoom::client()->functions().invoke(
        "plan-send-email", base::Json{{"confirmation_id", id}, {"organization_id", org_}}));
    return answer.data.is_object() && answer.data.contains("error");
  };
  const auto invoice = newInvoice();
  const auto item = [&](const std::string& email, const std::string& subject) {
    return wait(queue().queue(
        "invoice",
        {{"invoice_id", invoice.id()},
         {"recipients",
          base::Json::array({{{"email", email}, {"subject", subject}, {"body", "b"}}})}},
        "s", "t"));
  };
  const auto approve = [&](std::int64_t id) {
    // Sets the status alone. Going through approveAndSend would also mail the item, and nothing
    // would be left for the direct call to do.
    sql("update public.plan_confirmations set status = 'approved' where id = $1::bigint",
        {std::to_string(id)});
  };

  // Waiting for a person: called directly, nothing goes out.
  const auto waiting = item("ann@example.com", "Invoice 1");
  EXPECT_TRUE(send(waiting));
  EXPECT_EQ(mailedTo(waiting), "");

  // Approved: out once, however often it is called.
  approve(waiting);
  // The first call mails the item. The second finds it already sent and answers with an error, so
  // the outbox keeps a single address.
  EXPECT_FALSE(send(waiting));
  EXPECT_TRUE(send(waiting));
  EXPECT_EQ(mailedTo(waiting), "ann@example.com");

  // Line breaks cannot add header lines.
  const auto badAddress = item("ann@example.com\nBcc: eve@evil.test", "Invoice 2");
  approve(badAddress);
  // An address with a line break is refused outright, since no valid address contains one.
  EXPECT_TRUE(send(badAddress));
  EXPECT_EQ(mailedTo(badAddress), "");
  const auto brokenSubject = item("ann@example.com", "Invoice 3\r\nBcc: eve@evil.test");
  approve(brokenSubject);
  // A subject is repaired instead of refused: the carriage return and line feed become one blank,
  // so the rest stays part of the subject's text and does not become a header of its own.
  EXPECT_FALSE(send(brokenSubject));
  EXPECT_EQ(value("select body->>'subject' from public.function_outbox where function_name = "
                  "'plan-send-email' and body->>'confirmation_id' = $1",
                  {std::to_string(brokenSubject)}),
            "Invoice 3 Bcc: eve@evil.test");
}

TEST_F(PlanQueueBackendTest, AFailureAfterDeliveryLeavesTheItemSent) {
  const auto invoice = newInvoice();
  wait(sends().queueInvoiceSend(invoice.id()));
  const std::int64_t id = newestRow()["id"];
  // Marking the invoice sent fails once the mail is out.
  refuseUpdates("invoices", invoice.id(), "invoice update refused");
  const auto failure = wait(queue().approveAndSend(id));
  allowUpdates();
  ASSERT_TRUE(failure);
  // The user is told about the failed step although the mail went out, because the invoice's
  // status now needs attention.
  EXPECT_NE(failure->find("invoice update refused"), std::string::npos) << *failure;
  // Were the item marked failed, it could be approved again and the client would get the same mail
  // twice. Delivery therefore decides the status, not the steps that follow it.
  EXPECT_EQ(value("select status from public.plan_confirmations where id = $1::bigint",
                  {std::to_string(id)}),
            "sent")
      << "not offered for another try";
  EXPECT_EQ(wait(queue().approveAndSend(id)), "Already reviewed.");
  EXPECT_EQ(mailedTo(id), "ann@example.com");
}

TEST_F(PlanQueueBackendTest, ATrustedQuoteGoesOutAndIsMarkedSent) {
  bypass(true);
  const auto estimate = std::stoll(
      value("insert into public.estimates (organization_id, client_id, amount, estimate_number, "
            "status) values ($1::uuid, $2::bigint, 420, 'EST-Q-1', 'draft') returning id::text",
            {org_, std::to_string(client_)}));
  sql("insert into public.estimate_items (organization_id, estimate_id, description, quantity, "
      "unit_price) values ($1::uuid, $2::bigint, 'Hitch', 1, 420)",
      {org_, std::to_string(estimate)});
  const auto result = wait(sends().queueEstimateSend(estimate));
  EXPECT_TRUE(result.sent);
  EXPECT_EQ(result.message, "Sent without confirm. Trusted: complete quote with a client email.");
  // Both the status and the time of sending have to be set; the two are read as one text, "sent
  // true".
  EXPECT_EQ(value("select status || ' ' || (sent_at is not null)::text from public.estimates "
                  "where id = $1::bigint",
                  {std::to_string(estimate)}),
            "sent true");
  const auto row = newestRow();
  EXPECT_EQ(row["title"], "Send quote EST-Q-1");
  // The link in the mail has to name this very quote, so its id is looked for in the query part.
  EXPECT_NE(row["payload"]["recipients"][0]["body"].get<std::string>().find(
                "?estimate=" + std::to_string(estimate)),
            std::string::npos);
  // Texts are off: no portal text goes out.
  EXPECT_EQ(count("public.sms_messages where estimate_id = $1::bigint", std::to_string(estimate)),
            "0");

  // Once the client has accepted, the quote may not be mailed again, even with trusted sends on
  // and the address unchanged.
  sql("update public.estimates set status = 'accepted' where id = $1::bigint",
      {std::to_string(estimate)});
  EXPECT_THROW(wait(sends().queueEstimateSend(estimate)), std::logic_error);
}

// With texts on, a quote e-mailed at once is texted only to a client who takes texts.
TEST_F(PlanQueueBackendTest, AnEmailedQuoteIsTextedOnlyToClientsWhoTakeTexts) {
  bypass(true);
  sql("update public.organizations set sms_enabled = true where id = $1::uuid", {org_});
  // The values are text because query parameters are passed as text; the statement casts the
  // opt-out to a boolean. The first case is the control that proves texts do go out, without which
  // the two zeros would show nothing.
  struct Case {
    const char* what;
    const char* optOut;
    const char* method;
    const char* texts;
  } cases[] = {
      {"takes any", "false", "any", "1"},
      {"opted out", "true", "any", "0"},
      {"prefers e-mail", "false", "email", "0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The phone number is set in each case, so a text that stays away is due to the client's
    // choice and not to a missing number.
    sql("update public.clients set phone = '555-010-2000', sms_opt_out = $2::boolean, "
        "preferred_contact_method = $3 where id = $1::bigint",
        {std::to_string(client_), c.optOut, c.method});
    const auto estimate = std::stoll(
        value("insert into public.estimates (organization_id, client_id, amount, estimate_number, "
              "status) values ($1::uuid, $2::bigint, 420, $3, 'draft') returning id::text",
              {org_, std::to_string(client_), "EST-T-" + std::to_string(++n)}));
    sql("insert into public.estimate_items (organization_id, estimate_id, description, quantity, "
        "unit_price) values ($1::uuid, $2::bigint, 'Hitch', 1, 420)",
        {org_, std::to_string(estimate)});
    EXPECT_TRUE(wait(sends().queueEstimateSend(estimate)).sent);
    // Counted per quote, not per client: the text sent in the first case would otherwise be
    // counted again in the later ones.
    EXPECT_EQ(count("public.sms_messages where estimate_id = $1::bigint", std::to_string(estimate)),
              c.texts);
  }
}

TEST_F(PlanQueueBackendTest, SettingsTakeTheOrganizationsRateAndStayCached) {
  // Set before the first load, since a snapshot already in the cache would not pick up the new
  // rate.
  sql("update public.organizations set default_hourly_rate = 120 where id = $1::uuid", {org_});
  const auto loaded = wait(PlanSettingsService::instance().load());
  EXPECT_DOUBLE_EQ(loaded.hourlyRate, 120.0);
  EXPECT_FALSE(loaded.bypassConfirmWhenTrusted);
  PlanSettingsSnapshot changed = loaded;
  // 0 is below what is stored: the row gets 1, while the cache keeps the snapshot as it was handed
  // to save. The two differ until the cache is forgotten, and the next load then reads the 1 from
  // the row.
  changed.quoteQuietMonths = 0;
  wait(PlanSettingsService::instance().save(changed));
  EXPECT_EQ(value("select quote_quiet_months::text from public.plan_settings where "
                  "organization_id = $1::uuid",
                  {org_}),
            "1");
  EXPECT_EQ(wait(PlanSettingsService::instance().load()).quoteQuietMonths, 0) << "cached";
  PlanSettingsService::instance()._forget();
  EXPECT_EQ(wait(PlanSettingsService::instance().load()).quoteQuietMonths, 1);
}

// Each supplier send marks its source sent once the mail is out.
TEST_F(PlanQueueBackendTest, SupplierSendsMarkTheirSourceSent) {
  // The address on file is lower-case on purpose; the items below are addressed to the same
  // mailbox with capitals.
  const auto acme = supplier("Acme", "sales@acme.test");
  const std::string rfq = value(
      "insert into public.plan_rfqs (organization_id, rfq_number, status) values ($1::uuid, "
      "'RFQ-2026-0001', 'pending_confirm') returning id::text",
      {org_});
  const std::string nda = value(
      "insert into public.supplier_ndas (organization_id, supplier_id, status, document_name) "
      "values ($1::uuid, $2::bigint, 'draft', 'NDA') returning id::text",
      {org_, std::to_string(acme)});
  const std::string po = value(
      "insert into public.purchase_orders (organization_id, po_number, status, supplier_id) "
      "values ($1::uuid, 'PO-77', 'draft', $2::bigint) returning id::text",
      {org_, std::to_string(acme)});
  // Pairs each kind with the payload key that names its source and a query for that source's
  // status. The sources start as pending_confirm or draft, so finding "sent" afterwards must come
  // from the send.
  struct Case {
    const char* kind;
    base::Json source;
    std::string statusQuery;
  } cases[] = {
      {"rfq",
       {{"rfq_id", std::stoll(rfq)}, {"has_controlled", false}},
       "select status from public.plan_rfqs where id = " + rfq},
      {"nda",
       {{"nda_id", std::stoll(nda)}, {"supplier_id", acme}},
       "select status || ' ' || (sent_at is not null)::text from public.supplier_ndas where id = " +
           nda},
      {"po", {{"po_id", std::stoll(po)}}, "select status from public.purchase_orders where id = " + po},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // The case is constant, so its source fields are copied before the recipients are added.
    base::Json payload = c.source;
    payload["recipients"] = base::Json::array({recipient("Sales@Acme.test", acme)});
    const auto id = wait(queue().queue(c.kind, payload, "s", "t"));
    EXPECT_EQ(wait(queue().approveAndSend(id)), std::nullopt);
    EXPECT_EQ(mailedTo(id), "Sales@Acme.test") << "the address on file, in any letter case";
    EXPECT_EQ(rowState(id), "sent");
    // Only the query of the nda case also reads sent_at, hence the longer text expected there.
    EXPECT_EQ(value(c.statusQuery), std::string(c.kind) == "nda" ? "sent true" : "sent");
  }
}

// Only the addresses on file for the item's source are mailed, and nothing of an item that names
// any other.
TEST_F(PlanQueueBackendTest, AnAddressNotOnFileIsRefused) {
  const auto acme = supplier("Acme", "sales@acme.test");
  const auto other = supplier("Other", "eve@evil.test");
  const std::string po = value(
      "insert into public.purchase_orders (organization_id, po_number, status, supplier_id) "
      "values ($1::uuid, 'PO-78', 'draft', $2::bigint) returning id::text",
      {org_, std::to_string(acme)});
  const auto invoice = newInvoice();
  // The second case puts the valid address first. It shows that the recipients are checked
  // together before anything is mailed; checking them one by one while sending would already have
  // mailed the client.
  struct Case {
    const char* what;
    const char* kind;
    base::Json payload;
  } cases[] = {
      {"another address for the client",
       "invoice",
       {{"invoice_id", invoice.id()},
        {"recipients", base::Json::array({recipient("eve@evil.test", 0)})}}},
      {"a second recipient beside the client",
       "invoice",
       {{"invoice_id", invoice.id()},
        {"recipients", base::Json::array({recipient("ann@example.com", 0),
                                          recipient("eve@evil.test", 0)})}}},
      {"no source", "invoice", {{"recipients", base::Json::array({recipient("ann@example.com", 0)})}}},
      {"another supplier's address on an order",
       "po",
       {{"po_id", std::stoll(po)}, {"recipients", base::Json::array({recipient("eve@evil.test", other)})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Queueing accepts these payloads. The addresses are compared with those on file at approval,
    // so the refusal ends in the row as a failure.
    const auto id = wait(queue().queue(c.kind, c.payload, "s", "t"));
    const auto refusal = wait(queue().approveAndSend(id));
    ASSERT_TRUE(refusal);
    // Only the opening is fixed here. The full sentence is then compared with the error stored in
    // the row.
    EXPECT_EQ(refusal->rfind("Not the address on file: ", 0), 0u) << *refusal;
    EXPECT_EQ(rowState(id), "failed: " + *refusal);
    EXPECT_EQ(outboxCount(id), "0");
  }
  // A refused item must leave its source alone: the order was not sent, so it stays a draft.
  EXPECT_EQ(value("select status from public.purchase_orders where id = " + po), "draft");
}

// The function's error leaves the item failed with it; the retry mails once. A function that is
// not there is told in words, and the row keeps the raw error.
TEST_F(PlanQueueBackendTest, FailedSendsAndTheirRetry) {
  const auto answer = [&](int status, const std::string& body) {
    // Requests to the mail function get the prepared answer and never reach it, while others pass
    // through untouched. Status and text are captured by copy because the proxy calls this after
    // the surrounding lambda has returned.
    proxy_->intercept = [=](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
      if (r.target.starts_with("/functions/v1/plan-send-email")) return ProxyAnswer{status, body};
      return std::nullopt;
    };
  };
  const auto id = pendingInvoiceItem();
  // The HTTP status is 200, so the call itself succeeds. The error in the body has to be noticed,
  // or the item would be marked sent without a mail.
  answer(200, R"({"error": "Mailbox full"})");
  EXPECT_EQ(wait(queue().approveAndSend(id)), "Mailbox full");
  EXPECT_EQ(rowState(id), "failed: Mailbox full");
  ASSERT_EQ(wait(queue().list()).front().errorText, "Mailbox full");
  // Also removes the prepared answer, so the retry reaches the real function.
  allowUpdates();
  EXPECT_EQ(wait(queue().approveAndSend(id)), std::nullopt);
  // One entry and not two: the first attempt was answered by the proxy and left nothing in the
  // outbox.
  EXPECT_EQ(outboxCount(id), "1");
  EXPECT_EQ(wait(queue().approveAndSend(id)), "Already reviewed.");

  const auto missing = pendingInvoiceItem();
  answer(404, R"({"code": "NOT_FOUND", "message": "Requested function was not found"})");
  EXPECT_EQ(wait(queue().approveAndSend(missing)),
            "Email function is not deployed yet. The item is approved \xE2\x80\x94 deploy "
            "plan-send-email to deliver.");
  allowUpdates();
  // The user got a sentence about deployment, whereas the row keeps the technical error. Only the
  // 404 is looked for in it, as the wording around it is not fixed.
  const std::string state = rowState(missing);
  EXPECT_EQ(state.rfind("failed: ", 0), 0u) << state;
  EXPECT_NE(state.find("404"), std::string::npos) << state;
  EXPECT_EQ(outboxCount(missing), "0");
}

// A retry after a send that stopped part-way mails only the recipients not yet mailed.
TEST_F(PlanQueueBackendTest, ARetryMailsOnlyTheRecipientsLeft) {
  const auto acme = supplier("Acme", "sales@acme.test");
  const auto bolt = supplier("Bolt", "quotes@bolt.test");
  const auto rfq = value(
      "insert into public.plan_rfqs (organization_id, rfq_number, status) values ($1::uuid, "
      "'RFQ-2026-0002', 'pending_confirm') returning id::text",
      {org_});
  // Two suppliers in a fixed order. The position in this list is what the record of delivered
  // recipients refers to.
  const auto id = wait(queue().queue(
      "rfq",
      {{"rfq_id", std::stoll(rfq)},
       {"recipients", base::Json::array({recipient("sales@acme.test", acme),
                                         recipient("quotes@bolt.test", bolt)})}},
      "s", "t"));
  // The first went out before the send stopped.
  const std::string first = value(
      "insert into public.function_outbox (function_name, body, caller_role) values "
      "('plan-send-email', jsonb_build_object('confirmation_id', $1::bigint, 'to', "
      "'sales@acme.test'), 'authenticated') returning id::text",
      {std::to_string(id)});
  // delivered maps a recipient's position to its outbox row, here "0" for the first supplier.
  // Without this entry the retry would mail both, and the first address would show up twice.
  sql("update public.plan_confirmations set status = 'failed', error_text = 'timeout', delivered = "
      "jsonb_build_object('0', $2::bigint) where id = $1::bigint",
      {std::to_string(id), first});
  EXPECT_EQ(wait(queue().approveAndSend(id)), std::nullopt);
  EXPECT_EQ(mailedTo(id), "sales@acme.test,quotes@bolt.test");
}

// Two people approving at the same moment: one sends, the other is told, the mail goes once.
TEST_F(PlanQueueBackendTest, TwoApprovalsAtOnceDeliverOnce) {
  const auto id = pendingInvoiceItem();
  // Holds the approval requests at the proxy and lets everything else pass. Without this the first
  // approval could be finished before the second starts, and the two would never meet.
  proxy_->policy = [](const ProxyRequest& r) {
    return r.target.find("approve_plan_confirmation") != std::string::npos
               ? FaultProxy::Step::kHold
               : FaultProxy::Step::kForward;
  };
  // Both are started before either is waited for. The loop below keeps the main context running
  // until both requests are held, as nothing would move them forward otherwise.
  const auto a = queue().approveAndSend(id);
  const auto b = queue().approveAndSend(id);
  while (proxy_->heldCount() < 2) g_main_context_iteration(nullptr, TRUE);
  // New requests must pass freely from here on, or the steps after the approval could be held as
  // well.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  std::vector<std::optional<std::string>> results{wait(a), wait(b)};
  // Which of the two wins is not determined. An empty optional sorts before any text, so after
  // sorting the success comes first either way.
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results[0], std::nullopt);
  EXPECT_EQ(results[1], "Already reviewed.");
  EXPECT_EQ(outboxCount(id), "1");

  // The function called twice at once for one approved item mails it once.
  const auto again = pendingInvoiceItem();
  sql("update public.plan_confirmations set status = 'approved' where id = $1::bigint",
      {std::to_string(again)});
  const base::Json body{{"confirmation_id", again}, {"organization_id", org_}};
  // Approval is left out here, so only the function's own protection against two calls at once is
  // tested. Which call sends is open, so neither answer is examined, only the count.
  const auto c = SupaLoom::client()->functions().invoke("plan-send-email", body);
  const auto d = SupaLoom::client()->functions().invoke("plan-send-email", body);
  wait(c);
  wait(d);
  EXPECT_EQ(outboxCount(again), "1");
}

// A technician may neither approve nor reject, nor move an item's status by hand; with trusted
// sends on, their own trusted item still goes out. Another organization's user finds nothing.
TEST_F(PlanQueueBackendTest, OnlyApproversOfTheOrganizationReview) {
  // The switch, the item and the second invoice are made while the owner is still signed in. The
  // technician could not save the switch, as the test shows further down.
  bypass(true);
  const auto id = pendingInvoiceItem();
  const auto later = newInvoice();
  const std::string tech = signInMember("tech", "technician");
  EXPECT_EQ(wait(queue().approveAndSend(id)),
            "An owner or someone with Approve Plan outbound can send these.");
  // Unlike approveAndSend, which returns its refusal as text, reject throws.
  EXPECT_THROW(wait(queue().reject(id)), std::exception);
  // Writes to the table without the queue service, to show that the backend itself refuses the
  // change and not just the app.
  EXPECT_THROW(wait(SupaLoom::client()
                        ->from("plan_confirmations")
                        .update(base::Json{{"status", "approved"}})
                        .eq("id", id)
                        .execute()),
               std::exception);
  EXPECT_EQ(rowState(id), "pending");
  EXPECT_EQ(outboxCount(id), "0");
  // Trusted sends stay the approvers' switch.
  PlanSettingsSnapshot off = wait(PlanSettingsService::instance().load());
  off.bypassConfirmWhenTrusted = false;
  EXPECT_THROW(wait(PlanSettingsService::instance().save(off)), std::exception);

  // Mailing invoices is for those who may edit them: a group that lets the technician do so.
  regroup(tech, "technician", R"({"financeInvoices": "edit"})", R"({"approve_plan_outbound": false})");
  const auto own = wait(sends().queueInvoiceSend(later.id()));
  EXPECT_TRUE(own.sent) << own.message;
  EXPECT_EQ(status(later.id()), "sent");

  // Someone of another organization, even with the item approved and its organization named.
  supabase::testing::organizationOwnedBy(*env_, signUp("outsider"), "Outside Co");
  // With the item approved, its status can no longer be the reason for a refusal; what remains is
  // that the caller belongs to another organization.
  sql("update public.plan_confirmations set status = 'approved' where id = $1::bigint",
      {std::to_string(id)});
  // The same answer as for an id that does not exist, so an outsider cannot tell the two apart.
  EXPECT_EQ(wait(SupaLoom::client()->rpc("approve_plan_confirmation", base::Json{{"p_id", id}})),
            (base::Json{{"error", "Confirmation not found."}}));
  const auto answer = wait(SupaLoom::client()->functions().invoke(
      "plan-send-email", base::Json{{"confirmation_id", id}, {"organization_id", org_}}));
  EXPECT_EQ(answer.data["error"], "Confirmation not found.");
  EXPECT_EQ(outboxCount(id), "0");
}

// Without the approve right only one's own item goes out, and only as the trusted send it was
// queued as: an item queued for review, or a trusted send that failed, waits for an approver.
TEST_F(PlanQueueBackendTest, WithoutTheApproveRightOnlyAnOwnTrustedSendGoesOut) {
  bypass(true);
  std::vector<std::int64_t> invoices;
  // Created as the owner, one per item, before the member signs in. Each item then has its own
  // invoice to mark as sent.
  for (int i = 0; i < 3; ++i) invoices.push_back(newInvoice().id());
  const std::string member = signInMember("queuer", "member");
  regroup(member, "member", R"({"financeInvoices": "edit"})", R"({"approve_plan_outbound": false})");
  // trusted_bypass in the payload is what separates a trusted send from an item meant for review.
  // The items are queued by the member, so they are that member's own.
  const auto item = [&](std::int64_t invoiceId, bool trusted) {
    return wait(queue().queue(
        "invoice",
        {{"invoice_id", invoiceId},
         {"trusted_bypass", trusted},
         {"recipients",
          base::Json::array({{{"email", "ann@example.com"}, {"subject", "Invoice"}, {"body", "b"}}})}},
        "s", "t"));
  };
  constexpr const char* kRefused = "An owner or someone with Approve Plan outbound can send these.";
  const auto forReview = item(invoices[0], false);
  const auto failed = item(invoices[1], true);
  // The item is still the member's own and still flagged as trusted; only its failed state differs
  // from the one that goes out below.
  sql("update public.plan_confirmations set status = 'failed', error_text = 'Gateway down' where "
      "id = $1::bigint",
      {std::to_string(failed)});
  const auto trusted = item(invoices[2], true);
  EXPECT_EQ(wait(queue().approveAndSend(forReview)), kRefused);
  EXPECT_EQ(wait(queue().approveAndSend(failed)), kRefused);
  EXPECT_EQ(rowState(forReview), "pending");
  EXPECT_EQ(rowState(failed), "failed: Gateway down");
  // Own, trusted and not yet tried: with these three together the missing right does not matter.
  EXPECT_EQ(wait(queue().approveAndSend(trusted)), std::nullopt);
  EXPECT_EQ(rowState(trusted), "sent");

  // A group that grants the right approves the item queued for review; the owner the retry.
  regroup(member, "member", R"({"financeInvoices": "edit"})", R"({"approve_plan_outbound": true})");
  // The same item was refused a moment ago. Nothing but the group's capability has changed in
  // between.
  EXPECT_EQ(wait(queue().approveAndSend(forReview)), std::nullopt);
  signInOwner();
  EXPECT_EQ(wait(queue().approveAndSend(failed)), std::nullopt);
  for (const auto id : {forReview, failed, trusted}) {
    // Only the first four letters are compared, so the check holds whether or not an earlier error
    // text is still attached to the status.
    EXPECT_EQ(rowState(id).substr(0, 4), "sent");
    EXPECT_EQ(outboxCount(id), "1");
  }
}

// Mailing an invoice, through the queue or straight to the client, is for those who may edit
// invoices, as the invoice screen offers it.
TEST_F(PlanQueueBackendTest, OnlyThoseWhoMayEditInvoicesMailThem) {
  // The first case has edit access to quotes but only view access to invoices, which is not
  // enough. Without a group the role decides: a technician may not, a member and an owner may.
  const struct {
    const char* role;
    const char* areas;  // the group's; nullptr: no group
    bool may;
  } cases[] = {
      {"member", R"({"financeInvoices": "view", "financeEstimates": "edit"})", false},
      {"technician", nullptr, false},
      {"member", R"({"financeInvoices": "edit"})", true},
      {"member", nullptr, true},
      {"owner", nullptr, true},
  };
  std::vector<std::int64_t> invoices;
  // One invoice per case, so the counts at the end of each round are 0 or 1 and are not mixed with
  // those of earlier rounds.
  for (std::size_t i = 0; i < std::size(cases); ++i) invoices.push_back(newInvoice().id());
  const std::string member = signInMember("mailer", "member");
  constexpr const char* kRefused = "Sending invoice e-mail requires edit access to Invoices.";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::string(c.role) + " / " + (c.areas ? c.areas : "no group"));
    regroup(member, c.role, c.areas);
    const std::string id = std::to_string(invoices[i]);
    if (c.may) {
      // Trusted sends are off here, so a permitted request is queued and reports sent as false.
      // Being permitted shows in the absence of an exception and in the queued row.
      EXPECT_FALSE(wait(sends().queueInvoiceSend(invoices[i])).sent);
      EXPECT_EQ(wait(mailInvoiceToClient(invoices[i])), InvoiceMailOutcome::accepted);
    } else {
      // Both ways of mailing must refuse with the same sentence, so neither can be used to get
      // round the other.
      expectFailure([&] { wait(sends().queueInvoiceSend(invoices[i])); }, kRefused);
      expectFailure([&] { wait(mailInvoiceToClient(invoices[i])); }, kRefused);
    }
    EXPECT_EQ(count("public.plan_confirmations where payload->>'invoice_id' = $1", id),
              c.may ? "1" : "0");
    EXPECT_EQ(count("public.function_outbox where function_name = 'send-invoice-email' and "
                    "body->>'invoice_id' = $1",
                    id),
              c.may ? "1" : "0");
  }
}

// The backend's approve right and the app's, which greys the buttons, give the same answer.
TEST_F(PlanQueueBackendTest, TheBackendAndTheAppAgreeOnWhoMayApprove) {
  const std::string member = signInMember("approver", "member");
  // Owner and admin may approve whatever their group says. Elsewhere a stored false or null
  // withholds the right and true grants it, even to a technician. In the ninth case the group's
  // base role, technician, outweighs the member's own. A group without a base role, written as "",
  // falls back to the member's role.
  struct Case {
    const char* role;
    const char* baseRole;      // nullptr: no group
    const char* capabilities;  // the group's, as stored
    bool may;
  } cases[] = {
      {"owner", nullptr, nullptr, true},
      {"admin", "member", R"({"approve_plan_outbound": false})", true},
      {"member", nullptr, nullptr, true},
      {"dispatcher", nullptr, nullptr, true},
      {"technician", nullptr, nullptr, false},
      {"member", "member", R"({"approve_plan_outbound": false})", false},
      {"member", "member", R"({"approve_plan_outbound": null})", false},
      {"technician", "technician", R"({"approve_plan_outbound": true})", true},
      {"member", "technician", "{}", false},
      {"member", "", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " / " + (c.baseRole ? c.baseRole : "no group") + " / " +
                 (c.capabilities ? c.capabilities : "null"));
    std::string group;
    // The empty strings become null on the way in: a group may have no base role, no capabilities,
    // or neither.
    if (c.baseRole)
      group = value(
          "insert into public.permission_groups (organization_id, name, base_role, capabilities) "
          "values ($1::uuid, 'Group', nullif($2, ''), nullif($3, '')::jsonb) returning id::text",
          {org_, c.baseRole, c.capabilities ? c.capabilities : ""});
    // One membership is reused for the cases. With no group the empty id is stored as null, which
    // also clears the group of the case before.
    sql("update public.organization_members set role = $3, permission_group_id = nullif($4, "
        "'')::uuid where organization_id = $1::uuid and user_id = $2::uuid",
        {org_, member, c.role, group});
    // The function is asked as the member: set_config puts their id into the request's claims, and
    // its last argument limits that to the current transaction.
    const std::string backend = value(
        "select public.can_approve_plan_outbound($2::uuid)::text from (select "
        "set_config('request.jwt.claim.sub', $1, true)) as caller",
        {member, org_});
    EXPECT_EQ(backend, c.may ? "true" : "false");
    std::optional<PermissionGroup> app;
    // Built from the same values as the stored group, with null where the database has null, so
    // that both sides judge equal input.
    if (c.baseRole)
      app = PermissionGroup::fromRow(
          {{"id", group},
           {"base_role", *c.baseRole ? base::Json(c.baseRole) : base::Json()},
           {"capabilities", c.capabilities ? base::Json::parse(c.capabilities) : base::Json()}});
    // The subject only points to the group, so the optional above has to live as long as the
    // subject is used.
    const AccessSubject subject{.group = app ? &*app : nullptr, .role = c.role};
    EXPECT_EQ(subject.canApprovePlanOutbound(), c.may);
  }
}

// Each organization runs on its own settings: a switch or a sign-out forgets the last one's.
TEST_F(PlanQueueBackendTest, SwitchingOrganizationReloadsSettings) {
  // Saved for the first organization only. The second is created without settings of its own and
  // must therefore show the default, off.
  bypass(true);
  const std::string second = supabase::testing::organizationOwnedBy(*env_, ownerEmail_, "Second Co");
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = second, .role = "owner"});
  EXPECT_FALSE(wait(PlanSettingsService::instance().load()).bypassConfirmWhenTrusted);
  // With no organization the cached settings are dropped as well, and load gives the defaults
  // instead of failing.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_FALSE(wait(PlanSettingsService::instance().load()).bypassConfirmWhenTrusted);
  actAs("owner");
  // Still on: the switches made the service forget its cache but left the stored row alone.
  // Nothing in this test calls _forget, so the change of organization alone must bring about the
  // reload.
  EXPECT_TRUE(wait(PlanSettingsService::instance().load()).bypassConfirmWhenTrusted);
}

}  // namespace
}  // namespace app
