/*
 * Takes an RFQ from forecast lines to a purchase order, keeping each stage in the backend's
 * tables: the RFQ with its lines and recipients, the suppliers' quotes, their NDAs and the order
 * drafted from a quote. Parent rows are inserted before their children, which carry the parent's
 * id. Mails are only composed here and then handed to the confirmation service, which queues or
 * sends them. The organization comes from the signed-in session: calls that create RFQs, quotes or
 * NDAs throw without one, while the lookups filtered by it come back empty.
 */
#include "app/services/plan/plan_quote_service.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/plan/plan_document_send_service.h"
#include "app/services/plan/plan_labels.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// Treats a missing key and a JSON null alike, so callers have one case to handle. The pointer
// leads into the row and is valid only as long as the row is.
const base::Json* rowValue(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

// An absent id is a normal answer, but a value of another type throws, so that a misread column is
// not taken for a missing link.
std::optional<std::int64_t> rowId(const base::Json& row, const char* key) {
  const auto* v = rowValue(row, key);
  if (!v) return std::nullopt;
  if (!v->is_number_integer()) throw std::runtime_error(std::string(key) + " is not an id");
  return v->get<std::int64_t>();
}

// Makes the same split as rowId: absent gives the fallback, while text in a number column throws.
double rowNumber(const base::Json& row, const char* key, double fallback = 0) {
  const auto* v = rowValue(row, key);
  if (!v) return fallback;
  if (!v->is_number()) throw std::runtime_error(std::string(key) + " is not a number");
  return v->get<double>();
}

// More lenient than the id and number readers: a value that is not a string reads as absent.
std::optional<std::string> rowText(const base::Json& row, const char* key) {
  const auto* v = rowValue(row, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Only a JSON true counts; null, a missing key or another type is false.
bool rowFlag(const base::Json& row, const char* key) {
  const auto* v = rowValue(row, key);
  return v && v->is_boolean() && v->get<bool>();
}

// An empty text is no date, the same as a missing one.
std::optional<base::DateTime> rowDate(const base::Json& row, const char* key) {
  const auto text = rowText(row, key);
  if (!text || text->empty()) return std::nullopt;
  return base::DateTime::tryParse(*text);
}

// Gives the joined row, or an empty object when the join found nothing, so callers can go on to
// read keys without a check. The fallback is static because a reference to it is returned.
const base::Json& rowEmbedded(const base::Json& row, const char* key) {
  static const base::Json none = base::Json::object();
  const auto* v = rowValue(row, key);
  return v && v->is_object() ? *v : none;
}

std::string requireOrganization() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw std::runtime_error(PlanQuoteService::kNotSignedIn);
  return *org;
}

std::optional<std::string> signedInUserId() {
  const auto& user = AuthService::instance().currentUser();
  if (!user) return std::nullopt;
  return user->id;
}

// Fills only the RFQ's own columns. Lines and recipients stay empty here, and getRfq adds them.
PlanRfq rfqOf(const base::Json& row) {
  PlanRfq r;
  r.id = rowId(row, "id").value_or(0);
  r.rfqNumber = rowText(row, "rfq_number").value_or("");
  r.status = rowText(row, "status").value_or("draft");
  r.needBy = rowDate(row, "need_by");
  r.hasControlled = rowFlag(row, "has_controlled");
  return r;
}

bool hasException(const PlanForecastLine& line, const char* code) {
  return line.hasException(code);
}

}  // namespace

// Whole quantities are written without decimals and others are rounded to one: 10 gives "10" and
// 2.34 gives "2.3".
std::string planQuantityText(double quantity) {
  if (quantity == std::floor(quantity) && std::isfinite(quantity)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", quantity);
    return buf;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", quantity);
  return buf;
}

// Writes the shortest text that reads back as the same number, with ".0" added to a plain whole
// one: 5 gives "5.0" and 2.75 stays "2.75". The search for "e" and "n" leaves exponents such as
// "1e+20" and the words inf and nan as they are.
std::string planRealText(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

// Known statuses are matched without regard to case or outer blanks, so " SENT " gives "Sent". An
// unknown one is passed on as it came, not in its lowered form.
std::string planRfqStatusLabel(const std::string& status) {
  std::string s = trimText(status);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "draft") return "Draft";
  if (s == "pending_confirm") return "Waiting on Confirm";
  if (s == "sent") return "Sent";
  if (s == "closed") return "Closed";
  return titleCaseStatus(status);
}

PlanQuoteService& PlanQuoteService::instance() {
  // Created on first use and never deleted, so it can still be used while other statics are being
  // destroyed at exit.
  static PlanQuoteService* service = new PlanQuoteService();
  return *service;
}

// The lists are taken by value because the coroutine goes on after the caller's statement has
// ended. Both refusals come before the first request, so a call without an organization or without
// a line to quote takes no number and writes nothing.
base::Future<std::int64_t> PlanQuoteService::createRfqFromForecast(
    std::vector<PlanForecastLine> lines, std::vector<std::int64_t> supplierIds) {
  const std::string org = requireOrganization();
  std::vector<PlanForecastLine> kept;
  for (PlanForecastLine& l : lines) {
    // Moves the line out of the input, which is not read again after this loop.
    if (l.needsRfq()) kept.push_back(std::move(l));
  }
  if (kept.empty()) throw std::runtime_error(kNothingToQuote);
  bool availability = false, controlled = false;
  for (const PlanForecastLine& l : kept) {
    availability = availability || hasException(l, "availability-check");
    controlled = controlled || l.part.isControlled;
  }
  const auto client = SupaLoom::client();
  // The database function picks the number and creates the row in one call, so no number has to be
  // read first and stored later. The RFQ as a whole takes its need date from the first kept line,
  // which makes the order of the input matter.
  const base::Json created =
      co_await client->rpc("next_rfq_number", {{"p_organization_id", org},
                                               {"p_year", base::DateTime::now().year()},
                                               {"p_need_by", planDateText(kept.front().needDate)},
                                               {"p_notes", availability ? kAvailabilityNotes : ""},
                                               {"p_has_controlled", controlled}});
  const auto rfqId = rowId(created, "id");
  if (!rfqId) throw std::runtime_error("The RFQ was not created.");
  // Each insert is awaited before the next one starts, so the ids follow the order of the
  // forecast, and getRfq reads the lines back by id.
  for (const PlanForecastLine& l : kept) {
    std::string description = l.part.partNumber + " \xE2\x80\x94 " + l.part.description;
    // Marks the lines that are on the RFQ only for the availability check; one that also has
    // something to buy keeps its plain description.
    if (hasException(l, "availability-check") && !(l.suggestedQty > 0))
      description += " (availability check)";
    // The quantity asked for is never zero: a suggested 10 asks for 10, a suggested 0 with a
    // minimum order of 4 asks for 4, and with neither it asks for 1.
    const double quantity =
        l.suggestedQty > 0 ? l.suggestedQty : (l.part.minOrderQty > 0 ? l.part.minOrderQty : 1);
    co_await client->from("plan_rfq_lines")
        .insert({{"organization_id", org},
                 {"rfq_id", *rfqId},
                 {"part_id", l.part.id},
                 {"description", description},
                 {"quantity", quantity},
                 {"is_controlled", l.part.isControlled}})
        .execute();
  }
  // Fetched once, before the loop, and then searched for each chosen supplier.
  const std::vector<SupplierRow> suppliers =
      co_await PurchaseOrderService::instance().getSuppliers();
  for (std::int64_t supplierId : supplierIds) {
    const SupplierRow* found = nullptr;
    for (const SupplierRow& s : suppliers) {
      if (s.id() == supplierId) found = &s;
    }
    // A recipient must be one of the organization's suppliers (the row references it).
    if (!found) continue;
    // A supplier without an address is stored with a null e-mail, not an empty text. getRfq fills
    // the gap from the supplier row, so an address added later is picked up.
    const std::string email = found->supplierEmail().value_or("");
    co_await client->from("plan_rfq_recipients")
        .insert({{"organization_id", org},
                 {"rfq_id", *rfqId},
                 {"supplier_id", supplierId},
                 {"email", email.empty() ? base::Json() : base::Json(email)}})
        .execute();
  }
  co_return *rfqId;
}

base::Future<std::vector<PlanRfq>> PlanQuoteService::listRfqs() {
  std::vector<PlanRfq> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  // Newest first, with the id settling equal creation times so that the order is the same on each
  // read. The entries carry no lines or recipients.
  const base::Json rows = co_await SupaLoom::client()
                              ->from("plan_rfqs")
                              .select("*")
                              .eq("organization_id", *org)
                              .order("created_at", false)
                              .order("id", false)
                              .listAll();
  for (const base::Json& row : rows) out.push_back(rfqOf(row));
  co_return out;
}

// The organization is part of the filter, so an id that belongs to another one reads as not found,
// just like an unknown id.
base::Future<std::optional<PlanRfq>> PlanQuoteService::getRfq(std::int64_t id) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  const auto client = SupaLoom::client();
  const base::Json rows = co_await client->from("plan_rfqs")
                              .select("*")
                              .eq("organization_id", *org)
                              .eq("id", id)
                              .limit(1)
                              .list();
  if (rows.empty()) co_return std::nullopt;
  PlanRfq rfq = rfqOf(rows[0]);
  // Read in id order, which is the order of insertion, and past the number of rows that one server
  // answer holds.
  const base::Json lines =
      co_await client->from("plan_rfq_lines").select("*").eq("rfq_id", id).listByKeys({"id"});
  for (const base::Json& l : lines) {
    rfq.lines.push_back({rowId(l, "id").value_or(0), rowId(l, "part_id"),
                         rowText(l, "description").value_or(""), rowNumber(l, "quantity"),
                         rowFlag(l, "is_controlled")});
  }
  const base::Json recipients = co_await client->from("plan_rfq_recipients")
                                    .select("*, supplier(supplier_name, supplier_email)")
                                    .eq("rfq_id", id)
                                    .order("id", true)
                                    .list();
  for (const base::Json& r : recipients) {
    const base::Json& supplier = rowEmbedded(r, "supplier");
    // The address stored with the RFQ wins over the supplier's current one. The recipient is
    // listed even if neither exists, and queueRfqSend then passes over it.
    auto email = rowText(r, "email");
    if (!email || email->empty()) email = rowText(supplier, "supplier_email");
    rfq.recipients.push_back({rowId(r, "supplier_id"), email, rowText(supplier, "supplier_name")});
  }
  co_return rfq;
}

// Reads the quotes with their lines in one request, newest first. A quote has no unit price of its
// own, so one is worked out from its lines.
base::Future<std::vector<PlanQuoteRow>> PlanQuoteService::quotesForRfq(std::int64_t rfqId) {
  std::vector<PlanQuoteRow> out;
  const base::Json rows = co_await SupaLoom::client()
                              ->from("plan_quotes")
                              .select("*, supplier(supplier_name), plan_quote_lines(*)")
                              .eq("rfq_id", rfqId)
                              .order("received_at", false)
                              .list();
  for (const base::Json& row : rows) {
    PlanQuoteRow q;
    q.id = rowId(row, "id").value_or(0);
    q.supplierId = rowId(row, "supplier_id").value_or(0);
    q.supplierName = rowText(rowEmbedded(row, "supplier"), "supplier_name").value_or("Supplier");
    q.freight = rowNumber(row, "freight_amount");
    // A fractional lead time is cut to whole days, so 7.9 counts as 7.
    q.leadTimeDays = static_cast<int>(std::trunc(rowNumber(row, "lead_time_days")));
    q.validUntil = rowDate(row, "valid_until");
    double amount = 0;
    if (const auto* lines = rowValue(row, "plan_quote_lines"); lines && lines->is_array()) {
      for (const base::Json& l : *lines) {
        PlanQuoteLine line{rowId(l, "rfq_line_id"), rowId(l, "part_id"), rowNumber(l, "quantity"),
                           rowNumber(l, "unit_price")};
        q.quantity += line.quantity;
        amount += line.quantity * line.unitPrice;
        q.lines.push_back(line);
      }
    }
    // An average weighted by quantity: 5 at 2 and 10 at 3 give 40 / 15, about 2.67. A quote
    // without any quantity gets 0 instead of a division by zero.
    q.unitPrice = q.quantity > 0 ? amount / q.quantity : 0;
    out.push_back(std::move(q));
  }
  co_return out;
}

// Saves the quote first, because its lines need the new id. The one lead time is written to the
// quote and repeated on each line, and the quote gets no end date, so recommend does not rule it
// out as expired.
base::Future<std::int64_t> PlanQuoteService::addQuote(std::int64_t rfqId, std::int64_t supplierId,
                                                      std::vector<PlanQuoteLine> lines,
                                                      double freight, int leadTimeDays) {
  const std::string org = requireOrganization();
  const auto client = SupaLoom::client();
  const base::Json quote = co_await client->from("plan_quotes")
                               .insert({{"organization_id", org},
                                        {"rfq_id", rfqId},
                                        {"supplier_id", supplierId},
                                        {"status", "received"},
                                        {"freight_amount", freight},
                                        {"lead_time_days", leadTimeDays},
                                        {"valid_until", nullptr}})
                               .select("id")
                               .single();
  const auto quoteId = rowId(quote, "id");
  if (!quoteId) throw std::runtime_error("The quote was not saved.");
  // The links to the RFQ line and the part are optional and stored as null when absent;
  // draftPoFromQuote falls back on the part when the first is missing.
  for (const PlanQuoteLine& l : lines) {
    co_await client->from("plan_quote_lines")
        .insert({{"organization_id", org},
                 {"quote_id", *quoteId},
                 {"rfq_line_id", l.rfqLineId ? base::Json(*l.rfqLineId) : base::Json()},
                 {"part_id", l.partId ? base::Json(*l.partId) : base::Json()},
                 {"quantity", l.quantity},
                 {"unit_price", l.unitPrice},
                 {"lead_time_days", leadTimeDays}})
        .execute();
  }
  co_return *quoteId;
}

PlanQuoteRecommendation PlanQuoteService::recommend(const std::vector<PlanQuoteRow>& quotes,
                                                    const base::DateTime& needBy) const {
  std::vector<PlanSupplierQuote> converted;
  converted.reserve(quotes.size());
  // Keeps the order of the input, which decides between quotes of equal cost in the engine.
  for (const PlanQuoteRow& q : quotes) converted.push_back(q.asEngine());
  return engine_.recommend(needBy, converted, base::DateTime::now());
}

// Only the newest row counts. A draft created after an accepted NDA therefore becomes the
// supplier's current state, and controlled lines are held again. No organization and no row both
// give an empty answer, which the gate reads as having no NDA.
base::Future<std::optional<PlanNdaRecord>> PlanQuoteService::latestNda(std::int64_t supplierId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  const base::Json rows = co_await SupaLoom::client()
                              ->from("supplier_ndas")
                              .select("status, expires_at")
                              .eq("organization_id", *org)
                              .eq("supplier_id", supplierId)
                              .order("created_at", false)
                              .limit(1)
                              .list();
  if (rows.empty()) co_return std::nullopt;
  co_return PlanNdaRecord{planNdaStatusFromText(rowText(rows[0], "status")),
                          rowDate(rows[0], "expires_at")};
}

base::Future<std::string> PlanQuoteService::ndaLabelForSupplier(std::int64_t supplierId) {
  const auto record = co_await latestNda(supplierId);
  co_return gate_.statusLabel(record, base::DateTime::now());
}

// Starts as a draft without an expiry date. The creator is stored as null when no user is known,
// which does not stop the insert; a missing organization does.
base::Future<std::int64_t> PlanQuoteService::createNda(std::int64_t supplierId) {
  const std::string org = requireOrganization();
  const auto user = signedInUserId();
  const base::Json row = co_await SupaLoom::client()
                             ->from("supplier_ndas")
                             .insert({{"organization_id", org},
                                      {"supplier_id", supplierId},
                                      {"status", "draft"},
                                      {"document_name", "NDA"},
                                      {"expires_at", nullptr},
                                      {"created_by", user ? base::Json(*user) : base::Json()}})
                             .select("id")
                             .single();
  const auto id = rowId(row, "id");
  if (!id) throw std::runtime_error("The NDA was not saved.");
  co_return *id;
}

// Builds one mail per recipient with an address and hands them over as a single confirmation. The
// lines and the subject are shared, while the body depends on whether that supplier's NDA lets
// controlled documents out.
base::Future<PlanQueueResult> PlanQuoteService::queueRfqSend(PlanRfq rfq) {
  std::vector<std::string> lineTexts;
  for (const PlanRfqLine& l : rfq.lines)
    lineTexts.push_back(l.description + " \xC3\x97 " + planQuantityText(l.quantity));
  const std::string company = planCompanyName();
  std::string subject = "RFQ " + rfq.rfqNumber;
  if (rfq.needBy) subject += " \xC2\xB7 need by " + planDateText(*rfq.needBy);
  base::Json entries = base::Json::array();
  bool anyHeld = false;
  // Read once, so that all recipients are judged at the same moment although each lookup takes
  // time.
  const base::DateTime now = base::DateTime::now();
  for (const PlanRfqRecipient& r : rfq.recipients) {
    if (!r.email || r.email->empty()) continue;
    std::optional<PlanNdaRecord> nda;
    // A recipient without a supplier id has no NDA to look up, so an RFQ with controlled lines is
    // held for it.
    if (r.supplierId) nda = co_await latestNda(*r.supplierId);
    // The same flag goes into the entry and into the body, which keeps what the supplier is told
    // in step with what is held back.
    const bool held = gate_.mustSendNdaFirst(rfq.hasControlled, nda, now);
    anyHeld = anyHeld || held;
    entries.push_back(
        {{"email", *r.email},
         {"supplier_id", r.supplierId ? base::Json(*r.supplierId) : base::Json()},
         {"supplier_name", r.supplierName ? base::Json(*r.supplierName) : base::Json()},
         {"hold_controlled", held},
         {"subject", subject},
         {"body", drafts_.rfqBody(held, lineTexts, rfq.needBy, rfq.rfqNumber, company)}});
  }
  // Recipients without an address are passed over one by one, but having none left is refused.
  // This comes before the status update, so a refused RFQ keeps its status.
  if (entries.empty()) throw std::runtime_error(kNoSupplierEmail);
  co_await SupaLoom::client()
      ->from("plan_rfqs")
      .update({{"status", "pending_confirm"},
               {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
      .eq("id", rfq.id)
      .execute();
  std::string summary = std::to_string(entries.size()) + " supplier(s) \xC2\xB7 need-by " +
                        (rfq.needBy ? planDateText(*rfq.needBy) : "\xE2\x80\x94");
  if (rfq.hasControlled) summary += " \xC2\xB7 controlled lines held until NDA";
  PlanQueueOptions options;
  options.hasControlledAttachment = rfq.hasControlled;
  // Without controlled lines this is true and ndaAccepted is false. With them, a single held
  // recipient gives the same pair, and only when every addressed supplier has an accepted NDA do
  // the two swap. For the two suppliers of an RFQ with controlled lines, one accepted and one
  // without an NDA, the result is held and not accepted.
  options.controlledHeldForNda = anyHeld || !rfq.hasControlled;
  options.ndaAccepted = rfq.hasControlled && !anyHeld;
  co_return co_await PlanConfirmationService::instance().queueOrSend(
      "rfq", {{"rfq_id", rfq.id}, {"has_controlled", rfq.hasControlled}, {"recipients", entries}},
      summary, "Send " + rfq.rfqNumber, options);
}

// The NDA row has to exist first, because the payload names its id. From then on it is the
// supplier's newest NDA, so its label reads as drafted.
base::Future<PlanQueueResult> PlanQuoteService::queueNdaSend(std::string email,
                                                             std::int64_t supplierId,
                                                             std::string supplierName) {
  const std::int64_t ndaId = co_await createNda(supplierId);
  const std::string company = planCompanyName();
  base::Json recipient = {{"email", email},
                          {"supplier_id", supplierId},
                          {"subject", drafts_.ndaSubject(company)},
                          {"body", drafts_.ndaBody(company, supplierName)}};
  co_return co_await PlanConfirmationService::instance().queueOrSend(
      "nda",
      {{"nda_id", ndaId},
       {"supplier_id", supplierId},
       {"recipients", base::Json::array({recipient})}},
      "Required before any controlled document.", "Send NDA to " + supplierName);
}

// Matches each RFQ line with a line of the quote and orders those that have a price. The RFQ must
// come from getRfq, since the entries of listRfqs have no lines to match.
base::Future<PlanPoDraft> PlanQuoteService::draftPoFromQuote(PlanQuoteRow quote, PlanRfq rfq) {
  // quotesForRfq gives 0 for a quote without a supplier, and that is stopped here before anything
  // is written.
  if (quote.supplierId < 1) throw std::runtime_error(kNoSupplier);
  PlanPoDraft draft;
  std::vector<PurchaseOrderLineInput> lines;
  for (const PlanRfqLine& l : rfq.lines) {
    // The quote line naming this RFQ line; a line saved without one is matched on its part.
    const PlanQuoteLine* priced = nullptr;
    for (const PlanQuoteLine& q : quote.lines) {
      // A quote line without a link never equals an id. If several name the same RFQ line, the
      // last one is used, because the loop does not stop at the first.
      if (q.rfqLineId == l.id) priced = &q;
    }
    if (!priced && l.partId) {
      for (const PlanQuoteLine& q : quote.lines) {
        // Only quote lines without a link are considered. A price given for another RFQ line of
        // the same part is therefore not borrowed.
        if (!q.rfqLineId && q.partId == l.partId) priced = &q;
      }
    }
    if (!priced) {
      // An unpriced line does not stop the draft; it is left off the order and returned so that
      // the caller can show it.
      draft.unpricedLines.push_back(l.description);
      continue;
    }
    // The supplier's quantity goes before the one asked for; a quote line with 0 falls back to the
    // RFQ's.
    const double quantity = priced->quantity > 0 ? priced->quantity : l.quantity;
    lines.push_back({l.description, quantity, priced->unitPrice, l.partId});
    // Uses the same quantity and price as the order line above, so the mail and the order agree: 5
    // at 2 reads "5.0 @ 2.0".
    draft.lineTexts.push_back(l.description + " \xC3\x97 " + planRealText(quantity) + " @ " +
                              planRealText(priced->unitPrice));
  }
  const PurchaseOrdersRow order = co_await PurchaseOrderService::instance().createPurchaseOrder(
      lines, "From " + rfq.rfqNumber + " / quote #" + std::to_string(quote.id), quote.supplierId,
      rfq.needBy);
  // Runs only after the order has been created, so a failure there leaves the quote's status as it
  // was.
  co_await SupaLoom::client()
      ->from("plan_quotes")
      .update({{"status", "selected"}})
      .eq("id", quote.id)
      .execute();
  draft.purchaseOrderId = order.id();
  draft.poNumber = order.poNumber();
  co_return draft;
}

// Takes the line texts and the order's id and number as draftPoFromQuote returned them. The
// address also serves as the summary of the confirmation.
base::Future<PlanQueueResult> PlanQuoteService::queuePoSend(std::string email,
                                                            std::vector<std::string> lineTexts,
                                                            std::optional<base::DateTime> needBy,
                                                            std::int64_t poId, std::string poNumber,
                                                            std::optional<PlanQuotePickKind> pick) {
  base::Json recipient = {{"email", email},
                          {"subject", drafts_.poSubject(poNumber)},
                          {"body", drafts_.poBody(lineTexts, needBy, poNumber, planCompanyName())}};
  PlanQueueOptions options;
  // Passes on why the quote was chosen, so the confirmation service can take it into account; it
  // may be empty.
  options.quotePick = pick;
  co_return co_await PlanConfirmationService::instance().queueOrSend(
      "po", {{"po_id", poId}, {"recipients", base::Json::array({recipient})}}, email,
      "Send " + poNumber, options);
}

}  // namespace app
