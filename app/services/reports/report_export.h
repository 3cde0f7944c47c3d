// A report's table copied for a spreadsheet or a document, or exported as a CSV file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/admin/desktop_share.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

struct ReportTable {
  std::string title;
  std::optional<std::string> subtitle;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;

  // Headings first, one line a row; a tab or line end inside a cell becomes a space so the
  // columns stay in place.
  std::string tabSeparated() const;
  // UTF-8, headings first, each line ended by CRLF.
  std::string csv() const;
};

struct ReportExport {
  // Keys: "report-copy", "report-export". Both build the table when pressed. Export writes the
  // CSV into the private temp folder, named after the title and the time, and hands it to
  // `share` (the desktop's save dialog and mail composer by default).
  static std::vector<ui::Widget> actions(ui::BuildContext& context,
                                         std::function<ReportTable()> buildTable,
                                         ShareFile share = {});
  // "Engineering change activity 20261220-0405": letters, digits, spaces and dashes kept.
  static std::string fileStem(const std::string& title, const base::DateTime& at);
};

}  // namespace app
