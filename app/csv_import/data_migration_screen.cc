/*
 * Turns a CSV export into a staged batch, shows how its columns and rows were understood, and then
 * imports, undoes or removes it. Choosing a file decodes and parses it, stages the rows under an
 * id and opens that id's preview; correcting a column saves the new map and opens the preview
 * again, and importing or undoing ends by reloading the list of batches. Each operation uses the
 * screen's own action when one is set and the shared service otherwise. busy_ disables the
 * controls while an operation runs. After a wait the code checks mounted() before touching state,
 * because the screen may have been left meanwhile.
 */
#include "app/csv_import/data_migration_screen.h"

#include <limits>
#include <utility>

#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/channels/method_channel.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/background/background_work.h"
#include "platform/csv/text_decoding.h"

namespace app {

namespace {

using namespace ui;

// The views point at string literals, so they stay valid for the whole run. Plain CSV leaves the
// switch and takes the general text below, which also answers for a value without a case.
std::string_view sourceHint(MigrationSource source) {
  switch (source) {
    case MigrationSource::jobber:
      return "Clients, Quotes, Jobs and Invoices each export from their own list: open the list, "
             "then More → Export.";
    case MigrationSource::housecallPro:
      return "Settings → Data export, or Export from the Customers and Invoices lists.";
    case MigrationSource::serviceTitan:
      return "Reports → export any customer, job or invoice report to CSV.";
    case MigrationSource::quickbooks:
      return "Reports → Customer Contact List, Invoice List and Product/Service List, each "
             "exported to CSV. Or connect QuickBooks directly in Settings to keep the two in step.";
    case MigrationSource::epicor:
      return "Business Activity Query exported to CSV, or the standard customer and part listings.";
    case MigrationSource::csv:
      break;
  }
  return "Any spreadsheet saved as CSV. Baltrune will try to recognise your column names, and you "
         "can correct anything it gets wrong.";
}

// Names the direct parent only: payments give invoices, and the clients that invoices need are
// named when invoices are chosen. Kinds under default can be imported first.
std::vector<MigrationEntity> prerequisites(MigrationEntity entity) {
  switch (entity) {
    case MigrationEntity::jobs:
    case MigrationEntity::estimates:
    case MigrationEntity::invoices:
      return {MigrationEntity::clients};
    case MigrationEntity::estimateItems:
      return {MigrationEntity::estimates};
    case MigrationEntity::invoiceItems:
    case MigrationEntity::payments:
      return {MigrationEntity::invoices};
    default:
      return {};
  }
}

// For use in the middle of a sentence, as in "Import 9 ..." on the button.
std::string lowerLabel(MigrationEntity entity) {
  return toLowerText(migrationEntityLabel(entity));
}

// The choices in a batch's menu; act() maps each to its operation.
enum class BatchAction { open, failures, undo, remove };

}  // namespace

// Takes the first four usable fields in the order they were mapped. With external_id, a blank
// phone and five filled fields, the first two are skipped and four of the five are shown. A row
// with nothing usable gets a sentence, so the line under its title is not blank.
std::string describeMigrationRow(const MigrationPreviewRow& row) {
  std::vector<std::string> entries;
  for (const auto& [field, value] : row.mapped) {
    // Trimming serves only to spot blank values; the value itself is shown as it came.
    if (field == "external_id" || trimText(value).empty()) continue;
    entries.push_back(migrationFieldLabel(field) + ": " + value);
    // Counts the entries kept, so skipped fields do not use up the limit.
    if (entries.size() == 4) break;
  }
  return entries.empty() ? "Nothing recognised on this row" : joinNonEmpty(entries, " · ");
}

namespace {

class DataMigrationState : public State<DataMigrationScreen> {
 public:
  // The load runs on by itself; until it ends, loading_ keeps the spinner up.
  void initState() override { loadBatches(); }

