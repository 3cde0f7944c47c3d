/*
 * Reads the rows of a house plan into typed records, copies them with changes and adds up their
 * money. Each fromMap wraps its JSON in a JsonHouseRow and hands it to fromRow, so JSON and other
 * row sources share the same typing rules: an absent or null column takes a default, a text or
 * number column of another type throws, and so does a missing required id. Date columns become
 * local midnights through parseDate. HousePlanBundle feeds its records to the budget rollup and
 * passes that result on to the ledger.
 */
#include "app/models/flip_plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/models/two_product_ops.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"

namespace app {

// The readers ask for the kind before they fetch a value, which lets them tell a missing or null
// column, which is allowed, from one of the wrong type.
HouseRow::Kind JsonHouseRow::kind(std::string_view column) const {
  const auto it = row_.find(column);
  if (it == row_.end()) return Kind::kAbsent;
  if (it->is_null()) return Kind::kNull;
  if (it->is_boolean()) return Kind::kBool;
  if (it->is_number()) return Kind::kNumber;
  if (it->is_string()) return Kind::kString;
  return Kind::kOther;
}
// The column must exist and hold a string: the iterator is dereferenced without a test, so callers
// ask kind first. number and boolean expect the same for their own types.
std::string JsonHouseRow::text(std::string_view column) const {
  return row_.find(column)->get<std::string>();
}
double JsonHouseRow::number(std::string_view column) const {
  return row_.find(column)->get<double>();
}
bool JsonHouseRow::boolean(std::string_view column) const {
  return row_.find(column)->get<bool>();
}
// Takes a column of whatever type, as long as it is present. A string would come back in quotes,
// which is why valueText fetches strings through text instead.
std::string JsonHouseRow::json(std::string_view column) const {
  return row_.find(column)->dump();
}

namespace house_day {

HouseDay of(int year, int month, int day) {
  return base::DateTime::local(year, month, day);
}

// Adds to the day field and not in steps of 24 hours, so a clock change can't move the result to
// another day. An overflowing day carries into the next month: 30 January + 3 is 2 February.
HouseDay addDays(const HouseDay& day, int n) {
  const HouseDay local = day.toLocal();
  return of(local.year(), local.month(), local.day() + n);
}

HouseDay today() {
  // The clock is read once, so year, month and day can't come from two sides of midnight.
  const auto now = base::DateTime::now().toLocal();
  return of(now.year(), now.month(), now.day());
}

}  // namespace house_day

namespace {

// Marked noreturn so that a lambda with a declared result type may end in this call without
// returning a value.
[[noreturn]] void wrongType(const char* key) {
  throw base::JsonTypeError("field \"" + std::string(key) + "\" has the wrong type");
}

// None when the column is absent or null, `read` when it is of the kind wanted, else `other`.
template <typename T, typename Read, typename Other>
std::optional<T> column(const HouseRow& row, const char* key, HouseRow::Kind want, Read read,
                        Other other) {
  const auto kind = row.kind(key);
  if (kind == HouseRow::Kind::kAbsent || kind == HouseRow::Kind::kNull) return std::nullopt;
  if (kind == want) return read();
  return other();
}

// The first lambda runs only when the column holds a string, which meets the precondition of
// row.text. The second declares a result type because `column` returns its outcome as text.
std::optional<std::string> optText(const HouseRow& row, const char* key) {
  return column<std::string>(
      row, key, HouseRow::Kind::kString, [&] { return row.text(key); },
      [&]() -> std::string { wrongType(key); });
}

std::optional<double> optNumber(const HouseRow& row, const char* key) {
  return column<double>(
      row, key, HouseRow::Kind::kNumber, [&] { return row.number(key); },
      [&]() -> double { wrongType(key); });
}

// Reads absent, null and values of other types as false without throwing, so the number 1 or the
// text "true" is not true here.
bool isTrue(const HouseRow& row, const char* key) {
  return row.kind(key) == HouseRow::Kind::kBool && row.boolean(key);
}

// Absent and null both throw; an empty string is accepted.
std::string requiredText(const HouseRow& row, const char* key) {
  auto value = optText(row, key);
  if (!value) throw base::JsonTypeError(std::string("field \"") + key + "\" is missing");
  return *value;
}

// Cuts toward zero, 12.9 to 12. The value arrives as a double, which holds whole numbers exactly
// up to 2^53.
std::optional<std::int64_t> truncated(const HouseRow& row, const char* key) {
  const auto value = optNumber(row, key);
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(*value));
}

int position(const HouseRow& row, const char* key) {
  // A row without a position or count gets 0.
  return static_cast<int>(truncated(row, key).value_or(0));
}

// Any value's text: a string as it stands, anything else as its JSON text; none for null.
std::optional<std::string> valueText(const HouseRow& row, const char* key) {
  return column<std::string>(
      row, key, HouseRow::Kind::kString, [&] { return row.text(key); },
      [&] { return row.json(key); });
}

// A date that can't be read gives none and no error, even when the column is not text, unlike the
// text and number readers above.
std::optional<HouseDay> dayOf(const HouseRow& row, const char* key) {
  const auto value = valueText(row, key);
  return value ? HouseBuilderInfo::parseDate(base::Json(*value)) : std::nullopt;
}

// An empty optional becomes an explicit JSON null, so the key is still written.
base::Json orNull(const auto& value) {
  return value ? base::Json(*value) : base::Json();
}

// Makes a missing text and one of blanks alone look the same, so callers need a single empty test.
std::string trimmedOrEmpty(const std::optional<std::string>& text) {
  return text ? trimText(*text) : "";
}

bool allDigits(std::string_view s) {
  // Empty text is refused first, as all_of would call it all digits.
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "20250307T233000Z" becomes "2025-03-07T23:30:00Z"; other text is left as it is.
std::string extendedForm(std::string text) {
  // Text in the usual form, such as "2025-03-07", fails the digit test at its first hyphen and is
  // returned untouched.
  if (text.size() < 8 || !allDigits(std::string_view(text).substr(0, 8))) return text;
  // Another ninth character, a further digit for instance, means the eight digits are not a date
  // on their own.
  if (text.size() > 8 && text[8] != 'T' && text[8] != ' ') return text;
  std::string out = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
  if (text.size() == 8) return out;
  out += text[8];
  std::string rest = text.substr(9);
  std::size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  // Four digits are hour and minute, six add the seconds: "233000Z" becomes "23:30:00Z". With a
  // different count the time is passed on as written.
  if (digits == 4 || digits == 6) {
    std::string time = rest.substr(0, 2) + ":" + rest.substr(2, 2);
    if (digits == 6) time += ":" + rest.substr(4, 2);
    rest = time + rest.substr(digits);
    // A basic zone offset "+1300" gets its colon too.
    const auto sign = rest.find_last_of("+-");
    if (sign != std::string::npos && sign > 5 && rest.size() - sign == 5 &&
        allDigits(std::string_view(rest).substr(sign + 1)))
      rest.insert(sign + 3, ":");
  }
  return out + rest;
}

}  // namespace

namespace {

// "2025-03-07", the form dates come in, as a real day; none for any other text.
std::optional<HouseDay> plainDay(const std::string& t) {
  // Length and hyphens are tested first, which keeps the fixed offsets below inside the text.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = starts[i]; k < starts[i] + lengths[i]; ++k) {
      // Tested against '0' to '9' directly, so a sign or blank within a field fails: "2025- 3-07"
      // is no plain day.
      if (t[k] < '0' || t[k] > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (t[k] - '0');
    }
  }
  const int y = parts[0], m = parts[1], d = parts[2];
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  // Century years are leap years only when 400 divides them: 2000 and 2024 qualify, 1900 does not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // Refuses 2025-02-29, for example. parseDate then gives the text to the full reader, so none
  // here is not yet the final answer.
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  return house_day::of(y, m, d);
}

}  // namespace

