/*
 * Imports five kinds of CSV data, one per tab, from a picked file or pasted text. Both ways end in
 * the same text field, and each change runs _refreshPreview, which parses the text and updates the
 * row count, the open-quote warning and the preview. The import button sends the field's text, the
 * kind of the current tab and the separator to the import service, then shows its summary or the
 * failure. The picked file's name matters beyond display, since it decides the separator for both
 * preview and import. While an import runs, the pick and import buttons have no handler.
 */
#include "app/manufacturing/zoziv_import_screen.h"

#include <exception>
#include <utility>
#include <vector>

#include "app/manufacturing/cad_bom_import_screen.h"
#include "app/services/engineering/zoziv_csv.h"
#include "app/services/engineering/zoziv_import_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/controllers.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/csv/text_decoding.h"

namespace app {

namespace {

using namespace ui;

const IconData kUploadFile{0xe9fc};
const IconData kUpload{0xf09b};
const IconData kFolder{0xe2c7};
// Limits what is drawn, not what is counted or imported.
constexpr std::size_t kPreviewRows = 8;

// Ties a tab's label and help text to the kind sent to the import service.
struct KindTab {
  ZozivImportKind kind;
  const char* label;
  const char* help;
};

// The position in this table is the tab index: build makes the tab bar from it in order, and tab()
// looks up the selected index here. Entries can be reordered freely, but their number must match
// the controller's length.
constexpr KindTab kTabs[] = {
    {ZozivImportKind::parts, "Parts",
     "Item master: part_number, description, qty_on_hand, unit_cost, costing_method "
     "(fifo|standard|average)."},
    {ZozivImportKind::vendors, "Vendors", "Vendors: supplier_name (or vendor), email, phone."},
    {ZozivImportKind::bomLines, "BOM",
     "BOM lines: assembly, component (part_number), qty_per, drawing_url, drawing_rev. Missing "
     "assemblies/parts are created."},
    {ZozivImportKind::openWorkOrders, "Open WO",
     "Open WOs: assembly / part_number, quantity, wo_number, required_date. Creates planned "
     "build orders."},
    {ZozivImportKind::openPurchaseOrders, "Open PO",
     "Open POs: po_number, supplier/vendor, part_number, quantity, unit_price. Groups lines by PO "
     "number."},
};

// Compares the last four characters without regard to case, so "PARTS.TSV" matches; shorter names
// are refused first, as substr would be given a wrapped-around start.
bool endsWithTsv(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of non-ASCII names can be.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".tsv";
}

}  // namespace

class ZozivImportScreenState : public State<ZozivImportScreen> {
 public:
  void initState() override {
    // The length has to equal the number of entries in kTabs. A larger one would let tab() read
    // past the table, a smaller one would leave a kind out of reach.
    _tabs = std::make_shared<TabController>(TabController::Options{.length = 5, .vsync = this});
    // The help text, hint and import label all come from the selected tab, so a switch must redraw
    // the page. The text and preview are kept, as parsing does not depend on the kind.
    listener_ = _tabs->addListener([this] {
      if (mounted()) setState();
    });
    _csv = TextEditingController::create();
  }

  void dispose() override {
    // The listener captures this, so it is removed before the controller is let go; another holder
    // of the controller could otherwise still call it.
    _tabs->removeListener(listener_);
    _tabs.reset();
    _csv.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Tab> tabs;
    for (const auto& t : kTabs) tabs.push_back({.text = t.label});
    return Scaffold({
        .appBar = AppBar(
            {.leading = baltruneAppBarLeading(context),
             .title = Text("ZOZIV / Access import"),
             .actions = {IconButton({.key = ValueKey("zoziv-pick"),
                                     .onPressed = _busy ? std::function<void()>()
                                                        : [this] { (void)_pickFile(); },
                                     .tooltip = "Pick CSV file",
                                     .child = Icon(kUploadFile)})},
             .bottom = TabBar({.key = ValueKey("zoziv-tabs"),
                               .controller = _tabs,
                               .tabs = std::move(tabs),
                               .isScrollable = true})}),
        .body = body(theme),
    });
  }

