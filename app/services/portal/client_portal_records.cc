/*
 * Turns the backend's JSON answers for the client portal into typed records, with PortalFields
 * wrapped around each object whose keys are read so that a value of the wrong JSON type throws.
 * ClientPortalBundle::fromAnswer gives nothing unless the answer is marked ok, while
 * PortalQuote::fromAnswer asks only for an object. Both hand nested objects to the fromFields
 * methods, where absent keys mostly take defaults. The grouping methods then filter copies out of
 * the loaded lists and leave those lists as they are.
 */
#include "app/services/portal/client_portal_records.h"

#include <algorithm>
#include <iterator>

#include "app/services/portal/portal_call.h"
#include "app/services/portal/portal_fields.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// Built once on first use, so the returned reference outlives the call.
const base::Json& emptyObject() {
  static const base::Json none = base::Json::object();
  return none;
}

// The nested object, or an empty one named after it when absent.
PortalFields objectOrEmpty(const PortalFields& parent, const char* key) {
  if (auto nested = parent.object(key)) return *nested;
  return PortalFields(emptyObject(), parent.name() + "." + key);
}

// Copies the items whose getter returns true and keeps their order; `test` must be a const method
// without arguments.
template <typename T>
std::vector<T> where(const std::vector<T>& all, bool (T::*test)() const) {
  std::vector<T> out;
  for (const T& item : all) {
    if ((item.*test)()) out.push_back(item);
  }
  return out;
}

}  // namespace

ClientPortalSession ClientPortalSession::fromFields(const PortalFields& f) {
  // Carried but not kept; their types still hold.
  f.text("token_id");
  f.text("organization_id");
  f.number("client_id");
  ClientPortalSession s;
  // Without a "client" object the row keeps its empty default, so a column lookup such as
  // "first_name" finds nothing.
  if (auto client = f.object("client")) s.client = ClientsRow(client->json());
  s.organizationName = f.text("organization_name");
  s.paymentLinkUrl = f.text("payment_link_url");
  s.portalWhiteLabel = f.boolean("portal_white_label").value_or(false);
  return s;
}

std::optional<std::string> PortalJobProgress::taskSummary() const {
  // A total of zero or less gives no text, so a job without steps never reads "0 of 0 steps done".
  if (tasksTotal < 1) return std::nullopt;
  return std::to_string(tasksDone) + " of " + std::to_string(tasksTotal) + " steps done";
}

PortalJobProgress PortalJobProgress::fromFields(const PortalFields& f) {
  PortalJobProgress p;
  p.percent = f.wholeNumber("percent").value_or(0);
  p.phase = f.text("phase").value_or("Scheduled");
  p.tasksTotal = f.wholeNumber("tasks_total").value_or(0);
  p.tasksDone = f.wholeNumber("tasks_done").value_or(0);
  return p;
}

PortalJobPhoto PortalJobPhoto::fromFields(const PortalFields& f) {
  PortalJobPhoto p;
  p.id = f.wholeNumber("id");
  // An absent address becomes empty text, which lets PortalJob::fromFields drop absent and empty
  // ones with a single test.
  p.fileUrl = f.text("file_url").value_or("");
  p.fileName = f.text("file_name");
  p.caption = f.text("caption");
  p.uploadedAt = f.date("uploaded_at");
  return p;
}

PortalJob PortalJob::fromFields(const PortalFields& f) {
  PortalJob job;
  job.row = JobsRow(f.json());
  // Read now, so that a job without an id fails the load rather than the page showing it.
  job.id_ = job.row.id();
  // Only the presence of a value counts; the timestamp is not parsed here.
  job.signedOff_ = f.find("completion_signed_at") != nullptr;
  // A missing status becomes empty text, which is not finished, so an unsigned job without one
  // counts as in progress.
  const std::string status = toLowerText(f.text("status").value_or(""));
  job.finished_ = status == "complete" || status == "completed";
  if (auto progress = f.object("progress")) job.progress = PortalJobProgress::fromFields(*progress);
  for (const PortalFields& photo : f.objectEntries("photos")) {
    PortalJobPhoto p = PortalJobPhoto::fromFields(photo);
    if (!p.fileUrl.empty()) job.photos.push_back(std::move(p));
  }
  return job;
}

std::vector<PortalJob> ClientPortalBundle::signedOffJobs() const {
  return where(jobs, &PortalJob::isSignedOff);
}
std::vector<PortalJob> ClientPortalBundle::jobsAwaitingSignOff() const {
  return where(jobs, &PortalJob::awaitsSignOff);
}
std::vector<PortalJob> ClientPortalBundle::jobsInProgress() const {
  return where(jobs, &PortalJob::isActive);
}