std::optional<HouseDay> HouseBuilderInfo::parseDate(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  // The common form without the full reader's own time zone conversion.
  if (value.is_string())
    if (auto day = plainDay(value.get_ref<const std::string&>())) return day;
  // A value that is no string is read from its JSON text, so the number 20250307 gives 7 March
  // 2025 just as the same digits in a string would.
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  const auto parsed = base::DateTime::tryParse(extendedForm(trimText(text)));
  if (!parsed) return std::nullopt;
  // A zoned value is read back in UTC; a plain one in local time.
  return house_day::of(parsed->year(), parsed->month(), parsed->day());
}

std::optional<std::string> HouseBuilderInfo::dateStr(const std::optional<HouseDay>& day) {
  if (!day) return std::nullopt;
  // A day is a local midnight, and its UTC date can differ: 7 March 00:00 at UTC+2 is still 6
  // March in UTC. Converting first keeps the calendar day.
  const HouseDay local = day->toLocal();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d", local.year(), local.month(), local.day());
  return std::string(buffer);
}

HouseBuilderInfo HouseBuilderInfo::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HouseBuilderInfo HouseBuilderInfo::fromRow(const HouseRow& row) {
  HouseBuilderInfo b;
  b.jobKind = optText(row, "job_kind").value_or("flip");
  b.community = optText(row, "community");
  b.lotNumber = optText(row, "lot_number");
  b.block = optText(row, "block");
  b.planName = optText(row, "plan_name");
  b.contractPrice = optNumber(row, "contract_price");
  // Only an absent or null column gives 12 here. A stored 0 is kept in the field, and
  // BuilderPlanKit::warrantyEnd reads it as 12.
  b.warrantyMonths = static_cast<int>(truncated(row, "warranty_months").value_or(12));
  b.warrantyStart = dayOf(row, "warranty_start");
  b.coDate = dayOf(row, "co_date");
  return b;
}

