/*
 * Turns backend rows into typed records and supplies the labels and stage rules that go with them.
 * Each fromMap first checks the types of the known columns and then reads them with lenient
 * helpers, so the check has to come first: the helpers turn a wrong type into none without
 * complaint. Labels, suggested process types and follow-up statuses come from constant tables, and
 * the choice lists are built from those same tables, in table order.
 */
#include "app/services/machines/machine_records.h"

#include <array>
#include <utility>
#include <vector>

#include "app/utils/unicode_text.h"

namespace app {
namespace {

// The JSON type a column must have. A time is only required to be text at this point; whether it
// parses is a separate matter.
enum class Kind { text, integer, boolean, time };

struct Column {
  const char* name;
  Kind kind;
};

// Being noreturn lets callers use the iterator after the check without another branch.
[[noreturn]] void wrong(const char* table, const char* column, const char* kind) {
  throw base::JsonTypeError(std::string(table) + "." + column + " must be " + kind);
}

// Every known column that is present and not null must have its column's type.
void checkColumns(const base::Json& row, const char* table, const std::vector<Column>& columns) {
  if (!row.is_object()) throw base::JsonTypeError(std::string(table) + " row must be an object");
  for (const Column& c : columns) {
    const auto it = row.find(c.name);
    // Absent and null both pass here; columns that must be filled go through requiredText.
    if (it == row.end() || it->is_null()) continue;
    switch (c.kind) {
      case Kind::text:
      case Kind::time:
        if (!it->is_string()) wrong(table, c.name, "text");
        break;
      case Kind::integer:
        if (!it->is_number_integer()) wrong(table, c.name, "an integer");
        break;
      case Kind::boolean:
        if (!it->is_boolean()) wrong(table, c.name, "true or false");
        break;
    }
  }
}

// Unlike checkColumns, this refuses a missing or null value as well. An empty string still passes.
std::string requiredText(const base::Json& row, const char* table, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || !it->is_string()) wrong(table, column, "text");
  return it->get<std::string>();
}

// Gives none for a missing, null or wrongly typed value. Only a column listed for checkColumns has
// its wrong type reported.
std::optional<std::string> text(const base::Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> integer(const base::Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Returns the first value that is not blank, trimmed: {"  ", "SN-4"} gives "SN-4". With nothing
// filled the result is empty.
std::string firstFilled(std::initializer_list<const std::optional<std::string>*> values) {
  for (const auto* value : values) {
    if (!*value) continue;
    std::string trimmed = trimText(**value);
    if (!trimmed.empty()) return trimmed;
  }
  return {};
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The result points into the table or at the fallback's own storage, so a caller must keep the
// fallback alive for as long as it uses the view.
template <std::size_t N>
std::string_view lookup(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                        std::string_view key, std::string_view fallback) {
  for (const auto& [k, label] : table)
    if (k == key) return label;
  return fallback;
}

// The array size has to match the entries: a larger one would leave an empty pair at the end,
// which an empty key would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kStatusLabels{{
    {"in_build", "In build"},
    {"delivered", "Delivered"},
    {"shipped", "Shipped"},
    {"in_service", "In service"},
    {"warranty", "Warranty"},
    {"rework", "Rework"},
    {"retired", "Retired"},
}};

// value, label, suggested process type, machine status after posting.
struct Stage {
  // An empty process or status means the stage has none; the lookups below turn it into nullopt.
  std::string_view value, label, process, status;
};
// The order here is the order in which stageChoices offers the stages. A status used here should
// also be in kStatusLabels, or statusLabel shows its raw value.
constexpr std::array<Stage, 7> kStages{{
    {"build", "During build", "assembly", ""},
    {"inspection_in_process", "In-process inspection", "inspection", ""},
    {"inspection_final", "Final / after-build inspection", "inspection", "delivered"},
    {"rework", "Rework", "rework", "rework"},
    {"warranty", "Warranty", "warranty", "warranty"},
    {"service", "Service", "service", "in_service"},
    {"other", "Other", "", ""},
}};

// The match is case-sensitive, so "Build" gives null. The pointer refers to the constant table and
// stays valid.
const Stage* stageOf(std::string_view value) {
  for (const Stage& s : kStages)
    if (s.value == value) return &s;
  return nullptr;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kProcessLabels{{
    {"cutting", "Cutting metal"},
    {"forming", "Forming"},
    {"welding", "Welding"},
    {"assembly", "Assembly"},
    {"paint", "Paint"},
    {"inspection", "Inspection"},
    {"shipping", "Shipping"},
    {"rework", "Rework"},
    {"warranty", "Warranty"},
    {"service", "Service"},
    {"other", "Other"},
}};

}  // namespace

MachineRecord MachineRecord::fromMap(const base::Json& row) {
  // Also lists columns the record does not keep, such as "notes" and "chassis_lot_id"; a wrong
  // type in those still refuses the row.
  static const std::vector<Column> kColumns{
      {"chassis_vin", Kind::text},        {"machine_serial", Kind::text},
      {"display_name", Kind::text},       {"customer_name", Kind::text},
      {"chassis_make", Kind::text},       {"chassis_model", Kind::text},
      {"chassis_trim", Kind::text},       {"chassis_color", Kind::text},
      {"status", Kind::text},             {"notes", Kind::text},
      {"client_id", Kind::integer},       {"chassis_year", Kind::integer},
      {"chassis_lot_id", Kind::integer},  {"current_build_order_id", Kind::integer},
      {"created_at", Kind::time},         {"updated_at", Kind::time},
  };
  checkColumns(row, "machines", kColumns);
  MachineRecord m;
  // Both ids must be present as text, though only the machine's own id is kept.
  m.id = requiredText(row, "machines", "id");
  (void)requiredText(row, "machines", "organization_id");
  m.chassisVin = text(row, "chassis_vin");
  m.machineSerial = text(row, "machine_serial");
  m.displayName = text(row, "display_name");
  m.customerName = text(row, "customer_name");
  m.chassisYear = integer(row, "chassis_year");
  m.chassisMake = text(row, "chassis_make");
  m.chassisModel = text(row, "chassis_model");
  m.currentBuildOrderId = integer(row, "current_build_order_id");
  // Missing and null both read as "in_build"; an empty string is kept as it is.
  m.status = text(row, "status").value_or("in_build");
  return m;
}

std::string MachineRecord::title() const {
  // The display name comes before the serial, and the serial before the VIN; blank ones are
  // skipped.
  std::string title = firstFilled({&displayName, &machineSerial, &chassisVin});
  return title.empty() ? "Machine" : title;
}

std::string MachineRecord::subtitle() const {
  std::string out;
  // Puts the separator only between parts, so a machine with nothing but a status shows just "In
  // build".
  const auto add = [&out](const std::string& part) {
    if (!out.empty()) out += " · ";
    out += part;
  };
  if (chassisVin && !chassisVin->empty()) add("VIN " + upper(*chassisVin));
  if (machineSerial && !machineSerial->empty()) add("S/N " + *machineSerial);
  if (customerName && !customerName->empty()) add(*customerName);
  add(statusLabel());
  return out;
}

std::string MachineRecord::statusLabel() const {
  // An unknown status is shown as stored, for example "scrapped". The copy is needed because the
  // view may point at the status member.
  return std::string(lookup(kStatusLabels, status, status));
}

MachineProcessUpdate MachineProcessUpdate::fromMap(const base::Json& row) {
  // "created_at" is not listed, so a value that is not text is not refused but falls back to the
  // current time below.
  static const std::vector<Column> kColumns{
      {"machine_id", Kind::text},       {"created_by", Kind::text},
      {"title", Kind::text},            {"notes", Kind::text},
      {"photo_path", Kind::text},       {"process_type", Kind::text},
      {"lifecycle_stage", Kind::text},  {"build_order_id", Kind::integer},
      {"phase_id", Kind::integer},      {"visible_to_customer", Kind::boolean},
  };
  checkColumns(row, "machine_process_updates", kColumns);
  MachineProcessUpdate u;
  u.id = requiredText(row, "machine_process_updates", "id");
  (void)requiredText(row, "machine_process_updates", "organization_id");
  u.processType = text(row, "process_type").value_or("other");
  u.lifecycleStage = text(row, "lifecycle_stage").value_or("build");
  u.title = text(row, "title");
  u.notes = text(row, "notes");
  u.photoPath = text(row, "photo_path");
  const auto created = text(row, "created_at");
  const auto parsed = created ? base::DateTime::tryParse(*created) : std::nullopt;
  // The fallback is the moment of reading, so two reads of the same undated row give different
  // times.
  u.createdAt = parsed ? *parsed : base::DateTime::now();
  return u;
}

std::string_view MachineProcessUpdate::labelForStage(std::string_view stage) {
  const Stage* s = stageOf(stage);
  return s ? s->label : "Other";
}

std::string_view MachineProcessUpdate::labelForProcess(std::string_view processType) {
  return lookup(kProcessLabels, processType, "Other");
}

const std::vector<MachineProcessUpdate::Choice>& MachineProcessUpdate::stageChoices() {
  // Built once on first use. The views point into the constant table, so they stay valid for the
  // whole run.
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> out;
    for (const Stage& s : kStages) out.push_back({s.value, s.label});
    return out;
  }();
  return choices;
}

const std::vector<MachineProcessUpdate::Choice>& MachineProcessUpdate::processChoices() {
  static const std::vector<Choice> choices = [] {
    std::vector<Choice> out;
    for (const auto& [value, label] : kProcessLabels) out.push_back({value, label});
    return out;
  }();
  return choices;
}

std::optional<std::string_view> MachineProcessUpdate::suggestedProcessFor(std::string_view stage) {
  const Stage* s = stageOf(stage);
  // The known stage "other" and an unknown stage both give none.
  if (!s || s->process.empty()) return std::nullopt;
  return s->process;
}

std::optional<std::string_view> MachineProcessUpdate::machineStatusAfter(std::string_view stage) {
  const Stage* s = stageOf(stage);
  // None for "build", "inspection_in_process", "other" and unknown stages; the service then leaves
  // the machine's status alone.
  if (!s || s->status.empty()) return std::nullopt;
  return s->status;
}

}  // namespace app
