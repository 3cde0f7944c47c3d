/*
 * Shows the CSV import screen with its Clients and Parts tabs and carries a file from picking
 * through parsing and preview to import. chooseFile fills rows_ and fileName_, build draws them,
 * and runImport hands the rows to the importer of the current tab. Both are coroutines that set
 * busy_ before they wait and clear it on finishing, and the choose and import buttons have no
 * handler meanwhile. After a wait they check mounted() before setState, since the screen may have
 * closed. Switching tabs drops the loaded rows and the message.
 */
#include "app/csv_import/csv_import_hub_widget.h"

#include <limits>
#include <utility>

#include "app/services/import/client_import_service.h"
#include "app/services/import/parts_csv_import_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/future.h"
#include "engine/channels/method_channel.h"
#include "engine/core/clipboard.h"
#include "engine/core/controllers.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "platform/background/background_work.h"
#include "platform/csv/text_decoding.h"

namespace app {
namespace {

using namespace ui;

// The order here is the order of the chips and of the copied header row. This screen does not
// compare a chosen file's header with the list.
const std::vector<std::string> kClientColumns = {"company_name",
                                                 "first_name",
                                                 "last_name",
                                                 "email",
                                                 "phone",
                                                 "street",
                                                 "city",
                                                 "state",
                                                 "zip",
                                                 "notes",
                                                 "preferred_contact_method"};
const std::vector<std::string> kPartColumns = {
    "part_number", "mfg_part_number", "manufacturer", "description", "barcode", "quantity",
    "cost",        "price",           "website_url",  "part_type"};

struct ExportSource {
  const char* title;
  const char* help;
};
const ExportSource kExportSources[] = {
    {"Time-clock app",
     "Baltrune replaces it for timers and jobs. Export the customer list to CSV (or copy it into "
     "Google Sheets or Excel), rename the columns to match the template below and import here. "
     "Past time punches and old job history are not imported yet; new jobs and timers start in "
     "Baltrune."},
    {"Jobber", "Clients → More → Export, or Reports → Clients export CSV"},
    {"Housecall Pro", "Customers → Export, or Settings → Data export"},
    {"QuickBooks Online", "Reports → Customers → export, or use QBO Connect in Settings"},
    {"Direct API login",
     "Coming later via official partner APIs where available — CSV import works today with "
     "customer approval."},
};

// The separator depends on out being non-empty, not on the position, so leading empty parts leave
// none behind: {"", "Ann", "Lee"} with "-" gives "Ann-Lee", while {"Ann", "", "Lee"} gives
// "Ann--Lee".
std::string joined(const std::vector<std::string>& parts, const std::string& with) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += with;
    out += part;
  }
  return out;
}

