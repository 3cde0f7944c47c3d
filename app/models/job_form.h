// Job forms: the questionnaires an organization defines once (templates with their fields) and
// the filled form of one template on one job (a submission), as the backend stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

enum class JobFormFieldType {
  text,
  textarea,
  number,
  date,
  time,
  select,
  multiselect,
  checkbox,
  signature,
  photo,
};

// The ten types in their order.
const std::vector<JobFormFieldType>& allJobFormFieldTypes();
// The type's stored name ("text", "multiselect", ...).
std::string jobFormFieldTypeName(JobFormFieldType type);
// The type whose name equals the text exactly; anything else (and no text) is `text`.
JobFormFieldType jobFormFieldTypeFromName(const std::optional<std::string>& name);

struct JobFormField {
  std::string key;
  std::string label;
  JobFormFieldType type = JobFormFieldType::text;
  bool required = false;
  std::vector<std::string> options;
  std::optional<std::string> help;
  std::optional<double> min;
  std::optional<double> max;

  // Throws when a key holds a value of the wrong JSON type.
  static JobFormField fromJson(const base::Json& json);
  base::Json toJson() const;
  bool operator==(const JobFormField&) const = default;
};

struct JobFormTemplate {
  std::string id;
  std::string name = "Form";
  std::optional<std::string> description;
  std::vector<std::string> jobTypes;
  std::vector<JobFormField> fields;
  bool visibleToCustomer = false;
  bool requireSignature = false;
  bool active = true;
  std::int64_t sortOrder = 0;

  // Throws when a column holds a value of the wrong JSON type.
  static JobFormTemplate fromMap(const base::Json& row);
  // The columns written on create and update.
  base::Json toUpsert() const;
  // Offered on a job of that type: every job when the list is empty, else a job whose type is in
  // the list, in any letter case.
  bool appliesTo(const std::optional<std::string>& jobType = std::nullopt) const;
  bool operator==(const JobFormTemplate&) const = default;
};

struct JobFormSubmission {
  std::string id;
  std::string templateId;
  base::Json responses = base::Json::object();
  std::string status = "draft";
  std::optional<std::string> signatureName;
  std::optional<std::string> signatureData;
  std::optional<base::DateTime> submittedAt;  // local time

  // Throws when a column holds a value of the wrong JSON type or an unreadable time.
  static JobFormSubmission fromMap(const base::Json& row);
  bool isSubmitted() const { return status == "submitted"; }
};

struct JobFormSaveResult {
  bool ok = false;
  std::optional<std::string> error;
  std::vector<std::string> problems;

  static JobFormSaveResult fromMap(const base::Json& map);
  // The problems, one a line; else the error; else "Could not save this form.".
  std::string message() const;
};

}  // namespace app
