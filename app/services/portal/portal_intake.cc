/*
 * Moves intake forms between stored JSON, the built-in field catalog and the two kinds of user.
 * Staff settings are read from the organization's row and merged with the catalog, and
 * updateSettings writes the whole list back. Customers go through invokePortalFunction with their
 * token, and their fields are taken as sent, without a merge. The JSON helpers are lenient, so a
 * member of an unexpected type falls back to a default or its text form. Portal calls turn
 * failures into return values, while the staff calls let them through as exceptions.
 */
#include "app/services/portal/portal_intake.h"

#include <array>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/portal/portal_call.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

namespace {

using Type = PortalIntakeFieldType;

// Serves both directions of the name lookup. A type without a row here would be written as "text"
// and come back as Type::text, so the enum and this table have to grow together.
constexpr std::array<std::pair<Type, std::string_view>, 7> kTypeNames = {{
    {Type::text, "text"},
    {Type::email, "email"},
    {Type::phone, "phone"},
    {Type::textarea, "textarea"},
    {Type::number, "number"},
    {Type::date, "date"},
    {Type::select, "select"},
}};

// A value read as text: strings as they are, null as empty, anything else in its JSON form.
std::string textOf(const base::Json& value) {
  // Taken out directly because dump would keep the quotes: the string "12" and the number 12 both
  // give 12, and true gives the word true.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

std::string textAt(const base::Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? "" : textOf(*it);
}

bool flagAt(const base::Json& object, const char* key, bool fallback) {
  const auto it = object.find(key);
  // Only a real JSON boolean counts; the string "true" or the number 1 yields the fallback.
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::optional<std::string> optionalTextAt(const base::Json& object, const char* key) {
  const auto it = object.find(key);
  // Keeps "not set" apart from "set to empty": null gives none, while an empty string stays an
  // empty string.
  if (it == object.end() || it->is_null()) return std::nullopt;
  return textOf(*it);
}

base::Json textOrNull(const std::optional<std::string>& text) {
  // None becomes an explicit JSON null, so that an update clears the column instead of leaving its
  // old value.
  return text ? base::Json(*text) : base::Json();
}

PortalIntakeField catalogField(std::string key, std::string label, Type type, bool enabled,
                               std::vector<std::string> options = {}) {
  return {.key = std::move(key),
          .label = std::move(label),
          .type = type,
          .enabled = enabled,
          .required = false,
          .options = std::move(options)};
}

using Fields = std::vector<PortalIntakeField>;
using Catalog = PortalIntakeFieldCatalog;

void append(Fields& to, Fields more) {
  // The parameter is taken by value, so the moves empty this function's own copy and never the
  // caller's list.
  for (auto& f : more) to.push_back(std::move(f));
}

Fields contact(bool company = false) {
  // An empty label keeps the catalog's own wording. Last name is the one basic contact field a
  // customer may leave out.
  Fields out = {Catalog::_f("first_name", {}, true), Catalog::_f("last_name"),
                Catalog::_f("email", {}, true), Catalog::_f("phone", {}, true)};
  if (company) out.push_back(Catalog::_f("company_name"));
  return out;
}

Fields address(bool required = true) {
  // The flag governs street and city only; state and zip stay optional either way.
  return {Catalog::_f("street", {}, required), Catalog::_f("city", {}, required),
          Catalog::_f("state"), Catalog::_f("zip")};
}

Fields equipment(std::string make, std::string model, std::string serial = "Serial number") {
  // The keys stay the same for every trade and just the labels change, so a bike's frame serial
  // and a pump's serial are both stored under equipment_serial.
  return {Catalog::_f("equipment_make", std::move(make)),
          Catalog::_f("equipment_model", std::move(model)),
          Catalog::_f("equipment_serial", std::move(serial))};
}

Fields vehicle() {
  Fields out;
  for (const char* key : {"vehicle_year", "vehicle_make", "vehicle_model", "vehicle_vin",
                          "vehicle_license_plate", "vehicle_color", "vehicle_mileage"})
    out.push_back(Catalog::_f(key));
  return out;
}

// A template's groups in order, ended by the notes field under its own label.
IntakeTemplate tradeTemplate(std::string id, std::string label, std::vector<Fields> groups,
                             std::string notes) {
  // The lambda owns its groups and notes label, so it outlives this call. Since its captures are
  // const, append receives a copy of each group, and build can be called repeatedly with the same
  // result.
  return {std::move(id), std::move(label), [groups = std::move(groups), notes = std::move(notes)] {
            Fields out;
            for (const auto& g : groups) append(out, g);
            out.push_back(Catalog::_f("notes", notes));
            return out;
          }};
}

}  // namespace

std::string_view portalIntakeFieldTypeName(PortalIntakeFieldType type) {
  // Linear search, with "text" as the answer for a value that has no row in the table.
  for (const auto& [t, name] : kTypeNames)
    if (t == type) return name;
  return "text";
}

PortalIntakeFieldType portalIntakeFieldTypeFromName(std::string_view name) {
  for (const auto& [t, n] : kTypeNames)
    if (n == name) return t;
  return Type::text;
}

PortalIntakeField PortalIntakeField::fromJson(const base::Json& json) {
  // This is the one hard failure; a missing or mistyped member inside an object takes a default
  // instead. _parseFields filters out other values first, so a stray list entry does not get here
  // through it.
  if (!json.is_object()) throw base::JsonTypeError("an intake field is not an object");
  PortalIntakeField f;
  f.key = textAt(json, "key");
  f.label = textAt(json, "label");
  const auto type = json.find("type");
  // An unknown or non-string type gives a plain text field. For example {"key": "pet", "type":
  // "color"} becomes a text field with an empty label, enabled and not required.
  f.type = type != json.end() && type->is_string()
               ? portalIntakeFieldTypeFromName(type->get<std::string>())
               : Type::text;
  // A field saved without the flag counts as switched on, whereas the form as a whole defaults to
  // off in configFromAnswer.
  f.enabled = flagAt(json, "enabled", true);
  f.required = flagAt(json, "required", false);
  const auto options = json.find("options");
  if (options != json.end() && options->is_array())
    for (const auto& o : *options) f.options.push_back(textOf(o));
  return f;
}

base::Json PortalIntakeField::toJson() const {
  base::Json out = {{"key", key},
                    {"label", label},
                    {"type", std::string(portalIntakeFieldTypeName(type))},
                    {"enabled", enabled},
                    {"required", required}};
  // Leaving the key out loses nothing, because fromJson reads a missing list as no options and the
  // field compares equal after a round trip.
  if (!options.empty()) out["options"] = options;
  return out;
}

PortalIntakeField PortalIntakeField::copyWith(std::optional<bool> enabledValue,
                                              std::optional<std::string> labelValue,
                                              std::optional<bool> requiredValue) const {
  // Starts from a full copy, so whatever is not passed keeps its value. An empty string is still a
  // given label and replaces the old one.
  PortalIntakeField f = *this;
  if (enabledValue) f.enabled = *enabledValue;
  if (labelValue) f.label = std::move(*labelValue);
  if (requiredValue) f.required = *requiredValue;
  return f;
}

const std::vector<PortalIntakeField>& PortalIntakeFieldCatalog::fields() {
  // The order here is also the order mergeWithCatalog produces. The enabled flags matter to direct
  // readers of this list: _f switches its copy on, and the merge switches off a field the
  // organization has not stored.
  static const Fields* catalog = new Fields{
      catalogField("first_name", "First name", Type::text, true),
      catalogField("last_name", "Last name", Type::text, true),
      catalogField("email", "Email", Type::email, true),
      catalogField("phone", "Phone", Type::phone, true),
      catalogField("company_name", "Company / business name", Type::text, true),
      catalogField("street", "Street address", Type::text, true),
      catalogField("city", "City", Type::text, true),
      catalogField("state", "State / province", Type::text, true),
      catalogField("zip", "ZIP / postal code", Type::text, true),
      catalogField("notes", "Additional notes", Type::textarea, true),
      catalogField("vehicle_year", "Vehicle year", Type::number, false),
      catalogField("vehicle_make", "Vehicle make", Type::text, false),
      catalogField("vehicle_model", "Vehicle model", Type::text, false),
      catalogField("vehicle_vin", "VIN", Type::text, false),
      catalogField("vehicle_license_plate", "License plate", Type::text, false),
      catalogField("vehicle_color", "Vehicle color", Type::text, false),
      catalogField("vehicle_mileage", "Current mileage", Type::number, false),
      catalogField("service_preference", "Preferred contact method", Type::select, false,
                   {"Phone", "Email", "Text"}),
      catalogField("equipment_make", "Make / brand", Type::text, false),
      catalogField("equipment_model", "Model", Type::text, false),
      catalogField("equipment_serial", "Serial number", Type::text, false),
  };
  return *catalog;
}

PortalIntakeField PortalIntakeFieldCatalog::_f(std::string_view key,
                                               std::optional<std::string> label, bool required) {
  for (const auto& f : fields())
    if (f.key == key) return f.copyWith(true, std::move(label), required);
  // Templates name their fields by string, so a misspelled key surfaces as this exception: in the
  // shared groups when the template list is first built, and for the notes field when build runs.
  throw std::invalid_argument("no catalog field " + std::string(key));
}

const std::vector<IntakeTemplate>& PortalIntakeFieldCatalog::tradeTemplates() {
  // The field groups are evaluated here once, while each build call assembles a fresh list.
  // "mobile-mechanic" gives 4 contact, 4 address and 7 vehicle fields plus notes, 16 in that
  // order.
  static const std::vector<IntakeTemplate>* templates = new std::vector<IntakeTemplate>{
      tradeTemplate("lonaro-starting", "Just me, starting out", {contact()},
                    "What do you need done?"),
      tradeTemplate("salon", "Salon or personal services", {contact()}, "Hair goals / notes"),
      tradeTemplate("mobile-mechanic", "Mobile mechanic", {contact(), address(), vehicle()},
                    "Describe the issue"),
      tradeTemplate("roadside-assistance", "Roadside assistance", {contact(), vehicle()},
                    "What happened?"),
      tradeTemplate("motorcycle-repair", "Motorcycle repair",
                    {contact(), address(false), vehicle()}, "Describe the issue"),
      tradeTemplate("hvac-plumbing-electrical", "HVAC, plumbing or electrical",
                    {contact(), address(), equipment("Equipment make", "Model number")},
                    "Describe the problem"),
      tradeTemplate("general-contractor", "General contractor", {contact(true), address(false)},
                    "Project description"),
      tradeTemplate("repair-with-storefront", "Repair bench with a storefront",
                    {contact(), equipment("Make / brand", "Model")}, "What needs fixing?"),
      tradeTemplate("sewing-machine-repair", "Sewing machine repair",
                    {contact(), equipment("Machine make", "Machine model",
                                          "Serial number (under the handwheel)")},
                    "What is it doing?"),
      tradeTemplate("bicycle-repair", "Bicycle repair",
                    {contact(), equipment("Bike make", "Model and size",
                                          "Frame serial (under the bottom bracket)")},
                    "What needs doing?"),
      tradeTemplate("appliance-repair", "Appliance or equipment repair",
                    {contact(), address(), equipment("Appliance make", "Model number")},
                    "What is wrong with it?"),
      tradeTemplate("well-drilling", "Well drilling", {contact(true), address()},
                    "Property, access and what you need"),
      tradeTemplate("pump-service", "Pump service",
                    {contact(), address(), equipment("Pump make", "Pump model / horsepower")},
                    "What is the system doing?"),
      tradeTemplate("landscaping", "Landscaping and lawn care", {contact(), address()},
                    "Property notes, gate code, pets"),
      tradeTemplate("cleaning", "Cleaning and janitorial", {contact(true), address()},
                    "What needs cleaning, and how often?"),
      tradeTemplate("manufacturer-service", "Manufacturer with a service department",
                    {contact(true), address(false),
                     equipment("Machine model", "Configuration", "Machine serial number")},
                    "Describe the fault or the request"),
      tradeTemplate("machine-shop", "Machine shop or fabricator", {contact(true), address(false)},
                    "What do you need made? Quantity and material"),
  };
  return *templates;
}

std::vector<PortalIntakeField> PortalIntakeFieldCatalog::mergeWithCatalog(
    const std::vector<PortalIntakeField>& given) {
  // Holds pointers into the caller's list, which is neither changed nor copied until the output is
  // filled.
  std::map<std::string, const PortalIntakeField*> byKey;
  for (const auto& f : given) byKey[f.key] = &f;  // a later field of the same key wins
  Fields out;
  std::set<std::string> catalogKeys;
  for (const auto& c : fields()) {
    catalogKeys.insert(c.key);
    const auto it = byKey.find(c.key);
    // A stored field is used whole, including its label, type and enabled flag, so later changes
    // to the catalog entry do not reach organizations that already saved it.
    out.push_back(it != byKey.end() ? *it->second : c.copyWith(false));
  }
  // Custom fields are not deduplicated. Given one "notes" and two "pet" fields, the result has the
  // 21 catalog keys with the given notes in place, then both pets, 23 entries in all.
  for (const auto& f : given)
    if (!catalogKeys.count(f.key)) out.push_back(f);
  return out;
}

// ---- the service

PortalIntakeService& PortalIntakeService::instance() {
  // Never deleted, so the reference stays valid through program exit.
  static PortalIntakeService* service = new PortalIntakeService();
  return *service;
}

std::vector<PortalIntakeField> PortalIntakeService::_parseFields(const base::Json& value) {
  Fields out;
  if (!value.is_array()) return out;
  // Entries that are not objects are dropped silently, so one bad element does not cost the
  // organization its other questions.
  for (const auto& element : value)
    if (element.is_object()) out.push_back(PortalIntakeField::fromJson(element));
  return out;
}

base::Future<std::optional<PortalIntakeSessionConfig>> PortalIntakeService::loadForPortalToken(
    std::string token) {
  try {
    // The answer is read inside the try as well, so an exception while building the config is
    // logged and gives none, the same result as a refused link.
    co_return configFromAnswer(co_await invokePortalFunction(
        "portal-data", {{"access_token", token}, {"action", "get_intake_config"}}));
  } catch (...) {
    base::debugConsole("PortalIntakeService.loadForPortalToken: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

std::optional<PortalIntakeSessionConfig> PortalIntakeService::configFromAnswer(
    const base::Json& answer) {
  if (!portalAnswerOk(answer)) return std::nullopt;
  PortalIntakeSessionConfig config;
  // Without an explicit true the form counts as switched off.
  config.enabled = flagAt(answer, "enabled", false);
  config.headline = optionalTextAt(answer, "headline");
  config.welcome = optionalTextAt(answer, "welcome");
  // A missing list becomes a JSON null, which _parseFields turns into no fields.
  config.fields = _parseFields(answer.value("fields", base::Json()));
  const auto values = answer.find("current_values");
  // Values of any JSON type are flattened to text for the form: 2015 becomes "2015", and a null is
  // kept as a key with an empty string.
  if (values != answer.end() && values->is_object())
    for (const auto& [key, value] : values->items()) config.currentValues[key] = textOf(value);
  return config;
}

base::Future<std::optional<std::string>> PortalIntakeService::submitFromPortal(
    std::string token, std::map<std::string, std::string> answers) {
  try {
    // There are three outcomes: an accepted answer gives none, a refusal gives the backend's own
    // sentence or kSubmitFailed if it has none, and an exception is logged and gives
    // kSubmitUnavailable. Exception details go to the log and not to the customer.
    const base::Json answer = co_await invokePortalFunction(
        "portal-data",
        {{"access_token", token}, {"action", "submit_intake"}, {"responses", answers}});
    if (portalAnswerOk(answer)) co_return std::nullopt;
    co_return portalAnswerError(answer).value_or(kSubmitFailed);
  } catch (...) {
    base::debugConsole("PortalIntakeService.submitFromPortal: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::string(kSubmitUnavailable);
}

base::Future<std::optional<PortalIntakeConfig>> PortalIntakeService::getCurrentOrgSettings() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  const base::Json rows =
      co_await SupaLoom::client()
          ->from("organizations")
          .select(
              "portal_intake_enabled, portal_intake_headline, portal_intake_welcome, "
              "portal_intake_fields, portal_roadside_enabled")
          .eq("id", *org)
          .limit(1)
          .list();
  // Has to come before rows[0], since the organization's row may be absent or not visible to this
  // user.
  if (rows.empty()) co_return std::nullopt;
  const base::Json& row = rows[0];
  PortalIntakeConfig config;
  // Merging lets the editor offer the full catalog even before anything was saved: an empty column
  // yields all 21 fields switched off.
  config.fields = PortalIntakeFieldCatalog::mergeWithCatalog(
      _parseFields(row.value("portal_intake_fields", base::Json())));
  config.enabled = flagAt(row, "portal_intake_enabled", false);
  config.headline = optionalTextAt(row, "portal_intake_headline");
  config.welcome = optionalTextAt(row, "portal_intake_welcome");
  config.roadsideEnabled = flagAt(row, "portal_roadside_enabled", false);
  co_return config;
}

base::Future<void> PortalIntakeService::updateSettings(bool enabled,
                                                       std::vector<PortalIntakeField> fields,
                                                       std::optional<std::string> headline,
                                                       bool roadsideEnabled,
                                                       std::optional<std::string> welcome) {
  // Runs before anything is sent. As this is a coroutine, the caller meets the exception when
  // awaiting the future, not at the call itself.
  if (!AuthService::instance().canManageOrganization()) throw std::runtime_error(kNotAllowed);
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  // Created explicitly as an array so that an empty field list is stored as [] and not as null.
  base::Json list = base::Json::array();
  for (const auto& f : fields) list.push_back(f.toJson());
  // Every setting is overwritten on each save, so callers pass the complete state; a headline or
  // welcome left out is cleared. Selecting the id returns the rows that were changed, which is
  // what the check below relies on to tell a real save from one that matched nothing.
  const base::Json changed =
      co_await SupaLoom::client()
          ->from("organizations")
          .update({{"portal_intake_enabled", enabled},
                   {"portal_intake_headline", textOrNull(headline)},
                   {"portal_intake_welcome", textOrNull(welcome)},
                   {"portal_intake_fields", std::move(list)},
                   {"portal_roadside_enabled", roadsideEnabled},
                   {"updated_at", base::DateTime::now().toUtc().toIso8601String()}})
          .eq("id", *org)
          .select("id")
          .execute();
  // The backend changes nothing for a role that lost the right since the context was loaded.
  if (!changed.is_array() || changed.empty()) throw std::runtime_error(kNotAllowed);
}

base::Future<std::vector<base::Json>> PortalIntakeService::listSubmissionsForClient(
    std::int64_t clientId) {
  std::vector<base::Json> out;
  // Without a current organization the result is an empty list, which a caller cannot tell apart
  // from a client who has submitted nothing.
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  // Filters on organization as well as client, so an id belonging to another organization finds no
  // rows. The second sort key settles ties: submissions with the same submitted_at come back in a
  // fixed order, higher id first.
  const base::Json rows = co_await SupaLoom::client()
                              ->from("portal_intake_submissions")
                              .select("*")
                              .eq("organization_id", *org)
                              .eq("client_id", clientId)
                              .order("submitted_at", false)
                              .order("id", false)
                              .listAll();
  for (const auto& row : rows) out.push_back(row);
  co_return out;
}

}  // namespace app
