#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backend/server/core/db.h"

namespace backend::rest {

// JSON of result rows built from their text form, written the way PostgreSQL's own JSON
// functions write them (numbers, booleans and json/jsonb as they are, timestamps in ISO 8601
// with "T", everything else as a string), so that reads need no JSON work in the database.

// Whether a column of this type (format_type() text, typmod allowed) can be selected as it is;
// other columns are selected through to_json().
bool selectsAsText(const std::string& formatType);

// The rows as a JSON array of objects keyed by column name, or, with `firstOnly`, the first row
// as one object. Empty when a column has a type this writer does not know (the catalog was
// older than the table): the caller then asks the database for the JSON instead.
std::optional<std::string> rowsToJson(const PgResult& result, bool firstOnly = false);

// One value of the given type OID in its text form.
void appendJsonValue(std::string& out, unsigned int typeOid, std::string_view text);
// A JSON string with PostgreSQL's escapes.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace backend::rest
