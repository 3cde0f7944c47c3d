// Invoice edits, payments and write-offs against the local backend: what they store, the status
// the money gives and the accounting events; a failure halfway through leaves everything as it
// was; the dashboard figures keep to the current organization.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/invoices/invoice_service.h"
#include "app/services/testing/organization_backend_test.h"
#include "base/time.h"

namespace app {
namespace {

using supabase::testing::wait;
using S = InvoiceMoneySignal;

// Most invoices and payments are inserted straight by newInvoice() and pay(), which leave status
// and signals alone, so the service calls under test have to derive them. Money signals reach
// signals_ through the sink set in SetUp().
class InvoiceMoneyBackendTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The service is a process-wide singleton and the sink captures this fixture, so it has to be
    // taken out again in TearDown().
    service().setMoneySignalSink([this](S s) { signals_.push_back(s); });
    client_ = newClient(orgId_, "Ann");
    second_ = newClient(orgId_, "Bea");
  }
  void TearDown() override {
    // Cleared before the fixture goes away; otherwise the singleton would be left with a sink that
    // points to a destroyed object.
    service().setMoneySignalSink({});
    OrganizationBackendTest::TearDown();
  }

  // Amounts go in as text and are cast in Postgres. Empty status, notes and due date become null.
  // An invoice in the other organization gets a new client of its own, since client_ belongs to
  // orgId_. No lines are written.
  std::int64_t newInvoice(const std::string& orgId, const std::string& amount,
                          const std::string& status, const std::string& notes = "",
                          const std::string& dueDate = "") {
    return idOf(
        "insert into public.invoices (organization_id, client_id, amount, status, notes, "
        "due_date, invoice_number) values ($1::uuid, $6::bigint, $2::double precision, "
        "nullif($3, ''), nullif($4, ''), nullif($5, '')::timestamptz, 'INV-' || gen_random_uuid()) "
        "returning id",
        {orgId, amount, status, notes, dueDate,
         std::to_string(orgId == orgId_ ? client_ : newClient(orgId, "Cy"))});
  }
  // Stores the payment alone: the invoice's status stays as it was until a service call works it
  // out again. That is how a test gets a "sent" invoice that is already partly paid.
  void pay(const std::string& orgId, std::int64_t invoiceId, const std::string& amount,
           const std::string& method, const std::string& date = "now") {
    sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
        "values ($1::uuid, $2::bigint, $3::double precision, $4, $5::timestamptz)",
        {orgId, std::to_string(invoiceId), amount, method, date});
  }
  // "description|quantity|unit_price" of each line, in the order read.
  std::vector<std::string> lines(std::int64_t invoiceId) {
    std::vector<std::string> out;
    const auto items = wait(service().getItemsForInvoice(invoiceId));
    // The price is printed with two decimals and the quantity without a fixed number of them, so 3
    // at 2.5 reads "Hose|3|2.50".
    for (const auto& item : items)
      out.push_back(item.description() + "|" + Money::fromDouble(item.quantity()).toString() +
                    "|" + Money::fromDouble(item.unitPrice()).toString(2));
    return out;
  }
  // The column name is joined into the SQL because a name cannot be bound as a parameter; callers
  // pass literals. Null reads as "(null)", which keeps it apart from an empty string.
  std::string column(std::int64_t invoiceId, const std::string& name) {
    const auto rows = sql("select " + name + "::text as v from public.invoices where id = $1",
                          {std::to_string(invoiceId)});
    return rows.at(0).at("v").is_null() ? "(null)" : rows.at(0).at("v").get<std::string>();
  }
  // Takes decimal text, so no rounding of doubles enters here. parse() gives an optional that is
  // dereferenced unchecked, so the text has to be a valid number.
  static DocumentLineInput line(const std::string& description, const char* quantity,
                                const char* price) {
    DocumentLineInput l;
    l.description = description;
    l.quantity = *Money::parse(quantity);
    l.unitPrice = *Money::parse(price);
    return l;
  }

  static InvoiceService& service() { return InvoiceService::instance(); }
  // Signals in the order they came. Google Test builds a new fixture for each test, so the list
  // starts empty; blocks within one test clear it themselves.
  std::vector<S> signals_;
  std::int64_t second_ = 0;
};

