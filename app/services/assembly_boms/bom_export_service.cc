/*
 * Turns one BOM with its component lines and operations into CSV text, derives a file name from
 * its fields and a time, and sees the file through a share. shareBomCsv calls buildCsv and
 * fileName first, writes the text to the private temporary folder, awaits the share and then
 * deletes the file. The two builders are static and work from their arguments alone, so they can
 * be called without a share.
 */
#include "app/services/assembly_boms/bom_export_service.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/utils/real_text.h"
#include "app/utils/text_format.h"
#include "platform/csv/csv_writer.h"
#include "platform/files/private_temp.h"

namespace app {

namespace {

std::string flag(bool on) { return on ? "Y" : "N"; }

std::string text(const std::optional<std::string>& value) { return value.value_or(""); }

// Numbers go out as they are: the formula guard would put an apostrophe before a negative one.
void appendRow(std::string& out, std::initializer_list<std::pair<std::string, bool>> cells) {
  bool first = true;
  for (const auto& [value, isText] : cells) {
    if (!first) out += ',';
    first = false;
    // The bool picks the path: true sends the cell through csv::field, false appends it untouched,
    // so a false cell must not contain a comma, quote or line break.
    out += isText ? csv::field(value) : value;
  }
  out += '\n';
}

std::pair<std::string, bool> txt(std::string value) { return {std::move(value), true}; }
std::pair<std::string, bool> num(std::string value) { return {std::move(value), false}; }

// Letters and digits of ASCII, "_" and "-" only: nothing that leaves the folder or upsets a shell.
std::string cleaned(std::string_view raw) {
  return replaceRuns(raw, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// 3 gives "03", which keeps the date and time parts of the name at a fixed width.
std::string twoDigits(int v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", v);
  return buffer;
}

}  // namespace

BomExportService& BomExportService::instance() {
  static BomExportService service;
  return service;
}

std::string BomExportService::buildCsv(const AssemblyBom& bom, const std::vector<BomLine>& lines,
                                       const std::vector<BomOperation>& operations) {
  std::string out = "Section,Field,Value\n";
  const auto header = [&](const char* name, std::string value, bool isText = true) {
    appendRow(out, {txt("Header"), txt(name), {std::move(value), isText}});
  };
  header("Name", bom.name);
  header("Assembly Number", text(bom.assemblyNumber));
  header("Revision", bom.revision);
  header("Category", text(bom.category));
  header("Description", text(bom.description));
  // The test is for presence, not value: absent hours leave the cell empty, while 0 hours still
  // prints a number.
  header("Estimated Hours", bom.estimatedHours ? realToText(*bom.estimatedHours) : "", false);
  // The leading line feed makes the blank line between sections. These titles must stay in the
  // order of the cells appended below.
  out +=
      "\nSection,Sequence,Part Number,Description,Quantity,Unit,Lead Days,Critical,Nested BOM "
      "Id,Phantom,Notes\n";
  for (const auto& line : lines) {
    appendRow(out, {txt("Component"), num(std::to_string(line.sequence)), txt(text(line.partNumber)),
                    txt(text(line.description)), num(realToText(line.quantity)), txt(line.unit),
                    num(std::to_string(line.leadTimeDays)), txt(flag(line.isCritical)),
                    num(line.componentBomId ? std::to_string(*line.componentBomId) : ""),
                    txt(flag(line.isPhantom)), txt(text(line.notes))});
  }
  out += "\nSection,Sequence,Name,Description,Estimated Hours,Work Center,Notes\n";
  for (const auto& op : operations) {
    appendRow(out, {txt("Operation"), num(std::to_string(op.sequence)), txt(op.name),
                    txt(text(op.description)), num(realToText(op.estimatedHours)),
                    txt(text(op.workCenter)), txt(text(op.notes))});
  }
  return out;
}

std::string BomExportService::fileName(const AssemblyBom& bom, const base::DateTime& localTime) {
  // A number that is present but empty still wins over the name, giving "bom__rev...".
  std::string base = cleaned(bom.assemblyNumber ? *bom.assemblyNumber : bom.name);
  // Only this part is lower-cased; the revision keeps its case.
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const base::DateTime t = localTime.toLocal();
  return "bom_" + base + "_rev" + cleaned(bom.revision) + "_" + std::to_string(t.year()) +
         twoDigits(t.month()) + twoDigits(t.day()) + "_" + twoDigits(t.hour()) +
         twoDigits(t.minute()) + ".csv";
}

// A coroutine with by-value parameters: its frame owns them, so the caller's objects need not
// outlive the wait.
base::Future<void> BomExportService::shareBomCsv(AssemblyBom bom, std::vector<BomLine> lines,
                                                 std::vector<BomOperation> operations,
                                                 ShareFile share) {
  const std::string csvText = buildCsv(bom, lines, operations);
  const std::string path =
      files::PrivateTempDir::instance().path() + "/" + fileName(bom, base::DateTime::now());
  files::replaceFile(path, files::Bytes(csvText.begin(), csvText.end()));
  if (!share) share = shareFileOnDesktop;
  // Holding the failure lets the removal below run on both paths before it is rethrown.
  std::exception_ptr failure;
  try {
    co_await share(SharedFile{path, "text/csv", "BOM " + bom.name + " Rev " + bom.revision});
  } catch (...) {
    failure = std::current_exception();
  }
  // The error_code overload keeps a failed removal from throwing and hiding the share's own
  // failure.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace app
