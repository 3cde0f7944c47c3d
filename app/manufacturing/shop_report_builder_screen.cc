/*
 * Draws the page on which a user picks a report template, sets filters and columns, runs the
 * report and exports what came back. One state object holds the choices, the saved presets and the
 * last result, and the page is rebuilt from it after a setState. Search and status text lives in
 * two controllers until copyFields moves it into the filters, which running and saving both do
 * first. Picking a template or a preset drops the result, and the exports work on the result on
 * screen, not on the current choices. The buttons start coroutines that check whether the screen
 * is still mounted before they touch it after a wait.
 */
#include "app/manufacturing/shop_report_builder_screen.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "app/services/reports/shop_report_export.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/snack_message.h"
#include "engine/core/controllers.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

namespace {

using namespace ui;
using Id = ShopReportTemplateId;

const IconData kBookmark{0xe866}, kTableChart{0xe265}, kPdf{0xe415}, kPlay{0xe037};
// Header and data cells share this fixed width, which is what keeps the columns lined up: the rows
// are separate widgets and do not measure each other.
constexpr double kCellWidth = 140;

std::string errorText(const std::exception_ptr& error) {
  return base::describeError(error);
}

// The name asked for when saving: an autofocused field filled with a proposal.
class SavePresetDialog : public StatefulWidget {
 public:
  explicit SavePresetDialog(std::string proposal) : proposal(std::move(proposal)) {}
  std::string proposal;
  std::shared_ptr<StateBase> createState() const override;
};

// Returns the typed name through the dialog's result. Cancel pops without a value, which save()
// sees as an empty answer.
class SavePresetDialogState : public State<SavePresetDialog> {
 public:
  // Created once here and not in build, so a rebuild keeps what the user has typed over the
  // proposal.
  void initState() override { name_ = TextEditingController::create(widget().proposal); }

  Widget build(BuildContext& context) override {
    // The button callbacks run after build has returned, so they hold the context's address. This
    // relies on the context living as long as the dialog is shown.
    BuildContext* ctx = &context;
    return AlertDialog({
        .title = Text("Save report"),
        .content = Form({.key = form_,
                         .child = TextFormField({.key = ValueKey("srb-name"),
                                                 .controller = name_,
                                                 .decoration = {.labelText = "Name",
                                                                .hintText = "My shortage report"},
                                                 .autofocus = true,
                                                 .required = true})}),
        .actions = {TextButton({.key = ValueKey("srb-name-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("srb-name-save"),
                                  .onPressed =
                                      [this, ctx] {
                                        // A form that fails validation keeps the dialog open. The
                                        // text goes back as typed; save() does the trimming.
                                        auto* form = form_.currentState();
                                        if (!form || !form->validateAndSave()) return;
                                        Navigator::pop(*ctx, name_->text());
                                      },
                                  .child = Text("Save")})},
        .width = 400,
    });
  }

 private:
  std::shared_ptr<TextEditingController> name_;
  // Gives the save button access to the form's state, which is created by the framework and not by
  // this class.
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> SavePresetDialog::createState() const {
  return std::make_shared<SavePresetDialogState>();
}

class ShopReportBuilderState : public State<ShopReportBuilderScreen> {
 public:
  void initState() override {
    // The columns must be set before the first build. The presets are loaded in the background and
    // appear through their own setState when they arrive.
    columns_ = report().defaultColumnIds();
    (void)reloadPresets();
  }

  // From here on copyFields and applyPreset must not run, as they use the controllers without a
  // null check. This is one reason why save() looks at mounted() before it copies the fields.
  void dispose() override {
    search_.reset();
    status_.reset();
  }

  Widget build(BuildContext& context) override {
    // A result with no rows still counts as a result. While either export is under way both
    // buttons lose their handler.
    const bool canExport = result_.has_value() && !exporting_;
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Shop reports",
            .actions = {IconButton({.key = ValueKey("srb-save"),
                                    .onPressed = [this] { (void)save(); },
                                    .tooltip = "Save report",
                                    .child = Icon(kBookmark)}),
                        IconButton({.key = ValueKey("srb-csv"),
                                    .onPressed = canExport ? std::function<void()>(
                                                                 [this] { (void)exportCsv(); })
                                                           : nullptr,
                                    .tooltip = "Export CSV",
                                    .child = Icon(kTableChart)}),
                        IconButton({.key = ValueKey("srb-pdf"),
                                    .onPressed = canExport ? std::function<void()>(
                                                                 [this] { (void)exportPdf(); })
                                                           : nullptr,
                                    .tooltip = "Export PDF",
                                    .child = Icon(kPdf)})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = SingleChildScrollView(
            {.padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context)),
             .child = Column(
                 {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = body(context)})}),
    });
  }