TEST_F(InvoiceMoneyBackendTest, WriteOffsItemiseLowerTheAmountAndFollowTheMoney) {
  {
    SCOPED_TRACE("25 on an invoice without lines");
    // The invoice has no lines, so the write-off also turns its 100 into a line named after the
    // trimmed notes. With the -25 line the lines then add up to the new amount: 100 - 25 = 75.
    const std::int64_t id = newInvoice(orgId_, "100", "draft", "  Spring service ");
    wait(service().writeOff(id, "  goodwill ", 25));
    EXPECT_EQ(lines(id), (std::vector<std::string>{"Spring service|1|100.00",
                                                   "Write-off: goodwill|1|-25.00"}));
    EXPECT_EQ(column(id, "amount"), "75");
    EXPECT_EQ(column(id, "status"), "draft");
    EXPECT_EQ(signals_, (std::vector<S>{S::paymentRecorded}));
    EXPECT_EQ(wait(service().getBalanceForInvoice(id)), *Money::parse("75"));
  }
  {
    SCOPED_TRACE("after a payment, with lines and tax, a blank reason");
    signals_.clear();
    const std::int64_t id = newInvoice(orgId_, "108.25", "sent");
    sql("update public.invoices set tax_amount = 8.25 where id = $1", {std::to_string(id)});
    sql("insert into public.invoice_items (organization_id, invoice_id, description, quantity, "
        "unit_price, sort_order) values ($1::uuid, $2::bigint, 'Pump', 1, 100, 0)",
        {orgId_, std::to_string(id)});
    pay(orgId_, id, "8.25", "Cash");
    // 10.005 is rounded half up to 10.01, and line and amount move by the same figure: 108.25 -
    // 10.01 = 98.24. A blank reason becomes "Written off".
    wait(service().writeOff(id, " ", 10.005));
    EXPECT_EQ(lines(id), (std::vector<std::string>{"Pump|1|100.00", "Write-off: Written off|1|-10.01"}));
    EXPECT_EQ(column(id, "amount"), "98.24");  // lowered by the line's 10.01
    EXPECT_EQ(column(id, "status"), "partial");
    // The 8.25 payment was stored without touching the status, so the write-off also moves it to
    // partial. One signal goes with that, the other with the write-off.
    EXPECT_EQ(signals_, (std::vector<S>{S::paymentRecorded, S::paymentRecorded}));
  }
  {
    SCOPED_TRACE("the whole balance");
    signals_.clear();
    const std::int64_t id = newInvoice(orgId_, "100", "sent", "Spring service");
    pay(orgId_, id, "40", "Card");
    // 100 - 60 leaves an amount of 40, which the 40 already paid covers, so the status becomes
    // paid. The signal for the status comes before the one for the write-off.
    wait(service().writeOff(id, "bad debt", 60));
    EXPECT_EQ(column(id, "status"), "paid");
    EXPECT_EQ(column(id, "amount"), "40");
    EXPECT_EQ(signals_, (std::vector<S>{S::invoicePaid, S::paymentRecorded}));
    EXPECT_EQ(wait(service().getBalanceForInvoice(id)), Money());
  }
}

