/*
 * Reads resources from loosely typed JSON, writes them back, and counts and merges lists of them.
 * Both readers go through make(), which refuses an entry without a readable id, a name and a type,
 * so callers get a complete resource or none. Names and types are trimmed on the way in, which
 * lets the type checks compare exact text.
 */
#include "app/services/resources/assigned_resource.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>

namespace app {

std::string trimmedText(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string resourceTextOf(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

std::optional<std::int64_t> resourceIntOf(const base::Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_float()) {
    // Truncating comes first, so 7.9 reads as 7 and -7.9 as -7. Infinity and NaN are refused
    // before the cast, which would be undefined for them.
    double d = std::trunc(value.get<double>());
    // Outside the 64-bit range a truncated number is no id.
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (value.is_null()) return std::nullopt;
  std::string t = trimmedText(resourceTextOf(value));
  // from_chars accepts a minus but no plus, so a leading plus is removed by hand. A digit must
  // follow it: "+5" reads as 5, "+-5" gives none.
  const bool plus = !t.empty() && t[0] == '+';
  if (plus) t.erase(0, 1);
  if (t.empty() || (plus && !std::isdigit(static_cast<unsigned char>(t[0])))) return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // The whole text must be used up, so "12a" and "1.5" give none, as does a number too large for
  // 64 bits.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return out;
}

namespace {

// typeValue may be null when the entry has no type; the empty type is then refused like a blank
// one.
std::optional<AssignedResource> make(const base::Json& map, const base::Json* typeValue) {
  AssignedResource r;
  auto id = map.contains("id") ? resourceIntOf(map["id"]) : std::nullopt;
  if (!id) return std::nullopt;
  r.id = *id;
  r.name = map.contains("name") ? trimmedText(resourceTextOf(map["name"])) : "";
  r.type = typeValue ? trimmedText(resourceTextOf(*typeValue)) : "";
  if (r.name.empty() || r.type.empty()) return std::nullopt;
  return r;
}

const base::Json* member(const base::Json& map, const char* key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

}  // namespace

std::optional<AssignedResource> AssignedResource::fromJson(const base::Json& value) {
  if (!value.is_object()) return std::nullopt;
  return make(value, member(value, "type"));
}

std::optional<AssignedResource> AssignedResource::fromResourceRow(const base::Json& row) {
  if (!row.is_object()) return std::nullopt;
  const base::Json* type = member(row, "resource_type");
  // A null "resource_type" counts as missing, but a blank one does not: it is kept and the row is
  // refused, whatever "type" says.
  if (!type || type->is_null()) type = member(row, "type");
  return make(row, type);
}

base::Json AssignedResource::toJson() const {
  base::Json j = base::Json::object();
  j["id"] = id;
  j["name"] = name;
  j["type"] = type;
  return j;
}

std::string AssignedResource::countLabel(const std::vector<AssignedResource>& resources) {
  int stations = 0, tools = 0, trucks = 0, technicians = 0;
  for (const auto& r : resources) {
    // Work stations are tested first because isBookableResource() is true for them too; otherwise
    // they would be counted as tools.
    if (r.type == "workstation")
      ++stations;
    else if (r.isBookableResource())
      ++tools;
    else if (r.isTruck())
      ++trucks;
    else if (r.isTechnician())
      ++technicians;
  }
  std::string out;
  // Zero counts are skipped and the comma goes in only after earlier text, so 0 stations, 2 tools
  // and 1 truck give "2 tools, 1 truck".
  auto phrase = [&](int n, const char* one, const char* many) {
    if (n == 0) return;
    if (!out.empty()) out += ", ";
    out += std::to_string(n) + " " + (n == 1 ? one : many);
  };
  phrase(stations, "work station", "work stations");
  phrase(tools, "tool", "tools");
  phrase(trucks, "truck", "trucks");
  phrase(technicians, "technician", "technicians");
  return out;
}

std::vector<AssignedResource> AssignedResource::mergeJobLists(
    const std::vector<AssignedResource>& capacity, const std::vector<AssignedResource>& trucks,
    const std::vector<AssignedResource>& local) {
  std::vector<AssignedResource> out;
  // Appends the entries that pass and tells whether there were any. A capacity list holding only
  // technicians therefore adds nothing, and the local bookable ones are used instead.
  auto take = [&](const std::vector<AssignedResource>& from, auto keep) {
    std::size_t before = out.size();
    for (const auto& r : from)
      if (keep(r)) out.push_back(r);
    return out.size() > before;
  };
  auto bookable = [](const AssignedResource& r) { return r.isBookableResource(); };
  auto truck = [](const AssignedResource& r) { return r.isTruck(); };
  if (!take(capacity, bookable)) take(local, bookable);
  if (!take(trucks, truck)) take(local, truck);
  take(local, [](const AssignedResource& r) { return r.isTechnician(); });
  return out;
}

std::size_t AssignedResourceHash::operator()(const AssignedResource& r) const {
  std::size_t h = std::hash<std::int64_t>{}(r.id);
  // Covers the same three fields as operator==, so equal resources hash alike. Multiplying between
  // steps makes the order of name and type count.
  for (const auto* s : {&r.name, &r.type}) h = h * 1000003u ^ std::hash<std::string>{}(*s);
  return h;
}

}  // namespace app
