#include "app/wexloom/nav/serialization_util.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <stdexcept>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/sqlite_row.h"
#include "app/backend/supabase/database/supabase_data_row.h"
#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/lat_lng.h"
#include "app/wexloom/nav/css_color.h"
#include "app/wexloom/wx_place.h"
#include "app/wexloom/wx_uploaded_file.h"
#include "base/debug_log.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/geometry.h"

namespace app {
namespace {

using Ordered = nlohmann::ordered_json;

// The widest instant a date-time holds, in milliseconds either side of the epoch.
constexpr std::int64_t kMaxEpochMillis = 8'640'000'000'000'000;

// One row class that a row parameter can be rebuilt as.
struct RowClass {
  const std::type_info* type;
  // Builds the row from a parameter's text; throws when it is not a JSON object.
  std::function<std::any(std::string_view)> make;
  std::function<std::any(std::vector<std::any>&)> list;
  std::function<const SupabaseDataRow*(const std::any&)> asBackendRow;
  std::function<const SqliteRow*(const std::any&)> localRow;
};

template <typename T>
std::any listOf(std::vector<std::any>& items) {
  std::vector<T> out;
  out.reserve(items.size());
  for (auto& item : items) out.push_back(std::any_cast<T&&>(std::move(item)));
  return out;
}

template <typename J>
J jsonObject(std::string_view text) {
  auto j = J::parse(text);
  if (!j.is_object()) throw std::invalid_argument("a row is not a JSON object");
  return j;
}

template <typename Row>
RowClass backendRow() {
  return {
      &typeid(Row),
      [](std::string_view text) -> std::any { return Row(jsonObject<base::Json>(text)); },
      &listOf<Row>,
      [](const std::any& value) -> const SupabaseDataRow* { return std::any_cast<Row>(&value); },
      nullptr};
}

sqlite::Row localRowFromJson(const Ordered& data);

template <typename Row>
RowClass localRow() {
  return {&typeid(Row),
          [](std::string_view text) -> std::any {
            return Row(localRowFromJson(jsonObject<Ordered>(text)));
          },
          &listOf<Row>, nullptr,
          [](const std::any& value) -> const SqliteRow* { return std::any_cast<Row>(&value); }};
}

const std::vector<RowClass>& backendRowClasses() {
  static const std::vector<RowClass> classes = {
      backendRow<ApprovedSuppliersRow>(),
      backendRow<BomTemplatesRow>(),
      backendRow<ChangeOrdersRow>(),
      backendRow<ClientContactsRow>(),
      backendRow<ClientsRow>(),
      backendRow<InvoiceRemindersRow>(),
      backendRow<InvoicesRow>(),
      backendRow<JobRow>(),
      backendRow<JobImagesRow>(),
      backendRow<JobIntervalsRow>(),
      backendRow<JobPartsRow>(),
      backendRow<JobSessionsRow>(),
      backendRow<JobTechniciansRow>(),
      backendRow<JobsRow>(),
      backendRow<PartLocationsRow>(),
      backendRow<PartSuppliersRow>(),
      backendRow<PartsRow>(),
      backendRow<PaymentsRow>(),
      backendRow<PurchaseHistoryRow>(),
      backendRow<SupplierRow>(),
      backendRow<TechniciansRow>(),
  };
  return classes;
}

const std::vector<RowClass>& localRowClasses() {
  static const std::vector<RowClass> classes = {
      localRow<GetClientsRow>(),     localRow<GetClientRow>(),
      localRow<GetPartsRow>(),       localRow<GetPartRow>(),
      localRow<GetJobsRow>(),        localRow<GetJobRow>(),
      localRow<GetJobSessionsRow>(), localRow<GetUnsyncedClientsRow>(),
      localRow<CurrentJobRow>(),     localRow<SumTechJobSessionsRow>(),
      localRow<GetJobsCopyRow>(),
  };
  return classes;
}

const RowClass& rowClassFor(ParamType type, const std::type_info* wanted) {
  const auto& classes =
      type == ParamType::SupabaseDataRow ? backendRowClasses() : localRowClasses();
  if (wanted) {
    for (const auto& c : classes)
      if (*c.type == *wanted) return c;
  }
  throw std::invalid_argument(std::string("no row class ") + (wanted ? wanted->name() : "given") +
                              " to read the parameter as");
}

[[noreturn]] void wrongValue(const char* expected) {
  throw std::invalid_argument(std::string("the value is not a ") + expected);
}

template <typename T>
const T& valueAs(const std::any& value, const char* expected) {
  auto* v = std::any_cast<T>(&value);
  if (!v) wrongValue(expected);
  return *v;
}

std::optional<std::string> textOf(const std::any& value) {
  if (auto* s = std::any_cast<std::string>(&value)) return *s;
  if (auto* s = std::any_cast<std::string_view>(&value)) return std::string(*s);
  if (auto* s = std::any_cast<const char*>(&value)) return std::string(*s);
  if (auto* s = std::any_cast<char*>(&value)) return std::string(*s);
  return std::nullopt;
}

template <typename... Ts>
std::optional<std::string> integralText(const std::any& value) {
  std::optional<std::string> out;
  auto tryOne = [&](auto* p) {
    if (!out && p) out = std::to_string(*p);
  };
  (tryOne(std::any_cast<Ts>(&value)), ...);
  return out;
}

// Numbers in their own text form, whatever the type asked for.
std::string numberText(const std::any& value) {
  if (auto* b = std::any_cast<bool>(&value)) return *b ? "true" : "false";
  if (auto t = integralText<int, long, long long, unsigned, unsigned long, unsigned long long,
                            short, unsigned short, signed char, unsigned char>(value))
    return *t;
  if (auto* d = std::any_cast<double>(&value)) return realToText(*d);
  if (auto* f = std::any_cast<float>(&value)) return realToText(*f);
  if (auto* d = std::any_cast<long double>(&value)) return realToText(static_cast<double>(*d));
  if (auto t = textOf(value)) return *t;
  wrongValue("number");
}

std::string dateTimeText(const base::DateTime& d) {
  return (d.isUtc() ? "u" : "l") + std::to_string(d.millisecondsSinceEpoch());
}

base::Json localValueJson(const sqlite::Value& v) {
  if (v.isInteger()) return v.asInteger();
  if (v.isReal()) return v.asReal();
  if (v.isText()) return v.asText();
  if (v.isBlob()) return v.asBlob().bytes;
  return nullptr;
}

std::string localRowText(const SqliteRow& row) {
  Ordered out = Ordered::object();
  const auto& columns = row.data.columns();
  const auto& values = row.data.values();
  for (std::size_t i = 0; i < values.size() && i < columns.size(); ++i)
    out[columns[i]] = Ordered(localValueJson(values[i]));
  return out.dump();
}

std::string serializeOne(const std::any& value, ParamType type) {
  switch (type) {
    case ParamType::Int:
    case ParamType::Double:
      return numberText(value);
    case ParamType::String:
      if (auto t = textOf(value)) return *t;
      wrongValue("text");
    case ParamType::Bool:
      return valueAs<bool>(value, "bool") ? "true" : "false";
    case ParamType::DateTime:
      return dateTimeText(valueAs<base::DateTime>(value, "DateTime"));
    case ParamType::DateTimeRange: {
      const auto& range = valueAs<DateTimeRange>(value, "DateTimeRange");
      return dateTimeText(range.start) + "|" + dateTimeText(range.end);
    }
    case ParamType::LatLng:
      return valueAs<LatLng>(value, "LatLng").serialize();
    case ParamType::Color:
      return cssHexColor(valueAs<ui::Color>(value, "Color"));
    case ParamType::WxPlace: {
      const auto& place = valueAs<WxPlace>(value, "WxPlace");
      Ordered j = Ordered::object();
      j["latLng"] = place.latLng.serialize();
      j["name"] = place.name;
      j["address"] = place.address;
      j["city"] = place.city;
      j["state"] = place.state;
      j["country"] = place.country;
      j["zipCode"] = place.zipCode;
      return j.dump();
    }
    case ParamType::WxUploadedFile:
      return valueAs<WxUploadedFile>(value, "WxUploadedFile").serialize();
    case ParamType::Json:
      return valueAs<base::Json>(value, "JSON value").dump();
    case ParamType::SupabaseDataRow:
      for (const auto& c : backendRowClasses())
        if (auto* row = c.asBackendRow(value)) return row->data().dump();
      wrongValue("backend row of a known class");
    case ParamType::SqliteRow:
      for (const auto& c : localRowClasses())
        if (auto* row = c.localRow(value)) return localRowText(*row);
      wrongValue("local row of a known class");
  }
  throw std::logic_error("unreachable");
}

template <typename F>
std::optional<std::string> writeGuarded(F&& write) {
  try {
    return write();
  } catch (...) {
    base::debugConsole("Error serializing parameter: " +
                       base::describeError(std::current_exception()));
    return std::nullopt;
  }
}

bool knownType(ParamType type) {
  return static_cast<int>(type) >= static_cast<int>(ParamType::Int) &&
         static_cast<int>(type) <= static_cast<int>(ParamType::SqliteRow);
}

// ---- reading ----

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return out;
}

std::optional<double> decimalNumber(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (body == "Infinity") {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), out);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return negative ? -out : out;
}