TEST_F(InvoiceMoneyBackendTest, RefusedWriteOffsWriteNothing) {
  const std::int64_t id = newInvoice(orgId_, "100", "sent", "Spring service");
  pay(orgId_, id, "50", "Cash");
  const std::int64_t foreign = newInvoice(otherOrgId_, "100", "sent");
  struct Case {
    std::int64_t invoice;
    double amount;
    std::string refusal;
    // True for a bad amount, which is thrown as invalid_argument; an invoice that is not found is
    // a runtime_error. Another organization's invoice gets the same message as one that does not
    // exist.
    bool argument;
  } cases[] = {
      {id, 0, "Write-off amount must be positive.", true},
      {id, -3, "Write-off amount must be positive.", true},
      {id, std::numeric_limits<double>::infinity(), "Write-off amount must be positive.", true},
      {id, 50.02, "Write-off ($50.02) exceeds remaining balance ($50.00).", true},
      {foreign, 10, "Invoice not found.", false},
      {id + 1000000, 10, "Invoice not found.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal + " " + std::to_string(c.amount));
    try {
      wait(service().writeOff(c.invoice, "x", c.amount));
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_TRUE(c.argument);
      EXPECT_EQ(e.what(), c.refusal);
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(c.argument);
      EXPECT_EQ(e.what(), c.refusal);
    }
  }
  // The invoice began without lines, so an itemising line left behind by a refused write-off would
  // show here.
  EXPECT_TRUE(lines(id).empty());
  EXPECT_EQ(column(id, "amount"), "100");
  EXPECT_EQ(column(foreign, "amount"), "100");
  EXPECT_TRUE(signals_.empty());
  // A cent above the balance is accepted.
  wait(service().writeOff(id, "rounding", 50.01));
  // The balance was 50, so 50.01 passes where 50.02 was refused above. The 50 already paid covers
  // what is left.
  EXPECT_EQ(column(id, "status"), "paid");
}

TEST_F(InvoiceMoneyBackendTest, AnEditStoresTheLinesInTheirOrderAndKeepsTheJob) {
  const std::int64_t job = idOf(
      "insert into public.jobs (organization_id, job_id, title, is_invoiced) values "
      "($1::uuid, 'JOB-' || gen_random_uuid(), 'Pump job', false) returning id",
      {orgId_});
  const InvoicesRow created = wait(service().createInvoice(
      client_, {line("Labor", "2", "80"), line("Pump", "1", "40")}, 0,
      CreateInvoiceOptions{.jobId = job, .taxRate = 0.0825}));
  EXPECT_EQ(lines(created.id()), (std::vector<std::string>{"Labor|2|80.00", "Pump|1|40.00"}));
  // Cleared by hand, so the check further down shows that an edit sets the flag, whatever creating
  // the invoice did.
  sql("update public.jobs set is_invoiced = false where id = $1", {std::to_string(job)});
  sql("update public.invoices set status = 'sent' where id = $1", {std::to_string(created.id())});

  // The new lines replace the old ones as a whole and in another order. The edit names no job, and
  // the invoice keeps the one it has.
  const InvoicesRow edited = wait(service().updateInvoice(
      created.id(), {line("Pump", "1", "40"), line("Hose", "3", "2.5"), line("Labor", "1", "80")},
      InvoiceEdit{.clientId = second_,
                  .dueDate = base::DateTime::utc(2027, 1, 15, 12),
                  .taxAmount = 10,
                  .taxRate = 0.08,
                  .notes = "edited",
                  .paymentTerms = "net_15"}));
  EXPECT_EQ(lines(created.id()),
            (std::vector<std::string>{"Pump|1|40.00", "Hose|3|2.50", "Labor|1|80.00"}));
  // Read again and saved unchanged, the lines keep their order.
  std::vector<DocumentLineInput> again;
  const auto read = wait(service().getItemsForInvoice(created.id()));
  for (const auto& item : read)
    again.push_back(line(item.description().c_str(), Money::fromDouble(item.quantity()).toString().c_str(),
                         Money::fromDouble(item.unitPrice()).toString().c_str()));
  wait(service().updateInvoice(created.id(), again,
                               InvoiceEdit{.clientId = second_, .dueDate = base::DateTime::utc(2027, 1, 15)}));
  EXPECT_EQ(lines(created.id()),
            (std::vector<std::string>{"Pump|1|40.00", "Hose|3|2.50", "Labor|1|80.00"}));

  // These checks read the row returned by the first edit, so the second save does not show in
  // them.
  EXPECT_EQ(edited.jobId(), job);
  EXPECT_EQ(edited.clientId(), second_);
  // The lines are 40 + 7.50 + 80. The tax amount of 10 counts as given; 8 percent of the lines
  // would be 10.20 and the total 137.70.
  EXPECT_EQ(edited.amount(), 137.5);  // 127.50 + 10 tax
  EXPECT_EQ(edited.notes(), "edited");
  EXPECT_EQ(edited.status(), "sent");
  EXPECT_EQ(sql("select is_invoiced as v from public.jobs where id = $1",
                {std::to_string(job)})
                .at(0)
                .at("v"),
            "t");
  // Each edit of a sent, unpaid invoice tells the accounting sync it was sent.
  EXPECT_EQ(signals_, (std::vector<S>{S::invoiceSent, S::invoiceSent}));

  // The inner catch checks the wording and throws on, so EXPECT_THROW still sees the exception;
  // that macro does not look at the message.
  EXPECT_THROW(
      {
        try {
          wait(service().updateInvoice(created.id(), {}, InvoiceEdit{.clientId = 0, .dueDate = base::DateTime::utc(2027, 1, 1)}));
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Cannot update invoice: choose a client first.");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_THROW(wait(service().updateInvoice(created.id() + 1000000, {}, InvoiceEdit{.clientId = 1, .dueDate = base::DateTime::utc(2027, 1, 1)})),
               std::runtime_error);
}

TEST_F(InvoiceMoneyBackendTest, AnEditOfAPaidInvoiceRederivesTheStatus) {
  const std::int64_t id = newInvoice(orgId_, "50", "sent");
  pay(orgId_, id, "50", "Cash");
  // The payment of 50 covered the old amount; the edited line comes to 80, so 50 of 80 is partial.
  wait(service().updateInvoice(id, {line("More work", "1", "80")},
                               InvoiceEdit{.clientId = client_, .dueDate = base::DateTime::utc(2027, 2, 1)}));
  EXPECT_EQ(column(id, "status"), "partial");
  // Without lines the amount comes from the edit, 50 again, and the payment covers it once more.
  wait(service().updateInvoice(id, {}, InvoiceEdit{.clientId = client_,
                                                   .dueDate = base::DateTime::utc(2027, 2, 1),
                                                   .amount = 50}));
  EXPECT_EQ(column(id, "status"), "paid");
  EXPECT_EQ(signals_, (std::vector<S>{S::paymentRecorded, S::invoicePaid}));
}

TEST_F(InvoiceMoneyBackendTest, AnInvoiceNamesOnlyItsOwnOrganizationsRecords) {
  // Table, columns and values are joined into the statement, so the values may hold SQL such as
  // gen_random_uuid(); the organization alone is bound.
  const auto rowOf = [this](const char* table, const std::string& org, const std::string& columns,
                            const std::string& values) {
    return idOf("insert into public." + std::string(table) + " (organization_id, " + columns +
                    ") values ($1::uuid, " + values + ") returning id",
                {org});
  };
  const std::int64_t theirClient = newClient(otherOrgId_, "Dee");
  const std::int64_t theirJob =
      rowOf("jobs", otherOrgId_, "job_id, title", "'JOB-' || gen_random_uuid(), 'Theirs'");
  const std::int64_t theirPart =
      rowOf("parts", otherOrgId_, "part_number, description", "gen_random_uuid()::text, 'Valve'");
  const std::int64_t theirItem = rowOf("service_items", otherOrgId_, "name", "'Tune-up'");
  const std::int64_t ourPart =
      rowOf("parts", orgId_, "part_number, description", "gen_random_uuid()::text, 'Pump'");
  const auto withPart = [](std::int64_t part) {
    DocumentLineInput l = line("Valve", "1", "10");
    l.partId = part;
    return l;
  };
  const auto withItem = [](std::int64_t item) {
    DocumentLineInput l = line("Tune-up", "1", "10");
    l.serviceItemId = item;
    return l;
  };
  const std::int64_t edited = newInvoice(orgId_, "10", "sent", "Spring service");
  // Counted after the invoice to be edited was added, so the number has to stay the same through
  // all the refused creations.
  const std::string invoicesBefore =
      value("select count(*)::text from public.invoices where organization_id = $1::uuid", {orgId_});

  struct Case {
    const char* name;
    std::int64_t clientId;
    std::optional<std::int64_t> jobId;
    std::vector<DocumentLineInput> lines;
    std::string refusal;
  };
  const std::vector<Case> cases{
      {"another organization's client", theirClient, std::nullopt, {line("Work", "1", "10")},
       "client " + std::to_string(theirClient) + " is not one of this organization's clients."},
      {"a client that does not exist", client_ + 100000, std::nullopt, {line("Work", "1", "10")},
       "client " + std::to_string(client_ + 100000) + " is not one of this organization's clients."},
      {"another organization's job", client_, theirJob, {line("Work", "1", "10")},
       "job " + std::to_string(theirJob) + " is not one of this organization's jobs."},
      {"another organization's part", client_, std::nullopt,
       {withPart(ourPart), withPart(theirPart)},
       "line 2 names part " + std::to_string(theirPart) +
           ", which is not in this organization's catalog."},
      {"another organization's pricebook item", client_, std::nullopt, {withItem(theirItem)},
       "line 1 names pricebook item " + std::to_string(theirItem) +
           ", which is not in this organization's pricebook."},
  };
  const auto refusedWith = [](const std::function<void()>& call, const std::string& refusal) {
    try {
      call();
      ADD_FAILURE() << "not refused";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
    }
  };
  // Creating and editing get the same input, since both have to apply the same checks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    refusedWith([&] {
      wait(service().createInvoice(c.clientId, c.lines, 0, {.jobId = c.jobId}));
    }, c.refusal);
    refusedWith([&] {
      wait(service().updateInvoice(edited, c.lines,
                                   {.clientId = c.clientId,
                                    .dueDate = base::DateTime::utc(2027, 1, 1),
                                    .jobId = c.jobId,
                                    .notes = "changed"}));
    }, c.refusal);
    EXPECT_EQ(value("select count(*)::text from public.invoices where organization_id = $1::uuid",
                    {orgId_}),
              invoicesBefore);
    // The refused edit also carried new notes and lines; none of them may be stored, not just the
    // foreign reference.
    EXPECT_EQ(column(edited, "client_id"), std::to_string(client_));
    EXPECT_EQ(column(edited, "job_id"), "(null)");
    EXPECT_EQ(column(edited, "notes"), "Spring service");
    EXPECT_TRUE(lines(edited).empty());
  }
  // A refused invoice must not mark the other organization's job as invoiced either.
  EXPECT_EQ(value("select count(*)::text from public.jobs where id = $1 and is_invoiced",
                  {std::to_string(theirJob)}),
            "0");

  // What the invoice already holds stays allowed, so an invoice whose part was deleted since can
  // still be edited.
  const InvoicesRow kept =
      wait(service().createInvoice(client_, {withPart(ourPart)}, 0, {.notes = "Pump job"}));
  sql("delete from public.parts where id = $1", {std::to_string(ourPart)});
  wait(service().updateInvoice(kept.id(), {withPart(ourPart), line("Labor", "1", "80")},
                               {.clientId = client_, .dueDate = base::DateTime::utc(2027, 1, 1)}));
  EXPECT_EQ(lines(kept.id()), (std::vector<std::string>{"Valve|1|10.00", "Labor|1|80.00"}));
}

