/*
 * Turns a part's fields into a description or part number by filling the organization's templates,
 * and loads and saves those templates. The build methods fetch the preferences row, take the
 * template out through the tolerant readers and hand it to applyTemplate with the values keyed by
 * token name. No preferences are kept between calls, so a save shows in the next build. The
 * fallback functions at the end are separate: they use neither templates nor the backend, only the
 * fields passed in.
 */
#include "app/services/parts/part_naming.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/time.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

constexpr const char* kTable = "organization_part_naming_preferences";

// Filled in this order, so a value that itself holds a later token is filled again.
constexpr const char* kTokenOrder[] = {"part_number", "mfg_part_number",  "part_type",
                                       "brand",       "user_description", "barcode"};

// Searches the old text from left to right and builds the result apart, so an inserted value is
// not searched again in the same call and a value holding its own token cannot loop. The searched
// text must not be empty, since the scan moves on by its length.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// Every "{" + one or more characters other than "}" + "}" goes; "{}" stays. By hand rather than
// by regex, whose backtracking grows with the text.
std::string withoutBracedRuns(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '{') {
      out += text[i++];
      continue;
    }
    // The run ends at the first "}", whatever lies between, so "{a{b}" goes as a whole.
    const std::size_t close = text.find('}', i + 1);
    // With no "}" left, no later run can close either, so the rest is kept as it is: "nut {open"
    // stays.
    if (close == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    // Only the "{" is copied here; the next pass copies the "}" as an ordinary character.
    if (close == i + 1) {
      out += text[i++];
      continue;
    }
    i = close + 1;
  }
  return out;
}

// Unset and blank fields both come out empty, so callers need a single check.
std::string trimmedOf(const std::optional<std::string>& text) {
  return text ? trimText(*text) : std::string();
}

// A map that is no object, a missing key, a null and a value of another type all give nullopt. An
// empty string is a value and is returned.
std::optional<std::string> stringEntry(const base::Json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// The keys must match kTokenOrder: a field added only here would not be filled, and its token
// would be dropped as a braced run.
std::map<std::string, std::optional<std::string>> PartNamingValues::byToken() const {
  return {{"part_number", partNumber},
          {"mfg_part_number", mfgPartNumber},
          {"part_type", partType},
          {"brand", brand},
          {"user_description", userDescription},
          {"barcode", barcode}};
}

PartNamingService& PartNamingService::instance() {
  static PartNamingService service;
  return service;
}

// The null part number template makes buildPartNumber return nullopt, so by default no number is
// built.
base::Json PartNamingService::defaults() {
  return base::Json{{"description_template", kDefaultDescriptionTemplate},
                    {"part_number_template", nullptr},
                    {"auto_apply_description", true}};
}

// The default stands in only for a missing or non-string entry. A stored empty template stays
// empty and yields an empty description.
std::string PartNamingService::descriptionTemplateOf(const base::Json& preferences) {
  return stringEntry(preferences, "description_template").value_or(kDefaultDescriptionTemplate);
}

std::optional<std::string> PartNamingService::partNumberTemplateOf(const base::Json& preferences) {
  return stringEntry(preferences, "part_number_template");
}

// Only an explicit false switches it off; a missing, null or non-boolean entry counts as true.
bool PartNamingService::autoApplyOf(const base::Json& preferences) {
  if (!preferences.is_object()) return true;
  const auto it = preferences.find("auto_apply_description");
  return it == preferences.end() || !it->is_boolean() || it->get<bool>();
}

// With the default template and only the type "fitting" set, filling leaves "fitting", blanks, a
// hyphen and a blank. Collapsing gives "fitting -", and dropping the hyphen and trimming gives
// "fitting".
std::string PartNamingService::applyTemplate(
    std::string_view templateText,
    const std::map<std::string, std::optional<std::string>>& values) {
  std::string text(templateText);
  // The order shows when values hold tokens: a part number "{brand}" is filled in the later brand
  // pass, but a brand "{part_number}" comes too late and is removed with the other braced runs.
  for (const char* token : kTokenOrder) {
    const auto it = values.find(token);
    const std::string value = it == values.end() ? std::string() : trimmedOf(it->second);
    replaceAll(text, std::string("{") + token + "}", value);
  }
  // Braced runs go before the white space is collapsed, so the blanks around a dropped token close
  // up too.
  text = collapseWhiteSpace(withoutBracedRuns(text));
  // One hyphen at most is taken off the end, and none from the start: "nut - -" becomes "nut -".
  if (!text.empty() && text.back() == '-') {
    text.pop_back();
    text = trimText(text);
  }
  return text;
}

base::Future<base::Json> PartNamingService::getPreferences() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return defaults();
  auto query = SupaLoom::client()->from(kTable);
  query.select("*").eq("organization_id", context->organizationId).limit(1);
  const auto rows = co_await query.list();
  if (rows.empty()) co_return defaults();
  // The stored row is returned without merging in the defaults, so entries should be read through
  // the functions above, which cover missing ones.
  co_return rows.front().toJson();
}

