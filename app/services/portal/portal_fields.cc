/*
 * Reads typed values out of one JSON object while carrying the dotted path that error messages
 * show. The typed reads go through find, which folds an absent key and a null one into nullptr,
 * and a value of the wrong type ends in wrong, which throws. Nested readers point into the same
 * JSON tree instead of copying it, so the root must stay alive and unchanged while they are in
 * use.
 */
#include "app/services/portal/portal_fields.h"

#include <cmath>

namespace app {

PortalFields::PortalFields(const base::Json& object, std::string name)
    : object_(&object), name_(std::move(name)) {}

const base::Json* PortalFields::find(const char* key) const {
  auto it = object_->find(key);
  return it == object_->end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> PortalFields::text(const char* key) const {
  const base::Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrong(key, "a text");
  return v->get<std::string>();
}

std::optional<Money> PortalFields::number(const char* key) const {
  const base::Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrong(key, "a number");
  return Money::fromJson(*v);
}

std::optional<bool> PortalFields::boolean(const char* key) const {
  const base::Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrong(key, "true or false");
  return v->get<bool>();
}

std::optional<std::int64_t> PortalFields::integer(const char* key) const {
  const base::Json* v = find(key);
  if (!v) return std::nullopt;
  auto i = base::json::as<std::int64_t>(*v);
  if (!i) wrong(key, "an integer");
  return i;
}

std::optional<std::int64_t> PortalFields::wholeNumber(const char* key) const {
  const base::Json* v = find(key);
  if (!v) return std::nullopt;
  // Integers are taken as they are; a detour through double would lose digits above 2^53.
  if (auto i = base::json::as<std::int64_t>(*v)) return i;
  if (!v->is_number_float()) wrong(key, "a number");
  // Cuts the fraction without rounding: 2.9 gives 2 and -2.9 gives -2.
  const double whole = std::trunc(v->get<double>());
  // Beyond the 64-bit range there is no integer to give.
  if (!(whole > -9.3e18 && whole < 9.2e18)) wrong(key, "a number in range");
  return static_cast<std::int64_t>(whole);
}

std::optional<base::DateTime> PortalFields::date(const char* key) const {
  const base::Json* v = find(key);
  if (!v) return std::nullopt;
  // A value that is not a string is tried in its JSON form, so this read gives none where the
  // others would throw.
  return base::DateTime::tryParse(v->is_string() ? v->get<std::string>() : v->dump());
}

std::optional<PortalFields> PortalFields::object(const char* key) const {
  const base::Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_object()) wrong(key, "an object");
  // The path grows with each level: "portal quote" and key "client" give "portal quote.client".
  return PortalFields(*v, name_ + "." + key);
}

const base::Json* PortalFields::list(const char* key) const {
  const base::Json* v = find(key);
  if (v && !v->is_array()) wrong(key, "a list");
  return v;
}

std::vector<PortalFields> PortalFields::objects(const char* key) const {
  std::vector<PortalFields> out;
  const base::Json* v = list(key);
  if (!v) return out;
  for (const auto& entry : *v) {
    if (!entry.is_object()) wrong(key, "a list of objects");
    // Entries share the list's path without an index, so an error inside one does not tell which
    // entry it was.
    out.emplace_back(entry, name_ + "." + key);
  }
  return out;
}

std::vector<PortalFields> PortalFields::objectEntries(const char* key) const {
  std::vector<PortalFields> out;
  const base::Json* v = list(key);
  if (!v) return out;
  for (const auto& entry : *v) {
    if (entry.is_object()) out.emplace_back(entry, name_ + "." + key);
  }
  return out;
}

void PortalFields::wrong(const char* key, const char* kind) const {
  throw base::JsonTypeError(name_ + "." + key + " must be " + kind);
}

}  // namespace app