// Writes the same nine columns that fromRow reads, unset ones as null. Days go out as text that
// parseDate turns back into the same day.
base::Json HouseBuilderInfo::toMap() const {
  return base::Json{{"job_kind", jobKind},
                    {"community", orNull(community)},
                    {"lot_number", orNull(lotNumber)},
                    {"block", orNull(block)},
                    {"plan_name", orNull(planName)},
                    {"contract_price", orNull(contractPrice)},
                    {"warranty_months", warrantyMonths},
                    {"warranty_start", orNull(dateStr(warrantyStart))},
                    {"co_date", orNull(dateStr(coDate))}};
}

HouseBuilderInfo HouseBuilderInfo::copyWith(std::string kind) const {
  return copyWith(std::move(kind), Changes{});
}

// An empty field in `c` means "keep", so it can't erase a value. The kind is replaced in each
// call.
HouseBuilderInfo HouseBuilderInfo::copyWith(std::string kind, const Changes& c) const {
  HouseBuilderInfo b = *this;
  b.jobKind = std::move(kind);
  if (c.community) b.community = c.community;
  if (c.lotNumber) b.lotNumber = c.lotNumber;
  if (c.block) b.block = c.block;
  if (c.planName) b.planName = c.planName;
  if (c.contractPrice) b.contractPrice = c.contractPrice;
  // Comes after the new price, so clearing wins when both are given.
  if (c.clearContract) b.contractPrice.reset();
  if (c.warrantyStart) b.warrantyStart = c.warrantyStart;
  if (c.coDate) b.coDate = c.coDate;
  return b;
}