  Widget build(BuildContext& context) override {
    // The back button's handler runs after build() has returned, so it carries the context's
    // address, which must stay valid for as long as the button can be pressed.
    BuildContext* ctx = &context;
    const auto& theme = WexloomTheme::of(context);
    const auto muted = theme.bodyMedium().merge({.color = theme.secondaryText()});
    Widget back = IconButton({.key = ValueKey("migration-back"),
                              .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                              .child = Icon(Icons::arrow_back)});
    Widget appBar = BaltruneAppBar({.title = "Move your data across", .leading = std::move(back)});
    // Later reloads of the batches come through here too, and the whole body gives way to the
    // spinner. The message and preview survive that because they are fields of this state and not
    // part of the widgets. Moving appBar here does not affect the move further down, as this
    // branch returns.
    if (loading_)
      return Scaffold(
          {.appBar = std::move(appBar),
           .body = Center(CircularProgressIndicator({.key = ValueKey("migration-loading")}))});

    std::vector<Widget> items;
    items.push_back(Card(
        {.child = Padding(
             {.padding = EdgeInsets::all(16),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::start,
                   .spacing = 8,
                   .children = {
                       Text("Bring your customers, jobs and money with you",
                            {.style = theme.titleMedium()}),
                       Text("Export a list from your old system, drop the file in "
                            "here, and check what Baltrune made of it before "
                            "anything is saved. Nothing is written until you say "
                            "so, and every import can be undone.",
                            {.style = theme.bodyMedium()}),
                       Text("Customers first, then jobs, quotes and invoices, then "
                            "invoice lines and payments. A job has to be able to "
                            "find its customer.",
                            {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                   }})})}));

    items.push_back(Text("What are you moving from?", {.style = theme.titleSmall()}));
    std::vector<Widget> sources;
    // The source decides the hint and is passed along when a file is staged. Changing it leaves an
    // open preview alone, unlike changing the kind.
    for (const auto source : kMigrationSources)
      sources.push_back(
          Chip({.key = ValueKey("migration-source-" + std::string(migrationSourceValue(source))),
                .label = Text(std::string(migrationSourceLabel(source))),
                .selected = source == source_,
                .onSelected = [this, source](bool) { setState([&] { source_ = source; }); },
                .enabled = !busy_}));
    items.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(sources)}));
    items.push_back(Text(std::string(sourceHint(source_)),
                         {.key = ValueKey("migration-source-hint"), .style = muted}));