std::optional<base::DateTime> readDateTime(std::string_view text) {
  bool utc = false;
  if (!text.empty() && (text.front() == 'u' || text.front() == 'l')) {
    utc = text.front() == 'u';
    text.remove_prefix(1);
  }
  auto millis = wholeNumber(text);
  if (!millis) return std::nullopt;
  if (*millis > kMaxEpochMillis || *millis < -kMaxEpochMillis)
    throw std::out_of_range("point in time out of range: " + std::to_string(*millis));
  return base::DateTime::fromMillisecondsSinceEpoch(*millis, utc);
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::optional<LatLng> readLatLng(std::string_view text) {
  auto parts = split(text, ',');
  if (parts.size() != 2) return std::nullopt;
  auto coordinate = [](std::string_view part) {
    auto v = decimalNumber(trimText(part));
    if (!v) throw std::invalid_argument("not a coordinate: " + std::string(part));
    return *v;
  };
  double lat = coordinate(parts[0]);
  return LatLng(lat, coordinate(parts[1]));
}

std::string placeText(const base::Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  if (!it->is_string()) throw std::invalid_argument(std::string(key) + " is not text");
  return it->get<std::string>();
}

WxPlace readPlace(std::string_view text) {
  auto j = base::Json::parse(text);
  if (!j.is_object()) throw std::invalid_argument("a place is not a JSON object");
  WxPlace place;
  if (auto it = j.find("latLng"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) throw std::invalid_argument("latLng is not text");
    auto point = readLatLng(it->get<std::string>());
    if (!point) throw std::invalid_argument("latLng is no point: " + it->get<std::string>());
    place.latLng = *point;
  }
  place.name = placeText(j, "name");
  place.address = placeText(j, "address");
  place.city = placeText(j, "city");
  place.state = placeText(j, "state");
  place.country = placeText(j, "country");
  place.zipCode = placeText(j, "zipCode");
  return place;
}

sqlite::Value localValue(const std::string& column, const Ordered& v) {
  if (v.is_null()) return nullptr;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw std::out_of_range("column " + column + " holds a number too large");
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  // A blob is written as its byte values.
  if (v.is_array()) {
    sqlite::Blob blob;
    bool bytes = true;
    for (const auto& b : v) {
      if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
        bytes = false;
        break;
      }
      blob.bytes.push_back(static_cast<std::uint8_t>(b.get<int>()));
    }
    if (bytes) return blob;
  }
  return v.dump();
}

