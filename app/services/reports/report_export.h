// A report's table copied for a spreadsheet or a document, or shared as a CSV file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sharing/desktop_share.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

struct ReportTable {
  std::string title;
  std::optional<std::string> subtitle;  // shown by some callers; no export writes it
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // a row may hold fewer or more cells than headers

  // Headers first, every line ended by a line feed; cells quoted only when they must be, and a
  // text a spreadsheet would run as a formula gets a leading "'".
  std::string toCsv() const;
  // Tab-separated, every line ended by a line feed; runs of tabs and line breaks in a cell become
  // one space and the cell is trimmed.
  std::string toTsv() const;
};

struct ReportExport {
  // Keys: "report-copy", "report-export". Both build the table when pressed, so they export what
  // the screen shows then. `share` is the desktop's save dialog and mail composer by default.
  static std::vector<ui::Widget> actions(ui::BuildContext& context,
                                         std::function<ReportTable()> buildTable,
                                         ShareFile share = {});
  // Hands the CSV, held in memory, to `share` as fileName(title, now). Failures reach the caller.
  static base::Future<void> shareCsv(ReportTable table, ShareFile share = {});
  // Puts the TSV on the clipboard, then, when the context is still shown, the copy notice.
  static base::Future<void> copy(ui::BuildContext& context, ReportTable table);

  // The title lower-cased, each run of characters other than a-z and 0-9 one "-", a hyphen at
  // either end dropped; then "-", yyyyMMdd_HHmm of localTime and ".csv".
  static std::string fileName(const std::string& title, const base::DateTime& localTime);
  // "<title> copied — <n> row(s). Paste into Excel, Word or a slide and it lands as a table."
  static std::string copyNotice(const ReportTable& table);
};

}  // namespace app
