/*
 * Turns a job's custom JSON into named fields plus leftover lines, and combines those with the job
 * row into the short text of a card. parseCustomFields comes first: it fills each named field from
 * a list of alternative keys and remembers which keys it used, so the leftovers do not repeat
 * them. buildSummaryLines then puts the named fields ahead of type, description, leftovers and
 * notes, and cuts the list. The service itself holds no state.
 */
#include "app/services/jobs_display/job_field_display_service.h"

#include <array>
#include <initializer_list>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/backend/sqlite/queries/read.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// Key order matters for the extra lines, so the object keeps the order of the text.
using OrderedJson = nlohmann::ordered_json;

// The value a field takes from a JSON value; none when it does not count.
std::optional<std::string> countingText(const OrderedJson& v) {
  std::string text;
  if (v.is_string()) {
    text = v.get<std::string>();
  } else if (v.is_boolean()) {
    text = v.get<bool>() ? "true" : "false";
  } else if (v.is_number_integer()) {
    // Unsigned values are read as such, so numbers above the int64 range keep their digits.
    text = v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>())
                                  : std::to_string(v.get<std::int64_t>());
  } else if (v.is_number_float()) {
    text = realToText(v.get<double>());
  } else {
    return std::nullopt;  // null, lists and objects have no text of their own
  }
  text = trimText(text);
  // Blank text does not count, which lets firstCounting go on to the next key.
  if (text.empty()) return std::nullopt;
  return text;
}

// Tries the keys in the given order and takes the first value that counts. Only that key goes into
// used: with both foreman_phone and phone set, the first is taken and phone is left for the extra
// lines. With a null used nothing is recorded.
std::optional<std::string> firstCounting(const OrderedJson& object,
                                         std::initializer_list<std::string_view> keys,
                                         std::set<std::string>* used) {
  for (std::string_view key : keys) {
    auto it = object.find(std::string(key));
    if (it == object.end()) continue;
    if (auto text = countingText(*it)) {
      if (used) used->insert(std::string(key));
      return text;
    }
  }
  return std::nullopt;
}

// "panel__type" reads "Panel  Type": every "_" a blank, every blank-separated word capitalised.
std::string labelOf(const std::string& key) {
  std::string out;
  bool wordStart = true;
  // Goes by code point, so a letter of several bytes changes case as a whole.
  for (const std::string& cp : codePoints(key)) {
    if (cp == "_" || cp == " ") {
      out += ' ';
      wordStart = true;
    } else {
      out += wordStart ? toUpperText(cp) : toLowerText(cp);
      wordStart = false;
    }
  }
  return out;
}

bool containsText(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

bool JobCustomFieldData::isProductionFocus() const {
  if (displayMode) {
    const std::string mode = toLowerText(*displayMode);
    if (mode == "build" || mode == "production" || mode == "shop" || mode == "panel") return true;
  }
  // A display mode outside the four words does not rule production out; one of these fields is
  // enough.
  return buildName || panelType || workOrder;
}

JobFieldDisplayService& JobFieldDisplayService::instance() {
  static JobFieldDisplayService service;
  return service;
}

JobCustomFieldData JobFieldDisplayService::parseCustomFields(
    const std::optional<std::string>& customFields) const {
  JobCustomFieldData data;
  if (!customFields || trimText(*customFields).empty()) return data;
  // With exceptions off, invalid text gives a discarded value instead of a throw.
  const OrderedJson object = OrderedJson::parse(*customFields, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded()) {
    data.extraLines.push_back(trimText(*customFields));
    return data;
  }
  // Valid JSON of another kind, such as [1, 2], gives an empty record and no extra line.
  if (!object.is_object()) return data;

  std::set<std::string> used;
  data.buildName = firstCounting(object, {"build_name", "panel_name", "panel_id"}, &used);
  // The key is not recorded as used, so panel_type appears among the extra lines as well.
  data.panelType = firstCounting(object, {"panel_type"}, nullptr);
  data.workOrder = firstCounting(object, {"work_order", "wo_number"}, &used);
  data.quantity = firstCounting(object, {"quantity", "qty"}, &used);
  data.location = firstCounting(
      object, {"site_address", "install_address", "job_address", "shop_bay", "bay", "location"},
      &used);
  data.contactPhone = firstCounting(
      object, {"contact_phone", "supervisor_phone", "site_phone", "foreman_phone", "phone"}, &used);
  data.displayMode = firstCounting(object, {"display_mode"}, nullptr);

  for (const auto& [key, value] : object.items()) {
    // Counts lines, not keys, so skipped entries do not use up one of the four places.
    if (data.extraLines.size() == 4) break;
    if (key == "display_mode" || used.contains(key)) continue;
    auto text = countingText(value);
    if (!text) continue;
    data.extraLines.push_back(labelOf(key) + ": " + *text);
  }
  return data;
}

bool JobFieldDisplayService::isProductionJobType(const std::optional<std::string>& jobType) const {
  if (!jobType || trimText(*jobType).empty()) return false;
  // The words match anywhere in the type: "fabricat" covers "fabrication", and "Workshop visit"
  // counts through "shop".
  const std::string type = toLowerText(*jobType);
  for (const char* word : {"build", "panel", "production", "shop", "fabricat", "assembly"})
    if (containsText(type, word)) return true;
  return false;
}

std::vector<std::string> JobFieldDisplayService::buildSummaryLines(
    const JobCustomFieldData& data, bool canViewClients, const GetJobsCopyRow& job) const {
  std::vector<std::string> lines;
  if (data.buildName) lines.push_back("Build: " + *data.buildName);
  if (data.panelType) lines.push_back("Panel type: " + *data.panelType);
  if (data.workOrder) lines.push_back("Work order: " + *data.workOrder);
  if (data.quantity) lines.push_back("Qty: " + *data.quantity);

  const std::string jobType = trimText(job.jobType().value_or(""));
  if (!jobType.empty()) {
    const std::string needle = toLowerText(jobType);
    bool shown = false;
    // The whole line is searched, label included, so the type "Build" is found in "Build: Alpha"
    // and gets no line of its own.
    for (const auto& line : lines) shown = shown || containsText(toLowerText(line), needle);
    if (!shown) lines.push_back("Type: " + jobType);
  }

  const std::string description = trimText(job.description());
  if (!description.empty() && description != trimText(job.title()))
    lines.push_back(_truncate(description, 120));
  lines.insert(lines.end(), data.extraLines.begin(), data.extraLines.end());
  const std::string notes = trimText(job.notes().value_or(""));
  if (!notes.empty()) lines.push_back("Notes: " + _truncate(notes, 100));

  if (lines.empty() && !canViewClients) lines.push_back("Open job for build details.");
  // Cuts from the end, so the lines added last are the first to go.
  if (lines.size() > 5) lines.resize(5);
  return lines;
}

// The limit counts code points, not bytes. A cut keeps max - 1 of them and adds the ellipsis:
// "abcdefg" with max 6 becomes "abcde…".
std::string JobFieldDisplayService::_truncate(const std::string& text, std::size_t max) {
  const std::vector<std::string> cps = codePoints(text);
  if (cps.size() <= max) return text;
  std::string out;
  for (std::size_t i = 0; i + 1 < max; ++i) out += cps[i];
  return out + "…";
}

}  // namespace app