TEST_F(InvoiceMoneyBackendTest, AFailureInsideEitherProcedureChangesNothing) {
  // A line the backend refuses, after the row was changed and the old lines deleted.
  sql("create or replace function public.test_refuse_line() returns trigger language plpgsql as "
      "$$ begin raise exception 'refused for the test'; end $$");
  // A trigger left by a run that was cut short would make the create below fail.
  sql("drop trigger if exists test_refuse_line on public.invoice_items");
  // The condition limits the refusal to this test's own descriptions. The pattern has wildcards
  // because a write-off line reads "Write-off: refuse me".
  sql("create trigger test_refuse_line before insert on public.invoice_items for each row "
      "when (new.description like '%refuse me%') execute function public.test_refuse_line()");

  const std::int64_t edited = newInvoice(orgId_, "100", "sent", "Spring service");
  sql("insert into public.invoice_items (organization_id, invoice_id, description, quantity, "
      "unit_price, sort_order) values ($1::uuid, $2::bigint, 'Kept line', 1, 100, 0)",
      {orgId_, std::to_string(edited)});
  // The first line is acceptable and the second is refused, so the procedure fails midway; the old
  // line and the row's old values must come back.
  EXPECT_ANY_THROW(wait(service().updateInvoice(
      edited, {line("New line", "1", "5"), line("refuse me", "1", "5")},
      InvoiceEdit{.clientId = second_, .dueDate = base::DateTime::utc(2027, 3, 1), .notes = "changed"})));
  EXPECT_EQ(lines(edited), (std::vector<std::string>{"Kept line|1|100.00"}));
  EXPECT_EQ(column(edited, "client_id"), std::to_string(client_));
  EXPECT_EQ(column(edited, "notes"), "Spring service");
  EXPECT_EQ(column(edited, "amount"), "100");

  const std::int64_t writtenOff = newInvoice(orgId_, "100", "sent", "Spring service");
  EXPECT_ANY_THROW(wait(service().writeOff(writtenOff, "refuse me", 25)));
  EXPECT_TRUE(lines(writtenOff).empty());  // the itemising line went too
  EXPECT_EQ(column(writtenOff, "amount"), "100");
  EXPECT_EQ(column(writtenOff, "status"), "sent");
  EXPECT_TRUE(signals_.empty());

  // The trigger depends on the function, so it is dropped first. Left in place, it would stay in
  // the database for later tests.
  sql("drop trigger test_refuse_line on public.invoice_items");
  sql("drop function public.test_refuse_line()");
}

