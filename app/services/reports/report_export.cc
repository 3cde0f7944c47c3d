#include "app/services/reports/report_export.h"

#include <cstdio>
#include <exception>

#include "engine/core/clipboard.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/csv/csv_writer.h"
#include "platform/files/private_temp.h"

namespace app {

namespace {

using namespace ui;

const IconData kDownload{0xf090};

std::string flatCell(const std::string& cell) {
  std::string out = cell;
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

std::string tabLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + flatCell(cells[i]);
  return line;
}

void notice(BuildContext& context, std::string text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(std::move(text))})));
}

std::string rowCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

base::Future<void> exportCsv(BuildContext* context, ReportTable table, ShareFile share) {
  try {
    const std::string text = table.csv();
    const std::string path = files::PrivateTempDir::instance().createFile(
        ReportExport::fileStem(table.title, base::DateTime::now()), ".csv",
        files::Bytes(text.begin(), text.end()));
    co_await share(SharedFile{path, "text/csv", table.title});
  } catch (...) {
    notice(*context, "Export failed: " + base::describeError(std::current_exception()));
  }
}

}  // namespace

std::string ReportTable::tabSeparated() const {
  std::string out = tabLine(columns);
  for (const auto& row : rows) out += "\n" + tabLine(row);
  return out;
}

std::string ReportTable::csv() const {
  std::string out = csv::row(columns) + "\r\n";
  for (const auto& row : rows) out += csv::row(row) + "\r\n";
  return out;
}

std::string ReportExport::fileStem(const std::string& title, const base::DateTime& at) {
  std::string stem;
  for (const char c : title)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-')
      stem += c;
  if (stem.empty()) stem = "report";
  const base::DateTime local = at.toLocal();
  char when[32];
  std::snprintf(when, sizeof when, " %04d%02d%02d-%02d%02d", local.year(), local.month(),
                local.day(), local.hour(), local.minute());
  return stem + when;
}

std::vector<Widget> ReportExport::actions(BuildContext& context,
                                          std::function<ReportTable()> buildTable,
                                          ShareFile share) {
  BuildContext* ctx = &context;
  if (!share) share = shareFileOnDesktop;
  return {
      IconButton({.key = ValueKey("report-copy"),
                  .onPressed =
                      [ctx, buildTable] {
                        const ReportTable table = buildTable();
                        base::unawaited(Clipboard::setText(table.tabSeparated()));
                        notice(*ctx, "Copied " + table.title + " (" + rowCount(table.rows.size()) +
                                         ")");
                      },
                  .tooltip = "Copy for Excel or Word",
                  .child = Icon(Icons::content_copy)}),
      IconButton({.key = ValueKey("report-export"),
                  .onPressed = [ctx, buildTable, share] {
                    base::unawaited(exportCsv(ctx, buildTable(), share));
                  },
                  .tooltip = "Export CSV",
                  .child = Icon(kDownload)}),
  };
}

}  // namespace app