// Read with the order kept, so the row's columns stay as they were written.
sqlite::Row localRowFromJson(const Ordered& data) {
  sqlite::ColumnValues pairs;
  for (const auto& [column, value] : data.items())
    pairs.emplace_back(column, localValue(column, value));
  return sqlite::Row(pairs);
}

template <typename T>
std::any some(std::optional<T> v) {
  if (!v) return {};
  return std::move(*v);
}

std::any readOne(std::string_view text, ParamType type, const std::type_info* rowClass) {
  switch (type) {
    case ParamType::Int:
      return some(wholeNumber(text));
    case ParamType::Double:
      return some(decimalNumber(text));
    case ParamType::String:
      return std::string(text);
    case ParamType::Bool:
      return text == "true";
    case ParamType::DateTime:
      if (text.empty()) return {};
      return some(readDateTime(text));
    case ParamType::DateTimeRange: {
      auto parts = split(text, '|');
      if (parts.size() != 2) return {};
      auto start = readDateTime(parts[0]);
      auto end = readDateTime(parts[1]);
      if (!start || !end) return {};
      return DateTimeRange{*start, *end};
    }
    case ParamType::LatLng:
      return some(readLatLng(text));
    case ParamType::Color:
      return parseCssColor(text);
    case ParamType::WxPlace:
      return readPlace(text);
    case ParamType::WxUploadedFile:
      return WxUploadedFile::deserialize(text);
    case ParamType::Json:
      return base::Json::parse(text);
    case ParamType::SupabaseDataRow:
    case ParamType::SqliteRow:
      return rowClassFor(type, rowClass).make(text);
  }
  return {};
}