TEST_F(InvoiceMoneyBackendTest, PaymentsAreRecordedWithTheUserAndMoveTheStatus) {
  const std::int64_t id = newInvoice(orgId_, "100", "sent");
  const PaymentsRow first = wait(service().recordPayment(
      id, "Check", std::string("check 1042"), base::DateTime::utc(2026, 12, 1, 15), 60));
  EXPECT_EQ(first.invoiceId(), id);
  EXPECT_EQ(first.method(), "Check");
  // The date is compared in Postgres, so the check does not depend on the zone it would be printed
  // in; a true comes back as "t".
  const auto stored = sql(
      "select user_id::text as user_id, stripe_checkout_session_id, payment_date = "
      "'2026-12-01T15:00:00Z'::timestamptz as at from public.payments where id = $1",
      {std::to_string(first.id())});
  EXPECT_EQ(stored.at(0).at("user_id"), SupaLoom::client()->auth().currentUser()->id);
  EXPECT_TRUE(stored.at(0).at("stripe_checkout_session_id").is_null());
  EXPECT_EQ(stored.at(0).at("at"), "t");
  EXPECT_EQ(column(id, "status"), "partial");

  wait(service().recordPayment(id, "Cash", std::nullopt, base::DateTime::utc(2026, 12, 2), 40));
  EXPECT_EQ(column(id, "status"), "paid");
  // Overpaying is accepted; paid once already, no second paid event.
  wait(service().recordPayment(id, "Cash", std::nullopt, base::DateTime::utc(2026, 12, 3), 5));
  EXPECT_EQ(signals_, (std::vector<S>{S::paymentRecorded, S::invoicePaid}));
  // 105 is paid on 100, and the balance is zero, not -5.
  EXPECT_EQ(wait(service().getBalanceForInvoice(id)), Money());

  const auto payments = wait(service().getPaymentsForInvoice(id));
  ASSERT_EQ(payments.size(), 3u);
  EXPECT_EQ(payments[0].amount(), 5);  // latest first
  EXPECT_EQ(payments[2].amount(), 60);
  pay(orgId_, id, "7", "Write Off");
  // Of the four payments just the one with the method "Write Off" is counted: 7, not 112.
  EXPECT_EQ(wait(service().getLegacyWriteOffPaidForInvoice(id)), *Money::parse("7"));
}

