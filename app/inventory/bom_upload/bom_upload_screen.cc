/*
 * Draws a page that reads a BOM file, compares its lines with the organization's parts and saves
 * them as a record of the chosen type. _pick parses the file, awaits the parts and fills lines_
 * and rows_ together; build derives the counts, the table and the save button from them. _save
 * writes lines_, not the comparison, and for a quality BOM then creates inspections from the new
 * record's id. Picker, parts read and writes come through a BomUploadServices copy taken when the
 * state starts, so replacements must be set before the page is built.
 */
#include "app/inventory/bom_upload/bom_upload_screen.h"

#include <cctype>
#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/manufacturing/create_bom_screen.h"
#include "app/services/assembly_boms/bom_parser_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/real_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/data_table.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// One slot for the whole process, created on first use. While it is empty the app's own services
// apply; a value put in stays until setForTesting replaces or clears it.
std::optional<BomUploadServices>& uploadTestServices() {
  static std::optional<BomUploadServices> services;
  return services;
}

// Works byte by byte, so it suits plain ASCII such as the type keys: "quality" gives "QUALITY".
// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold.
std::string upperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Keeps an unknown quantity apart from zero: a stored 0 is written as a number, and the dash
// stands for no value.
std::string quantityOrDash(const std::optional<double>& value) {
  return value ? realToText(*value) : "-";
}

Widget summaryChip(const std::string& key, const std::string& text, Color color) {
  return Container({.key = ValueKey(key),
                    .padding = EdgeInsets::symmetric(6, 12),
                    .decoration = BoxDecoration{.color = color.withOpacity(0.12),
                                                .borderRadius = BorderRadius::circular(16)},
                    .child = Text(text, {.style = TextStyle{.color = color, .fontWeight = 600}})});
}

