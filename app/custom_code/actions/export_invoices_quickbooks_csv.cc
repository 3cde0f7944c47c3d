/*
 * Exports the current organization's invoices and their payments as two CSV texts and shares them
 * as temporary files. readQuickBooksExportRows gathers the data with its client names,
 * buildQuickBooksCsv turns it into text without touching the backend, and
 * exportInvoicesQuickBooksCsv joins the two, writes the files and awaits the share. A failure at
 * any of these steps ends the export and comes back to the caller as text, while nullopt means
 * success.
 */
#include "app/custom_code/actions/export_invoices_quickbooks_csv.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/backend/supabase/database/newest_first.h"
#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/database/tables/invoices.h"
#include "app/backend/supabase/database/tables/payments.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "platform/csv/csv_writer.h"
#include "app/utils/failure_text.h"
#include "app/utils/money.h"
#include "base/async.h"
#include "platform/files/private_temp.h"

namespace app {
namespace {

constexpr const char* kSubject = "Baltrune Export (QuickBooks Import)";
// Client ids per read: short enough for any request line.
constexpr std::size_t kClientBatch = 200;

// Gives the calendar day in the device's time zone, so an instant shortly before midnight UTC can
// fall on the next day further east. No value gives an empty cell.
std::string dateText(const std::optional<base::DateTime>& value) {
  if (!value) return "";
  const base::DateTime local = value->toLocal();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return text;
}

std::string amountText(double amount) {
  return Money::fromDouble(amount).toString(2);
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // Text made only of blanks has no first character to keep; without this return, substr would be
  // given npos as its start and throw.
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

template <typename T>
std::optional<T> field(const supabase::JsonView& object, std::string_view name) {
  // A key that is absent gives nullopt here; what a present value becomes, null included, is left
  // to convertField.
  const auto value = object.find(name);
  if (!value) return std::nullopt;
  return convertField<T>(*value);
}

// The parameters are taken by value because a coroutine keeps its own copies across a suspension;
// references to the caller's temporaries could dangle by then.
base::Future<std::vector<ClientsRow>> readClients(std::string organizationId,
                                                  std::vector<base::Json> ids) {
  auto q = SupaLoom::client()->from(ClientsTable().tableName());
  q.select("id,company_name,first_name,last_name")
      .eq("organization_id", organizationId)
      .in("id", ids);
  const auto rows = co_await q.list();
  std::vector<ClientsRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.emplace_back(row);
  co_return out;
}

// Refreshes the organization context only when none is loaded. The message thrown here is worded
// for the user, as the export hands failures back as text.
base::Future<std::string> organizationOfUser() {
  if (!AuthService::instance().organizationContext())
    co_await AuthService::instance().refreshOrganizationContext();
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization || organization->empty())
    throw std::runtime_error("Organization not found. Try signing out and back in.");
  co_return *organization;
}

// Removes the written files whatever the share did.
struct WrittenFiles {
  std::vector<std::string> paths;
  // Runs when the export leaves its try block, by return or by exception. The error_code form of
  // remove reports a failure instead of throwing, which matters because an exception leaving a
  // destructor ends the program.
  ~WrittenFiles() {
    for (const auto& path : paths) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  }
};

files::Bytes bytesOf(const std::string& text) {
  return files::Bytes(text.begin(), text.end());
}

}  // namespace

// A non-empty company name wins. Otherwise the two names are joined and trimmed, so "Ann" with no
// last name gives "Ann" and not "Ann " with a trailing space.
std::string quickBooksClientName(const std::optional<std::string>& companyName,
                                 const std::optional<std::string>& firstName,
                                 const std::optional<std::string>& lastName) {
  if (companyName && !companyName->empty()) return *companyName;
  return trimmed(firstName.value_or("") + " " + lastName.value_or(""));
}

// One line per invoice goes to the first text and one per payment to the second, so an invoice
// with two payments gives one line and two lines. A missing number, amount or payment date throws,
// and neither text is returned.
QuickBooksCsvFiles buildQuickBooksCsv(const std::vector<QuickBooksCsvInvoice>& invoices) {
  QuickBooksCsvFiles out;
  out.invoices = "InvoiceNo,Customer,InvoiceDate,DueDate,ItemAmount,Status,Memo\n";
  out.payments = "InvoiceNo,PaymentDate,Amount,Method,Memo\n";
  for (const auto& invoice : invoices) {
    // The row id serves only the messages below, where the invoice number may be the very thing
    // that is missing.
    const std::string id = std::to_string(invoice.id);
    if (!invoice.invoiceNumber)
      throw std::runtime_error("Invoice " + id + " has no invoice number.");
    if (!invoice.amount) throw std::runtime_error("Invoice " + id + " has no amount.");
    // Escaped once and used in both texts, so a payment's InvoiceNo matches its invoice exactly.
    const std::string number = csv::field(*invoice.invoiceNumber);
    out.invoices += number + "," + csv::field(invoice.customer.value_or("Customer")) + "," +
                    csv::field(dateText(invoice.createdAt)) + "," +
                    csv::field(dateText(invoice.dueDate)) + "," + amountText(*invoice.amount) + "," +
                    csv::field(invoice.status.value_or("draft")) + "," +
                    csv::field(invoice.notes.value_or("")) + "\n";
    for (const auto& payment : invoice.payments) {
      if (!payment.paymentDate)
        throw std::runtime_error("A payment of invoice " + *invoice.invoiceNumber +
                                 " has no payment date.");
      if (!payment.amount)
        throw std::runtime_error("A payment of invoice " + *invoice.invoiceNumber +
                                 " has no amount.");
      out.payments += number + "," + csv::field(dateText(payment.paymentDate)) + "," +
                      amountText(*payment.amount) + "," +
                      csv::field(payment.method.value_or("Other")) + "," +
                      csv::field(payment.notes.value_or("")) + "\n";
    }
  }
  return out;
}

base::Future<std::vector<QuickBooksCsvInvoice>> readQuickBooksExportRows(
    std::string organizationId) {
  // The payments come embedded in their invoices, in pages of ascending id; only the current
  // organization's invoices, even for a member of several. Newest first is sorted here.
  auto q = SupaLoom::client()->from(InvoicesTable().tableName());
  q.select(
       "id,client_id,invoice_number,created_at,due_date,amount,status,notes,"
       "payments(id,payment_date,amount,method,notes)")
      .eq("organization_id", organizationId)
      .order("id", /*ascending=*/true, /*nullsFirst=*/false, "payments");
  const std::vector<InvoicesRow> rows = newestFirst<InvoicesRow>(co_await q.listByKeys({"id"}));

  std::vector<QuickBooksCsvInvoice> invoices;
  invoices.reserve(rows.size());
  // Runs parallel to invoices: entry i is the client of invoice i. An invoice without a client
  // still gets an entry, or the later ones would shift onto the wrong names.
  std::vector<std::optional<std::int64_t>> clientOf;
  clientOf.reserve(rows.size());
  std::vector<base::Json> clientIds;
  std::unordered_set<std::int64_t> seen;
  for (const InvoicesRow& invoice : rows) {
    QuickBooksCsvInvoice& out = invoices.emplace_back();
    out.id = invoice.id();
    out.invoiceNumber = invoice.invoiceNumber();
    out.createdAt = invoice.createdAt();
    out.dueDate = invoice.dueDate();
    out.amount = invoice.amount();
    out.status = invoice.status();
    out.notes = invoice.notes();
    // An invoice whose payments column is absent or not an array is exported with no payment
    // lines.
    if (const auto payments = invoice.column("payments"); payments && payments->isArray()) {
      out.payments.reserve(payments->size());
      payments->forEachElement([&](supabase::JsonView p) {
        out.payments.push_back({.paymentDate = field<base::DateTime>(p, "payment_date"),
                                .amount = field<double>(p, "amount"),
                                .method = field<std::string>(p, "method"),
                                .notes = field<std::string>(p, "notes")});
      });
    }
    const auto clientId = invoice.clientId();
    clientOf.push_back(clientId);
    // insert reports true only for an id not seen before, so invoices of clients 5, 5 and 9 ask
    // for 5 and 9 once each.
    if (clientId && seen.insert(*clientId).second) clientIds.emplace_back(*clientId);
  }

  std::vector<base::Future<std::vector<ClientsRow>>> reads;
  // With 450 distinct clients this makes three reads, of 200, 200 and 50 ids; with none, the loop
  // adds no read.
  for (std::size_t i = 0; i < clientIds.size(); i += kClientBatch) {
    const auto end = std::min(clientIds.size(), i + kClientBatch);
    reads.push_back(readClients(organizationId, {clientIds.begin() + i, clientIds.begin() + end}));
  }
  std::unordered_map<std::int64_t, std::string> names;
  for (const auto& batch : co_await base::whenAll(std::move(reads))) {
    for (const auto& client : batch)
      names[client.id()] =
          quickBooksClientName(client.companyName(), client.firstName(), client.lastName());
  }
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    // An invoice with no client, or one whose client was not returned, keeps customer unset, and
    // buildQuickBooksCsv then writes "Customer".
    if (!clientOf[i]) continue;
    if (auto it = names.find(*clientOf[i]); it != names.end()) invoices[i].customer = it->second;
  }
  co_return invoices;
}