// A payment and the status its money gives are stored together: a payment recorded while the
// caller is told it failed would be recorded again.
TEST_F(InvoiceMoneyBackendTest, APaymentWhoseStatusCannotBeStoredIsNotRecorded) {
  sql("create or replace function public.test_refuse_status() returns trigger language plpgsql "
      "as $$ begin raise exception 'refused for the test'; end $$");
  sql("drop trigger if exists test_refuse_status on public.invoices");
  // The trigger is on invoices, so the payment insert itself is not refused; the failure comes
  // from storing the status.
  sql("create trigger test_refuse_status before update on public.invoices for each row "
      "when (old.notes = 'refuse me' and new.status = 'paid') "
      "execute function public.test_refuse_status()");
  const std::int64_t id = newInvoice(orgId_, "100", "sent", "refuse me");
  // The notes meet one half of the trigger's condition, and paying the full 100 meets the other by
  // making the status paid.
  EXPECT_ANY_THROW(wait(
      service().recordPayment(id, "Cash", std::nullopt, base::DateTime::utc(2026, 12, 1), 100)));
  EXPECT_TRUE(wait(service().getPaymentsForInvoice(id)).empty());
  EXPECT_EQ(column(id, "status"), "sent");
  EXPECT_TRUE(signals_.empty());
  sql("drop trigger test_refuse_status on public.invoices");
  sql("drop function public.test_refuse_status()");
}

// What a screen holds for an amount it could not read ("abc") or one too large for a double
// ("1e999") never reaches the backend: no JSON null amounts, no zero invoices.
TEST_F(InvoiceMoneyBackendTest, AmountsThatAreNoNumberAreRefusedWritingNothing) {
  const std::int64_t id = newInvoice(orgId_, "100", "sent", "Spring service");
  const auto invoices = [this] {
    return value("select count(*)::text from public.invoices where organization_id = $1::uuid",
                 {orgId_});
  };
  const std::string before = invoices();
  // Catches invalid_argument alone: an error of another type, such as one from the backend,
  // escapes and fails the test.
  const auto refused = [](const std::function<void()>& call, const std::string& sentence) {
    try {
      call();
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), sentence);
    }
  };
  const DocumentLineInput pump = line("Pump", "1", "40");
  // strtod() returns infinity for a number this large. NaN is a case of its own because ordering
  // comparisons with it are false: NaN <= 0 does not hold, so a plain test for "not positive"
  // would let it pass.
  for (const auto& [text, amount] : std::vector<std::pair<std::string, double>>{
           {"abc", std::nan("")}, {"1e999", std::strtod("1e999", nullptr)}}) {
    SCOPED_TRACE(text);
    const base::DateTime due = base::DateTime::utc(2027, 1, 1);
    refused([&] { wait(service().recordPayment(id, "Cash", std::nullopt, due, amount)); },
            "Enter a valid payment amount.");
    refused([&] { wait(service().writeOff(id, "x", amount)); },
            "Write-off amount must be positive.");
    // Without lines the amount given is the invoice's own figure, so it is what gets checked; the
    // next two calls have a line and carry the bad value in the tax.
    refused([&] { wait(service().createInvoice(client_, {}, amount)); }, "Enter a valid amount.");
    refused([&] { wait(service().createInvoice(client_, {pump}, 0, {.taxAmount = amount})); },
            "Enter a valid amount.");
    refused([&] { wait(service().createInvoice(client_, {pump}, 0, {.taxRate = amount})); },
            "Enter a valid amount.");
    refused(
        [&] {
          wait(service().updateInvoice(id, {}, {.clientId = client_, .dueDate = due, .amount = amount}));
        },
        "Enter a valid amount.");
    refused(
        [&] {
          wait(service().updateInvoice(id, {pump},
                                       {.clientId = client_, .dueDate = due, .taxAmount = amount}));
        },
        "Enter a valid amount.");
  }
  EXPECT_EQ(invoices(), before);
  EXPECT_TRUE(lines(id).empty());
  EXPECT_TRUE(wait(service().getPaymentsForInvoice(id)).empty());
  EXPECT_EQ(column(id, "amount"), "100");
  EXPECT_EQ(column(id, "status"), "sent");
  EXPECT_TRUE(signals_.empty());
}