std::any typedList(ParamType type, std::vector<std::any>& items, const RowClass* rows) {
  switch (type) {
    case ParamType::Int:
      return listOf<std::int64_t>(items);
    case ParamType::Double:
      return listOf<double>(items);
    case ParamType::String:
      return listOf<std::string>(items);
    case ParamType::Bool:
      return listOf<bool>(items);
    case ParamType::DateTime:
      return listOf<base::DateTime>(items);
    case ParamType::DateTimeRange:
      return listOf<DateTimeRange>(items);
    case ParamType::LatLng:
      return listOf<LatLng>(items);
    case ParamType::Color:
      return listOf<ui::Color>(items);
    case ParamType::WxPlace:
      return listOf<WxPlace>(items);
    case ParamType::WxUploadedFile:
      return listOf<WxUploadedFile>(items);
    case ParamType::Json:
      return listOf<base::Json>(items);
    case ParamType::SupabaseDataRow:
    case ParamType::SqliteRow:
      return rows->list(items);
  }
  return {};
}

std::any readList(std::string_view text, ParamType type, const std::type_info* rowClass) {
  auto values = base::Json::parse(text);
  if (!values.is_array() || values.empty()) return {};
  const RowClass* rows = nullptr;
  if (type == ParamType::SupabaseDataRow || type == ParamType::SqliteRow)
    rows = &rowClassFor(type, rowClass);
  std::vector<std::any> items;
  for (const auto& element : values) {
    if (!element.is_string()) continue;
    std::any item = deserializeParam(element.get<std::string>(), type, false, rowClass);
    if (item.has_value()) items.push_back(std::move(item));
  }
  return typedList(type, items, rows);
}

}  // namespace

std::optional<std::string> serializeParam(const std::any& value, ParamType type) {
  if (!value.has_value() || !knownType(type)) return std::nullopt;
  return writeGuarded([&] { return serializeOne(value, type); });
}

std::optional<std::string> serializeParam(const SupabaseDataRow& row, ParamType type) {
  return writeGuarded([&] {
    if (type != ParamType::SupabaseDataRow) wrongValue("row of that type");
    return row.data().dump();
  });
}

std::optional<std::string> serializeParam(const SqliteRow& row, ParamType type) {
  return writeGuarded([&] {
    if (type != ParamType::SqliteRow) wrongValue("row of that type");
    return localRowText(row);
  });
}

std::any deserializeParam(std::string_view text, ParamType type, bool isList,
                          const std::type_info* rowClass) {
  if (!knownType(type)) return {};
  try {
    return isList ? readList(text, type, rowClass) : readOne(text, type, rowClass);
  } catch (...) {
    base::debugConsole("Error deserializing parameter: " +
                       base::describeError(std::current_exception()));
    return {};
  }
}

std::vector<std::pair<std::string, std::string>> withoutNulls(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& params) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : params) {
    if (value) out.emplace_back(name, *value);
  }
  return out;
}

}  // namespace app
