// One change the backend recorded to a job, invoice, estimate or client, with the texts the
// activity log shows for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

struct AuditEntry {
  std::string sourceTable;
  std::optional<std::string> recordId;
  std::string action = "UPDATE";
  base::DateTime time = base::DateTime::now();  // local time
  std::optional<std::string> actorEmail;
  std::optional<std::string> actorId;
  std::vector<std::string> changedFields;
  std::optional<base::Json> oldValues;  // JSON objects only
  std::optional<base::Json> newValues;

  // Throws std::runtime_error for a row that cannot be read (an id that is not a number, an
  // actor that is not text, changed fields that are not a list).
  static AuditEntry fromRow(const base::Json& row);

  std::string actorLabel() const;
  std::string actionVerb() const;
  std::string tableLabel() const;
  std::string headline() const;
  // Without the bookkeeping timestamps, in stored order.
  std::vector<std::string> meaningfulFields() const;
  // A value as one short line: "—" for none or empty text, at most 120 characters.
  static std::string _short(const std::optional<base::Json>& value);
};

}  // namespace app