TEST_F(InvoiceMoneyBackendTest, QuotesAndPercentSignsAreStoredAsTyped) {
  // The texts mix what could break a statement or JSON built by joining strings: both kinds of
  // quotes, a comment mark, a backslash, percent signs, and in the notes "$1", which looks like a
  // bound parameter.
  const std::string hose = "2\" hose, 'braided'; -- drop table invoices";
  const std::string labor = "Labor \"rush\" 100% \\ O'Brien";
  const std::string notes = "O'Brien's \"VIP\" job; 50% off $1";
  const InvoicesRow created = wait(service().createInvoice(
      client_, {line(hose, "1", "10"), line(labor, "2", "80")}, 0, {.notes = notes}));
  EXPECT_EQ(lines(created.id()), (std::vector<std::string>{hose + "|1|10.00", labor + "|2|80.00"}));
  EXPECT_EQ(wait(service().getInvoice(created.id()))->notes(), notes);

  const std::string edited = "Hose \"3/4\"' & 'fittings'";
  wait(service().updateInvoice(
      created.id(), {line(edited, "1", "12"), line(labor, "1", "80")},
      {.clientId = client_, .dueDate = base::DateTime::utc(2027, 1, 1), .notes = notes}));
  EXPECT_EQ(lines(created.id()),
            (std::vector<std::string>{edited + "|1|12.00", labor + "|1|80.00"}));

  // The reason is trimmed at its ends; the quotes inside stay.
  wait(service().writeOff(created.id(), " \"bad\" debt, 10% O'Brien ", 2));
  EXPECT_EQ(lines(created.id()).back(), "Write-off: \"bad\" debt, 10% O'Brien|1|-2.00");

  const std::string reference = "check #\"12'34\" 100%";
  const PaymentsRow paid = wait(service().recordPayment(created.id(), "Check", reference,
                                                        base::DateTime::utc(2026, 12, 1), 10));
  EXPECT_EQ(wait(service().getPaymentsForInvoice(created.id())).at(0).notes(), reference);
  EXPECT_EQ(paid.notes(), reference);
}

// The user is a member of both organizations: the figures count only the current one.
TEST_F(InvoiceMoneyBackendTest, DashboardFiguresKeepToTheCurrentOrganization) {
  sql("insert into public.organization_members (organization_id, user_id, role) values "
      "($1::uuid, $2::uuid, 'owner')",
      {otherOrgId_, SupaLoom::client()->auth().currentUser()->id});

  const std::int64_t sent = newInvoice(orgId_, "100", "sent", "", "2027-01-10T00:00:00Z");
  // The draft has the later due date, 10 March against 10 January, and comes first in the list
  // below: the latest due date leads.
  const std::int64_t draft = newInvoice(orgId_, "20", "draft", "", "2027-03-10T00:00:00Z");
  const std::int64_t partial = newInvoice(orgId_, "50", "partial");
  // Paid and void invoices stay out of the outstanding figures, where 999 would stand out, but
  // they count among the five of getAllInvoices().
  newInvoice(orgId_, "999", "paid");
  newInvoice(orgId_, "999", "void");
  pay(orgId_, partial, "30", "Cash");
  pay(orgId_, partial, "5", " write off ");
  const std::int64_t foreign = newInvoice(otherOrgId_, "500", "sent");
  pay(otherOrgId_, foreign, "100", "Cash");
  // Written past the procedures, as older rows are: the same client id in both organizations.
  sql("update public.invoices set client_id = $1 where id = $2",
      {std::to_string(client_), std::to_string(foreign)});

  std::vector<std::int64_t> outstanding;
  const auto owed = wait(service().getOutstandingInvoices());
  for (const auto& row : owed) outstanding.push_back(row.id());
  EXPECT_EQ(outstanding, (std::vector<std::int64_t>{draft, sent, partial}));  // due date, none last
  // 100 + 20 + (50 - 30 - 5) = 135. The payment with the method " write off " lowers the balance
  // like the cash one.
  EXPECT_EQ(wait(service().getOutstandingBalance()), *Money::parse("135"));
  EXPECT_EQ(wait(service().getAllInvoices()).size(), 5u);
  // The foreign invoice now carries the same client id, so without the organization filter this
  // would be six.
  EXPECT_EQ(wait(service().getInvoicesForClient(client_)).size(), 5u);

  // The user stays the same; the organization context alone decides what the figures cover.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrgId_, .role = "owner"});
  std::vector<std::int64_t> theirs;
  const auto all = wait(service().getAllInvoices());
  for (const auto& row : all) theirs.push_back(row.id());
  EXPECT_EQ(theirs, (std::vector<std::int64_t>{foreign}));
  EXPECT_EQ(wait(service().getOutstandingBalance()), *Money::parse("400"));
}