// Community "Oak Hill", lot 12 and block 3 give "Oak Hill · Lot 12 · Blk 3". A blank part drops
// out along with its prefix and separator.
std::string HouseBuilderInfo::lotLabel() const {
  std::vector<std::string> parts;
  if (const auto c = trimmedOrEmpty(community); !c.empty()) parts.push_back(c);
  if (const auto l = trimmedOrEmpty(lotNumber); !l.empty()) parts.push_back("Lot " + l);
  if (const auto b = trimmedOrEmpty(block); !b.empty()) parts.push_back("Blk " + b);
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

std::optional<HouseDay> HouseBuilderInfo::warrantyEnd() const {
  // coDate stands in when warrantyStart is unset; with neither there is no end.
  return BuilderPlanKit::warrantyEnd(warrantyStart ? warrantyStart : coDate, warrantyMonths);
}

// A month count of 0 or less counts as 12, so the end does not fall on or before the start.
std::optional<HouseDay> BuilderPlanKit::warrantyEnd(const std::optional<HouseDay>& start,
                                                    int months) {
  if (!start) return std::nullopt;
  const HouseDay local = start->toLocal();
  // Calendar fields carry over: 31 January + 1 month is 3 March (2 March in a leap year).
  return house_day::of(local.year(), local.month() + (months > 0 ? months : 12), local.day());
}

namespace {

// Leaves out missing and blank parts together with their comma: "A", none, " ", "B" gives "A, B".
std::string joinAddress(const std::vector<std::optional<std::string>>& parts) {
  std::string out;
  for (const auto& part : parts) {
    const std::string t = trimmedOrEmpty(part);
    if (!t.empty()) out += (out.empty() ? "" : ", ") + t;
  }
  return out;
}

}  // namespace

HouseClientRef HouseClientRef::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HouseClientRef HouseClientRef::fromRow(const HouseRow& row) {
  HouseClientRef c;
  // A missing client_id becomes empty text and does not throw, while displayName still receives a
  // usable label.
  c.clientId = optText(row, "client_id").value_or("");
  c.displayName = displayFromRow(row);
  c.id = truncated(row, "id");
  c.street = optText(row, "street");
  c.unit = optText(row, "unit");
  c.city = optText(row, "city");
  c.state = optText(row, "state");
  c.zip = optText(row, "zip");
  return c;
}

std::string HouseClientRef::displayFromMap(const base::Json& row) {
  return displayFromRow(JsonHouseRow(row));
}

// Takes the first that is not blank: the company, then first and last name, then the client id,
// then the word "Client". Name columns of another type are passed over and do not throw.
std::string HouseClientRef::displayFromRow(const HouseRow& row) {
  const auto text = [&row](const char* key) {
    return row.kind(key) == HouseRow::Kind::kString ? trimText(row.text(key)) : std::string();
  };
  if (auto company = text("company_name"); !company.empty()) return company;
  std::string name = text("first_name");
  // The blank goes in only when a first name came before, so a last name alone has no leading
  // space.
  if (const auto last = text("last_name"); !last.empty()) name += (name.empty() ? "" : " ") + last;
  if (!name.empty()) return name;
  // The id is returned as it stands, without the trimming the names get.
  if (row.kind("client_id") == HouseRow::Kind::kString) return row.text("client_id");
  return "Client";
}

std::string HouseClientRef::addressLine() const {
  return joinAddress({street, unit, city, state, zip});
}

HouseRecord HouseRecord::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HouseRecord HouseRecord::fromRow(const HouseRow& row) {
  HouseRecord h;
  h.id = requiredText(row, "id");
  h.organizationId = requiredText(row, "organization_id");
  h.name = optText(row, "name").value_or("House");
  h.street = optText(row, "street");
  h.unit = optText(row, "unit");
  h.city = optText(row, "city");
  h.state = optText(row, "state");
  h.zip = optText(row, "zip");
  h.notes = optText(row, "notes");
  h.rehabBudget = optNumber(row, "rehab_budget");
  h.status = optText(row, "status").value_or("planning");
  h.clientId = optText(row, "client_id");
  h.clientDisplayName = optText(row, "client_display_name");
  // Kept as an instant and not cut to a calendar day like the other dates. Text that doesn't parse
  // leaves the field unset.
  if (const auto published = valueText(row, "published_at"))
    h.publishedAt = base::DateTime::tryParse(*published);
  // The builder columns lie in the same row, so a wrong type in one of them makes the whole house
  // fail to load.
  h.builder = HouseBuilderInfo::fromRow(row);
  h.phaseCount = position(row, "phase_count");
  h.donePhaseCount = position(row, "done_phase_count");
  return h;
}

// Unset changes keep the old value. The clear flags are applied after their new values and
// therefore win.
HouseRecord HouseRecord::copyWith(const Changes& c) const {
  HouseRecord h = *this;
  if (c.street) h.street = c.street;
  if (c.unit) h.unit = c.unit;
  if (c.city) h.city = c.city;
  if (c.state) h.state = c.state;
  if (c.zip) h.zip = c.zip;
  if (c.rehabBudget) h.rehabBudget = c.rehabBudget;
  if (c.clearRehabBudget) h.rehabBudget.reset();
  if (c.status) h.status = *c.status;
  if (c.clientId) h.clientId = c.clientId;
  if (c.clientDisplayName) h.clientDisplayName = c.clientDisplayName;
  // Drops the id and the name together, so no name is left behind without its client.
  if (c.clearClient) {
    h.clientId.reset();
    h.clientDisplayName.reset();
  }
  if (c.publishedAt) h.publishedAt = c.publishedAt;
  if (c.builder) h.builder = *c.builder;
  if (c.phaseCount) h.phaseCount = *c.phaseCount;
  if (c.donePhaseCount) h.donePhaseCount = *c.donePhaseCount;
  return h;
}

std::string HouseRecord::addressLine() const {
  return joinAddress({street, unit, city, state, zip});
}

bool HouseRecord::hasHomeowner() const {
  const std::string id = trimmedOrEmpty(clientId);
  // An id that starts with "house-" counts as no homeowner, the same as a blank one.
  return !id.empty() && !id.starts_with("house-");
}

double HouseRecord::progress() const {
  // Guards the division; a house without phases shows no progress.
  if (phaseCount <= 0) return 0;
  // The clamp covers counts that disagree: 5 done of 4 reads as 1, not 1.25.
  return std::clamp(static_cast<double>(donePhaseCount) / phaseCount, 0.0, 1.0);
}

HousePhaseRecord HousePhaseRecord::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

// technicianIds is not read from the row; copyWith is the way shown here to fill it.
HousePhaseRecord HousePhaseRecord::fromRow(const HouseRow& row) {
  HousePhaseRecord p;
  p.id = requiredText(row, "id");
  p.houseId = requiredText(row, "house_id");
  p.organizationId = requiredText(row, "organization_id");
  p.title = optText(row, "title").value_or("Phase");
  p.sortOrder = position(row, "sort_order");
  p.startDate = dayOf(row, "start_date");
  p.endDate = dayOf(row, "end_date");
  p.status = optText(row, "status").value_or("planned");
  p.notes = optText(row, "notes");
  p.jobId = optText(row, "job_id");
  p.supabaseJobId = truncated(row, "supabase_job_id");
  p.budget = optNumber(row, "budget");
  p.actualCost = optNumber(row, "actual_cost");
  p.blockedReason = optText(row, "blocked_reason");
  p.blockedUntil = dayOf(row, "blocked_until");
  return p;
}

HousePhaseRecord HousePhaseRecord::copyWith(const Changes& c) const {
  HousePhaseRecord p = *this;
  if (c.startDate) p.startDate = c.startDate;
  if (c.endDate) p.endDate = c.endDate;
  if (c.status) p.status = *c.status;
  if (c.notes) p.notes = c.notes;
  if (c.jobId) p.jobId = c.jobId;
  if (c.supabaseJobId) p.supabaseJobId = c.supabaseJobId;
  if (c.budget) p.budget = c.budget;
  if (c.clearBudget) p.budget.reset();
  if (c.actualCost) p.actualCost = c.actualCost;
  if (c.clearActualCost) p.actualCost.reset();
  if (c.blockedReason) p.blockedReason = c.blockedReason;
  // Drops the reason alone, and that is enough for isBlocked to turn false. The date stays until
  // clearBlockedUntil is given.
  if (c.clearBlocked) p.blockedReason.reset();
  if (c.blockedUntil) p.blockedUntil = c.blockedUntil;
  if (c.clearBlockedUntil) p.blockedUntil.reset();
  // The list is replaced as a whole, so passing an empty one removes all technicians, while
  // leaving it unset keeps them.
  if (c.technicianIds) p.technicianIds = *c.technicianIds;
  return p;
}

bool HousePhaseRecord::isBlocked() const {
  // Only the reason decides: a blockedUntil date without one does not block the phase, and a
  // reason of blanks counts as none.
  return !trimmedOrEmpty(blockedReason).empty();
}

HouseBuyItem HouseBuyItem::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HouseBuyItem HouseBuyItem::fromRow(const HouseRow& row) {
  HouseBuyItem i;
  i.id = requiredText(row, "id");
  i.houseId = requiredText(row, "house_id");
  // Called for its check alone: a row without an organization is refused, though the value is not
  // kept in the item.
  requiredText(row, "organization_id");
  i.title = optText(row, "title").value_or("");
  i.phaseId = optText(row, "phase_id");
  // A missing quantity means one piece; a stored 0 stays 0.
  i.quantity = optNumber(row, "quantity").value_or(1);
  i.unit = optText(row, "unit");
  i.store = optText(row, "store");
  i.isBought = isTrue(row, "is_bought");
  i.estimatedCost = optNumber(row, "estimated_cost");
  i.actualCost = optNumber(row, "actual_cost");
  i.partId = truncated(row, "part_id");
  i.partNumber = optText(row, "part_number");
  i.unitPrice = optNumber(row, "unit_price");
  i.purchaseRequestId = truncated(row, "purchase_request_id");
  i.source = optText(row, "source");
  return i;
}

// Builds quantity, unit, title, store in brackets and cost, in that order. Blank units and stores
// leave no gap or empty brackets.
std::string HouseBuyItem::displayLine() const {
  std::string text = editableNumberText(quantity);
  const std::string u = trimmedOrEmpty(unit);
  if (!u.empty()) text += " " + u;
  text += " " + title;
  const std::string s = trimmedOrEmpty(store);
  if (!s.empty()) text += " (" + s + ")";
  // The actual cost is shown only once the item is bought. A bought item without one shows its
  // estimate, the same choice HouseBudgetLine::rollup makes.
  const std::optional<double> cost = isBought && actualCost ? actualCost : estimatedCost;
  if (cost) text += " · " + ZivoZoreEngine::money(*cost);
  // Removes the blank that an empty title leaves at the end.
  return trimText(text);
}

HouseDrawRecord HouseDrawRecord::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HouseDrawRecord HouseDrawRecord::fromRow(const HouseRow& row) {
  HouseDrawRecord d;
  d.id = requiredText(row, "id");
  d.houseId = requiredText(row, "house_id");
  d.organizationId = requiredText(row, "organization_id");
  d.title = optText(row, "title").value_or("Draw");
  d.sortOrder = position(row, "sort_order");
  // The fraction is cut, so 33.5 becomes 33. An absent percent leaves the field as the record was
  // created.
  if (const auto p = truncated(row, "percent")) d.percent = static_cast<int>(*p);
  d.amount = optNumber(row, "amount");
  d.status = optText(row, "status").value_or("planned");
  d.dueDate = dayOf(row, "due_date");
  d.paidAt = dayOf(row, "paid_at");
  d.notes = optText(row, "notes");
  d.invoiceId = truncated(row, "invoice_id");
  return d;
}

// Each argument left empty keeps the present value, so paidAt and invoiceId can be set here but
// not cleared.
HouseDrawRecord HouseDrawRecord::copyWith(std::optional<std::string> status,
                                          std::optional<HouseDay> paid,
                                          std::optional<std::int64_t> invoice) const {
  HouseDrawRecord d = *this;
  if (status) d.status = *status;
  if (paid) d.paidAt = paid;
  if (invoice) d.invoiceId = invoice;
  return d;
}

HousePermitRecord HousePermitRecord::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HousePermitRecord HousePermitRecord::fromRow(const HouseRow& row) {
  HousePermitRecord p;
  p.id = requiredText(row, "id");
  p.houseId = requiredText(row, "house_id");
  p.organizationId = requiredText(row, "organization_id");
  p.title = optText(row, "title").value_or("Permit");
  p.number = optText(row, "number");
  p.status = optText(row, "status").value_or("needed");
  p.issuedAt = dayOf(row, "issued_at");
  p.expiresAt = dayOf(row, "expires_at");
  p.sortOrder = position(row, "sort_order");
  p.notes = optText(row, "notes");
  return p;
}

// The status is replaced in each call, the number and issue date only when given.
HousePermitRecord HousePermitRecord::copyWith(std::string s, std::optional<std::string> n,
                                              std::optional<HouseDay> issued) const {
  HousePermitRecord p = *this;
  p.status = std::move(s);
  if (n) p.number = n;
  if (issued) p.issuedAt = issued;
  return p;
}

HouseInspectionRecord HouseInspectionRecord::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HouseInspectionRecord HouseInspectionRecord::fromRow(const HouseRow& row) {
  HouseInspectionRecord i;
  i.id = requiredText(row, "id");
  i.houseId = requiredText(row, "house_id");
  i.organizationId = requiredText(row, "organization_id");
  i.title = optText(row, "title").value_or("Inspection");
  i.sortOrder = position(row, "sort_order");
  i.status = optText(row, "status").value_or("needed");
  i.scheduledDate = dayOf(row, "scheduled_date");
  i.completedAt = dayOf(row, "completed_at");
  i.inspector = optText(row, "inspector");
  i.notes = optText(row, "notes");
  return i;
}

// A new status keeps both dates unless others are passed, so completing an inspection does not
// lose its scheduled day.
HouseInspectionRecord HouseInspectionRecord::copyWith(std::string s,
                                                      std::optional<HouseDay> scheduled,
                                                      std::optional<HouseDay> completed) const {
  HouseInspectionRecord i = *this;
  i.status = std::move(s);
  if (scheduled) i.scheduledDate = scheduled;
  if (completed) i.completedAt = completed;
  return i;
}

HouseSelectionRecord HouseSelectionRecord::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HouseSelectionRecord HouseSelectionRecord::fromRow(const HouseRow& row) {
  HouseSelectionRecord s;
  s.id = requiredText(row, "id");
  s.houseId = requiredText(row, "house_id");
  s.organizationId = requiredText(row, "organization_id");
  s.category = optText(row, "category").value_or("Other");
  s.title = optText(row, "title").value_or("Selection");
  s.choice = optText(row, "choice");
  s.allowance = optNumber(row, "allowance");
  s.actualCost = optNumber(row, "actual_cost");
  s.status = optText(row, "status").value_or("pending");
  s.vendor = optText(row, "vendor");
  s.sortOrder = position(row, "sort_order");
  s.notes = optText(row, "notes");
  return s;
}

// Choice, allowance, cost and vendor survive a status change unless a new value comes with it.
HouseSelectionRecord HouseSelectionRecord::copyWith(std::string st, std::optional<std::string> ch,
                                                    std::optional<double> al,
                                                    std::optional<double> ac,
                                                    std::optional<std::string> ve) const {
  HouseSelectionRecord s = *this;
  s.status = std::move(st);
  if (ch) s.choice = ch;
  if (al) s.allowance = al;
  if (ac) s.actualCost = ac;
  if (ve) s.vendor = ve;
  return s;
}

HouseDailyLog HouseDailyLog::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HouseDailyLog HouseDailyLog::fromRow(const HouseRow& row) {
  HouseDailyLog l;
  l.id = requiredText(row, "id");
  l.houseId = requiredText(row, "house_id");
  l.organizationId = requiredText(row, "organization_id");
  // A log without a readable date is filed under the current day, so the same row can give another
  // date when it is read tomorrow.
  l.logDate = dayOf(row, "log_date").value_or(house_day::today());
  l.notes = optText(row, "notes");
  l.weather = optText(row, "weather");
  return l;
}

HousePunch HousePunch::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HousePunch HousePunch::fromRow(const HouseRow& row) {
  HousePunch p;
  p.id = requiredText(row, "id");
  p.houseId = requiredText(row, "house_id");
  p.organizationId = requiredText(row, "organization_id");
  p.title = optText(row, "title").value_or("Punch");
  // Uses the lenient reader, so a punch whose flag is missing or no boolean counts as open.
  p.isDone = isTrue(row, "is_done");
  p.sortOrder = position(row, "sort_order");
  p.notes = optText(row, "notes");
  return p;
}

HouseChangeOrder HouseChangeOrder::fromMap(const base::Json& row) {
  return fromRow(JsonHouseRow(row));
}

HouseChangeOrder HouseChangeOrder::fromRow(const HouseRow& row) {
  HouseChangeOrder c;
  c.id = requiredText(row, "id");
  c.houseId = requiredText(row, "house_id");
  c.organizationId = requiredText(row, "organization_id");
  c.title = optText(row, "title").value_or("Change order");
  c.amount = optNumber(row, "amount");
  c.status = optText(row, "status").value_or("draft");
  c.notes = optText(row, "notes");
  return c;
}

namespace {
// Sums of money are kept to the cent: 317.10 + 372.05 + 310.85 in doubles lands a hair above 1000
// and a house that spent its budget exactly would read as over it.
double toCents(double amount) { return std::round(amount * 100) / 100; }
}  // namespace

// Phase budgets make up `allocated`; phase actuals and bought items make up `spent`. An actual of
// 200, a bought item with only an estimate of 50 and an item of 30 not yet bought give 250 spent.
HouseBudgetLine HouseBudgetLine::rollup(const std::vector<HouseSpendItem>& buyItems,
                                        const std::vector<std::optional<double>>& phaseActuals,
                                        const std::vector<std::optional<double>>& phaseBudgets,
                                        std::optional<double> rehabBudget) {
  HouseBudgetLine line;
  line.budget = rehabBudget.value_or(0);
  for (const auto& b : phaseBudgets) line.allocated += b.value_or(0);
  for (const auto& a : phaseActuals) line.spent += a.value_or(0);
  for (const auto& item : buyItems)
    if (item.isBought) line.spent += item.actualCost.value_or(item.estimatedCost.value_or(0));
  // Rounding follows the loops, so it acts once on each total and not on every amount added.
  line.allocated = toCents(line.allocated);
  line.spent = toCents(line.spent);
  return line;
}

// A ratio of 1 means the budget is used up: 1500 of 1000 gives 1.5, and 2500 is held at 2. Without
// a budget there is nothing to divide by, so spending reads as 1 and none as 0.
double HouseBudgetLine::usedRatio() const {
  if (budget > 0) return std::clamp(spent / budget, 0.0, 2.0);
  return spent > 0 ? 1 : 0;
}

double HouseBudgetLine::difference() const {
  // The sign is dropped, so a caller has to compare budget and spent to know whether this is money
  // left or an overrun.
  return std::fabs(budget - spent);
}

// Takes the cost from a finished budget line, whose `spent` is already rounded. Draws count only
// when paid, while selections add to both totals whatever their status.
BuilderLedger BuilderLedger::rollup(std::optional<double> contractPrice,
                                    const HouseBudgetLine& cost, const std::vector<Draw>& draws,
                                    const std::vector<Selection>& selections) {
  BuilderLedger l;
  l.contract = contractPrice.value_or(0);
  l.cost = cost.spent;
  for (const auto& d : draws)
    if (d.paid) l.drawsPaid += d.amount.value_or(0);
  for (const auto& s : selections) {
    l.allowanceTotal += s.allowance.value_or(0);
    l.actualTotal += s.actual.value_or(0);
  }
  l.drawsPaid = toCents(l.drawsPaid);
  l.allowanceTotal = toCents(l.allowanceTotal);
  l.actualTotal = toCents(l.actualTotal);
  return l;
}

// Compares totals, so a saving on one selection offsets an overrun on another: allowances of 500
// and 300 against actual costs of 650 and 200 give 50. A total under the allowance gives 0, not a
// negative value.
double BuilderLedger::selectionOver() const {
  return actualTotal - allowanceTotal > 0 ? actualTotal - allowanceTotal : 0;
}

// Held at 1 even when more was paid than the contract says. With no contract price, a single paid
// draw already reads as fully drawn.
double BuilderLedger::drawnRatio() const {
  if (contract > 0) return std::clamp(drawsPaid / contract, 0.0, 1.0);
  return drawsPaid > 0 ? 1 : 0;
}

HouseBudgetLine HousePlanBundle::budget() const {
  std::vector<HouseSpendItem> spend;
  // The values are positional and must follow HouseSpendItem's declaration. Both costs are
  // optional doubles, so swapping them would still compile.
  for (const auto& i : buyItems) spend.push_back({i.isBought, i.estimatedCost, i.actualCost});
  std::vector<std::optional<double>> actuals, budgets;
  for (const auto& p : phases) {
    // Empty actuals and budgets are passed on as they are; rollup counts them as 0.
    actuals.push_back(p.actualCost);
    budgets.push_back(p.budget);
  }
  return HouseBudgetLine::rollup(spend, actuals, budgets, house.rehabBudget);
}

BuilderLedger HousePlanBundle::ledger() const {
  std::vector<BuilderLedger::Draw> d;
  // Only the exact status "paid" counts as money received; a paidAt date alone does not.
  for (const auto& draw : draws) d.push_back({draw.amount, draw.status == "paid"});
  std::vector<BuilderLedger::Selection> s;
  for (const auto& sel : selections) s.push_back({sel.actualCost, sel.allowance});
  // The budget is computed anew in each call, so the ledger's cost agrees with what budget()
  // returns for the same bundle.
  return BuilderLedger::rollup(house.builder.contractPrice, budget(), d, s);
}

// Changes a copy and leaves this bundle as it was. A permit whose id is not in the list is not
// added, so the copy then equals the original.
HousePlanBundle HousePlanBundle::replacePermit(const HousePermitRecord& permit) const {
  HousePlanBundle out = *this;
  for (auto& p : out.permits)
    if (p.id == permit.id) p = permit;
  return out;
}

}  // namespace app
