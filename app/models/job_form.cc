/*
 * Converts job form templates, their fields, submissions and save replies from JSON, and templates
 * and fields back to it. Templates, fields and submissions are read through helpers for which
 * absent and null are the same and take a fallback, while a scalar of the wrong kind usually
 * throws an error naming its key. Lists, field types and the responses object are read leniently
 * instead. A save reply is checked by hand, so that a malformed one simply counts as not ok.
 */
#include "app/models/job_form.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace app {

namespace {

using base::Json;

// A present, non-null value of a key; none when the key is absent or null.
const Json* valueAt(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

// Gives messages such as "'required' holds a string". Since it does not return, callers can read
// the value straight after their check.
[[noreturn]] void wrongType(const char* key, const Json& value) {
  throw std::runtime_error(std::string("'") + key + "' holds a " + value.type_name());
}

std::optional<std::string> optionalText(const Json& map, const char* key) {
  const Json* v = valueAt(map, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, *v);
  return v->get<std::string>();
}

std::string text(const Json& map, const char* key, const std::string& fallback) {
  return optionalText(map, key).value_or(fallback);
}

bool flag(const Json& map, const char* key, bool fallback) {
  const Json* v = valueAt(map, key);
  if (!v) return fallback;
  if (!v->is_boolean()) wrongType(key, *v);
  return v->get<bool>();
}

std::optional<double> real(const Json& map, const char* key) {
  const Json* v = valueAt(map, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(key, *v);
  return v->get<double>();
}

// An array item as text: text as it is, anything else as its JSON.
std::string itemText(const Json& item) {
  return item.is_string() ? item.get<std::string>() : item.dump();
}

// Keeps order and duplicates and drops no item: ["a", 5, null] gives "a", "5" and "null". A value
// that is no array gives an empty list, not an error.
std::vector<std::string> texts(const Json& map, const char* key) {
  std::vector<std::string> out;
  const Json* v = valueAt(map, key);
  if (!v || !v->is_array()) return out;
  for (const auto& item : *v) out.push_back(itemText(item));
  return out;
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes of non-ASCII text can be.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Once a first non-blank is found, the search for the last one must succeed too. For " ab " they
// are 1 and 2, giving a length of 2 - 1 + 1 = 2.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// jobFormFieldTypeFromName searches this list, so a type left out of it could be written but would
// read back as text.
const std::vector<JobFormFieldType>& allJobFormFieldTypes() {
  using T = JobFormFieldType;
  static const std::vector<JobFormFieldType> all = {
      T::text,   T::textarea,    T::number,   T::date,      T::time,
      T::select, T::multiselect, T::checkbox, T::signature, T::photo};
  return all;
}

// These names go into the stored JSON and are matched exactly on reading. Renaming one turns
// stored fields of that type into text fields.
std::string jobFormFieldTypeName(JobFormFieldType type) {
  switch (type) {
    case JobFormFieldType::text:
      return "text";
    case JobFormFieldType::textarea:
      return "textarea";
    case JobFormFieldType::number:
      return "number";
    case JobFormFieldType::date:
      return "date";
    case JobFormFieldType::time:
      return "time";
    case JobFormFieldType::select:
      return "select";
    case JobFormFieldType::multiselect:
      return "multiselect";
    case JobFormFieldType::checkbox:
      return "checkbox";
    case JobFormFieldType::signature:
      return "signature";
    case JobFormFieldType::photo:
      return "photo";
  }
  return "text";
}

JobFormFieldType jobFormFieldTypeFromName(const std::optional<std::string>& name) {
  if (!name) return JobFormFieldType::text;
  for (auto t : allJobFormFieldTypes())
    if (jobFormFieldTypeName(t) == *name) return t;
  return JobFormFieldType::text;
}

// A wrong kind in one field, such as "yes" for "required", also fails the template being read,
// because JobFormTemplate::fromMap lets the error pass.
JobFormField JobFormField::fromJson(const Json& json) {
  JobFormField f;
  f.key = text(json, "key", "");
  f.label = text(json, "label", "");
  // A type of another kind than text names no type either.
  const Json* type = valueAt(json, "type");
  f.type = jobFormFieldTypeFromName(type && type->is_string()
                                        ? std::optional<std::string>(type->get<std::string>())
                                        : std::nullopt);
  f.required = flag(json, "required", false);
  f.options = texts(json, "options");
  f.help = optionalText(json, "help");
  f.min = real(json, "min");
  f.max = real(json, "max");
  return f;
}

// Optional parts are left out when unset, so they read back as absent. The limits are tested for
// presence, not value, so a min of 0 is written.
Json JobFormField::toJson() const {
  Json j = {
      {"key", key}, {"label", label}, {"type", jobFormFieldTypeName(type)}, {"required", required}};
  if (!options.empty()) j["options"] = options;
  if (help && !help->empty()) j["help"] = *help;
  if (min) j["min"] = *min;
  if (max) j["max"] = *max;
  return j;
}

JobFormTemplate JobFormTemplate::fromMap(const Json& row) {
  JobFormTemplate t;
  t.id = text(row, "id", "");
  t.name = text(row, "name", "Form");
  t.description = optionalText(row, "description");
  t.jobTypes = texts(row, "job_types");
  if (const Json* fields = valueAt(row, "fields"); fields && fields->is_array())
    for (const auto& item : *fields)
      if (item.is_object()) t.fields.push_back(JobFormField::fromJson(item));
  t.visibleToCustomer = flag(row, "visible_to_customer", false);
  t.requireSignature = flag(row, "require_signature", false);
  t.active = flag(row, "active", true);
  if (const Json* order = valueAt(row, "sort_order")) {
    if (!order->is_number()) wrongType("sort_order", *order);
    const double d = order->get<double>();
    // Converting an infinity or NaN to an integer is undefined, so both are refused before the
    // cast.
    if (!std::isfinite(d)) wrongType("sort_order", *order);
    // A fraction is cut toward zero, 2.7 giving 2. An integer is read directly, since the double
    // in d may have lost digits above 2^53.
    t.sortOrder =
        order->is_number_float() ? static_cast<std::int64_t>(d) : order->get<std::int64_t>();
  }
  return t;
}

// Leaves out the id, so the caller has to say which row is meant. A description that is blank
// after trimming is written as null.
Json JobFormTemplate::toUpsert() const {
  // Starts as an array so that a template without fields writes [] and not null.
  Json fieldsJson = Json::array();
  for (const auto& f : fields) fieldsJson.push_back(f.toJson());
  const std::string desc = trim(description.value_or(""));
  return {{"name", trim(name)},
          {"description", desc.empty() ? Json() : Json(desc)},
          {"job_types", jobTypes},
          {"fields", fieldsJson},
          {"visible_to_customer", visibleToCustomer},
          {"require_signature", requireSignature},
          {"active", active},
          {"sort_order", sortOrder}};
}

// A template that lists no job types fits every job, even one without a type. Otherwise case and
// outer blanks are ignored, so " Repair" matches "repair". A blank job type matches nothing, not
// even a blank entry in the list.
bool JobFormTemplate::appliesTo(const std::optional<std::string>& jobType) const {
  if (jobTypes.empty()) return true;
  if (!jobType) return false;
  const std::string wanted = lower(trim(*jobType));
  if (wanted.empty()) return false;
  for (const auto& t : jobTypes)
    if (lower(trim(t)) == wanted) return true;
  return false;
}

JobFormSubmission JobFormSubmission::fromMap(const Json& row) {
  JobFormSubmission s;
  s.id = text(row, "id", "");
  s.templateId = text(row, "template_id", "");
  if (const Json* r = valueAt(row, "responses"); r && r->is_object()) s.responses = *r;
  s.status = text(row, "status", "draft");
  s.signatureName = optionalText(row, "signature_name");
  s.signatureData = optionalText(row, "signature_data");
  // An absent time is accepted, but text that cannot be parsed throws and is quoted in the
  // message.
  if (auto at = optionalText(row, "submitted_at")) {
    auto parsed = base::DateTime::tryParse(*at);
    if (!parsed) throw std::runtime_error("'submitted_at' is not a time: " + *at);
    s.submittedAt = parsed->toLocal();
  }
  return s;
}

JobFormSaveResult JobFormSaveResult::fromMap(const Json& map) {
  JobFormSaveResult r;
  if (!map.is_object()) return r;
  const auto ok = map.find("ok");
  // Only a real boolean true counts as success; 1 or "true" leaves the result not ok.
  r.ok = ok != map.end() && ok->is_boolean() && ok->get<bool>();
  const auto error = map.find("error");
  if (error != map.end() && error->is_string()) r.error = error->get<std::string>();
  const auto problems = map.find("problems");
  if (problems != map.end() && problems->is_array())
    for (const auto& p : *problems) r.problems.push_back(itemText(p));
  return r;
}

// The listed problems win over the single error, one per line. This does not look at ok, so a
// successful result without either would still give the general failure text; check ok first.
std::string JobFormSaveResult::message() const {
  if (!problems.empty()) {
    std::string out;
    for (const auto& p : problems) {
      if (!out.empty()) out += "\n";
      out += p;
    }
    return out;
  }
  if (error) return *error;
  return "Could not save this form.";
}

}  // namespace app