// The values are held by reference and read after the await, so the caller's object must live
// until the future completes.
base::Future<std::string> PartNamingService::buildDescription(const PartNamingValues& values) {
  const base::Json preferences = co_await getPreferences();
  co_return applyTemplate(descriptionTemplateOf(preferences), values.byToken());
}

base::Future<std::optional<std::string>> PartNamingService::buildPartNumber(
    const PartNamingValues& values) {
  const base::Json preferences = co_await getPreferences();
  const auto pattern = partNumberTemplateOf(preferences);
  // A template of blanks counts as none. A real template can still fill to an empty string, as
  // "{brand}" does for a part without a brand, so callers may need to check for that as well as
  // for nullopt.
  if (!pattern || trimText(*pattern).empty()) co_return std::nullopt;
  co_return applyTemplate(*pattern, values.byToken());
}

// The permission check comes first and throws; a missing organization ends the call quietly with
// nothing saved.
base::Future<void> PartNamingService::savePreferences(bool autoApplyDescription,
                                                      const std::string& descriptionTemplate,
                                                      const std::string& partNumberTemplate) {
  auto& auth = AuthService::instance();
  if (!auth.canManageOrganization()) throw std::runtime_error(kOnlyAdmins);
  const auto& context = auth.organizationContext();
  if (!context || context->organizationId.empty()) co_return;
  const std::string numberTemplate = trimText(partNumberTemplate);
  // A blank part number template is stored as null, which reads back as no template. A blank
  // description template is stored as an empty string, which does not bring the default back.
  base::Json row{{"organization_id", context->organizationId},
                 {"description_template", trimText(descriptionTemplate)},
                 {"part_number_template",
                  numberTemplate.empty() ? base::Json(nullptr) : base::Json(numberTemplate)},
                 {"auto_apply_description", autoApplyDescription},
                 {"updated_at", base::DateTime::nowUtc().toIso8601String()}};
  auto query = SupaLoom::client()->from(kTable);
  // Conflicts are resolved on the organization id, so a second save overwrites that organization's
  // row instead of adding one.
  query.upsert(std::move(row), "organization_id");
  co_await query.execute();
}

namespace PartMfgFallback {

// The parameters are not in order of preference: the part number is tried first, then the
// manufacturer number, then the barcode. The fallback id is returned untrimmed and unchecked.
std::string resolvePartNumber(const std::optional<std::string>& barcode,
                              const std::string& fallbackId,
                              const std::optional<std::string>& mfgPartNumber,
                              const std::optional<std::string>& partNumber) {
  for (const auto* candidate : {&partNumber, &mfgPartNumber, &barcode}) {
    std::string trimmed = trimmedOf(*candidate);
    if (!trimmed.empty()) return trimmed;
  }
  return fallbackId;
}

// A typed description wins and is returned without a prefix; a user description gets the
// manufacturer put in front. Failing both, the manufacturer, its number and the type are joined,
// and the part number is the last resort. The result is empty when all fields are blank.
std::string resolveDescription(const std::optional<std::string>& description,
                               const std::optional<std::string>& manufacturer,
                               const std::optional<std::string>& mfgPartNumber,
                               const std::optional<std::string>& partNumber,
                               const std::optional<std::string>& partType,
                               const std::optional<std::string>& userDescription) {
  std::string typed = trimmedOf(description);
  if (!typed.empty()) return typed;
  const std::string user = trimmedOf(userDescription);
  if (!user.empty()) return withManufacturerPrefix(user, manufacturer, mfgPartNumber);
  std::string joined;
  for (const auto* field : {&manufacturer, &mfgPartNumber, &partType}) {
    const std::string value = trimmedOf(*field);
    // Blank fields are skipped before the separator is added, so "Acme", "" and "valve" give "Acme
    // valve" with one blank.
    if (value.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += value;
  }
  if (!joined.empty()) return joined;
  return trimmedOf(partNumber);
}

// The manufacturer number is added only together with a manufacturer. The text stays as it is when
// it already holds the maker's name in any case, found by a plain substring search, so "ACME" is
// not put before "the acme one".
std::string withManufacturerPrefix(const std::string& text,
                                   const std::optional<std::string>& manufacturer,
                                   const std::optional<std::string>& mfgPartNumber) {
  const std::string maker = trimmedOf(manufacturer);
  if (maker.empty()) return text;
  if (toLowerText(text).find(toLowerText(maker)) != std::string::npos) return text;
  const std::string number = trimmedOf(mfgPartNumber);
  if (!number.empty()) return maker + " " + number + " \u2014 " + text;
  return maker + " \u2014 " + text;
}

}  // namespace PartMfgFallback

}  // namespace app
