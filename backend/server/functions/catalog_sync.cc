/*
 * Works out when a catalog source is due, turns its feed into listings and classifies addresses,
 * using nothing but the arguments passed in. On the feed path, parseCsv or feedRows yields an
 * array of rows, and mapRows turns that array into items with the help of the source's field map
 * and a constant table of usual column names. The schedule and the address check stand apart from
 * that path. Unusable feed values mostly become null or a count of unmapped rows rather than an
 * error.
 */
#include "backend/server/functions/catalog_sync.h"

#include <cmath>
#include <cstdlib>

namespace backend::functions::catalog {
namespace {

using base::Json;

// A missing, null or non-numeric time reads as "never ran", which dueIn treats as due.
std::optional<std::int64_t> seconds(const Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return std::nullopt;
  return static_cast<std::int64_t>(it->get<double>());
}

std::string text(const Json& row, const char* key, const char* fallback) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Due when nothing ran since the slot of `period` seconds that holds `now` began.
bool dueIn(std::optional<std::int64_t> last, std::int64_t now, std::int64_t period) {
  // Slots are aligned to the epoch, not to the last run: at 10:20 the hourly slot began at 10:00,
  // so a run at 09:59 is due again and one at 10:00 is not.
  const std::int64_t slot = now - now % period;
  return !last || *last < slot;
}

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A value as text: strings as they are, numbers in their JSON form.
std::string asText(const Json& v) {
  if (v.is_string()) return trimmed(v.get<std::string>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return v.dump();
  return "";
}

// Reads a feed number that may be written as money: "$1,250.00" loses its '$' and commas and gives
// 1250. Text with anything left over, such as "12 ea", gives nullopt rather than a partial number.
std::optional<double> asNumber(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  std::string t = trimmed(v.get<std::string>());
  if (!t.empty() && t[0] == '$') t.erase(0, 1);
  std::string digits;
  for (char c : t)
    if (c != ',') digits += c;
  if (digits.empty()) return std::nullopt;
  char* end = nullptr;
  const double d = std::strtod(digits.c_str(), &end);
  // Also refuses text without a number, where strtod leaves `end` at the first character, and the
  // "inf" and "nan" that strtod accepts.
  if (*end != '\0' || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Order is priority, since fieldOf takes the first name with a non-blank value, and the match is
// case-sensitive. One column may serve two fields: PartNum fills both external_id and sku.
const std::vector<std::pair<const char*, std::vector<const char*>>>& usualNames() {
  static const std::vector<std::pair<const char*, std::vector<const char*>>> names = {
      {"external_id", {"external_id", "id", "Id", "ID", "PartNum", "sku", "SKU", "part_number"}},
      {"sku", {"sku", "SKU", "part_number", "PartNum", "partNumber"}},
      {"name", {"name", "Name", "title", "PartDescription", "description"}},
      {"description", {"description", "Description", "long_description", "PartDescription"}},
      {"category", {"category", "Category", "ProdCode", "ClassID"}},
      {"unit", {"unit", "Unit", "uom", "IUM"}},
      {"price", {"price", "Price", "UnitPrice", "list_price"}},
      {"quantity", {"quantity", "Quantity", "qty", "OnHandQty", "stock"}},
      {"image_url", {"image_url", "imageUrl", "image", "ImageURL"}},
  };
  return names;
}

// The row's value for a standard field: the mapped name when the map names one, else the first
// usual name present.
Json fieldOf(const Json& row, const Json& fieldMap, const char* field,
             const std::vector<const char*>& usual) {
  // A mapping is final: when the row lacks the mapped column the result is null, and the usual
  // names are not tried. A blank mapping counts as none.
  if (fieldMap.is_object()) {
    auto it = fieldMap.find(field);
    if (it != fieldMap.end() && it->is_string() && !trimmed(it->get<std::string>()).empty()) {
      auto v = row.find(trimmed(it->get<std::string>()));
      return v == row.end() ? Json() : *v;
    }
  }
  for (const char* name : usual) {
    auto v = row.find(name);
    if (v != row.end() && !v->is_null() && !(v->is_string() && trimmed(*v).empty())) return *v;
  }
  return Json();
}

}  // namespace

// Stateless: the caller must keep the last-run times up to date, or the same run is reported again
// on the next call.
std::vector<std::string> runsDue(const Json& s, std::int64_t now) {
  std::vector<std::string> out;
  if (s.value("sync_enabled", true) != true) return out;
  const std::int64_t hour = (now / 3600) % 24;
  const std::int64_t weekday = ((now / 86400) + 3) % 7;  // 0 = Monday; the epoch was a Thursday
  const auto atHour = [&] {
    auto it = s.find("sync_hour_utc");
    return it != s.end() && it->is_number() ? it->get<std::int64_t>() : 7;
  }();
  const std::string full = text(s, "full_sync_frequency", "daily");
  const auto lastFull = seconds(s, "last_full_sync_at");
  bool fullDue = false;
  if (full == "hourly") fullDue = dueIn(lastFull, now, 3600);
  // The daily run compares with an hour slot, not a day: the hour test already limits it to one
  // hour a day, and the slot stops a second run within that hour. At 07:30 a run from 07:01 blocks
  // it; the next day at 07:00 it is due again. If no call falls within that hour, the day is
  // passed over.
  if (full == "daily") fullDue = hour == atHour && dueIn(lastFull, now, 3600);
  if (full == "weekly") fullDue = weekday == 0 && hour == atHour && dueIn(lastFull, now, 3600);
  if (fullDue) {
    out.push_back("full");
    return out;
  }
  const std::string changes = text(s, "changes_sync_frequency", "hourly");
  const auto lastChanges = seconds(s, "last_changes_sync_at");
  // An unlisted frequency such as "manual" gives 0, which turns changes runs off. The others are
  // slots from the epoch, so "daily" turns over at midnight UTC.
  const std::int64_t period = changes == "every_15m"  ? 900
                              : changes == "hourly"   ? 3600
                              : changes == "every_6h" ? 6 * 3600
                              : changes == "daily"    ? 86400
                                                      : 0;
  if (period > 0 && dueIn(lastChanges, now, period)) out.push_back("changes");
  return out;
}

Json parseCsv(const std::string& text) {
  // Starts with one open record; cells are appended to the last one, and each line end outside
  // quotes opens another.
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote inside quotes is one literal quote. This must be tested before the closing
      // quote, or "" would end the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      records.back().push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // CRLF is one line end; the '\n' is skipped so that it does not open an extra record.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      records.back().push_back(std::move(field));
      field.clear();
      records.emplace_back();
    } else {
      field += c;
      any = true;
    }
  }
  // Stores the last cell when the text ends without a line break. After a final line break this
  // may add one blank cell, which the filter below removes.
  if (!field.empty() || any) records.back().push_back(std::move(field));
  // Drops blank lines before the header is taken, so leading blank lines do no harm. In a
  // one-column file, a row with a blank cell goes too.
  std::erase_if(
      records, [](const auto& r) { return r.empty() || (r.size() == 1 && trimmed(r[0]).empty()); });
  Json rows = Json::array();
  if (records.empty()) return rows;
  const auto& header = records[0];
  for (std::size_t r = 1; r < records.size(); ++r) {
    Json row = Json::object();
    // A short row simply lacks the later keys, and cells beyond the header are dropped.
    for (std::size_t c = 0; c < header.size() && c < records[r].size(); ++c)
      row[trimmed(header[c])] = records[r][c];
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<Json> feedRows(const Json& feed) {
  if (feed.is_array()) return feed;
  if (!feed.is_object()) return std::nullopt;
  for (const char* key : {"value", "items", "data", "results", "parts", "products"}) {
    auto it = feed.find(key);
    if (it != feed.end() && it->is_array()) return *it;
  }
  return std::nullopt;
}

Mapped mapRows(const Json& rows, const Json& fieldMap, double markupPercent,
               const std::optional<std::string>& defaultCategory) {
  Mapped out;
  for (const Json& row : rows) {
    if (!row.is_object()) {
      ++out.unmapped;
      continue;
    }
    // Hidden rows are skipped before the id and name checks and are not counted as unmapped.
    if (auto include = row.find("include");
        include != row.end() && (*include == false || *include == "false"))
      continue;
    Json values = Json::object();
    for (const auto& [field, usual] : usualNames())
      values[field] = fieldOf(row, fieldMap, field, usual);
    std::string id = asText(values["external_id"]);
    const std::string sku = asText(values["sku"]);
    // The part number stands in for a missing id, so a row needs only one of the two.
    if (id.empty()) id = sku;
    const std::string name = asText(values["name"]);
    if (id.empty() || name.empty()) {
      ++out.unmapped;
      continue;
    }
    const auto price = asNumber(values["price"]);
    const auto quantity = asNumber(values["quantity"]);
    std::string category = asText(values["category"]);
    if (category.empty() && defaultCategory) category = *defaultCategory;
    // Absent values are stored as null, so each item has the same nine keys. The price becomes
    // cents and gains the markup in one step: 9.99 at 15 percent is 9.99 * 115 = 1148.85, rounded
    // to 1149. A price that is zero, negative or unreadable is null, while a quantity of 0 is
    // kept.
    out.items.push_back(
        {{"external_id", id},
         {"sku", sku.empty() ? Json() : Json(sku)},
         {"name", name},
         {"description",
          asText(values["description"]).empty() ? Json() : Json(asText(values["description"]))},
         {"category", category.empty() ? Json() : Json(category)},
         {"unit", asText(values["unit"]).empty() ? Json() : Json(asText(values["unit"]))},
         {"price_cents", price && *price > 0 ? Json(static_cast<std::int64_t>(
                                                   std::llround(*price * (100 + markupPercent))))
                                             : Json()},
         {"quantity", quantity ? Json(*quantity) : Json()},
         {"image_url",
          asText(values["image_url"]).empty() ? Json() : Json(asText(values["image_url"]))}});
  }
  return out;
}

bool isInternalAddress(const unsigned char (&b)[16]) {
  bool mapped = true;
  for (int i = 0; i < 10; ++i) mapped = mapped && b[i] == 0;
  mapped = mapped && b[10] == 0xff && b[11] == 0xff;
  if (mapped) {
    const unsigned char a = b[12], c = b[13];
    // The masks keep the top bits of the second byte: 172.16 to 172.31 and 100.64 to 100.127
    // match. From 224 up, multicast and the reserved range with broadcast are included.
    return a == 0 || a == 10 || a == 127 || (a == 169 && c == 254) ||
           (a == 172 && (c & 0xf0) == 16) || (a == 192 && c == 168) ||
           (a == 100 && (c & 0xc0) == 64) || a >= 224;
  }
  bool zero = true;
  for (int i = 0; i < 15; ++i) zero = zero && b[i] == 0;
  if (zero && (b[15] == 0 || b[15] == 1)) return true;     // :: and ::1
  if ((b[0] & 0xfe) == 0xfc) return true;                  // fc00::/7
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;  // fe80::/10
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return true;  // fec0::/10
  return b[0] == 0xff;                                     // multicast
}

}  // namespace backend::functions::catalog