class BomUploadState : public State<BomUploadScreen> {
 public:
  void initState() override { services_ = BomUploadServices::current(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    const BomTypeInfo& info = bomTypeInfo(type_);
    std::vector<ButtonSegment> segments;
    for (const BomTypeInfo& t : bomTypes())
      segments.push_back({.value = t.key, .label = t.tag, .tooltip = t.label});

    // While a file is being processed the action is left empty, so a tap cannot start a second
    // _pick over the first.
    std::vector<Widget> buttons = {WxButton({
        .key = ValueKey("bom-upload-pick"),
        .text = processing_ ? "Processing..." : "Upload BOM (XML/CSV)",
        .onPressed = processing_ ? AsyncAction() : [this] { return _pick().future(); },
        .icon = Icon(Icons::file_upload),
    })};
    // lines_ is filled as the last step of a successful comparison, so after a cancelled pick, an
    // unreadable file or a failed parts read there is nothing to save and no button.
    if (!lines_.empty()) {
      buttons.push_back(WxButton({
          .key = ValueKey("bom-upload-save"),
          .text = saving_ ? "Saving…" : "Save " + upperText(info.key),
          .onPressed = saving_ ? AsyncAction() : [this] { return _save().future(); },
          .icon = Icon(Icons::save),
      }));
    }

    std::vector<Widget> top = {
        Text("Bill of Materials", {.style = theme.titleLarge()}),
        Text("Import engineering (eBOM), manufacturing (mBOM), or quality (qBOM) exports from CAD. "
             "Prefer Create BOM to attach all three to one assembly. Manufacturer fields are used "
             "when internal part numbers are missing.",
             {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}),
        SegmentedButton({.key = ValueKey("bom-upload-type"),
                         .segments = std::move(segments),
                         .selected = {info.key},
                         .onSelectionChanged =
                             [this](std::vector<std::string> chosen) {
                               // An empty selection, or a key that names no type, leaves type_ as
                               // it was. The comparison does not depend on the type, so rows_
                               // stays valid when it changes.
                               if (chosen.empty()) return;
                               if (auto t = bomTypeFromKey(chosen.front()))
                                 setState([&] { type_ = *t; });
                             }}),
        Text(info.description, {.key = ValueKey("bom-upload-type-description"), .style = theme.bodySmall()}),
        Align({.alignment = Alignments::centerLeft,
               .child = TextButton({.key = ValueKey("bom-upload-create"),
                                    .onPressed = [ctx] { (void)Router::of(*ctx).push("/boms/new"); },
                                    .child = Text("Create assembly with eBOM / mBOM / qBOM")})}),
        Row({.spacing = 12, .children = std::move(buttons)}),
    };
    if (fileName_) top.push_back(Text("File: " + *fileName_, {.key = ValueKey("bom-upload-file")}));
    if (error_)
      top.push_back(Text(*error_, {.key = ValueKey("bom-upload-error"),
                                   .style = theme.bodyMedium().merge({.color = theme.error()})}));
    if (!rows_.empty()) {
      // Counted anew at each build, so the three chips agree with the table: three rows with two
      // matched give "In Inventory: 2" and "Missing: 1".
      int matched = 0;
      for (const auto& r : rows_) matched += r.matched ? 1 : 0;
      top.push_back(Row({.spacing = 8,
                         .children = {summaryChip("bom-upload-total", "Total: " + std::to_string(rows_.size()),
                                                  theme.primary()),
                                      summaryChip("bom-upload-matched", "In Inventory: " + std::to_string(matched),
                                                  Colors::green),
                                      summaryChip("bom-upload-missing",
                                                  "Missing: " + std::to_string(rows_.size() - matched),
                                                  theme.error())}}));
    }
    top.push_back(Expanded({.child = rows_.empty()
                                         ? Center(Text("Upload a BOM file to compare against inventory.",
                                                       {.key = ValueKey("bom-upload-hint"),
                                                        .style = theme.bodyMedium().merge(
                                                            {.color = theme.secondaryText()})}))
                                         : table(theme)}));
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "BOM Import & Compare", .leading = baltruneAppBarBack(context, "/")}),
        .body = Padding({.padding = EdgeInsets::all(16),
                         .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                          .spacing = 10,
                                          .children = std::move(top)})}),
    });
  }

 private:
  Widget table(const WexloomTheme& theme) {
    const auto column = [](const char* label, double width, bool numeric = false) {
      return DataColumn{.label = Text(label), .width = width, .numeric = numeric};
    };
    const Color error = theme.error();
    return DataTable({
        .key = ValueKey("bom-upload-table"),
        .columns = {column("#", 40, true), column("Part Number", 150), column("Manufacturer", 140),
                    column("Description", 240), column("BOM Qty", 80, true), column("In System", 80),
                    column("Inv. Qty", 80, true), column("Matched By", 170)},
        .showCheckboxColumn = false,
        .rowCount = static_cast<int>(rows_.size()),
        .rowBuilder =
            [this, error](int i) {
              // The builder can run after table() has returned, so it reads rows_ through this and
              // holds the error colour by value. rowCount comes from the same vector, which keeps
              // i in range.
              const BomComparisonRow& row = rows_[static_cast<std::size_t>(i)];
              const BomLineItem& line = row.line;
              // Keys follow the row's position, not its part number, so duplicate parts in a file
              // still get distinct keys. The status icon's key ends in "-in" or "-out", which lets
              // a test read the match without looking at colours.
              const std::string key = "bom-upload-row-" + std::to_string(i);
              return DataRow{
                  .key = ValueKey(key),
                  .color = row.matched ? Colors::green.withOpacity(0.06) : Colors::red.withOpacity(0.06),
                  .cells = {
                      {Text(std::to_string(line.lineNumber))},
                      {Text(line.partNumber,
                            {.key = ValueKey(key + "-part"),
                             .style = row.matched ? TextStyle{} : TextStyle{.color = error, .fontWeight = 700}})},
                      {Text(line.manufacturer && !line.manufacturer->empty() ? *line.manufacturer : "-")},
                      {Text(line.description)},
                      {Text(quantityOrDash(line.quantity))},
                      {Icon(row.matched ? Icons::check_circle : Icons::cancel,
                            {.key = ValueKey(key + (row.matched ? "-in" : "-out")),
                             .color = row.matched ? Colors::green : Colors::red})},
                      {Text(quantityOrDash(row.inventoryQuantity))},
                      {Text(row.matchedBy.value_or("-"))},
                  }};
            },
    });
  }

  Task<> _pick() {
    // The old comparison goes before the chooser opens, and the save button with it, so lines of
    // an earlier file cannot be saved while a new one is being read.
    setState([&] {
      processing_ = true;
      error_.reset();
      rows_.clear();
      lines_.clear();
    });
    try {
      const auto file = co_await services_.pickFile();
      // No file means that the user cancelled: the page becomes ready again without an error.
      if (!file) {
        setState([&] { processing_ = false; });
        co_return;
      }
      if (file->bytes.empty()) {
        setState([&] {
          error_ = "Could not read file contents.";
          processing_ = false;
        });
        co_return;
      }
      // Set before parsing, so the name is also shown beside the error when the file turns out to
      // hold no parts. The setState that follows on either path redraws it.
      fileName_ = file->name;
      // The parser decodes the bytes: UTF-8 (a byte-order mark dropped), Latin-1 only where a
      // byte is not UTF-8.
      auto lines = BomParserService::instance().parseFile(file->bytes, file->name);
      if (lines.empty()) {
        setState([&] {
          error_ = "No parts found in the uploaded file.";
          processing_ = false;
        });
        co_return;
      }
      // The parts are read after the file has given at least one line, so an unusable file costs
      // no query.
      const auto parts = co_await services_.readParts();
      auto rows = BomParserService::instance().compareWithInventory(lines, parts);
      // Lines and rows change in one step, so the page never draws a save button for lines without
      // their comparison. The move must come after compareWithInventory, which still reads the
      // local lines.
      setState([&] {
        lines_ = std::move(lines);
        rows_ = std::move(rows);
        processing_ = false;
      });
    } catch (...) {
      // Failures of the picker, the parser and the parts read all end here. The message is built
      // inside the handler, where current_exception still refers to the failure.
      const std::string text = "Error processing file: " + failureText(std::current_exception());
      setState([&] {
        error_ = text;
        processing_ = false;
      });
    }
  }

  Task<> _save() {
    if (lines_.empty() || !fileName_) co_return;
    setState([&] { saving_ = true; });
    // The type can be switched while the save is suspended. This copy keeps the record, the
    // inspections and the message on the type that was chosen when the save began.
    const BomType type = type_;
    const BomTypeInfo& info = bomTypeInfo(type);
    try {
      // The record's name carries the type, as in "pump.csv (quality)", while the extras keep the
      // bare file name.
      const std::int64_t id = co_await services_.saveRecord(
          type, lines_, *fileName_ + " (" + info.key + ")", BomRecordExtras{.sourceFileName = fileName_});
      // Needs the id of the stored record, so it cannot run beside the save; other types have no
      // inspections.
      if (type == BomType::quality) co_await services_.createInspections(id);
      snack(std::string(info.label) + " saved" +
            (type == BomType::quality ? " — inspection queue updated" : "") + ".");
    } catch (...) {
      snack("Could not save BOM: " + failureText(std::current_exception()));
    }
    // Stands after the handler, so the button comes back after a failure as well as a success.
    setState([&] { saving_ = false; });
  }

  void snack(const std::string& text) {
    // Not awaited, so _save goes on to clear saving_ without waiting for the bar.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  BomUploadServices services_;
  BomType type_ = BomType::engineering;
  // lines_ is what gets saved and rows_ what gets shown; _pick clears both and fills both, so they
  // belong to the same file.
  std::vector<BomLineItem> lines_;
  std::vector<BomComparisonRow> rows_;
  bool processing_ = false;
  bool saving_ = false;
  std::optional<std::string> fileName_;
  std::optional<std::string> error_;
};

}  // namespace

