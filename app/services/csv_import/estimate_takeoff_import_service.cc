/*
 * Turns CSV text into one line per data row, matched to catalog parts by number. The part numbers
 * of the rows are gathered first and looked up together in chunks; the answers are merged into one
 * index, and only then are the lines built, in row order. The lookup is a function given to the
 * constructor, so the same code runs on the backend or on a catalog held in memory. A row's
 * problem becomes an error on its line, while a failed query fails the whole call.
 */
#include "app/services/csv_import/estimate_takeoff_import_service.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/engineering/zoziv_csv.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

// Earlier names win when a row fills several of these columns: with both part_number and
// mfg_part_number given, the first is used and the other is not tried.
const std::vector<std::string_view> kPartNumberKeys = {"part_number", "part", "sku", "item",
                                                       "mfg_part_number"};
const std::vector<std::string_view> kQuantityKeys = {"qty", "quantity", "qty_required"};
const std::vector<std::string_view> kPriceKeys = {"unit_price", "price", "sell"};
const std::vector<std::string_view> kDescriptionKeys = {"description", "desc", "name"};

constexpr const char* kMissingPartNumber = "Missing part_number";
constexpr const char* kQuantityNotPositive = "Quantity must be > 0";
constexpr const char* kNotInCatalog = "Part not in catalog";

// "$1,200" reads as 1200.
std::optional<Money> amountOf(const std::optional<std::string>& text) {
  // Missing and unreadable text both end as no value, and the caller decides what that means: a
  // quantity becomes 0, a price stays empty. A minus sign is kept, so a negative quantity reaches
  // the check for it.
  if (!text) return std::nullopt;
  std::string digits;
  digits.reserve(text->size());
  for (const char c : *text)
    if (c != '$' && c != ',') digits += c;
  return Money::parse(trimText(digits));
}

// Gives "" for a missing or blank number, which indexPartsByNumber skips, so parts without a
// number never share a key.
std::string indexKey(const std::optional<std::string>& number) {
  return number ? toLowerText(trimText(*number)) : std::string();
}

// The parameters are taken by value because this is a coroutine: they must stay alive in its frame
// after the caller's own variables are gone.
base::Future<std::vector<PartsRow>> backendLookup(std::string column,
                                                  std::vector<std::string> values) {
  std::vector<base::Json> list(values.begin(), values.end());
  auto query = SupaLoom::client()->from("parts");
  query.select("*");
  // A member of several organizations prices from the catalog of the one they work in.
  if (const auto org = AuthService::instance().currentOrganizationId())
    query.eq("organization_id", *org);
  query.in(column, list);
  // Keyset pages need no count of the matches, and no number can be cut off by the row cap.
  const auto rows = co_await query.listByKeys({"id"});
  std::vector<PartsRow> parts;
  parts.reserve(rows.size());
  for (const auto& row : rows) parts.emplace_back(row);
  co_return parts;
}

}  // namespace

// The query compares exactly, so these spellings are the only leeway in case. "jkl-4" asks for
// "jkl-4" and "JKL-4" and does not find a stored "Jkl-4".
std::vector<std::string> takeoffLookupVariants(const std::vector<std::string>& partNumbers) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string text) {
    if (seen.insert(text).second) out.push_back(std::move(text));
  };
  for (const auto& number : partNumbers) {
    std::string trimmed = trimText(number);
    if (trimmed.empty()) continue;
    std::string lower = toLowerText(trimmed);
    std::string upper = toUpperText(trimmed);
    // The typed spelling is moved away only here, after the lower- and upper-case forms have been
    // made from it.
    add(std::move(trimmed));
    add(std::move(lower));
    add(std::move(upper));
  }
  return out;
}

// Two passes, so that a part's own number beats another part's maker's number wherever the two
// stand in the list. Among equal part numbers the last one wins, among equal maker's numbers the
// first.
void indexPartsByNumber(const std::vector<PartsRow>& parts, TakeoffPartIndex& index) {
  for (const auto& part : parts) {
    std::string key = indexKey(part.partNumber());
    // Replacing matters across calls too: a maker's number indexed from an earlier chunk gives way
    // to a part number found in a later one.
    if (!key.empty()) index.insert_or_assign(std::move(key), part);
  }
  for (const auto& part : parts) {
    std::string key = indexKey(part.mfgPartNumber());
    if (!key.empty()) index.try_emplace(std::move(key), part);
  }
}

EstimateTakeoffImportService& EstimateTakeoffImportService::instance() {
  static EstimateTakeoffImportService service(backendLookup);
  return service;
}

