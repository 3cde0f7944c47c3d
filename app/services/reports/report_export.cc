/*
 * Turns a ReportTable into CSV or tab-separated text and hands it to a share function or to the
 * clipboard. The two buttons made by actions() call the caller's table builder at the press, then
 * start shareCsv or copy without waiting for them. The CSV path leaves quoting and formula
 * guarding to the csv writer, while the tab-separated path quotes nothing and therefore cleans
 * each cell of tabs and line breaks first. No state is kept between calls.
 */
#include "app/services/reports/report_export.h"

#include <cstdio>
#include <memory>

#include "engine/core/asking_state.h"
#include "engine/core/clipboard.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/csv/csv_writer.h"

namespace app {

namespace {

using namespace ui;

const IconData kDownload{0xf090};

bool isBreak(char c) { return c == '\t' || c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || isBreak(c) || c == '\f' || c == '\v'; }

// A tab or line break left in a cell would start a new cell or row when pasted. Each run of them
// becomes one space, so "two\r\n\r\nwords" gives "two words".
std::string tsvCell(const std::string& cell) {
  std::string out;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (!isBreak(cell[i])) {
      out += cell[i];
      continue;
    }
    out += ' ';
    while (i + 1 < cell.size() && isBreak(cell[i + 1])) ++i;
  }
  // Trimming comes after the replacement, so a cell holding nothing but breaks, by now a single
  // space, ends up empty.
  std::size_t begin = 0, end = out.size();
  while (begin < end && isBlank(out[begin])) ++begin;
  while (end > begin && isBlank(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

std::string tsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + tsvCell(cells[i]);
  return line + "\n";
}

}  // namespace

std::string ReportTable::toCsv() const {
  std::string out = csv::cellRow(headers) + "\n";
  for (const auto& row : rows) out += csv::cellRow(row) + "\n";
  return out;
}

std::string ReportTable::toTsv() const {
  std::string out = tsvLine(headers);
  for (const auto& row : rows) out += tsvLine(row);
  return out;
}

std::string ReportExport::fileName(const std::string& title, const base::DateTime& localTime) {
  std::string slug;
  bool gap = false;
  for (const char raw : title) {
    // Lower-cased by hand for ASCII letters only, whatever the locale. The bytes of a character
    // such as "é" fall into the gap branch and share one hyphen with whatever separators follow.
    const char c = raw >= 'A' && raw <= 'Z' ? static_cast<char>(raw - 'A' + 'a') : raw;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug += c;
      gap = false;
    } else if (!gap) {
      slug += '-';
      gap = true;
    }
  }
  // Runs are already collapsed, so there is at most one hyphen at each end. A title of "?!" is
  // emptied by the first line, hence the second check for empty.
  if (!slug.empty() && slug.front() == '-') slug.erase(0, 1);
  if (!slug.empty() && slug.back() == '-') slug.pop_back();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d", localTime.year(), localTime.month(),
                localTime.day(), localTime.hour(), localTime.minute());
  return slug + "-" + stamp + ".csv";
}

std::string ReportExport::copyNotice(const ReportTable& table) {
  const std::size_t n = table.rows.size();
  return table.title + " copied \u2014 " + std::to_string(n) + (n == 1 ? " row" : " rows") +
         ". Paste into Excel, Word or a slide and it lands as a table.";
}

base::Future<void> ReportExport::shareCsv(ReportTable table, ShareFile share) {
  // An empty function, the default argument, means the desktop share.
  if (!share) share = shareFileOnDesktop;
  const std::string text = table.toCsv();
  co_await share(SharedFile::inMemory(files::Bytes(text.begin(), text.end()),
                                      fileName(table.title, base::DateTime::now().toLocal()),
                                      "text/csv", "Baltrune \u2014 " + table.title));
}

base::Future<void> ReportExport::copy(BuildContext& context, ReportTable table) {
  // Taken before the wait, because the context may be gone once the clipboard has answered. The
  // weak pointer does not keep a closed screen's state alive.
  const std::weak_ptr<StateBase> owner = askingState(context);
  co_await Clipboard::setText(table.toTsv());
  const auto state = shownState(owner);
  if (!state) co_return;
  // The notice is not waited for, so copy() finishes without depending on how long it stays up.
  base::unawaited(ScaffoldMessenger::of(state->context())
                      .showSnackBar(SnackBar({.content = Text(copyNotice(table))})));
}

std::vector<Widget> ReportExport::actions(BuildContext& context,
                                          std::function<ReportTable()> buildTable,
                                          ShareFile share) {
  // The copy button holds this plain pointer, so the context must still exist when the button is
  // pressed.
  BuildContext* ctx = &context;
  return {
      IconButton({.key = ValueKey("report-copy"),
                  .onPressed = [ctx, buildTable] { base::unawaited(copy(*ctx, buildTable())); },
                  .tooltip = "Copy for Excel or Word",
                  .child = Icon(Icons::content_copy)}),
      IconButton({.key = ValueKey("report-export"),
                  .onPressed = [buildTable, share] {
                    base::unawaited(shareCsv(buildTable(), share));
                  },
                  .tooltip = "Export CSV",
                  .child = Icon(kDownload)}),
  };
}

}  // namespace app