std::optional<ClientPortalBundle> ClientPortalBundle::fromAnswer(const base::Json& answer) {
  // Checked before any field is read, so a refusal such as {"ok": false} gives none rather than a
  // type error.
  if (!portalAnswerOk(answer)) return std::nullopt;
  const PortalFields root(answer, "portal");
  ClientPortalBundle bundle;
  bundle.session = ClientPortalSession::fromFields(objectOrEmpty(root, "session"));
  for (const PortalFields& invoice : root.objectEntries("invoices")) {
    InvoicesRow row(invoice.json());
    const auto id = row.getField<std::int64_t>("id");
    if (!id) throw base::JsonTypeError(invoice.name() + " without an id");
    // A missing balance is stored as zero, so every invoice listed has an entry. Should an id
    // repeat, the later balance replaces the earlier one.
    bundle.balances[*id] = invoice.number("balance").value_or(Money());
    // Moved only after the id has been read from it.
    bundle.invoices.push_back(std::move(row));
  }
  for (const PortalFields& estimate : root.objectEntries("estimates"))
    bundle.estimates.emplace_back(estimate.json());
  for (const PortalFields& job : root.objectEntries("jobs"))
    bundle.jobs.push_back(PortalJob::fromFields(job));
  for (const PortalFields& agreement : root.objectEntries("agreements_pending")) {
    // Columns are carried over as they come, with no id required.
    JsonMap columns;
    for (const auto& [key, value] : agreement.json().items()) columns.emplace(key, value);
    bundle.pendingAgreements.push_back(std::move(columns));
  }
  return bundle;
}

PortalQuoteTotals PortalQuoteTotals::fromFields(const PortalFields& f) {
  // Neither value is stored; reading them makes a wrong type, such as "has_tiers": "yes", fail the
  // quote.
  f.number("optional_available");
  f.boolean("has_tiers");
  PortalQuoteTotals t;
  t.subtotal = f.number("subtotal").value_or(Money());
  t.tax = f.number("tax").value_or(Money());
  t.total = f.number("total").value_or(Money());
  t.depositDue = f.number("deposit_due").value_or(Money());
  t.balanceAfterDeposit = f.number("balance_after_deposit").value_or(Money());
  t.tier = f.text("tier");
  return t;
}

PortalQuoteItem PortalQuoteItem::fromFields(const PortalFields& f) {
  PortalQuoteItem i;
  // Lines sent without an id all get 0, so the id alone does not tell such lines apart.
  i.id = f.wholeNumber("id").value_or(0);
  i.description = f.text("description").value_or("");
  i.quantity = f.number("quantity").value_or(Money());
  i.unitPrice = f.number("unit_price").value_or(Money());
  i.lineTotal = f.number("line_total").value_or(Money());
  i.isOptional = f.boolean("is_optional").value_or(false);
  i.isSelected = f.boolean("is_selected").value_or(true);
  i.optionGroup = f.text("option_group");
  i.tierKey = f.text("tier_key");
  return i;
}

// Splits on isOptional alone, as optionalItems does, so each line is in exactly one of the two
// lists whether or not it is selected.
std::vector<PortalQuoteItem> PortalQuote::requiredItems() const {
  std::vector<PortalQuoteItem> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out),
               [](const PortalQuoteItem& item) { return !item.isOptional; });
  return out;
}

std::vector<PortalQuoteItem> PortalQuote::optionalItems() const {
  std::vector<PortalQuoteItem> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out),
               [](const PortalQuoteItem& item) { return item.isOptional; });
  return out;
}

std::vector<std::string> PortalQuote::tiers() const {
  std::vector<std::string> out;
  // Walking the fixed names rather than the items sets the order and prevents repeats: items keyed
  // best, premium, good, best give good, best.
  for (const char* tier : {"good", "better", "best"}) {
    if (std::any_of(items.begin(), items.end(),
                    [&](const PortalQuoteItem& item) { return item.tierKey == tier; }))
      out.emplace_back(tier);
  }
  return out;
}

PortalQuote PortalQuote::fromAnswer(const base::Json& answer) {
  if (!answer.is_object()) throw base::JsonTypeError("portal quote must be an object");
  const PortalFields root(answer, "portal quote");
  PortalQuote q;
  if (auto estimate = root.object("estimate")) q.estimate = EstimatesRow(estimate->json());
  for (const PortalFields& item : root.objectEntries("items"))
    q.items.push_back(PortalQuoteItem::fromFields(item));
  q.totals = PortalQuoteTotals::fromFields(objectOrEmpty(root, "totals"));
  return q;
}

}  // namespace app
