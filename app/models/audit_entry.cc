/*
 * Reads one audit row into an entry and builds the log texts from it. fromRow fetches columns
 * through helpers that treat null like a missing key but differ in strictness: some turn any value
 * into text, some throw on the wrong kind, some quietly give none. headline joins the actor, verb
 * and table labels, which are worked out from the stored fields on every call, so nothing is
 * cached. _short needs no entry and shortens a single value.
 */
#include "app/models/audit_entry.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/utils/text_format.h"

namespace app {
namespace {

// The pointer leads into row, so it is good only while row lives and is not changed.
const base::Json* field(const base::Json& row, const char* name) {
  auto it = row.find(name);
  return it == row.end() || it->is_null() ? nullptr : &*it;
}

// Strings are taken directly because dump() would put them in quotes; the number 42 becomes "42".
std::string asText(const base::Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::optional<std::string> textField(const base::Json& row, const char* name) {
  const base::Json* v = field(row, name);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw std::runtime_error(std::string(name) + " is not text");
  return v->get<std::string>();
}

// Another kind of value gives none instead of throwing, so an odd snapshot does not cost the whole
// entry.
std::optional<base::Json> objectField(const base::Json& row, const char* name) {
  const base::Json* v = field(row, name);
  if (!v || !v->is_object()) return std::nullopt;
  return *v;
}

// Byte offset just past the first `count` UTF-8 characters, or npos when the text is shorter.
std::size_t pastCharacters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes start with the bits 10, so skipping them counts one per character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // An offset is returned only when a further character follows. Text of exactly `count`
    // characters therefore gives npos too, which lets _short keep 120 characters whole.
    if (seen == count) return i;
    ++seen;
  }
  return std::string::npos;
}

}  // namespace

AuditEntry AuditEntry::fromRow(const base::Json& row) {
  if (!row.is_object()) throw std::runtime_error("audit row is not an object");
  auto id = row.find("id");
  // The id is only checked; the entry does not keep it.
  if (id == row.end() || !id->is_number()) throw std::runtime_error("audit row id is not a number");
  AuditEntry entry;
  if (const base::Json* v = field(row, "table_name")) entry.sourceTable = asText(*v);
  if (const base::Json* v = field(row, "row_id")) entry.recordId = asText(*v);
  // Without an action the member's initial "UPDATE" stays.
  if (const base::Json* v = field(row, "action")) entry.action = asText(*v);
  std::optional<base::DateTime> at;
  if (const base::Json* v = field(row, "changed_at"); v && v->is_string())
    at = base::DateTime::tryParse(v->get<std::string>());
  // A missing, non-text or unparsable time becomes the moment of reading.
  entry.time = at ? at->toLocal() : base::DateTime::now();
  entry.actorEmail = textField(row, "actor_email");
  entry.actorId = textField(row, "actor_id");
  if (const base::Json* v = field(row, "changed_fields")) {
    if (!v->is_array()) throw std::runtime_error("changed_fields is not a list");
    for (const auto& name : *v) entry.changedFields.push_back(asText(name));
  }
  entry.oldValues = objectField(row, "old_data");
  entry.newValues = objectField(row, "new_data");
  return entry;
}

std::string AuditEntry::actorLabel() const {
  if (actorEmail) {
    // Trimming comes before the empty test, so an e-mail of blanks falls through to the actor id.
    std::string email = trimmedText(*actorEmail);
    if (!email.empty()) return email;
  }
  return actorId ? "A user" : "System / automation";
}

std::string AuditEntry::actionVerb() const {
  if (action == "INSERT") return "created";
  if (action == "UPDATE") return "edited";
  if (action == "DELETE") return "deleted";
  // The matches above are case-sensitive: "insert" ends here and stays "insert", not "created".
  std::string lower = action;
  // The lambda takes unsigned char because std::tolower is undefined for negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string AuditEntry::tableLabel() const {
  if (sourceTable == "jobs") return "Job";
  if (sourceTable == "invoices") return "Invoice";
  if (sourceTable == "estimates") return "Estimate";
  if (sourceTable == "clients") return "Client";
  return sourceTable;
}

std::string AuditEntry::headline() const {
  std::string text = actorLabel() + " " + actionVerb() + " " + tableLabel();
  if (recordId && !recordId->empty()) text += " #" + *recordId;
  return text;
}

std::vector<std::string> AuditEntry::meaningfulFields() const {
  std::vector<std::string> fields;
  for (const auto& f : changedFields)
    if (f != "updated_at" && f != "created_at") fields.push_back(f);
  return fields;
}

std::string AuditEntry::_short(const std::optional<base::Json>& value) {
  if (!value || value->is_null()) return "—";
  const std::string text = asText(*value);
  if (text.empty()) return "—";
  if (pastCharacters(text, 120) == std::string::npos) return text;
  // The cut falls on a character boundary. 121 letters become the first 117 plus the ellipsis, 118
  // characters in all.
  return text.substr(0, pastCharacters(text, 117)) + "…";
}

}  // namespace app
