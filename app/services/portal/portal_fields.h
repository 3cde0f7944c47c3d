// Typed reads of one JSON object of a portal answer. Absent and null keys read as none; a value
// of another JSON type than the read asks for throws base::JsonTypeError naming where it sits, so
// that one wrong value fails the whole record it belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/utils/money.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

class PortalFields {
 public:
  // `object` must outlive the reader; `name` says where it sits ("portal quote.items").
  PortalFields(const base::Json& object, std::string name);

  // The value, or none when absent or null.
  const base::Json* find(const char* key) const;
  std::optional<std::string> text(const char* key) const;
  std::optional<Money> number(const char* key) const;
  std::optional<bool> boolean(const char* key) const;
  // A JSON integer only.
  std::optional<std::int64_t> integer(const char* key) const;
  // Any JSON number, truncated toward zero.
  std::optional<std::int64_t> wholeNumber(const char* key) const;
  // Any value's text form parsed as ISO-8601 (a zone gives UTC, none local time); none when it
  // does not parse.
  std::optional<base::DateTime> date(const char* key) const;
  std::optional<PortalFields> object(const char* key) const;
  // Every entry must be an object.
  std::vector<PortalFields> objects(const char* key) const;
  // The object entries of the list; others are skipped.
  std::vector<PortalFields> objectEntries(const char* key) const;

  const base::Json& json() const { return *object_; }
  const std::string& name() const { return name_; }

 private:
  const base::Json* list(const char* key) const;
  [[noreturn]] void wrong(const char* key, const char* kind) const;

  const base::Json* object_;
  std::string name_;
};

}  // namespace app