base::Future<std::optional<std::string>> exportInvoicesQuickBooksCsv() {
  return exportInvoicesQuickBooksCsv({});
}

base::Future<std::optional<std::string>> exportInvoicesQuickBooksCsv(
    QuickBooksExportOptions options) {
  try {
    const std::string organization = co_await organizationOfUser();
    const QuickBooksCsvFiles csv =
        buildQuickBooksCsv(co_await readQuickBooksExportRows(organization));
    // Taken once so that both file names carry the same number and can be seen to belong together.
    // options.nowMillis, when set, replaces the clock.
    const std::int64_t t =
        options.nowMillis ? options.nowMillis() : base::DateTime::nowUtc().millisecondsSinceEpoch();
    // Declared before the first file is created: if writing the payments file throws, the invoices
    // file is already listed and still gets removed.
    WrittenFiles written;
    auto& folder = files::PrivateTempDir::instance();
    written.paths.push_back(
        folder.createFile("oskendel_invoices_" + std::to_string(t), ".csv", bytesOf(csv.invoices)));
    written.paths.push_back(
        folder.createFile("oskendel_payments_" + std::to_string(t), ".csv", bytesOf(csv.payments)));
    ShareFiles share = options.share ? options.share : ShareFiles(shareFilesOnDesktop);
    // Must be awaited here, because the files are deleted as soon as written goes out of scope.
    co_await share(SharedFiles{written.paths, "text/csv", kSubject});
    co_return std::nullopt;
  } catch (...) {
    co_return failureText(std::current_exception());
  }
}

}  // namespace app
