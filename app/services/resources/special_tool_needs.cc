/*
 * Converts special tool needs to stored JSON and to a bulleted text block inside free-form notes,
 * and reads both forms back, dropping entries without a name. The same heading, bullet and
 * separator constants write and parse the text, so merging strips the old block before appending a
 * fresh one. Company tools are joined to their resources by tool id, once to build searchable
 * picker choices and once to plan which resources to create, rename or retype. The functions only
 * return new values; applying a plan or saving notes is left to the caller.
 */
#include "app/services/resources/special_tool_needs.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "app/utils/unicode_text.h"

namespace app {
namespace {

// Written blocks are found again by these exact texts. Changing one leaves blocks already in notes
// unrecognised, so a merge would add a second block beside the old one.
constexpr const char* kHeading = "Special tools:";
constexpr const char* kBullet = "\u2022";
constexpr const char* kRentedSeparator = " \u00b7 rented from ";

// Empty pieces are kept: "a\n" gives "a" and "", and empty text gives one empty line, so blank
// lines survive a later join.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Trailing white space cut, as the block is written.
std::string rightTrimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// The field is public and may hold only spaces, which counts as not rented.
bool SpecialToolNeed::isRented() const {
  return rentedFrom && !trimmedText(*rentedFrom).empty();
}

std::optional<SpecialToolNeed> SpecialToolNeed::fromJson(const base::Json& value) {
  if (!value.is_object()) return std::nullopt;
  SpecialToolNeed n;
  n.name = value.contains("name") ? trimmedText(resourceTextOf(value["name"])) : "";
  if (n.name.empty()) return std::nullopt;
  if (value.contains("rented_from")) {
    std::string from = trimmedText(resourceTextOf(value["rented_from"]));
    if (!from.empty()) n.rentedFrom = from;
  }
  // An id that yields no integer leaves its field unset, but the need is kept, since only the name
  // is required.
  if (value.contains("tool_asset_id")) n.toolAssetId = resourceIntOf(value["tool_asset_id"]);
  if (value.contains("resource_id")) n.resourceId = resourceIntOf(value["resource_id"]);
  return n;
}

// The object form with its keys in their stored order (base::Json sorts keys).
static nlohmann::ordered_json orderedJson(const SpecialToolNeed& n) {
  nlohmann::ordered_json j;
  j["name"] = n.name;
  // Unset ids are left out rather than written as null.
  if (n.toolAssetId) j["tool_asset_id"] = *n.toolAssetId;
  if (n.resourceId) j["resource_id"] = *n.resourceId;
  if (n.isRented()) j["rented_from"] = trimmedText(*n.rentedFrom);
  return j;
}

base::Json SpecialToolNeed::toJson() const {
  return base::Json::parse(orderedJson(*this).dump());
}

std::optional<std::string> SpecialToolNeed::encode(const std::vector<SpecialToolNeed>& needs) {
  if (needs.empty()) return std::nullopt;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& n : needs) list.push_back(orderedJson(n));
  // dump throws if a name or renter is not valid UTF-8.
  return list.dump();
}

std::vector<SpecialToolNeed> SpecialToolNeed::decode(const base::Json& stored) {
  // The explicit optional selects the text overload, which parses and then calls back here with
  // the result.
  if (stored.is_string()) return decode(std::optional<std::string>(stored.get<std::string>()));
  std::vector<SpecialToolNeed> out;
  if (!stored.is_array()) return out;
  for (const auto& item : stored)
    if (auto n = fromJson(item)) out.push_back(std::move(*n));
  return out;
}

std::vector<SpecialToolNeed> SpecialToolNeed::decode(const std::optional<std::string>& stored) {
  if (!stored || trimmedText(*stored).empty()) return {};
  base::Json parsed = base::Json::parse(*stored, nullptr, /*allow_exceptions=*/false);
  // Text that parses to a JSON string is refused; otherwise the two overloads would keep
  // unwrapping nested strings.
  if (parsed.is_discarded() || parsed.is_string()) return {};
  return decode(parsed);
}

std::string SpecialToolNeed::documentationBlock(const std::vector<SpecialToolNeed>& needs) {
  if (needs.empty()) return "";
  std::string out = std::string(kHeading) + "\n";
  for (const auto& n : needs) {
    out += std::string(kBullet) + " " + n.name;
    if (n.isRented()) out += kRentedSeparator + trimmedText(*n.rentedFrom);
    out += "\n";
  }
  // Drops the newline after the last bullet, so the merge alone decides the spacing around the
  // block.
  return rightTrimmed(out);
}

// Skips from a heading through the bullets and blank lines after it. "Call first", "", heading, "•
// Threader", "", "Gate code" becomes "Call first", "", "Gate code".
std::string SpecialToolNeed::stripDocumentation(const std::optional<std::string>& notes) {
  if (!notes || trimmedText(*notes).empty()) return "";
  std::vector<std::string> kept;
  bool inBlock = false;
  for (const auto& line : splitLines(*notes)) {
    const std::string t = trimmedText(line);
    if (!inBlock && t == kHeading) {
      inBlock = true;
      continue;
    }
    if (inBlock && (t.empty() || startsWith(t, kBullet))) continue;
    kept.push_back(line);
    // The first ordinary line ends the block and is kept; clearing the flag lets a later heading
    // start another block to remove.
    inBlock = false;
  }
  std::string joined;
  for (std::size_t i = 0; i < kept.size(); ++i) joined += (i ? "\n" : "") + kept[i];
  // Removes the blank line that separated the notes from a block at the end, so repeated merges do
  // not pile up empty lines.
  return trimmedText(joined);
}

// Moves the block to the end wherever it stood, and an empty list just removes it. With names that
// fit on one line, merging the same needs again gives the same text.
std::string SpecialToolNeed::mergeDocumentation(const std::optional<std::string>& notes,
                                                const std::vector<SpecialToolNeed>& needs) {
  std::string stripped = stripDocumentation(notes);
  std::string block = documentationBlock(needs);
  if (block.empty()) return stripped;
  if (stripped.empty()) return block;
  return stripped + "\n\n" + block;
}

std::vector<SpecialToolNeed> SpecialToolNeed::fromDocumentation(
    const std::optional<std::string>& notes) {
  std::vector<SpecialToolNeed> out;
  // A cheap early exit only: "Special tools: none" passes here, but the loop below wants the
  // heading alone on its line.
  if (!notes || notes->find(kHeading) == std::string::npos) return out;
  bool inBlock = false;
  for (const auto& raw : splitLines(*notes)) {
    const std::string line = trimmedText(raw);
    if (!inBlock) {
      if (line == kHeading) inBlock = true;
      continue;
    }
    if (line.empty()) continue;
    // Reading stops at the first ordinary line, so later blocks are ignored here although
    // stripDocumentation removes them.
    if (!startsWith(line, kBullet)) break;
    // The bullet is several bytes in UTF-8, so its byte length is cut, not one character.
    std::string rest = trimmedText(line.substr(std::string(kBullet).size()));
    if (rest.empty()) continue;
    SpecialToolNeed n;
    const std::string separator = kRentedSeparator;
    // The last separator splits the line, so a name may contain the phrase: "A · rented from B ·
    // rented from C" gives name "A · rented from B" and renter C.
    std::size_t at = rest.rfind(separator);
    if (at == std::string::npos) {
      n.name = rest;
    } else {
      n.name = trimmedText(rest.substr(0, at));
      std::string from = trimmedText(rest.substr(at + separator.size()));
      if (!from.empty()) n.rentedFrom = from;
    }
    if (n.name.empty()) continue;
    out.push_back(std::move(n));
  }
  return out;
}

std::vector<AssignedResource> SpecialToolNeed::withCompanyTools(
    const std::vector<AssignedResource>& resources, const std::vector<SpecialToolNeed>& needs) {
  std::vector<AssignedResource> out = resources;
  for (const auto& n : needs) {
    if (!n.resourceId) continue;
    // Searches the growing result, so two needs sharing a resource add one entry. The same id
    // under another type does not count as present.
    bool present = std::any_of(out.begin(), out.end(), [&](const AssignedResource& r) {
      return r.id == *n.resourceId && r.type == "specialty_tool";
    });
    if (!present) out.push_back({*n.resourceId, n.name, "specialty_tool"});
  }
  return out;
}

namespace {

std::string lowered(const std::string& s) {
  return toLowerText(s);
}

// A column as optional text: absent when missing or null.
std::optional<std::string> optionalText(const base::Json* row, const char* key) {
  if (!row || !row->is_object()) return std::nullopt;
  auto it = row->find(key);
  if (it == row->end() || it->is_null()) return std::nullopt;
  return resourceTextOf(*it);
}

std::optional<std::int64_t> intColumn(const base::Json& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(key);
  return it == row.end() ? std::nullopt : resourceIntOf(*it);
}

}  // namespace

std::vector<CompanyToolChoice> CompanyToolChoice::fromRows(
    const std::vector<base::Json>& resourceRows, const std::vector<base::Json>& toolRows) {
  // Points into toolRows, so it holds only while that vector is unchanged. For a repeated id the
  // first row wins.
  std::map<std::int64_t, const base::Json*> tools;
  for (const auto& row : toolRows)
    if (auto id = intColumn(row, "id")) tools.emplace(*id, &row);
  std::set<std::int64_t> chosen;
  std::vector<CompanyToolChoice> out;
  for (const auto& row : resourceRows) {
    auto toolId = intColumn(row, "tool_asset_id");
    if (!toolId || chosen.contains(*toolId)) continue;
    auto found = tools.find(*toolId);
    const base::Json* tool = found == tools.end() ? nullptr : found->second;
    // The tool's name stands in only when the resource name is missing or null, not when it is
    // blank.
    const std::string name =
        trimmedText(optionalText(&row, "name").value_or(optionalText(tool, "name").value_or("")));
    // Leaves the tool unchosen, so the second loop can still offer it under its display name,
    // without a resource id.
    if (name.empty()) continue;
    out.push_back({.name = name,
                   .toolAssetId = *toolId,
                   .resourceId = intColumn(row, "id"),
                   .brand = optionalText(tool, "brand"),
                   .model = optionalText(tool, "model"),
                   .barcode = optionalText(tool, "barcode")});
    chosen.insert(*toolId);
  }
  for (const auto& row : toolRows) {
    auto id = intColumn(row, "id");
    if (!id || chosen.contains(*id)) continue;
    const auto brand = optionalText(&row, "brand");
    const auto model = optionalText(&row, "model");
    const std::string name =
        SpecialtyToolLinks::displayName(brand, model, optionalText(&row, "name").value_or(""));
    if (name.empty()) continue;
    out.push_back({.name = name,
                   .toolAssetId = *id,
                   .brand = brand,
                   .model = model,
                   .barcode = optionalText(&row, "barcode")});
    chosen.insert(*id);
  }
  return out;
}

std::string CompanyToolChoice::searchText() const {
  std::string out;
  auto add = [&out](const std::string& text) {
    if (trimText(text).empty()) return;
    if (!out.empty()) out += ' ';
    out += text;
  };
  add(name);
  for (const auto* part : {&brand, &model, &barcode})
    if (*part) add(**part);
  return lowered(out);
}

// Words match as substrings in any order: "300 thr" finds "Ridge Threader 300".
std::vector<CompanyToolChoice> CompanyToolChoice::matching(
    const std::vector<CompanyToolChoice>& choices, const std::string& query) {
  const std::string words = collapseWhiteSpace(lowered(query));
  if (words.empty()) return choices;
  std::vector<std::string> pieces;
  for (std::size_t start = 0; start <= words.size();) {
    std::size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    if (end > start) pieces.push_back(words.substr(start, end - start));
    start = end + 1;
  }
  std::vector<CompanyToolChoice> out;
  for (const auto& choice : choices) {
    const std::string text = choice.searchText();
    if (std::all_of(pieces.begin(), pieces.end(),
                    [&](const std::string& p) { return text.find(p) != std::string::npos; }))
      out.push_back(choice);
  }
  return out;
}

std::string SpecialtyToolLinks::displayName(const std::optional<std::string>& brand,
                                            const std::optional<std::string>& model,
                                            const std::string& name) {
  const std::string b = trimmedText(brand.value_or(""));
  const std::string m = trimmedText(model.value_or(""));
  std::string out = trimmedText(name);
  // The comparison ignores case, and the emptiness test matters because an empty brand is a prefix
  // of everything. With no name, the trim leaves just the brand.
  if (!b.empty() && !startsWith(lowered(out), lowered(b))) out = trimmedText(b + " " + out);
  // Searches the text with the brand already added, so a model contained in the brand is not
  // repeated either.
  if (!m.empty() && lowered(out).find(lowered(m)) == std::string::npos)
    out = trimmedText(out + " " + m);
  return out;
}

std::vector<SpecialtyToolChange> SpecialtyToolLinks::plan(
    const std::vector<base::Json>& resourceRows, const std::vector<CompanyToolSnapshot>& tools) {
  std::map<std::int64_t, const base::Json*> linked;
  for (const auto& row : resourceRows) {
    // value() throws on anything but an object, so other rows must be skipped before it is called.
    if (!row.is_object()) continue;
    auto tool = resourceIntOf(row.value("tool_asset_id", base::Json(nullptr)));
    if (!tool) continue;
    auto [it, fresh] = linked.emplace(*tool, &row);
    if (fresh) continue;
    auto held = resourceIntOf(it->second->value("id", base::Json(nullptr)));
    auto seen = resourceIntOf(row.value("id", base::Json(nullptr)));
    // Rows 9 and then 4 for one tool leave 4 linked. If either id is unreadable, the earlier row
    // stays.
    if (held && seen && *seen < *held) it->second = &row;
  }
  std::vector<SpecialtyToolChange> out;
  for (const auto& tool : tools) {
    const std::string name = displayName(tool.brand, tool.model, tool.name);
    if (name.empty()) continue;
    auto it = linked.find(tool.id);
    if (it == linked.end()) {
      // No resource id marks this as a creation; both change flags stay false.
      out.push_back({.toolAssetId = tool.id, .name = name});
      continue;
    }
    const base::Json& row = *it->second;
    auto resourceId = resourceIntOf(row.value("id", base::Json(nullptr)));
    // A linked row without a readable id cannot be updated, yet it still keeps a second resource
    // from being planned for the tool.
    if (!resourceId) continue;
    const bool nameChanged =
        trimmedText(resourceTextOf(row.value("name", base::Json(nullptr)))) != name;
    const bool typeChanged =
        resourceTextOf(row.value("resource_type", base::Json(nullptr))) != "specialty_tool";
    // A resource that already agrees yields no step, so the plan is empty once everything matches.
    if (nameChanged || typeChanged)
      out.push_back({tool.id, name, resourceId, nameChanged, typeChanged});
  }
  return out;
}

}  // namespace app