    items.push_back(Text("What is in this file?", {.style = theme.titleSmall()}));
    std::vector<Widget> kinds;
    // The handler goes through chooseKind(), because a new kind also closes the open preview.
    for (const auto entity : kMigrationEntities)
      kinds.push_back(
          Chip({.key = ValueKey("migration-kind-" + std::string(migrationEntityValue(entity))),
                .label = Text(std::string(migrationEntityLabel(entity))),
                .selected = entity == entity_,
                .onSelected = [this, entity](bool) { chooseKind(entity); },
                .enabled = !busy_}));
    items.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(kinds)}));
    items.push_back(Text(std::string(migrationEntityHint(entity_)),
                         {.key = ValueKey("migration-kind-hint"), .style = theme.bodyMedium()}));
    // The " and " would matter only for a kind with two parents; prerequisites() names one at
    // most.
    if (const auto needs = prerequisites(entity_); !needs.empty()) {
      std::vector<std::string> labels;
      for (const auto need : needs) labels.push_back(lowerLabel(need));
      items.push_back(Text("Import " + joinNonEmpty(labels, " and ") +
                               " before this, or these rows will not find what they belong to.",
                           {.key = ValueKey("migration-prerequisites"), .style = muted}));
    }

    // While busy the button gets an empty handler and its label becomes the progress text, so this
    // is where upload and import progress can be read even without a preview.
    items.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = FilledButton(
             {.key = ValueKey("migration-upload"),
              .onPressed = busy_ ? std::function<void()>() : [this] { chooseFile(); },
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 8,
                            .children = {Icon(Icons::file_upload, {.size = 18}),
                                         Text(busy_ ? busyText() : "Choose a CSV file")}})})}));
    if (lastFileName_)
      items.push_back(
          Text("File: " + *lastFileName_, {.key = ValueKey("migration-file"), .style = muted}));

    // Both cards dereference preview_ without a check of their own, so they may be built only
    // inside this condition.
    if (preview_) {
      items.push_back(columnCard(theme));
      items.push_back(previewCard(theme));
    }
    if (message_) items.push_back(Text(*message_, {.key = ValueKey("migration-message")}));
    if (!batches_.empty()) {
      items.push_back(Text("Files you have brought in",
                           {.key = ValueKey("migration-batches"), .style = theme.titleSmall()}));
      for (const auto& batch : batches_) items.push_back(batchCard(batch, theme));
    }

    return Scaffold({.appBar = std::move(appBar),
                     .body = SingleChildScrollView(
                         {.padding = EdgeInsets::all(16),
                          .child = Center(ConstrainedBox(
                              {.constraints = BoxConstraints{.maxWidth = 760},
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .spacing = 12,
                                                .children = std::move(items)})}))})});
  }

 private:
  // Read through widget() at each use instead of being copied into the state. A member may be
  // empty, so callers test it before calling and fall back to service().
  const DataMigrationActions& actions() const { return widget().actions; }
  static DataMigrationService& service() { return DataMigrationService::instance(); }

  // Operations that set no progress text, such as saving a column or removing a file, show the
  // general wording.
  std::string busyText() const { return progress_.value_or("Working…"); }

  // One line per field that can be filled, each with a list of the file's columns. Needs preview_.
  Widget columnCard(const WexloomTheme& theme) {
    std::vector<Widget> lines = {
        Text("Columns", {.style = theme.titleSmall()}),
        Text("Baltrune recognised these on its own. Change any it got wrong; anything left on "
             "\"Work it out\" keeps the guess.",
             {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})};
    for (const auto& field : preview_->fields) {
      // The first choice has an empty value and stands for no mapping of one's own; remap() takes
      // the empty string as the order to drop the entry.
      std::vector<DropdownMenuItem<std::string>> options = {{"", Text("Work it out")}};
      for (const auto& column : preview_->columns) options.push_back({column, Text(column)});
      // A mapped column is selected only if the file really has it. Otherwise shown stays empty
      // and the list displays its hint, so the selected value is one of the options.
      std::optional<std::string> shown;
      if (const std::string* mapped = preview_->mappedColumn(field))
        for (const auto& column : preview_->columns)
          if (column == *mapped) shown = column;
      // The handler keeps its own copy of field, because the loop variable refers into preview_,
      // which is replaced at the next reading. A cleared selection is passed on as an empty
      // string, the same as "Work it out".
      lines.push_back(Row(
          {.spacing = 8,
           .children = {
               Expanded({.flex = 4, .child = Text(migrationFieldLabel(field))}),
               Expanded({.flex = 5,
                         .child = DropdownButton<std::string>(
                             {.key = ValueKey("migration-field-" + field),
                              .value = shown,
                              .items = std::move(options),
                              .onChanged =
                                  busy_ ? std::function<void(std::optional<std::string>)>()
                                        : [this, field](
                                              std::optional<std::string>
                                                  column) { remap(field, column.value_or("")); },
                              .hint = Text("Work it out"),
                              .isExpanded = true})}),
           }}));
    }
    return Card(
        {.key = ValueKey("migration-columns"),
         .child = Padding({.padding = EdgeInsets::all(16),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .spacing = 8,
                                            .children = std::move(lines)})})});
  }

  // Needs preview_. With 12 rows and 3 problems it gives 9, the number on the import button and in
  // the question before importing.
  std::int64_t readyRows() const { return preview_->totalRows - preview_->problemRows; }

  Widget previewCard(const WexloomTheme& theme) {
    const auto& p = *preview_;
    // With 10 rows and 2 problems this reads "8 of 10 rows are ready. 2 cannot be read yet.";
    // without problems only the total is given.
    const std::string summary = p.problemRows > 0
                                    ? std::to_string(readyRows()) + " of " +
                                          std::to_string(p.totalRows) + " rows are ready. " +
                                          std::to_string(p.problemRows) + " cannot be read yet."
                                    : std::to_string(p.totalRows) + " rows, all readable.";
    std::vector<Widget> lines = {Text("What Baltrune will do", {.style = theme.titleSmall()}),
                                 Text(summary, {.key = ValueKey("migration-preview-summary")})};
    // Limited by the rows the preview carries as well as by eight, so the loop cannot run past the
    // end of a short list.
    const std::size_t listed = std::min<std::size_t>(p.rows.size(), 8);
    for (std::size_t i = 0; i < listed; ++i) {
      const auto& row = p.rows[i];
      // Being blocked is tested before the status, so a blocked row has the error icon whatever
      // its status says. The line below follows the same test and gives the problems in place of
      // the fields.
      Widget icon = row.isBlocked() ? Icon(Icons::error_outline, {.color = theme.error()})
                    : row.status == "applied"
                        ? Icon(Icons::check_circle, {.color = theme.success()})
                        : Icon(Icons::radio_button_unchecked, {.color = theme.secondaryText()});
      Widget below =
          row.isBlocked()
              ? Text(joinNonEmpty(row.problems, " · "),
                     {.style = theme.bodySmall().merge({.color = theme.error()})})
              : Text(describeMigrationRow(row),
                     {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
      // The key counts positions in this list from 0; it is not the row's number in the file.
      lines.push_back(ListTile({.key = ValueKey("migration-preview-row-" + std::to_string(i)),
                                .leading = std::move(icon),
                                .title = Text(row.summary()),
                                .subtitle = std::move(below),
                                .dense = true}));
    }
    // Measured against the total and not against p.rows, which may hold fewer rows than the file.
    // With 120 rows in all and 8 listed it says "and 112 more"; with 5 rows, all listed, the line
    // is left out.
    if (p.totalRows > static_cast<std::int64_t>(listed))
      lines.push_back(
          Text("and " + std::to_string(p.totalRows - static_cast<std::int64_t>(listed)) + " more",
               {.key = ValueKey("migration-preview-more"),
                .style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    // At least one row must be readable. Twelve problems in twelve rows disable the button, and so
    // does an empty total, since 0 < 0 is false.
    const bool canImport = !busy_ && p.problemRows < p.totalRows;
    lines.push_back(
        SizedBox({.width = std::numeric_limits<double>::infinity(),
                  .child = FilledButton(
                      {.key = ValueKey("migration-import"),
                       .onPressed = canImport ? [this] { applyOpen(); } : std::function<void()>(),
                       .child = Text(busy_ ? busyText()
                                           : "Import " + std::to_string(readyRows()) + " " +
                                                 lowerLabel(p.entityType))})}));
    return Card(
        {.key = ValueKey("migration-preview"),
         .child = Padding({.padding = EdgeInsets::all(16),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .spacing = 6,
                                            .children = std::move(lines)})})});
  }

  // The title comes from the batch's own kind and source, not from the chips, which may have been
  // changed since.
  Widget batchCard(const MigrationBatch& batch, const WexloomTheme& theme) {
    std::string first = batch.fileName.value_or("Uploaded file");
    // The creation time may be missing, in which case the file name stands alone; it is converted
    // to local time for display.
    if (batch.createdAt)
      first += " · " + dateTimeFormat("MMM d, h:mm a", batch.createdAt->toLocal());
    std::string second =
        std::to_string(batch.appliedRows) + " of " + std::to_string(batch.totalRows) + " imported";
    if (batch.failedRows >= 1)
      second += " · " + std::to_string(batch.failedRows) + " could not be read";
    // The handlers below run long after this call, and loadBatches() replaces the vector that
    // batch refers into. They therefore hold copies of the id or of the whole batch.
    const std::string id = batch.id;
    return Card(
        {.key = ValueKey("migration-batch-" + id),
         .child = ListTile(
             {.title = Text(std::string(migrationEntityLabel(batch.entityType)) + " from " +
                            std::string(migrationSourceLabel(batch.source))),
              .subtitle =
                  Column({.crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Text(first, {.style = theme.bodySmall()}),
                                       Text(second, {.style = theme.bodySmall().merge(
                                                         {.color = theme.secondaryText()})})}}),
              .trailing = PopupMenuButton<BatchAction>(
                  {.key = ValueKey("migration-batch-menu-" + id),
                   .itemBuilder =
                       [batch, enabled = !busy_](BuildContext&) {
                         // Failures and undo are offered only when there is something to show or
                         // take back: a batch with 0 applied rows has no undo. The enabled flag
                         // was captured when the card was built, not when the menu opens.
                         std::vector<MenuItem<BatchAction>> items = {
                             {BatchAction::open, Text("Open"), enabled}};
                         if (batch.failedRows >= 1)
                           items.push_back(
                               {BatchAction::failures, Text("See what failed"), enabled});
                         if (batch.appliedRows >= 1)
                           items.push_back({BatchAction::undo, Text("Undo import"), enabled});
                         items.push_back({BatchAction::remove, Text("Remove this file"), enabled});
                         return items;
                       },
                   .onSelected = [this, batch](const BatchAction& action) { act(batch, action); },
                   .icon = Icon(Icons::more_vert)}),
              .isThreeLine = true,
              .enabled = !busy_,
              .onTap = [this, id] { openBatch(id, true); }})});
  }

  void act(const MigrationBatch& batch, BatchAction action) {
    // The menu's enabled flag can be older than the present state, so busy_ is tested once more
    // before anything starts.
    if (busy_) return;
    switch (action) {
      case BatchAction::open:
        openBatch(batch.id, true);
        break;
      case BatchAction::failures:
        showFailures(batch);
        break;
      case BatchAction::undo:
        undo(batch);
        break;
      case BatchAction::remove:
        remove(batch);
        break;
    }
  }

  // A staged file belongs to the kind it was uploaded as, so the preview is closed when the kind
  // changes. The batch itself is not deleted and can be opened again from the list.
  void chooseKind(MigrationEntity entity) {
    setState([&] {
      entity_ = entity;
      openBatch_.reset();
      preview_.reset();
    });
  }

  Task<> loadBatches() {
    setState([&] { loading_ = true; });
    // The list is replaced as a whole, so counts changed by an import or an undo come from this
    // reading and are not adjusted by hand.
    auto batches =
        co_await (actions().listBatches ? actions().listBatches() : service().listBatches());
    if (!mounted()) co_return;
    setState([&] {
      batches_ = std::move(batches);
      loading_ = false;
    });
  }

  // Reads the batch's preview; a first open also sets the message when it cannot be read.
  Task<> openBatch(std::string id, bool withMessage) {
    // The id is a parameter by value: it lives in the coroutine's frame, so it stays valid across
    // the wait even if the string it came from is changed or destroyed. openBatch_ is set before
    // the reading starts, so it can name a batch whose preview is not there yet.
    setState([&] {
      busy_ = true;
      openBatch_ = id;
      // Callers that have just set an outcome, applyOpen() and undo(), pass false; otherwise their
      // text would be wiped before it could be read.
      if (withMessage) message_.reset();
    });
    auto preview = co_await (actions().preview ? actions().preview(id) : service().preview(id));
    if (!mounted()) co_return;
    // A failed reading stores an empty preview, which takes both cards off the screen. busy_ is
    // released here also for callers that raised it themselves, such as chooseFile() and remap().
    setState([&] {
      preview_ = std::move(preview);
      busy_ = false;
      progress_.reset();
      if (withMessage && !preview_) message_ = "Could not read that import back.";
    });
  }

  // Called from progress callbacks in the middle of an upload or import, when the screen may
  // already be gone.
  void setProgress(std::string text) {
    if (!mounted()) return;
    setState([&] { progress_ = std::move(text); });
  }

  // Picks, decodes, parses and stages a file, then opens its preview. Cancelling, an empty file
  // and a file without records end early and release busy_ on their own; other failures are
  // gathered in one text and shown after the try block.
  Task<> chooseFile() {
    setState([&] {
      busy_ = true;
      message_.reset();
      progress_.reset();
    });
    // Declared outside the try block because they are used after it. The handlers only fill in
    // failure, since C++ does not allow co_await inside a catch handler.
    std::optional<std::string> failure;
    std::optional<std::string> batchId;
    std::string fileName;
    try {
      std::optional<PickedCsvFile> file;
      bool pickerFailed = false;
      // The inner try covers the picker alone, so that its platform errors get their own wording.
      // Other exceptions pass on to the outer handler.
      try {
        file = co_await (actions().pickFile ? actions().pickFile() : pickCsvFile({"csv", "txt"}));
      } catch (const PlatformException&) {
        pickerFailed = true;
        // The exception has to be fetched inside the handler; after it ends,
        // std::current_exception() would no longer return it.
        failure = "Could not open the file picker: " + pickerFailureText(std::current_exception());
      }
      if (!pickerFailed) {
        if (!mounted()) co_return;
        // Cancelling changes nothing but busy_: an open preview and the last file name stay.
        if (!file) {
          setState([&] { busy_ = false; });
          co_return;
        }
        // A file of zero bytes has no header either, so it is told apart from one whose header has
        // no records under it.
        if (file->bytes.empty()) {
          setState([&] {
            busy_ = false;
            message_ = "Could not read that file.";
          });
          co_return;
        }
        // A large file takes a while to read: the window keeps painting meanwhile.
        auto rows = co_await background::run<std::vector<CsvRow>>(
            [bytes = std::move(file->bytes)] {
              // The bytes are moved into the task, which leaves file->name usable below. They must
              // be decoded to text before the parser sees them, and the parser variant used here
              // keeps the file's own headers.
              return CsvParseUtils::parsePreservingHeaders(csv::decodeText(bytes));
            });
        if (!mounted()) co_return;
        if (rows.empty()) {
          setState([&] {
            busy_ = false;
            message_ = "That file has a header row but no records in it.";
          });
          co_return;
        }
        // The row count has to be read now, because rows is moved away when the batch is created.
        setProgress("Uploading 0 of " + std::to_string(rows.size()) + "…");
        fileName = file->name;
        // The callback replaces the text at each step, for example "Uploading 200 of 950…".
        auto progress = [this](std::int64_t sent, std::int64_t total) {
          setProgress("Uploading " + std::to_string(sent) + " of " + std::to_string(total) + "…");
        };
        batchId = co_await (
            actions().createBatch
                ? actions().createBatch(source_, entity_, file->name, std::move(rows), progress)
                : service().createBatch(source_, entity_, file->name, std::move(rows), progress));
        if (!mounted()) co_return;
        // No id means the batch was not created, although nothing was thrown.
        if (!batchId) failure = "Baltrune could not stage that file.";
      }
    } catch (const std::exception& e) {
      failure = std::string("Could not read that file: ") + e.what();
    }
    if (!mounted()) co_return;
    // The one place where a collected failure is shown. It returns before lastFileName_ is set, so
    // a failed attempt leaves the earlier file's name standing.
    if (failure) {
      setState([&] {
        busy_ = false;
        progress_.reset();
        message_ = failure;
      });
      co_return;
    }
    setState([&] { lastFileName_ = fileName; });
    // batchId has a value here: the path that leaves it empty also sets failure and has returned
    // above. busy_ is still raised, and openBatch() lowers it.
    co_await openBatch(*batchId, true);
    if (mounted()) co_await loadBatches();
  }

  // Changes one field's column by saving the whole map again. An empty column removes the entry
  // and leaves the field to be worked out automatically.
  Task<> remap(std::string field, std::string column) {
    if (!openBatch_ || !preview_) co_return;
    // A copy is edited, so the preview on screen keeps matching its rows until the new one has
    // been read.
    TextPairs map = preview_->fieldMap;
    // Erasing first keeps a field from having two entries. Going from E-mail to Mail turns {email:
    // E-mail} into {email: Mail}; an empty choice leaves {}.
    std::erase_if(map, [&](const auto& entry) { return entry.first == field; });
    if (!column.empty()) map.emplace_back(field, column);
    const std::string id = *openBatch_;
    setState([&] { busy_ = true; });
    co_await (actions().saveFieldMap ? actions().saveFieldMap(id, std::move(map))
                                     : service().saveFieldMap(id, std::move(map)));
    // The rows, their problems and the counts depend on the mapping, so the preview is read anew
    // instead of being patched.
    if (mounted()) co_await openBatch(id, true);
  }

  // Gives true for go and false for cancel. The result can also be empty, which callers turn into
  // false, so a closed dialog counts as a refusal.
  base::Future<std::optional<bool>> confirm(std::string title, std::string text, std::string cancel,
                                            std::string go) {
    // The builder can run after this function has returned, so it holds copies of the texts. The
    // buttons use the dialog's own context to close it with an answer.
    return showDialog<bool>(
        context(), {.builder = [title, text, cancel, go](BuildContext& c) {
          return AlertDialog(
              {.title = Text(title),
               .content = Text(text),
               .actions = {TextButton({.onPressed = [&c] { Navigator::pop(c, false); },
                                       .child = Text(cancel)}),
                           TextButton({.onPressed = [&c] { Navigator::pop(c, true); },
                                       .child = Text(go)})}});
        }});
  }

  Task<> applyOpen() {
    // Both are needed: openBatch_ may be set while its preview is missing because it could not be
    // read.
    if (!openBatch_ || !preview_) co_return;
    // Taken from the preview and not from entity_, because a batch opened from the list can be of
    // another kind than the selected chip. It is kept in a local, as the message needs it after
    // the waits.
    const std::string kind = lowerLabel(preview_->entityType);
    const std::int64_t problems = preview_->problemRows;
    std::string text = "You can undo this import from this screen.";
    // The warning goes in front of the sentence about undoing, with a blank line between. Rows
    // with problems do not stop the import of the others.
    if (problems > 0)
      text = std::to_string(problems) +
             " rows cannot be read and will be listed afterwards so you can fix them and run the "
             "file again.\n\n" +
             text;
    const auto yes = co_await confirm("Import " + std::to_string(readyRows()) + " " + kind + "?",
                                      text, "Cancel", "Import");
    if (!mounted() || !yes.value_or(false)) co_return;
    const std::string id = *openBatch_;
    setState([&] {
      busy_ = true;
      message_.reset();
      progress_ = "Importing…";
    });
    // The second count is not needed for the text, so it has no name.
    auto progress = [this](std::int64_t applied, std::int64_t, std::int64_t remaining) {
      setProgress("Imported " + std::to_string(applied) + " so far, " + std::to_string(remaining) +
                  " to go…");
    };
    const MigrationApplyResult result =
        co_await (actions().apply ? actions().apply(id, progress) : service().apply(id, progress));
    if (!mounted()) co_return;
    setState([&] {
      busy_ = false;
      progress_.reset();
      // On success the applied count comes from the result and not from the number promised in the
      // question. A failure without its own text uses the service's general one.
      if (result.ok) {
        message_ = "Imported " + std::to_string(result.applied) + " " + kind + ".";
        if (result.failed >= 1)
          *message_ += " " + std::to_string(result.failed) + " could not be read.";
      } else {
        message_ = result.error.value_or(DataMigrationService::kApplyFailed);
      }
    });
    // Read again after success and failure alike, so the row icons and counts show what was really
    // applied. Passing false keeps the message just set.
    co_await openBatch(id, false);
    if (mounted()) co_await loadBatches();
  }

  // The batch is a copy, since its entry in batches_ does not outlast the reload at the end.
  Task<> undo(MigrationBatch batch) {
    const auto yes = co_await confirm(
        "Undo this import?",
        "This removes the " + std::to_string(batch.appliedRows) + " " +
            lowerLabel(batch.entityType) +
            " this file created. Anything you have since built on top of them is kept, and "
            "Baltrune will say which records it left in place.",
        "Keep them", "Undo import");
    if (!mounted() || !yes.value_or(false)) co_return;
    setState([&] {
      busy_ = true;
      progress_ = "Undoing…";
    });
    const MigrationApplyResult result =
        co_await (actions().revert ? actions().revert(batch.id) : service().revert(batch.id));
    if (!mounted()) co_return;
    setState([&] {
      busy_ = false;
      progress_.reset();
      // For an undo, result.applied holds the number of records removed.
      message_ = result.ok ? "Removed " + std::to_string(result.applied) + " records."
                           : result.error.value_or("Could not undo that import.");
    });
    // The preview is refreshed only if it shows this batch. An empty openBatch_ compares unequal
    // to any id, so no extra check is needed.
    if (openBatch_ == batch.id) co_await openBatch(batch.id, false);
    if (mounted()) co_await loadBatches();
  }

  Task<> remove(MigrationBatch batch) {
    // The wording depends on whether records came from the file: with 0 applied rows nothing else
    // is affected, while with 40 the user is told that those 40 stay and can no longer be undone.
    const auto yes = co_await confirm(
        "Remove this file?",
        batch.appliedRows == 0
            ? "The uploaded file is removed. Nothing was imported from it."
            : "The " + std::to_string(batch.appliedRows) +
                  " records it imported stay in Baltrune. Only the uploaded file and its history "
                  "are removed, and you will no longer be able to undo this import.",
        "Cancel", "Remove");
    if (!mounted() || !yes.value_or(false)) co_return;
    setState([&] { busy_ = true; });
    co_await (actions().deleteBatch ? actions().deleteBatch(batch.id)
                                    : service().deleteBatch(batch.id));
    if (!mounted()) co_return;
    setState([&] {
      // The id and the preview go together, or remap() and applyOpen() would work on a batch that
      // has been deleted. A preview of another batch stays open.
      if (openBatch_ == batch.id) {
        openBatch_.reset();
        preview_.reset();
      }
      busy_ = false;
    });
    co_await loadBatches();
  }

  // Fetches the failed rows first and only then opens the sheet, so the sheet needs no loading
  // state.
  Task<> showFailures(MigrationBatch batch) {
    setState([&] { busy_ = true; });
    auto rows = co_await (actions().failedRows ? actions().failedRows(batch.id)
                                               : service().failedRows(batch.id));
    if (!mounted()) co_return;
    // Released before the sheet opens, because the wait below lasts until the sheet is closed.
    setState([&] { busy_ = false; });
    co_await showModalBottomSheet<bool>(
        context(),
        {.builder =
             [rows = std::move(rows)](BuildContext& c) {
               const auto& theme = WexloomTheme::of(c);
               std::vector<Widget> items = {
                   Text("Rows that could not be read", {.style = theme.titleMedium()}),
                   Text("Fix these in your export and upload the file again. Rows that "
                        "already came across will be updated, not duplicated.",
                        {.style = theme.bodyMedium()})};
               // The builder owns the rows and only reads them, so the sheet can be built more
               // than once from the same list.
               for (const auto& row : rows) {
                 items.push_back(Divider({.height = 1}));
                 items.push_back(ListTile(
                     {.title = Text("Row " + std::to_string(row.rowNumber) + ": " + row.summary()),
                      .subtitle =
                          Text(joinNonEmpty(row.problems, " · "),
                               {.style = theme.bodySmall().merge({.color = theme.error()})}),
                      .dense = true}));
               }
               return SingleChildScrollView(
                   {.key = ValueKey("migration-failed-sheet"),
                    .padding = EdgeInsets::all(16),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .spacing = 6,
                                     .children = std::move(items)})});
             },
         .isScrollControlled = true,
         .heightFactor = 0.7,
         .showDragHandle = true});
  }

  MigrationSource source_ = MigrationSource::jobber;
  MigrationEntity entity_ = MigrationEntity::clients;
  std::vector<MigrationBatch> batches_;
  // The batch that remap() and applyOpen() work on. It can be set while preview_ is empty, during
  // a reading or after one that failed.
  std::optional<std::string> openBatch_;
  std::optional<MigrationPreview> preview_;
  // Set once a file has been staged, not when it is picked.
  std::optional<std::string> lastFileName_;
  // Starts as true so that the first build shows the spinner and not an empty list.
  bool loading_ = true;
  // Raised before an operation's first call to an action or the service, and lowered when it ends;
  // code that raises it must lower it on every early return, or the controls stay disabled.
  bool busy_ = false;
  std::optional<std::string> message_;
  // Means something only while busy_ is set; when empty, busyText() supplies the wording.
  std::optional<std::string> progress_;
};

}  // namespace

DataMigrationScreen::DataMigrationScreen(DataMigrationActions a, Key key)
    : StatefulWidget(std::move(key)), actions(std::move(a)) {}

std::shared_ptr<StateBase> DataMigrationScreen::createState() const {
  return std::make_shared<DataMigrationState>();
}

}  // namespace app