base::Future<std::vector<base::Json>> readPartsForBomComparison() {
  std::vector<base::Json> out;
  const auto org = AuthService::instance().currentOrganizationId();
  // Without a current organization the result is an empty list, not an error, and no query is
  // sent.
  if (!org) co_return out;
  // Reads in pages ordered by id, so a catalog larger than the server's row cap arrives whole. The
  // organization filter keeps other organizations' parts out of the comparison.
  const supabase::Rows rows =
      co_await SupaLoom::client()
          ->from("parts")
          .select("id, part_id, part_number, mfg_part_number, description, quantity, notes, part_type")
          .eq("organization_id", *org)
          .listByKeys({"id"});
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.toJson());
  co_return out;
}

BomUploadServices BomUploadServices::app() {
  // The same file picker and record writes as the create-BOM screen.
  const CreateBomServices shared = CreateBomServices::app();
  BomUploadServices s;
  s.pickFile = shared.pickFile;
  s.readParts = [] { return readPartsForBomComparison(); };
  s.saveRecord = shared.saveRecord;
  s.createInspections = shared.createInspections;
  return s;
}

// A replacement counts as a whole: a function left unset in it is not filled in from app(). Start
// from app() and change single members to replace just a part.
BomUploadServices BomUploadServices::current() {
  return uploadTestServices() ? *uploadTestServices() : app();
}

// Passing nullopt brings the app's own services back. A page that is already open keeps the copy
// it took at its start.
void BomUploadServices::setForTesting(std::optional<BomUploadServices> services) {
  uploadTestServices() = std::move(services);
}

std::shared_ptr<StateBase> BomUploadScreen::createState() const {
  return std::make_shared<BomUploadState>();
}

}  // namespace app