 private:
  // Falls back to the first entry when there is no controller, as after dispose.
  const KindTab& tab() const { return kTabs[_tabs ? _tabs->index() : 0]; }
  ZozivImportKind _kind() const { return tab().kind; }

  Widget body(const WexloomTheme& theme) {
    std::vector<Widget> items{
        Text(tab().help),
        Text("Migration tip: import Parts → Vendors → BOM → Open WO/PO. Full guide: "
             "docs/ZOZIV_MIGRATION.md",
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        OutlinedButton({.key = ValueKey("zoziv-choose"),
                        .onPressed = _busy ? std::function<void()>()
                                           : [this] { (void)_pickFile(); },
                        .child = Row({.mainAxisSize = MainAxisSize::min,
                                      .spacing = 8,
                                      .children = {Icon(kFolder),
                                                   Text(_fileName ? "Replace file"
                                                                  : "Choose CSV file")}})}),
    };
    if (_fileName) items.push_back(Text(*_fileName, {.key = ValueKey("zoziv-file")}));
    items.push_back(TextField({.key = ValueKey("zoziv-text"),
                               .controller = _csv,
                               .decoration = {.hintText = std::string("Paste ") + tab().label +
                                                          " CSV here…"},
                               .maxLines = 10,
                               .onChanged = [this](const std::string& text) {
                                 _refreshPreview(text);
                               }}));
    items.push_back(
        Text(std::to_string(_rowCount) + " data rows detected", {.key = ValueKey("zoziv-rows")}));
    // An unclosed quote swallows the following lines into one cell, so the row count above can
    // look too low; this line explains why.
    if (_openQuote)
      items.push_back(Text("A quote in the text is never closed, so everything after it reads as "
                           "one cell. Close it or remove it before importing.",
                           {.key = ValueKey("zoziv-quote"),
                            .style = theme.bodySmall().merge({.color = theme.error()})}));
    if (!_preview.empty()) {
      items.push_back(Text("Preview (first " + std::to_string(_preview.size()) + ")",
                           {.style = theme.titleSmall()}));
      for (std::size_t i = 0; i < _preview.size(); ++i) {
        std::string line;
        const auto& cells = _preview[i].cells();
        // Shows the first four cells of a row as "name=value" joined by dots; the rest of a wide
        // row is left out of the preview but not of the import.
        for (std::size_t c = 0; c < cells.size() && c < 4; ++c)
          line += (c ? " · " : "") + cells[c].first + "=" + cells[c].second;
        items.push_back(Text(line, {.key = ValueKey("zoziv-preview-" + std::to_string(i)),
                                    .style = theme.bodySmall(),
                                    .maxLines = 2,
                                    .overflow = TextOverflow::ellipsis}));
      }
    }
    if (_message) items.push_back(Text(*_message, {.key = ValueKey("zoziv-message")}));
    Widget icon = _busy ? Widget(SizedBox({.width = 16,
                                           .height = 16,
                                           .child = CircularProgressIndicator({.strokeWidth = 2})}))
                        : Icon(kUpload);
    items.push_back(FilledButton(
        {.key = ValueKey("zoziv-import"),
         .onPressed = _busy ? std::function<void()>() : [this] { (void)_import(); },
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .spacing = 8,
                       .children = {std::move(icon),
                                    Text(_busy ? "Importing…"
                                               : std::string("Import ") + tab().label)}})}));
    return SingleChildScrollView(
        {.padding = EdgeInsets::all(16),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 12,
                          .children = std::move(items)})});
  }

  // A picked .tsv file fixes the separator to a tab; in other cases the choice is left to the
  // parser. The name is kept while the text is edited, so changes to a loaded file are read the
  // same way as the file was.
  std::optional<char> separator() const {
    return _fileName && endsWithTsv(*_fileName) ? std::optional<char>('\t') : std::nullopt;
  }

  // Parses the whole text on every change and uses the same separator for the rows and the quote
  // check, so the two agree.
  void _refreshPreview(const std::string& text) {
    std::vector<ZozivCsvRow> rows = ZozivCsv::parse(text, separator());
    const bool openQuote = ZozivCsv::endsInsideQuotes(text, separator());
    setState([&] {
      _openQuote = openQuote;
      // Counted before the cut below: with 20 rows the screen says 20 and previews 8.
      _rowCount = static_cast<int>(rows.size());
      if (rows.size() > kPreviewRows) rows.resize(kPreviewRows);
      _preview = std::move(rows);
    });
  }

  // Loads one file into the text field. Every check comes before the first change to the name or
  // text, so a cancelled, failed or refused pick leaves the earlier content in place.
  Task<> _pickFile() {
    std::optional<CadExportFile> file;
    try {
      file = co_await pickOneFile("CSV exports", {"csv", "txt", "tsv"});
    } catch (...) {
      const std::string failure = base::describeError(std::current_exception());
      if (mounted()) setState([&] { _message = "File pick failed: " + failure; });
      co_return;
    }
    // The screen may have been closed while the picker was open, and setState must not run then.
    // No file means the user cancelled, which needs no message.
    if (!mounted() || !file) co_return;
    if (file->bytes.empty()) {
      setState([&] { _message = "Could not read file."; });
      co_return;
    }
    // A NUL byte never occurs in a text export.
    if (file->bytes.find('\0') != std::string::npos) {
      setState([&] { _message = file->name + " is not a text file. Export the table as CSV."; });
      co_return;
    }
    const std::string text = csv::decodeText(file->bytes);
    setState([&] {
      // Has to be set before _refreshPreview below, because separator() reads the name; in the
      // other order a .tsv file would be previewed with the previous file's separator.
      _fileName = file->name;
      _message.reset();
    });
    _csv->setText(text);
    _refreshPreview(text);
  }

  // Runs one import. _busy is set before the first wait, which takes the handlers off the buttons,
  // and the last line clears it after success and failure alike.
  Task<> _import() {
    setState([&] {
      _busy = true;
      _message.reset();
    });
    // The text and separator are taken once, before the wait. The field stays editable during the
    // import, and the recount afterwards must describe what was sent.
    const std::string text = _csv->text();
    const auto sep = separator();
    try {
      const ZozivImportResult result =
          co_await ZozivImportService::instance().importCsv(text, _kind(), sep);
      if (!mounted()) co_return;
      setState([&] {
        _message = result.summary();
        _rowCount = static_cast<int>(ZozivCsv::parse(text, sep).size());
      });
    } catch (...) {
      // The exception is only current inside this handler, so its text is taken here, before the
      // message is built.
      const std::string failure = base::describeError(std::current_exception());
      if (!mounted()) co_return;
      setState([&] { _message = "Import failed: " + failure; });
    }
    if (mounted()) setState([&] { _busy = false; });
  }

  std::shared_ptr<TabController> _tabs;
  // Kept so that dispose can remove exactly this listener.
  base::Listenable::ListenerId listener_ = 0;
  std::shared_ptr<TextEditingController> _csv;
  // _message holds the latest result or error and is cleared when a new file loads or an import
  // starts. _fileName stays empty for text that was only pasted.
  std::optional<std::string> _message, _fileName;
  bool _busy = false, _openQuote = false;
  // All data rows found in the text, which can be more than _preview holds.
  int _rowCount = 0;
  std::vector<ZozivCsvRow> _preview;
};

std::shared_ptr<StateBase> ZozivImportScreen::createState() const {
  return std::make_shared<ZozivImportScreenState>();
}

}  // namespace app