// Income counts from 00:00 local time on the first of the month, in the machine's zone.
TEST_F(InvoiceMoneyBackendTest, IncomeThisMonthStartsAtLocalMidnightOnTheFirst) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv(), which may invalidate the pointer getenv() returned; from here on the
  // pointer is just tested for null.
  const std::string previous = saved ? saved : "";
  setenv("TZ", "America/Chicago", 1);
  tzset();

  const base::DateTime now = base::DateTime::now();
  const base::DateTime first = base::DateTime::local(now.year(), now.month(), 1);
  // Chicago is behind UTC, so local midnight on the first falls some hours into the UTC day.
  // Counting from UTC midnight would wrongly take in the 300 paid just before it.
  const std::string atFirst = first.toUtc().toIso8601String();
  const std::string justBefore = first.subtract(base::Duration(1'000'000)).toUtc().toIso8601String();
  const std::int64_t id = newInvoice(orgId_, "1000", "sent");
  // The 10 falls exactly on the boundary and counts, as does the 20. The 300 is too early, the 400
  // is a write-off, and the 50 below belongs to the other organization.
  pay(orgId_, id, "10", "Cash", atFirst);
  pay(orgId_, id, "20", "Card", "now");
  pay(orgId_, id, "300", "Cash", justBefore);
  pay(orgId_, id, "400", "Write Off", "now");
  const std::int64_t foreign = newInvoice(otherOrgId_, "1000", "sent");
  pay(otherOrgId_, foreign, "50", "Cash", "now");
  sql("insert into public.organization_members (organization_id, user_id, role) values "
      "($1::uuid, $2::uuid, 'owner')",
      {otherOrgId_, SupaLoom::client()->auth().currentUser()->id});

  // Read while TZ still points to Chicago; checked after the old value is back.
  const Money income = wait(service().getIncomeThisMonth());

  // A TZ that was unset has to be unset again: an empty TZ means UTC, not the system's default
  // zone.
  if (saved)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(income, *Money::parse("30"));
}

// The two figures are summed by the backend; they must come out as the exact decimals of every
// amount read, not as doubles summed: 0.1 + 0.2 pays 0.3 off, half a cent rounds up, an overpaid
// invoice owes nothing, and only a trimmed "write off" in any case is kept out of the income.
TEST_F(InvoiceMoneyBackendTest, TheBalanceAndIncomeAreTheExactSumsOfTheAmountsRead) {
  const std::int64_t paidOff = newInvoice(orgId_, "0.3", "sent");
  // As doubles 0.1 + 0.2 comes to slightly more than 0.3; as decimals the invoice is paid off
  // exactly.
  pay(orgId_, paidOff, "0.1", "Cash");
  pay(orgId_, paidOff, "0.2", "Card");
  newInvoice(orgId_, "10.005", "overdue");
  // A balance of -50 would eat into what the other invoices owe, so it counts as zero. The full
  // 150 is still income.
  const std::int64_t overpaid = newInvoice(orgId_, "100", "partial");
  pay(orgId_, overpaid, "150", "Cash");
  const std::int64_t written = newInvoice(orgId_, "50", "draft");
  // Capitals, space and tab do not matter, so the 20 is kept out of the income; "write-off" with a
  // hyphen is another method and its 5 counts. Both lower the balance: 50 - 25 = 25.
  pay(orgId_, written, "20", " WRITE OFF\t");
  pay(orgId_, written, "5", "write-off");
  const std::int64_t large = newInvoice(orgId_, "1234567.891", "sent");
  pay(orgId_, large, "0.001", "Cash");
  newInvoice(orgId_, "0.0000000004", "sent");
  // This invoice has no amount at all; it must add nothing and not turn the sum into null.
  sql("insert into public.invoices (organization_id, client_id, status, invoice_number) values "
      "($1::uuid, $2::bigint, 'sent', 'INV-none')",
      {orgId_, std::to_string(client_)});
  // A payment without a method is not a write-off, so its 1.5 counts as income. It also lowers the
  // large invoice to 1234566.39.
  sql("insert into public.payments (organization_id, invoice_id, amount, payment_date) values "
      "($1::uuid, $2::bigint, 1.5, now())",
      {orgId_, std::to_string(large)});

  // 10.005 + 25 + 1234566.39 = 1234601.395, and half a cent rounds up to 1234601.40. The paid-off,
  // overpaid and tiny invoices add nothing.
  EXPECT_EQ(wait(service().getOutstandingBalance()), *Money::parse("1234601.40"));
  // 0.1 + 0.2 + 150 + 5 + 0.001 + 1.5 = 156.801, kept to the last decimal and not rounded to
  // cents.
  EXPECT_EQ(wait(service().getIncomeThisMonth()), *Money::parse("156.801"));
}

}  // namespace
}  // namespace app
