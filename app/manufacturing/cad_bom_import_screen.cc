/*
 * Lets the user pick a CAD export, reads it into BOM lines with a chosen template, compares those
 * lines with an assembly BOM and turns the differences into an ECO draft. The state moves along
 * one chain: the BOM list loads first, a file fills lines_, and lines_ together with bom_ give
 * diff_, from which the draft is created. A change early in the chain clears what was derived from
 * it, so a diff is not shown against another template or BOM. The asynchronous steps check
 * mounted() after waiting, before they touch state or context.
 */
#include "app/manufacturing/cad_bom_import_screen.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/channels/method_channel.h"
#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

namespace {

using namespace ui;

const IconData kAddCircle{0xe147};
const IconData kRemoveCircle{0xe15c};
// Upper limit on diff rows built at once; the remainder is summed up in one line of text.
constexpr std::size_t kRowsShown = 80;

// At least one decimal place: 2.0, 2.5.
std::string quantityText(double value) {
  // to_chars writes the shortest text that reads back as the same double, independent of the
  // locale, so 2.0 comes out as "2" and gets ".0" added. Text with a point or an exponent, such as
  // "2.5" or "1e+22", stays as it is, and the "n" in the search keeps "inf" and "nan" unchanged.
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(value);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Must be called inside a catch block, since outside of one there is no current exception to
// describe.
std::string problemText() { return base::describeError(std::current_exception()); }

}  // namespace

base::Future<std::optional<CadExportFile>> pickCadExport() {
  return pickOneFile("BOM exports", {"csv", "tsv", "txt", "xml"});
}

// Asks the platform's file selector for a file and loads it whole into memory. Gives no value when
// the reply holds no path. A path that cannot be opened still gives a file, with empty bytes,
// which _pickFile reports as unreadable.
base::Future<std::optional<CadExportFile>> pickOneFile(std::string label,
                                                       std::vector<std::string> extensions) {
  const base::Json args = {
      {"acceptedTypes", base::Json::array({{{"label", std::move(label)},
                                            {"extensions", std::move(extensions)}}})}};
  const base::Json paths =
      co_await MethodChannel("baltrune/file_selector").invokeMethod("openFile", args);
  // Covers a null reply, an empty list and a first entry that is not a string. Further paths in
  // the list are ignored.
  if (!paths.is_array() || paths.empty() || !paths.front().is_string()) co_return std::nullopt;
  const std::string path = paths.front().get<std::string>();
  // Binary mode keeps the bytes as they are on disk, leaving encoding and line ends to the reader.
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keeps the part after the last slash, so "/home/a/bom.csv" becomes "bom.csv"; a path without a
  // slash is used whole.
  const auto slash = path.rfind('/');
  co_return CadExportFile{slash == std::string::npos ? path : path.substr(slash + 1),
                          std::move(bytes)};
}

// Wording for one diff line: a change from 2 to 2.5 reads "QTY 2.0 → 2.5". A missing quantity
// reads as 1 for an added line and as 0 in the other cases.
std::string cadDiffActionText(const CadBomDiffLine& line) {
  switch (line.action) {
    case CadBomDiffAction::add:
      return "ADD · qty " + quantityText(line.newQty.value_or(1));
    case CadBomDiffAction::remove:
      return "REMOVE · was " + quantityText(line.oldQty.value_or(0));
    case CadBomDiffAction::changeQty:
      return "QTY " + quantityText(line.oldQty.value_or(0)) + " → " +
             quantityText(line.newQty.value_or(0));
    case CadBomDiffAction::changeDrawing:
      return "DRAWING update";
    // Leaves the switch for the return below, which also gives the function a result after the
    // last case.
    case CadBomDiffAction::unchanged:
      break;
  }
  return "Unchanged";
}

class CadBomImportScreenState : public State<CadBomImportScreen> {
 public:
  void initState() override { _loadBoms(); }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Baltrune Link — CAD import",
                                  .leading = baltruneAppBarLeading(context)}),
        .body = body(context),
    });
  }

 private:
  // Looked up on each call, so labels, parsing and the ECO follow the current templateId_ without
  // a second copy to keep in step.
  const CadBomTemplate& tmpl() const { return CadBomTemplates::byId(templateId_); }

  // Counts over the whole diff, not just the rows on display. Zero disables the create button and
  // also stops _createEco.
  std::size_t changeCount() const {
    std::size_t n = 0;
    for (const auto& line : diff_) n += line.action != CadBomDiffAction::unchanged ? 1 : 0;
    return n;
  }

  Color actionColor(const WexloomTheme& theme, CadBomDiffAction action) const {
    switch (action) {
      case CadBomDiffAction::add:
        return theme.success();
      case CadBomDiffAction::remove:
        return theme.error();
      case CadBomDiffAction::changeQty:
      case CadBomDiffAction::changeDrawing:
        return theme.warning();
      case CadBomDiffAction::unchanged:
        break;
    }
    return theme.secondaryText();
  }

  Widget diffRow(const WexloomTheme& theme, const CadBomDiffLine& line) {
    // Quantity and drawing changes share the edit icon, just as they share the warning color in
    // actionColor.
    const IconData icon = line.action == CadBomDiffAction::add      ? kAddCircle
                          : line.action == CadBomDiffAction::remove ? kRemoveCircle
                          : line.action == CadBomDiffAction::unchanged ? Icons::check_circle
                                                                        : Icons::edit;
    // Starts with the action and appends just the details that are present, for example "ADD · qty
    // 2.0 · Bracket · rev B".
    std::string subtitle = cadDiffActionText(line);
    if (line.description && !line.description->empty()) subtitle += " · " + *line.description;
    if (line.drawingUrl && !line.drawingUrl->empty()) subtitle += " · dwg: " + *line.drawingUrl;
    if (line.drawingRev && !line.drawingRev->empty()) subtitle += " · rev " + *line.drawingRev;
    return Card({.child = ListTile({.leading = Icon(icon, {.color = actionColor(theme, line.action)}),
                                    .title = Text(line.partNumber),
                                    .subtitle = Text(subtitle),
                                    .dense = true})});
  }

  Widget body(BuildContext& context) {
    // A failed load leaves loadingBoms_ set, so the failure view with its retry is chosen inside
    // this branch. The form below is therefore built only after a load has succeeded.
    if (loadingBoms_) {
      if (bomsError_)
        return BaltruneLoadFailure("Could not load the BOMs.", *bomsError_,
                                   [this] { _loadBoms(); }, "cad-retry");
      return Center(CircularProgressIndicator({.key = ValueKey("cad-loading")}));
    }
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    std::vector<Widget> chips;
    for (const CadBomTemplate& t : CadBomTemplates::all()) {
      // Copied so that the callback owns its id and does not depend on the loop variable.
      const std::string id = t.id;
      chips.push_back(Chip({.key = ValueKey("cad-chip-" + id),
                            .label = Text(t.shortLabel),
                            .selected = id == templateId_,
                            .onSelected = [this, id](bool) { chooseTemplate(id); }}));
    }
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const AssemblyBom& bom : boms_)
      items.push_back({bom.id, Text(bom.name + " (rev " + bom.revision + ")",
                                    {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
    // The fixed part of the form. The dropdown gets no value while bom_ is empty, and the upload
    // button gets an empty handler while a file is being read, so a second picker cannot be
    // started from it.
    std::vector<Widget> column{
        Text("Export a BOM from your CAD / PLM tool, pick the matching template, and Baltrune "
             "diffs it against the live assembly BOM. Changes become an ECO draft — approve and "
             "cut in when ready. Drawing URL and revision columns are preserved on BOM lines.",
             {.style = theme.bodyMedium()}),
        Text("CAD / PLM source", {.style = theme.titleMedium()}),
        Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}),
        Text(tmpl().label, {.style = theme.titleLarge()}),
        Text(tmpl().description, {.style = theme.bodySmall()}),
        Text(tmpl().instructions, {.style = theme.bodySmall()}),
        DropdownButton<std::int64_t>({.key = ValueKey("cad-bom"),
                                      .value = bom_ ? std::optional<std::int64_t>(bom_->id)
                                                    : std::nullopt,
                                      .items = std::move(items),
                                      .onChanged = [this](std::optional<std::int64_t> id) {
                                        chooseBom(id);
                                      },
                                      .decoration = {.labelText = "Target assembly BOM"},
                                      .isExpanded = true}),
        FilledButton({.key = ValueKey("cad-upload"),
                      .onPressed = reading_ ? std::function<void()>() : [this] { _pickFile(); },
                      .child = Text(reading_    ? "Reading…"
                                    : fileName_ ? "Re-upload (" + *fileName_ + ")"
                                                : "Upload CAD export")}),
    };
    if (error_)
      column.push_back(Text(*error_, {.key = ValueKey("cad-error"),
                                      .style = TextStyle{.color = theme.error()}}));
    // The results appear once lines have been parsed. While a comparison runs, a spinner takes the
    // place of the diff, which also keeps the create button out of reach.
    if (!lines_.empty()) {
      column.push_back(Text("Parsed " + std::to_string(lines_.size()) + " line(s) from " +
                                tmpl().label,
                            {.style = theme.titleMedium()}));
      if (diffing_) {
        column.push_back(Center(CircularProgressIndicator()));
      } else if (!diff_.empty()) {
        // Unchanged lines are listed among the rows but not counted, so the number here can be
        // smaller than the number of rows.
        const std::size_t changes = changeCount();
        column.push_back(Text(std::to_string(changes) + " change(s) vs current BOM"));
        for (std::size_t i = 0; i < diff_.size() && i < kRowsShown; ++i)
          column.push_back(diffRow(theme, diff_[i]));
        // With 200 diff lines, 80 rows are built and this says "…and 120 more".
        if (diff_.size() > kRowsShown)
          column.push_back(Text("…and " + std::to_string(diff_.size() - kRowsShown) + " more",
                                {.style = theme.bodySmall()}));
        // Has no handler while a draft is being created, so one diff is not submitted twice, nor
        // when there is nothing to change.
        column.push_back(FilledButton(
            {.key = ValueKey("cad-create"),
             .onPressed = creating_ || changes == 0 ? std::function<void()>()
                                                    : [this] { _createEco(); },
             .child = Text(creating_ ? "Creating ECO…"
                                     : "Create ECO draft (" + std::to_string(changes) + ")")}));
        column.push_back(TextButton({.key = ValueKey("cad-open-ecos"),
                                     .onPressed = [ctx] {
                                       (void)Router::of(*ctx).push("/engineering-changes");
                                     },
                                     .child = Text("Open engineering changes")}));
      }
    }
    return SingleChildScrollView(
        {.padding = EdgeInsets::all(16),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 12,
                          .children = std::move(column)})});
  }

  // The parsed lines came from the previous template's reading of the file, so they go along with
  // the diff and the file name. The file has to be uploaded again, as its bytes are not kept.
  void chooseTemplate(const std::string& id) {
    setState([&] {
      templateId_ = id;
      lines_.clear();
      diff_.clear();
      fileName_.reset();
    });
  }

  void chooseBom(std::optional<std::int64_t> id) {
    setState([&] {
      // Cleared first, so an id that is empty or not in boms_ leaves no BOM selected.
      bom_.reset();
      for (const AssemblyBom& bom : boms_)
        if (id && bom.id == *id) bom_ = bom;
      // The old diff belonged to the previous BOM. The parsed lines do not depend on the BOM and
      // stay, so the comparison can run again without another upload.
      diff_.clear();
    });
    if (!lines_.empty()) _runDiff();
  }

  // Runs at start and again from the retry button; resetting bomsError_ brings the spinner back in
  // place of the failure view.
  Task<> _loadBoms() {
    setState([&] {
      loadingBoms_ = true;
      bomsError_.reset();
    });
    // The result goes into locals first, and the members are changed together after the mounted
    // check, so no build sees a half-updated state.
    std::vector<AssemblyBom> boms;
    std::optional<std::string> failure;
    try {
      boms = co_await BuildOrderService::instance().listBoms();
    } catch (...) {
      failure = problemText();
    }
    if (!mounted()) co_return;
    setState([&] {
      // Returns with loadingBoms_ still true, which is what makes body() show the error.
      if (failure) {
        bomsError_ = std::move(failure);
        return;
      }
      boms_ = std::move(boms);
      // Preselects the first BOM. With an empty list none is selected, and _runDiff then returns
      // without doing anything.
      bom_ = boms_.empty() ? std::nullopt : std::optional<AssemblyBom>(boms_.front());
      loadingBoms_ = false;
    });
  }

  Task<> _pickFile() {
    // Earlier lines and their diff are dropped before the picker opens, so they are gone even if
    // the user cancels.
    setState([&] {
      reading_ = true;
      error_.reset();
      lines_.clear();
      diff_.clear();
    });
    try {
      const auto file = co_await pickCadExport();
      if (!mounted()) co_return;
      // No file was chosen: not an error, just the end of the reading state.
      if (!file) {
        setState([&] { reading_ = false; });
        co_return;
      }
      // Also reached when the file could not be opened, since pickOneFile then delivers no bytes.
      if (file->bytes.empty()) {
        setState([&] {
          error_ = "Could not read file contents.";
          reading_ = false;
        });
        co_return;
      }
      CadBomFileRead read = CadBomImportService::instance().readFile(file->bytes, file->name, tmpl());
      setState([&] {
        fileName_ = file->name;
        lines_ = std::move(read.lines);
        reading_ = false;
        // A problem named by the reader wins over the general hint about headers, which is for a
        // file that was read but had no lines.
        if (read.problem)
          error_ = *read.problem;
        else if (lines_.empty())
          error_ = "No BOM lines found. Check the template matches your export headers.";
      });
      // Without a BOM the lines simply wait: chooseBom starts the comparison once one is selected.
      if (!lines_.empty() && bom_) co_await _runDiff();
    } catch (...) {
      // Takes the text while the exception is still current. This handler covers the picker and
      // the reader; _runDiff catches failures of the comparison itself.
      const std::string failure = problemText();
      if (!mounted()) co_return;
      setState([&] {
        error_ = failure;
        reading_ = false;
      });
    }
  }

  // Compares lines_ with the selected BOM and needs both, otherwise it returns at once. Used after
  // an upload and after a change of BOM.
  Task<> _runDiff() {
    if (!bom_ || lines_.empty()) co_return;
    setState([&] {
      diffing_ = true;
      error_.reset();
    });
    // Optional, so that a successful comparison with an empty result can be told apart from a
    // failed one.
    std::optional<std::vector<CadBomDiffLine>> diff;
    std::optional<std::string> failure;
    try {
      diff = co_await CadBomImportService::instance().diffAgainstBom(bom_->id, lines_);
    } catch (...) {
      failure = problemText();
    }
    if (!mounted()) co_return;
    // On success failure is empty, so assigning it clears the error. On failure diff_ is left
    // alone; both callers have cleared it beforehand. The spinner ends either way.
    setState([&] {
      if (diff) diff_ = std::move(*diff);
      error_ = std::move(failure);
      diffing_ = false;
    });
  }

  Task<> _createEco() {
    if (!bom_) co_return;
    // Taken before the dialog opens and reused in the closing message.
    const std::size_t changes = changeCount();
    if (changes == 0) {
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text("No differences to put in an ECO."),
                    .duration = std::chrono::seconds(4)})));
      co_return;
    }
    // Suggests a title such as "CAD <template> → <BOM name>". The builder holds its own handle to
    // the controller, and the text is read from it after the dialog has closed.
    auto title = TextEditingController::create("CAD " + tmpl().shortLabel + " → " + bom_->name);
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [title](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text("Create ECO draft"),
              .content = TextField({.key = ValueKey("cad-title"),
                                    .controller = title,
                                    .decoration = {.labelText = "ECO title"}}),
              .actions = {TextButton({.key = ValueKey("cad-dialog-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("cad-dialog-create"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text("Create draft")})},
          });
        }});
    // The dialog gives true for create and false for cancel; closing it any other way gives no
    // answer and counts as cancel too.
    if (!mounted() || !answer || !*answer) co_return;
    setState([&] { creating_ = true; });
    // A title of nothing but blanks falls back to a fixed one, so the draft is not left without a
    // name.
    std::string chosen = trimText(title->text());
    if (chosen.empty()) chosen = "CAD import";
    std::optional<EngineeringChangeOrder> eco;
    try {
      eco = co_await CadBomImportService::instance().createEcoDraftFromDiff(bom_->id, diff_,
                                                                            tmpl().label, chosen);
    } catch (...) {
      const std::string failure = problemText();
      if (!mounted()) co_return;
      // Lines and diff stay in place, so the user can try again from the same button.
      setState([&] { creating_ = false; });
      base::unawaited(
          ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(failure)})));
      co_return;
    }
    // From here eco holds a value, because the failure path above has returned. The message is
    // started without waiting, so the new order's screen opens right away.
    if (!mounted()) co_return;
    setState([&] { creating_ = false; });
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar(
        {.content = Text(eco->ecoNumber + " draft created with " + std::to_string(changes) +
                         " change(s). Approve and cut in from ECOs.")})));
    (void)Router::of(context()).push("/engineering-changes/" + std::to_string(eco->id));
  }

  std::string templateId_ = "fusion360";
  std::vector<AssemblyBom> boms_;
  // A copy of the chosen entry and not a pointer into boms_, so replacing the list cannot leave it
  // dangling.
  std::optional<AssemblyBom> bom_;
  std::optional<std::string> fileName_;
  std::vector<CadBomLine> lines_;
  std::vector<CadBomDiffLine> diff_;
  // loadingBoms_ starts true, so the form is not shown before the BOM list has arrived. The other
  // three each mark one running step.
  bool loadingBoms_ = true, reading_ = false, diffing_ = false, creating_ = false;
  // error_ belongs to the file and its comparison and appears inside the form; bomsError_ replaces
  // the whole form.
  std::optional<std::string> error_, bomsError_;
};

std::shared_ptr<StateBase> CadBomImportScreen::createState() const {
  return std::make_shared<CadBomImportScreenState>();
}

}  // namespace app