EstimateTakeoffImportService::EstimateTakeoffImportService(PartsLookup lookup)
    : lookup_(std::move(lookup)) {}

// The coroutine uses lookup_ through this, so the service must outlive the future it returns.
base::Future<TakeoffPartIndex> EstimateTakeoffImportService::_lookupParts(
    std::vector<std::string> partNumbers) {
  TakeoffPartIndex index;
  const auto variants = takeoffLookupVariants(partNumbers);
  // A few chunks are asked for at once, so the answers overlap on the wire; they are indexed in
  // chunk order, each chunk's part numbers before its makers' numbers.
  std::deque<base::Future<std::vector<PartsRow>>> inFlight;
  std::size_t next = 0;
  // Asks for the next chunk as a pair, part numbers and then maker's numbers. The loop below
  // relies on the queue holding such pairs in this order.
  const auto ask = [&] {
    const std::size_t end = std::min(variants.size(), next + kLookupChunk);
    std::vector<std::string> chunk(variants.begin() + next, variants.begin() + end);
    next = end;
    inFlight.push_back(lookup_("part_number", chunk));
    inFlight.push_back(lookup_("mfg_part_number", std::move(chunk)));
  };
  while (next < variants.size() && inFlight.size() < 2 * kChunksInFlight) ask();
  // After a failure the reads already asked for are let finish, so none is left unobserved.
  std::exception_ptr failure;
  // Answers are taken oldest first, whichever arrives first, so the index does not depend on
  // timing. Only the first failure is kept, and rows that come after it are dropped.
  while (!inFlight.empty()) {
    auto answer = std::move(inFlight.front());
    inFlight.pop_front();
    try {
      auto rows = co_await answer;
      if (!failure) indexPartsByNumber(rows, index);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    // An even count means both answers of the oldest chunk are in, so one new chunk may start. Six
    // queries fall to five and then four, and the new pair brings them back to six.
    if (!failure && inFlight.size() % 2 == 0 && next < variants.size()) ask();
  }
  if (failure) std::rethrow_exception(failure);
  co_return index;
}

base::Future<std::vector<TakeoffImportLine>> EstimateTakeoffImportService::resolveCsv(
    std::string text) {
  const auto rows = ZozivCsv::parse(text);
  std::vector<TakeoffImportLine> lines;
  // Returns before the lookup, so text without data rows costs no query.
  if (rows.empty()) co_return lines;
  std::vector<std::string> numbers;
  numbers.reserve(rows.size());
  // A row without a number still adds "", which keeps numbers[i] matched to rows[i]. The empty
  // texts are dropped when the variants are made.
  for (const auto& row : rows)
    numbers.push_back(ZozivCsv::first(row, kPartNumberKeys).value_or(""));
  const TakeoffPartIndex index = co_await _lookupParts(numbers);

  lines.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    TakeoffImportLine line;
    line.partNumber = numbers[i];
    // An absent or unreadable quantity becomes 0 and is then reported by the same check as a zero
    // or negative one.
    line.quantity = amountOf(ZozivCsv::first(row, kQuantityKeys)).value_or(Money());
    const auto description = ZozivCsv::first(row, kDescriptionKeys);
    // The order of the checks decides which single reason a line shows: a missing number first,
    // then the quantity, then the catalog. The first two leave the unit price empty.
    if (line.partNumber.empty()) {
      line.description = description.value_or("");
      line.error = kMissingPartNumber;
    } else if (line.quantity <= Money()) {
      line.description = description.value_or("");
      line.error = kQuantityNotPositive;
    } else if (auto found = index.find(toLowerText(line.partNumber)); found == index.end()) {
      line.description = description.value_or("");
      // The row's price is kept although no part was found, so "$1,200" on an unknown number still
      // gives 1200.
      line.unitPrice = amountOf(ZozivCsv::first(row, kPriceKeys));
      line.error = kNotInCatalog;
    } else {
      line.part = found->second;
      line.unitPrice = amountOf(ZozivCsv::first(row, kPriceKeys));
      // The row's own description comes first, then the catalog's unless it is blank, and last the
      // part number as typed, so a matched line has something to show.
      const auto stored = found->second.description();
      if (description) {
        line.description = *description;
      } else if (stored && !trimText(*stored).empty()) {
        line.description = *stored;
      } else {
        line.description = line.partNumber;
      }
    }
    lines.push_back(std::move(line));
  }
  co_return lines;
}

}  // namespace app