 private:
  // Looks the template up from templateId_ on each call, so code that changes the template has to
  // assign templateId_ before it asks for columns.
  const ShopReportTemplate& report() const {
    return ShopReportBuilderService::templateById(templateId_);
  }

  Widget heading(const WexloomTheme& theme, const std::string& text) {
    return Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 6),
                    .child = Text(text, {.style = theme.titleSmall().merge({.fontWeight = 600})})});
  }

  // Builds the page from top to bottom. The saved reports, the status field, the flag chips, the
  // error and the result are added only when they apply, so the number of children changes between
  // builds.
  std::vector<Widget> body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> out;
    out.push_back(Text(
        "Pick a template, adjust filters and columns, then run. Exports CSV or PDF \u2014 not a "
        "free-form query builder.",
        {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));

    out.push_back(heading(theme, "Template"));
    std::vector<DropdownMenuItem<Id>> items;
    for (const ShopReportTemplate& t : ShopReportBuilderService::templates())
      items.push_back({t.id, Text(t.title)});
    out.push_back(DropdownButton<Id>({.key = ValueKey("srb-template"),
                                      .value = templateId_,
                                      .items = std::move(items),
                                      .onChanged =
                                          [this](std::optional<Id> id) {
                                            // An empty selection is ignored and the current
                                            // template stays.
                                            if (id) selectTemplate(*id);
                                          },
                                      .isExpanded = true}));
    out.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(0, 4, 0, 0),
         .child = Text(report().description,
                       {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}));

    if (!presets_.empty()) {
      out.push_back(heading(theme, "Saved reports"));
      std::vector<Widget> chips;
      for (const ShopReportPreset& p : presets_) {
        // The callback keeps its own copy, because presets_ is replaced on reload and a reference
        // into it would then dangle. The delete callback copies the name for the same reason.
        const ShopReportPreset preset = p;
        chips.push_back(Chip({.key = ValueKey("srb-preset-" + p.name),
                              .label = Text(p.name),
                              .onPressed = [this, preset] { applyPreset(preset); },
                              .onDeleted = [this, name = p.name] { (void)deletePreset(name); }}));
      }
      out.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    }

    out.push_back(heading(theme, "Filters"));
    out.push_back(TextField(
        {.key = ValueKey("srb-search"),
         .controller = search_,
         .decoration = {.labelText = "Search", .hintText = "Part, order, description\u2026"}}));
    // The status field belongs to these two templates. Its controller exists for the others as
    // well, so typed text survives a change of template.
    if (templateId_ == Id::scrapYield || templateId_ == Id::throughput)
      out.push_back(
          Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
                   .child = TextField({.key = ValueKey("srb-status"),
                                       .controller = status_,
                                       .decoration = {.labelText = "Status contains"}})}));
    // Shortage aging gets both chips, ATP and MRP get the first, and for the remaining templates
    // the list stays empty and the row is left out.
    std::vector<Widget> flags;
    if (templateId_ == Id::shortageAging || templateId_ == Id::atp || templateId_ == Id::mrp)
      flags.push_back(
          Chip({.key = ValueKey("srb-shorts"),
                .label = Text("Shorts only"),
                .selected = filters_.shortsOnly,
                .onSelected = [this](bool on) { setState([&] { filters_.shortsOnly = on; }); }}));
    if (templateId_ == Id::shortageAging)
      flags.push_back(
          Chip({.key = ValueKey("srb-overdue"),
                .label = Text("Overdue only"),
                .selected = filters_.overdueOnly,
                .onSelected = [this](bool on) { setState([&] { filters_.overdueOnly = on; }); }}));
    if (!flags.empty())
      out.push_back(
          Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
                   .child = Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(flags)})}));

    out.push_back(heading(theme, "Columns"));
    std::vector<Widget> columnChips;
    for (const ShopReportColumn& c : report().columns) {
      // The chips follow the template's order of columns, while columns_ keeps the order in which
      // they were switched on.
      const bool chosen = std::find(columns_.begin(), columns_.end(), c.id) != columns_.end();
      columnChips.push_back(
          Chip({.key = ValueKey("srb-col-" + c.id),
                .label = Text(c.label),
                .selected = chosen,
                .onSelected = [this, id = c.id](bool on) { toggleColumn(id, on); }}));
    }
    out.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(columnChips)}));

    out.push_back(SizedBox({.height = 16}));
    // The page's column stretches its children; the Align lets the button keep its own width at
    // the left.
    out.push_back(Align(
        {.alignment = Alignments::centerLeft,
         .child = FilledButton(
             {.key = ValueKey("srb-run"),
              .onPressed = running_ ? nullptr : std::function<void()>([this] { (void)run(); }),
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 8,
                            .children = {running_ ? SizedBox({.width = 16,
                                                              .height = 16,
                                                              .child = CircularProgressIndicator(
                                                                  {.strokeWidth = 2})})
                                                  : Icon(kPlay),
                                         Text(running_ ? "Running\u2026" : "Run report")}})})}));
    // A failed run leaves the earlier result in place, so the error can stand above a table from
    // the run before.
    if (error_)
      out.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
           .child = Text(*error_, {.key = ValueKey("srb-error"),
                                   .style = theme.bodyMedium().merge({.color = theme.error()})})}));
    if (result_) appendResult(theme, out);
    return out;
  }

  // Requires a result; body() checks for one before calling. Adds the count line, then either the
  // empty text or the table.
  void appendResult(const WexloomTheme& theme, std::vector<Widget>& out) {
    const ShopReportResult& r = *result_;
    // The title comes from the result itself, so the line names the template that produced the
    // rows even if another is selected by then.
    out.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(0, 20, 0, 8),
         .child = Text(std::to_string(r.rows.size()) + " rows \u00b7 " + r.reportTemplate->title,
                       {.key = ValueKey("srb-count"),
                        .style = theme.titleSmall().merge({.fontWeight = 600})})}));
    if (r.rows.empty()) {
      out.push_back(Text("No rows matched. Clear filters or pick another template.",
                         {.key = ValueKey("srb-empty"),
                          .style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
      return;
    }
    // Makes one table row for the header and the data alike. Text beyond two lines ends in an
    // ellipsis, and an empty fill means no background. It captures by reference, so it must not be
    // kept beyond this function.
    const auto line = [&](const std::vector<std::string>& cells, bool head, Key key,
                          std::optional<Color> fill) {
      std::vector<Widget> row;
      for (const std::string& text : cells)
        row.push_back(SizedBox(
            {.width = kCellWidth,
             .child = Padding({.padding = EdgeInsets::symmetric(8, 6),
                               .child = Text(text, {.style = head ? theme.labelMedium().merge(
                                                                        {.fontWeight = 700})
                                                                  : theme.bodySmall(),
                                                    .maxLines = 2,
                                                    .overflow = TextOverflow::ellipsis})})}));
      return Container(
          {.key = std::move(key),
           .decoration = BoxDecoration{.color = fill},
           .child = Row({.mainAxisSize = MainAxisSize::min, .children = std::move(row)})});
    };
    std::vector<Widget> rows;
    rows.push_back(line(r.headers(), true, {}, theme.secondaryBackground()));
    // Limits how many row widgets are built, whatever the size of the result; the exports receive
    // the full result.
    const std::size_t shown = std::min(r.rows.size(), kShopReportShownRows);
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < shown; ++i) {
      cells.clear();
      // Cells follow columnIds, the order the header is expected to match. A row that lacks a
      // column gets an empty cell, since skipping it would shift the later cells one column to the
      // left.
      for (const std::string& id : r.columnIds) {
        auto it = r.rows[i].find(id);
        cells.push_back(it == r.rows[i].end() ? std::string() : it->second);
      }
      rows.push_back(line(cells, false, ValueKey("srb-row-" + std::to_string(i)), std::nullopt));
    }
    // Scrolls sideways on its own, as the width grows with the columns: eight of them need 1120.
    out.push_back(
        SingleChildScrollView({.key = ValueKey("srb-table"),
                               .scrollDirection = Axis::horizontal,
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                .children = std::move(rows)})}));
    // The sentence spells out 200, so it has to change together with kShopReportShownRows.
    if (r.rows.size() > kShopReportShownRows)
      out.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
           .child = Text("Showing first 200 of " + std::to_string(r.rows.size()) +
                             " rows. Export CSV/PDF for the full set.",
                         {.key = ValueKey("srb-more"),
                          .style = theme.bodySmall().merge({.color = theme.secondaryText()})})}));
  }

  void selectTemplate(Id id) {
    // templateId_ is set first because report() reads it for the default columns. The old result
    // and error belong to the previous template and go. The filters and the typed text carry over.
    setState([&] {
      templateId_ = id;
      columns_ = report().defaultColumnIds();
      result_.reset();
      error_.reset();
    });
  }

  // The last chosen column stays.
  void toggleColumn(const std::string& id, bool on) {
    // With columns {a, b}, switching b off leaves {a}, and switching a off then changes nothing. A
    // column switched on again goes to the end: from {a, b}, a off and on gives {b, a}.
    setState([&] {
      auto it = std::find(columns_.begin(), columns_.end(), id);
      if (on && it == columns_.end()) columns_.push_back(id);
      if (!on && it != columns_.end() && columns_.size() > 1) columns_.erase(it);
    });
  }

  // Restores the choices of a saved report but does not run it.
  void applyPreset(const ShopReportPreset& preset) {
    setState([&] {
      // Has to come before the loop, where report() must already be the preset's template for
      // hasColumn to test against the right columns.
      templateId_ = preset.templateId;
      columns_.clear();
      // Ids the template does not have are dropped, keeping the saved order. If none is left, the
      // template's defaults take over, so the table does not end up without columns.
      for (const std::string& id : preset.columnIds)
        if (report().hasColumn(id)) columns_.push_back(id);
      if (columns_.empty()) columns_ = report().defaultColumnIds();
      filters_ = preset.filters.copy();
      // The texts must go into the controllers as well: copyFields overwrites both filter fields
      // from them, so the preset's search would otherwise be lost at the next run.
      search_->setText(preset.filters.search);
      status_->setText(preset.filters.statusContains);
      result_.reset();
    });
  }

  // The text fields do not write to filters_ while the user types. Call this before filters_ is
  // read for a run or a preset.
  void copyFields() {
    filters_.search = search_->text();
    filters_.statusContains = status_->text();
  }

  // Does not itself check for a run already under way; that is left to the button, which has no
  // handler while running_ is set.
  Task<> run() {
    setState([&] {
      running_ = true;
      error_.reset();
    });
    copyFields();
    // Success and failure are both kept in locals, so that they meet at one mounted() check and
    // one setState below.
    std::optional<ShopReportResult> result;
    std::exception_ptr failure;
    try {
      // The run gets its own copy of the filters, since the chips can still change filters_ while
      // it waits.
      result =
          co_await ShopReportBuilderService::instance().run(columns_, filters_.copy(), templateId_);
    } catch (...) {
      failure = std::current_exception();
    }
    // The screen may have been closed during the wait, and a state that is no longer mounted must
    // not be rebuilt.
    if (!mounted()) co_return;
    setState([&] {
      // If there is no result, the catch above has stored an exception, so errorText gets a real
      // one.
      if (result)
        result_ = std::move(result);
      else
        error_ = errorText(failure);
      running_ = false;
    });
  }

  Task<> reloadPresets() {
    // Held in a local until the mounted() check has passed, then moved into the state in one step.
    std::vector<ShopReportPreset> presets =
        co_await ShopReportBuilderService::instance().loadPresets();
    if (!mounted()) co_return;
    setState([&] { presets_ = std::move(presets); });
  }

  Task<> save() {
    const auto answer = co_await showDialog<std::string>(
        context(), {.builder = [proposal = report().title + " saved"](BuildContext&) -> Widget {
          return std::make_shared<SavePresetDialog>(proposal);
        }});
    // No answer means that the dialog was left without saving.
    if (!mounted() || !answer) co_return;
    const std::string name = trimText(*answer);
    // The text is trimmed here, so an answer of nothing but spaces ends without saving.
    if (name.empty()) co_return;
    // Taken after the dialog closes: the preset records the choices as they stand now, which need
    // not be those of the last run.
    copyFields();
    co_await ShopReportBuilderService::instance().savePreset({.name = name,
                                                              .templateId = templateId_,
                                                              .columnIds = columns_,
                                                              .filters = filters_.copy()});
    // Waits for the new list so that the chip for the saved report is there when the message
    // appears.
    co_await reloadPresets();
    if (mounted()) snack(context(), "Saved \u201c" + name + "\u201d");
  }

  // Takes the name by value because the coroutine goes on after the chip's callback has returned,
  // and the reload replaces the chip itself.
  Task<> deletePreset(std::string name) {
    co_await ShopReportBuilderService::instance().deletePreset(std::move(name));
    co_await reloadPresets();
  }

  Task<> exportCsv() {
    // Guards against a second tap that arrives before the rebuild has taken the handler away.
    if (!result_ || exporting_) co_return;
    setState([&] { exporting_ = true; });
    // A copy, because picking a template or a preset while the export waits resets result_.
    const ShopReportResult result = *result_;
    const auto& share = widget().exports.csv;
    try {
      co_await (share ? share(result) : ShopReportExport::shareBuilderResult(result));
    } catch (...) {
      // The text is taken before mounted() is checked; if the screen is gone, the failure is
      // dropped without a message.
      const std::string failure = errorText(std::current_exception());
      if (mounted()) snack(context(), "CSV export failed: " + failure);
    }
    // Reached after success and failure alike, so the export buttons come back either way.
    if (mounted()) setState([&] { exporting_ = false; });
  }

  Task<> exportPdf() {
    if (!result_ || exporting_) co_return;
    setState([&] { exporting_ = true; });
    const ShopReportResult result = *result_;
    const auto& share = widget().exports.pdf;
    std::optional<std::string> failure;
    try {
      // The PDF export can fail in two ways, by returning a text or by throwing. Both end up in
      // failure and share the message below; an empty optional means that it worked.
      failure = co_await (share ? share(result) : ShopReportExport::shareBuilderPdf(result));
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure && mounted()) snack(context(), "PDF export failed: " + *failure);
    if (mounted()) setState([&] { exporting_ = false; });
  }

  Id templateId_ = Id::shortageAging;
  // Ids in display order. toggleColumn refuses to remove the last one.
  std::vector<std::string> columns_;
  // The two flags are current at once, but search and statusContains hold the values from the last
  // copyFields or preset.
  ShopReportFilters filters_;
  std::shared_ptr<TextEditingController> search_ = TextEditingController::create(),
                                         status_ = TextEditingController::create();
  std::vector<ShopReportPreset> presets_;
  // The last successful run, kept through later filter and column changes until a new run replaces
  // it or a template or preset is picked.
  std::optional<ShopReportResult> result_;
  std::optional<std::string> error_;
  // One exporting flag serves CSV and PDF, so the two do not overlap.
  bool running_ = false, exporting_ = false;
};

}  // namespace

// The exports are optional replacements for the two share calls; an empty one falls back to
// ShopReportExport.
ShopReportBuilderScreen::ShopReportBuilderScreen(ShopReportBuilderExports exports, Key key)
    : StatefulWidget(std::move(key)), exports(std::move(exports)) {}

std::shared_ptr<StateBase> ShopReportBuilderScreen::createState() const {
  return std::make_shared<ShopReportBuilderState>();
}

}  // namespace app