class CsvImportHubState : public State<CsvImportHubWidget> {
 public:
  void initState() override {
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 2, .vsync = this});
    listener_ = tabs_->addListener([this] {
      // A notification that leaves the index unchanged must not reach switchedTab, which would
      // wipe the loaded rows.
      if (tabs_->index() != shownTab_) switchedTab();
    });
  }
  void dispose() override {
    // The listener captures this, so it comes off before the controller is released; another
    // holder of the shared controller could otherwise call into a destroyed state.
    if (listener_) tabs_->removeListener(*listener_);
    tabs_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const auto& theme = WexloomTheme::of(context);
    // Index 1 means Parts, which ties this to the tab order in the TabBar below and to length = 2
    // in initState.
    const bool parts = tabs_->index() == 1;
    const auto muted = theme.bodyMedium().merge({.color = theme.secondaryText()});

    std::vector<Widget> items;
    items.push_back(Text(parts ? "Import parts catalog with manufacturer fields — internal PN "
                                 "optional."
                               : "Bring customers over from Jobber, Housecall Pro, QuickBooks or "
                                 "your time-clock app's export, or from any spreadsheet, by "
                                 "matching its columns to the template below. No login to the "
                                 "other system is needed.",
                         {.key = ValueKey("csv-import-intro"), .style = theme.bodyMedium()}));
    if (!parts) {
      std::vector<Widget> sources;
      for (const auto& source : kExportSources)
        sources.push_back(ListTile({.title = Text(source.title),
                                    .subtitle = Text(source.help, {.style = muted}),
                                    .dense = true}));
      items.push_back(ExpansionTile({.key = ValueKey("csv-import-where"),
                                     .title = Text("Where to export from"),
                                     .children = std::move(sources)}));
    }
    items.push_back(Card(
        {.key = ValueKey("csv-import-migration"),
         .child = ListTile(
             {.leading = Icon(Icons::swap_horiz),
              .title = Text("Moving off another system?", {.style = theme.titleSmall()}),
              .subtitle = Text("Jobs, quotes, invoices, lines and payments come across too, with "
                               "a preview before anything is saved and an undo after.",
                               {.style = muted}),
              .trailing = Icon(Icons::arrow_forward),
              .onTap = [ctx] { base::unawaited(Router::of(*ctx).push("/data-migration")); }})}));

    std::vector<Widget> chips;
    for (const auto& column : parts ? kPartColumns : kClientColumns)
      chips.push_back(Chip({.label = Text(column, {.style = theme.labelMedium()})}));
    items.push_back(Wrap({.key = ValueKey("csv-import-template"),
                          .spacing = 6,
                          .runSpacing = 6,
                          .children = std::move(chips)}));
    items.push_back(Align({.alignment = Alignments::centerLeft,
                           .child = TextButton({.key = ValueKey("csv-import-copy-template"),
                                                .onPressed = [this] { copyTemplate(); },
                                                .child = Text("Copy template header row")})}));
    // While busy_ is set the handler is an empty std::function, so a tap cannot start a second
    // pick over a running pick or import.
    items.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = FilledButton(
             {.key = ValueKey("csv-import-choose"),
              .onPressed = busy_ ? std::function<void()>() : [this] { chooseFile(); },
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 8,
                            .children = {Icon(Icons::file_upload, {.size = 18}),
                                         Text(busy_ ? "Working…" : "Choose CSV file")}})})}));
    if (fileName_)
      items.push_back(Text("File: " + *fileName_ + " · " + std::to_string(rows_.size()) + " rows",
                           {.key = ValueKey("csv-import-file"), .style = muted}));
    // When parsing yields no rows, the file line above still appears with "0 rows", but there is
    // neither an import button nor a preview.
    if (!rows_.empty()) {
      items.push_back(FilledButton::tonal(
          {.key = ValueKey("csv-import-run"),
           .onPressed = busy_ ? std::function<void()>() : [this] { runImport(); },
           .child = Text("Import " + std::to_string(rows_.size()) + " rows")}));
      items.push_back(Text("Preview (first 5)", {.style = theme.titleSmall()}));
      // Only the preview stops at five; with 120 rows the button above says "Import 120 rows" and
      // all of them are sent.
      for (std::size_t i = 0; i < rows_.size() && i < 5; ++i)
        items.push_back(previewEntry(rows_[i], i, muted));
    }
    if (message_) items.push_back(Text(*message_, {.key = ValueKey("csv-import-message")}));

    // The tab bar sits outside the scroll view, so it stays in place while the items scroll.
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = "CSV import",
              .leading = IconButton({.key = ValueKey("csv-import-back"),
                                     .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                                     .child = Icon(Icons::arrow_back)})}),
         .body = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .children = {
                  TabBar({
                      .key = ValueKey("csv-import-tabs"),
                      .controller = tabs_,
                      .tabs = {{.text = "Clients"}, {.text = "Parts"}},
                  }),
                  Expanded({.child = SingleChildScrollView(
                                {.padding = EdgeInsets::all(16),
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .spacing = 12,
                                                  .children = std::move(items)})})}),
              }})});
  }

 private:
  // The title joins the first three values, the subtitle the first six as "column: value". A row
  // of eight columns thus shows 0 to 2 in the title and 0 to 5 below it; columns 6 and 7 are not
  // shown but still go to the importer.
  static Widget previewEntry(const CsvRow& row, std::size_t index, const TextStyle& muted) {
    std::vector<std::string> firstCells, pairs;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c < 3) firstCells.emplace_back(row.value(c));
      if (c < 6) pairs.push_back(row.key(c) + ": " + std::string(row.value(c)));
    }
    return ListTile({.key = ValueKey("csv-import-preview-" + std::to_string(index)),
                     .title = Text(joined(firstCells, " · ")),
                     .subtitle = Text(joined(pairs, ", "), {.style = muted}),
                     .dense = true});
  }

  // The rows were picked for the other tab's importer, so they go, along with their file name and
  // message. Updating shownTab_ here is what lets later notifications for the same index pass
  // without effect.
  void switchedTab() {
    setState([&] {
      shownTab_ = tabs_->index();
      rows_.clear();
      fileName_.reset();
      message_.reset();
    });
  }

  Task<> copyTemplate() {
    const auto& a = widget().actions;
    // Joined without CSV quoting, which holds as long as no column name contains a comma, a quote
    // or a line break.
    const std::string header = joined(tabs_->index() == 1 ? kPartColumns : kClientColumns, ",");
    co_await (a.copyText ? a.copyText(header) : Clipboard::setText(header));
    if (!mounted()) co_return;
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text("Template header copied to clipboard."),
                  .duration = std::chrono::seconds(4)})));
  }

  Task<> chooseFile() {
    // Old rows go before the selector opens, so a failed pick cannot leave rows from an earlier
    // file ready to import.
    setState([&] {
      busy_ = true;
      message_.reset();
      rows_.clear();
    });
    const auto& a = widget().actions;
    // Set by either catch, so that both failures share the mounted check and setState at the end.
    // The inner catch words a selector error, the outer one other standard exceptions thrown while
    // picking, decoding or parsing.
    std::optional<std::string> failure;
    try {
      std::optional<PickedCsvFile> file;
      try {
        file = co_await (a.pickFile ? a.pickFile() : pickCsvFile({"csv"}));
      } catch (const PlatformException&) {
        failure = "Could not open the file picker: " + pickerFailureText(std::current_exception());
      }
      if (!failure) {
        if (!mounted()) co_return;
        if (!file) {
          setState([&] { busy_ = false; });
          co_return;
        }
        // Empty bytes stand for a file that could not be opened as well as for one of zero length.
        if (file->bytes.empty()) {
          setState([&] {
            message_ = "Could not read file.";
            busy_ = false;
          });
          co_return;
        }
        // A large file takes a while to read: the window keeps painting meanwhile.
        auto rows = co_await background::run<std::vector<CsvRow>>(
            [bytes = std::move(file->bytes)] { return CsvParseUtils::parse(csv::decodeText(bytes)); });
        // The background task owned the bytes and touched no member, so nothing needs undoing if
        // the screen has closed.
        if (!mounted()) co_return;
        setState([&] {
          fileName_ = file->name;
          rows_ = std::move(rows);
          busy_ = false;
        });
        co_return;
      }
    } catch (const std::exception& e) {
      failure = std::string("Could not open CSV: ") + e.what();
    }
    if (!mounted()) co_return;
    setState([&] {
      message_ = failure;
      busy_ = false;
    });
  }

  Task<> runImport() {
    if (rows_.empty()) co_return;
    setState([&] {
      busy_ = true;
      message_.reset();
    });
    const auto& a = widget().actions;
    // Read once before the wait, so the result text names the importer that ran even if the tab
    // changes meanwhile.
    const bool parts = tabs_->index() == 1;
    std::string message;
    try {
      const CsvImportResult result =
          parts ? co_await (a.importParts ? a.importParts(rows_)
                                          : PartsCsvImportService::instance().importRows(rows_))
                : co_await (a.importClients ? a.importClients(rows_)
                                            : ClientImportService::instance().importRows(rows_));
      // With 12 imported and 3 skipped on the Clients tab this reads "Imported 12 clients, skipped
      // 3."; at most three of the importer's messages follow, each on its own line.
      message = "Imported " + std::to_string(result.imported) + (parts ? " parts" : " clients") +
                ", skipped " + std::to_string(result.skipped) + ".";
      for (std::size_t i = 0; i < result.messages.size() && i < 3; ++i)
        message += "\n" + result.messages[i];
    } catch (const std::exception& e) {
      message = std::string("Could not import: ") + e.what();
    }
    if (!mounted()) co_return;
    // rows_ is not cleared here, so a failed import can be started again without choosing the file
    // anew.
    setState([&] {
      message_ = std::move(message);
      busy_ = false;
    });
  }

  std::shared_ptr<TabController> tabs_;
  std::optional<base::Listenable::ListenerId> listener_;
  // Differs from tabs_->index() only until switchedTab runs, which is how the listener tells a
  // real switch from other notifications.
  int shownTab_ = 0;
  std::vector<CsvRow> rows_;
  std::optional<std::string> fileName_;
  // True from the start of a pick or import until its result is shown.
  bool busy_ = false;
  std::optional<std::string> message_;
};

}  // namespace

// Each action left empty falls back to the real thing: the file selector, the two import services
// or the clipboard.
CsvImportHubWidget::CsvImportHubWidget(CsvImportHubActions a, Key key)
    : StatefulWidget(std::move(key)), actions(std::move(a)) {}

std::shared_ptr<StateBase> CsvImportHubWidget::createState() const {
  return std::make_shared<CsvImportHubState>();
}

}  // namespace app
