/*
 * Shows a form for a new assembly BOM and, on submit, sends it to the services in a fixed order.
 * An uploaded file is parsed and held in memory until then. Submitting saves the import as a
 * record, creates the BOM with links to that record, copies the lines, adds a quality operation,
 * attaches the engagement and opens the resulting page; the labels and simple mode decide which of
 * these steps run. The state reaches the backend through a set of replaceable functions, which it
 * copies once when it starts.
 */
#include "app/manufacturing/create_bom_screen.h"

#include <algorithm>
#include <exception>

#include "app/services/assembly_boms/bom_parser_service.h"
#include "app/services/quality/quality_inspection_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/network_access_gate.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

// Holds the test override in a function-local static, built on first use. Empty means the app's
// own services.
std::optional<CreateBomServices>& createTestServices() {
  static std::optional<CreateBomServices> services;
  return services;
}

// Stored with the import record, so this text ends up in saved data and not just on the screen.
constexpr const char* kRecordNotes =
    "Multi-role import on create. Same content can be eBOM/mBOM/qBOM when engineering structure "
    "does not change but everything still needs review.";
constexpr const char* kSimpleNotes = "Simple mode: part / assembly / released BOM";

// Drops the service's result so that the call fits a function returning no value. The id is taken
// by value because a coroutine can outlive the caller's string; a reference could dangle once it
// suspends.
base::Future<void> attachToEngagement(std::int64_t bomId, std::string engagementId) {
  (void)co_await EngagementService::instance().attachAssemblyBom(bomId, std::move(engagementId));
}

// Turns optional text fields into values for the services: " ASM-001 " becomes "ASM-001", while an
// empty field or one of blanks becomes no value.
std::optional<std::string> blankToNone(const std::string& text) {
  std::string trimmed = trimmedText(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool hasRole(const std::vector<BomType>& roles, BomType type) {
  return std::find(roles.begin(), roles.end(), type) != roles.end();
}

// Prefers the machine name and falls back to the engagement's name when that is missing or blank.
// Machine "Press" with client "Acme" gives "Press · Acme"; without a client it is just "Press".
std::string engagementLabel(const EngagementRecord& e) {
  std::string label = trimmedText(e.machineName.value_or(""));
  if (label.empty()) label = e.name;
  if (e.clientDisplayName && !e.clientDisplayName->empty()) label += " · " + *e.clientDisplayName;
  return label;
}

// A parsed file waiting for submit. _pickImport stores one only when it has at least one line, so
// code that sees an import need not handle an empty list.
struct ImportedView {
  std::string fileName;
  std::vector<BomLineItem> lines;
};

class CreateBomState : public State<CreateBomScreen> {
 public:
  void initState() override {
    // Must come before _loadEngagements, which calls through services_. The copy also means that a
    // later setForTesting does not affect a screen that is already open.
    services_ = CreateBomServices::current();
    chosenEngagement_ = blankToNone(widget().engagementId.value_or(""));
    _loadEngagements();
  }
  void dispose() override {
    name_.reset();
    number_.reset();
    description_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // While creating_ is set the submit button gets an empty handler, so a second tap cannot start
    // another create alongside the first.
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Create BOM", .leading = baltruneAppBarBack(context, "/boms")}),
        .body = NetworkAccessGate({.child = form(context)}),
        .bottomNavigationBar = Padding(
            {.padding = EdgeInsets::all(12),
             .child = FilledButton({.key = ValueKey("create-bom-submit"),
                                    .onPressed = creating_ ? std::function<void()>()
                                                           : [this] { _create(); },
                                    .child = Text(creating_ ? "Creating…" : "Create assembly BOM",
                                                  {.style = theme.titleSmall()})})}),
    });
  }

 private:
  Widget heading(const WexloomTheme& theme, const std::string& text) {
    return Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 6),
                    .child = Text(text, {.style = theme.titleMedium()})});
  }
  Widget note(const WexloomTheme& theme, const std::string& text) {
    return Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
  }

  // Rebuilds the whole list from the state each time. The engagement part shows one of three
  // things, tested in this order: a spinner while loading, an error with a retry, or the dropdown.
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    std::vector<Widget> items;
    items.push_back(heading(theme, "Assembly"));
    items.push_back(TextField({.key = ValueKey("create-bom-name"),
                               .controller = name_,
                               .decoration = InputDecoration{.labelText = "Assembly name *"}}));
    items.push_back(SizedBox({.height = 8}));
    items.push_back(TextField({.key = ValueKey("create-bom-number"),
                               .controller = number_,
                               .decoration = InputDecoration{.labelText = "Assembly # (optional)",
                                                             .hintText = "ASM-001"}}));
    items.push_back(SizedBox({.height = 8}));
    items.push_back(TextField({.key = ValueKey("create-bom-description"),
                               .controller = description_,
                               .decoration = InputDecoration{.labelText = "Description (optional)"},
                               .maxLines = 2}));

    items.push_back(heading(theme, "Machine engagement"));
    items.push_back(note(theme, "Link this assembly to an R&D engagement so it shows on the machine "
                                "contract. Or leave none and attach later from Make → Engagements."));
    items.push_back(SizedBox({.height = 8}));
    if (engagementsLoading_) {
      items.push_back(Center(CircularProgressIndicator({.key = ValueKey("create-bom-engagements-loading")})));
    } else if (engagementsError_) {
      items.push_back(Row({.children = {
                               Expanded({.child = Column(
                                             {.crossAxisAlignment = CrossAxisAlignment::start,
                                              .children = {Text("Could not load engagements",
                                                                {.key = ValueKey("create-bom-engagements-error")}),
                                                           note(theme, *engagementsError_)}})}),
                               TextButton({.key = ValueKey("create-bom-engagements-retry"),
                                           .onPressed = [this] { _loadEngagements(); },
                                           .child = Text("Retry")})}}));
    } else {
      std::vector<DropdownMenuItem<std::string>> entries;
      // The dropdown works on plain strings, so an empty string stands for no engagement here.
      // onChanged turns it back into no value before it is stored.
      entries.push_back({"", Text("None — BOM only")});
      // The route can name an engagement that the loaded list does not contain. It then gets an
      // entry of its own, so the dropdown's value matches one of its items and the choice survives
      // to submit.
      const bool known = chosenEngagement_ &&
                         std::any_of(engagements_.begin(), engagements_.end(),
                                     [&](const EngagementRecord& e) { return e.id == *chosenEngagement_; });
      if (chosenEngagement_ && !known) entries.push_back({*chosenEngagement_, Text("Selected engagement")});
      for (const auto& e : engagements_) entries.push_back({e.id, Text(engagementLabel(e))});
      items.push_back(DropdownButton<std::string>({
          .key = ValueKey("create-bom-engagement"),
          .value = chosenEngagement_.value_or(""),
          .items = std::move(entries),
          .onChanged =
              [this](std::optional<std::string> id) {
                setState([&] { chosenEngagement_ = id && !id->empty() ? id : std::nullopt; });
              },
          .decoration = InputDecoration{.labelText = "Engagement (optional)"},
          .isExpanded = true,
      }));
      if (engagements_.empty()) {
        items.push_back(SizedBox({.height = 8}));
        items.push_back(note(theme, "No engagements yet. Create one under Make → Engagements, or "
                                    "continue and attach this BOM later."));
        items.push_back(Align({.alignment = Alignments::centerLeft,
                               .child = TextButton({.key = ValueKey("create-bom-open-engagements"),
                                                    .onPressed =
                                                        [ctx] { (void)Router::of(*ctx).push("/engagements"); },
                                                    .child = Text("Open engagements")})}));
      }
    }

    items.push_back(SizedBox({.height = 12}));
    // Switching modes leaves roles_, primary_ and the import as they are, so switching back shows
    // the earlier choices again.
    items.push_back(SwitchListTile({
        .key = ValueKey("create-bom-simple"),
        .value = simple_,
        .onChanged = [this](bool on) { setState([&] { simple_ = on; }); },
        .title = Text("Simple mode"),
        .subtitle = Text("Only part → assembly → released BOM. Skip e/m/q labels if your shop does "
                         "not use them."),
    }));

    if (!simple_) {
      items.push_back(heading(theme, "Labels for this import"));
      items.push_back(note(theme,
                           "One mBOM can also be labeled eBOM and qBOM when engineering content does "
                           "not change but everything still needs review. Mark optional lines later "
                           "so release / Show can select or leave out options — that selection "
                           "becomes the qBOM checklist."));
      for (const BomTypeInfo& info : bomTypes()) {
        // Copied out of the loop because the checkbox handler runs long after this iteration has
        // ended.
        const BomType type = info.type;
        items.push_back(CheckboxListTile({
            .key = ValueKey(std::string("create-bom-role-") + info.tag),
            .value = hasRole(roles_, type),
            .onChanged = [this, type](std::optional<bool> on) { _toggleRole(type, on.value_or(false)); },
            .title = Text(std::string(info.tag) + " — " + info.label),
            .subtitle = Text(info.description),
            .dense = true,
        }));
      }
      // Offers just the ticked labels. _toggleRole keeps primary_ among them, so the selected
      // value has an item here.
      std::vector<DropdownMenuItem<BomType>> primaryItems;
      for (BomType role : roles_) primaryItems.push_back({role, Text(bomTypeInfo(role).tag)});
      items.push_back(DropdownButton<BomType>({
          .key = ValueKey("create-bom-primary"),
          .value = primary_,
          .items = std::move(primaryItems),
          .onChanged =
              [this](std::optional<BomType> type) {
                if (type) setState([&] { primary_ = *type; });
              },
          .decoration = InputDecoration{.labelText = "Primary type (ATP / manufacturing default)"},
          .isExpanded = true,
      }));
    }

    items.push_back(heading(theme, simple_ ? "Optional CAD import" : "Import (XML/CSV)"));
    items.push_back(Align({.alignment = Alignments::centerLeft,
                           .child = OutlinedButton({.key = ValueKey("create-bom-upload"),
                                                    .onPressed = [this] { _pickImport(); },
                                                    .child = Text(imported_
                                                                      ? "Replace import (" +
                                                                            std::to_string(imported_->lines.size()) +
                                                                            " lines)"
                                                                      : "Upload BOM file")})}));
    // Clearing drops the parsed lines held by this screen. Nothing has been sent for them yet, as
    // the import first leaves the device in _create.
    if (imported_) {
      items.push_back(Row({.children = {Expanded({.child = Text(imported_->fileName,
                                                                {.key = ValueKey("create-bom-file")})}),
                                        TextButton({.key = ValueKey("create-bom-clear-import"),
                                                    .onPressed = [this] { setState([&] { imported_.reset(); }); },
                                                    .child = Text("Clear import")})}}));
    }
    items.push_back(SizedBox({.height = 16}));
    items.push_back(note(theme, "After create: mark components as Options (selectable / leave out). At "
                                "release you choose which options are on the build — that "
                                "configuration feeds quality and later Baltrune Show."));
    return ListView({.key = ValueKey("create-bom-form"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(items)});
  }

  // Keeps two rules that other code relies on: roles_ has at least one entry, and primary_ is one
  // of them. Unticking the last label therefore changes nothing.
  void _toggleRole(BomType type, bool on) {
    setState([&] {
      if (on) {
        // A label listed twice would show up twice in the primary dropdown and in the record's
        // name.
        if (!hasRole(roles_, type)) roles_.push_back(type);
      } else if (roles_.size() > 1) {
        roles_.erase(std::remove(roles_.begin(), roles_.end(), type), roles_.end());
      }
      // Runs after either change. With manufacturing and quality ticked and manufacturing as
      // primary, unticking manufacturing leaves quality alone, and primary_ moves to it.
      if (!hasRole(roles_, primary_)) primary_ = roles_.front();
    });
  }

  // Runs at start and again from the retry button. Clearing the old error first lets the spinner
  // replace it, and both outcomes end the loading state.
  Task<> _loadEngagements() {
    setState([&] {
      engagementsLoading_ = true;
      engagementsError_.reset();
    });
    try {
      auto list = co_await services_.listEngagements();
      setState([&] {
        engagements_ = std::move(list);
        engagementsLoading_ = false;
      });
    } catch (...) {
      // Read inside the handler, where current_exception still refers to the failure; after the
      // handler ends it would return null.
      const std::string text = failureText(std::current_exception());
      setState([&] {
        engagementsLoading_ = false;
        engagementsError_ = text;
      });
    }
  }

  // Replaces the import only after the new file has parsed to at least one line. A cancelled pick,
  // an unreadable or empty file and a parse error all leave the previous import in place.
  Task<> _pickImport() {
    try {
      const auto file = co_await services_.pickFile();
      // No file means that the picker was closed without a choice, so there is nothing to report.
      if (!file) co_return;
      if (file->bytes.empty()) {
        snack("Could not read file contents.");
        co_return;
      }
      // The parser decodes the bytes: UTF-8 (a byte-order mark dropped), Latin-1 only where a
      // byte is not UTF-8.
      auto lines = BomParserService::instance().parseFile(file->bytes, file->name);
      if (lines.empty()) {
        snack("No parts found in the uploaded file.");
        co_return;
      }
      // Counted before the move below, which hands the lines over to the state; the message after
      // it could no longer read the size from this list.
      const std::size_t count = lines.size();
      setState([&] { imported_ = ImportedView{file->name, std::move(lines)}; });
      snack(std::to_string(count) + " lines ready.");
    } catch (...) {
      snack("Import failed: " + failureText(std::current_exception()));
    }
  }

  // The order follows from the ids. The record comes first because the BOM links to it, and the
  // lines, the operation and the engagement come after the BOM because they need its id. Each call
  // is awaited before the next, and a failure in any of them skips the rest and goes to the
  // handler.
  Task<> _create() {
    const std::string name = trimmedText(name_->text());
    if (name.empty()) {
      snack("Enter an assembly name.");
      co_return;
    }
    // Set after the name check, so the early return above cannot leave the button disabled.
    setState([&] { creating_ = true; });
    try {
      BuildOrderService::NewBomLinks links;
      // Simple mode saves no record; its import goes straight into the BOM's lines further down.
      if (imported_ && !simple_) {
        const std::int64_t recordId = co_await services_.saveRecord(
            primary_, imported_->lines, createBomRecordName(name, roles_),
            BomRecordExtras{.roles = roles_, .notes = kRecordNotes, .sourceFileName = imported_->fileName});
        // One saved record serves all ticked labels. With manufacturing and quality ticked and
        // record 41 saved, the mBOM and qBOM links both hold 41 and the eBOM link stays empty.
        if (hasRole(roles_, BomType::engineering)) links.ebomRecordId = recordId;
        if (hasRole(roles_, BomType::manufacturing)) links.mbomRecordId = recordId;
        if (hasRole(roles_, BomType::quality)) {
          links.qbomRecordId = recordId;
          // Works from the saved record's id, so it has to follow saveRecord. It runs for the
          // quality label alone.
          co_await services_.createInspections(recordId);
        }
      }
      links.description = blankToNone(description_->text());
      if (simple_) links.notes = kSimpleNotes;
      const AssemblyBom bom = co_await services_.createBom(blankToNone(number_->text()), name, links);
      // Lines are copied in simple mode or under the manufacturing label. An import labeled just
      // engineering or quality lives on in the record, and the BOM starts without lines from it.
      if (imported_ && (simple_ || hasRole(roles_, BomType::manufacturing))) {
        // Three lines get 10, 20 and 30. Awaiting each addLine keeps the requests in file order,
        // and the gaps leave room for numbers in between.
        int sequence = 10;
        for (const BomLineItem& line : imported_->lines) {
          // A missing or empty unit becomes "ea". Below, a missing quantity becomes 1, while a
          // quantity of 0 in the file is a value and is passed on as 0.
          NewBomLine extra{.sequence = sequence,
                           .unit = line.unit && !line.unit->empty() ? *line.unit : "ea",
                           .includeInQbom = hasRole(roles_, BomType::quality)};
          (void)co_await services_.addLine(bom.id, line.description, line.partNumber,
                                           line.quantity.value_or(1), extra);
          sequence += 10;
        }
      }
      // Places the sign-off after whatever operations the new BOM already has. The list is not
      // assumed to be sorted, so the loop looks for the highest number: 10, 30 and 20 put the
      // sign-off at 40. Without operations it gets 100.
      if (!simple_ && hasRole(roles_, BomType::quality)) {
        const auto operations = co_await services_.getOperations(bom.id);
        int sequence = 100;
        if (!operations.empty()) {
          int highest = operations.front().sequence;
          for (const auto& op : operations) highest = std::max(highest, op.sequence);
          sequence = highest + 10;
        }
        (void)co_await services_.addOperation(
            bom.id, "Quality inspection / sign-off",
            "Review included base parts and selected options. Sign-off required before the next "
            "process or ship.",
            0.5, sequence, "Quality", true, true);
      }
      if (chosenEngagement_) co_await services_.attachAssemblyBom(bom.id, *chosenEngagement_);
      // An engagement takes the user to its own page, otherwise BOM 12 opens as "/boms/12".
      const std::string next = chosenEngagement_ ? "/engagements/" + *chosenEngagement_
                                                 : "/boms/" + std::to_string(bom.id);
      // Done before the route changes, while this screen is still in place. Replacing the route,
      // not pushing onto it, means that going back does not return to the submitted form.
      setState([&] { creating_ = false; });
      (void)Router::of(context()).replace(next);
      // Leaves before the last setState of the method, which is there for the failure path and
      // must not run on a screen that has been replaced.
      co_return;
    } catch (...) {
      snack("Could not create BOM: " + failureText(std::current_exception()));
    }
    // Reached after a failure: the button works again and the form still holds what was entered.
    setState([&] { creating_ = false; });
  }

  void snack(const std::string& text) {
    // Not awaited, so callers carry on while the message shows. That also lets catch handlers call
    // it, where the language does not allow co_await.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  CreateBomServices services_;
  std::shared_ptr<TextEditingController> name_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> number_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> description_ = TextEditingController::create();
  bool simple_ = false;
  // Kept in the order of ticking, which is also the order of the tags in the record's name. Not
  // empty, and containing primary_, at all times; change it through _toggleRole.
  std::vector<BomType> roles_ = {BomType::manufacturing};
  BomType primary_ = BomType::manufacturing;
  std::optional<ImportedView> imported_;
  bool creating_ = false;
  std::vector<EngagementRecord> engagements_;
  // Starts as true so that a first build shows the spinner and not the note about having no
  // engagements.
  bool engagementsLoading_ = true;
  std::optional<std::string> engagementsError_;
  // No value means none. Both places that write it filter out an empty string, so submit can test
  // for presence alone before attaching and routing.
  std::optional<std::string> chosenEngagement_;
};

}  // namespace

// Joins the tags with "+" in the order given: assembly "Frame" with roles tagged A and B gives
// "Frame · A+B". The caller must pass at least one role, or the name ends in the bare separator.
std::string createBomRecordName(const std::string& assemblyName, const std::vector<BomType>& roles) {
  std::string tags;
  for (BomType role : roles) tags += (tags.empty() ? "" : "+") + std::string(bomTypeInfo(role).tag);
  return assemblyName + " · " + tags;
}

// Each function looks up its service when it is called, so building this set does not touch any of
// them.
CreateBomServices CreateBomServices::app() {
  CreateBomServices s;
  s.listEngagements = [] { return EngagementService::instance().listEngagements(); };
  s.attachAssemblyBom = [](std::int64_t bomId, std::string engagementId) {
    return attachToEngagement(bomId, std::move(engagementId));
  };
  s.pickFile = [] { return pickOneFile("BOM files", {"xml", "csv"}); };
  s.saveRecord = [](BomType type, std::vector<BomLineItem> lines, std::string name,
                    BomRecordExtras extras) {
    return BomRecordService::instance().saveBom(type, std::move(lines), std::move(name),
                                                std::move(extras));
  };
  s.createInspections = [](std::int64_t recordId) {
    return QualityInspectionService::instance().createFromQualityBom(recordId);
  };
  s.createBom = [](std::optional<std::string> number, std::string name,
                   BuildOrderService::NewBomLinks links) {
    return BuildOrderService::instance().createBom(std::move(number), std::move(name), std::move(links));
  };
  s.addLine = [](std::int64_t bomId, std::optional<std::string> description,
                 std::optional<std::string> partNumber, double quantity, NewBomLine line) {
    return BuildOrderService::instance().addLine(bomId, std::move(description), std::move(partNumber),
                                                 quantity, std::move(line));
  };
  s.getOperations = [](std::int64_t bomId) {
    return BuildOrderService::instance().getOperationsForBom(bomId);
  };
  // The last arguments go by position. The sign-off step in _create passes 0.5 as hours, "Quality"
  // as the work center and true for both gate and signoff, so a change in order here has to be
  // matched there.
  s.addOperation = [](std::int64_t bomId, std::string name, std::optional<std::string> description,
                      double hours, int sequence, std::optional<std::string> workCenter,
                      bool gate, bool signoff) {
    return BuildOrderService::instance().addOperation(bomId, std::move(name), std::move(description),
                                                      hours, sequence, std::move(workCenter), gate,
                                                      signoff);
  };
  return s;
}

// Returns a copy. An override stands in as a whole and is not merged with app(), so a test has to
// supply every function its path reaches.
CreateBomServices CreateBomServices::current() {
  return createTestServices() ? *createTestServices() : app();
}

// Takes effect for screens started afterwards. Passing no value brings the app's services back,
// which a test should do before the next one runs.
void CreateBomServices::setForTesting(std::optional<CreateBomServices> services) {
  createTestServices() = std::move(services);
}

std::shared_ptr<StateBase> CreateBomScreen::createState() const {
  return std::make_shared<CreateBomState>();
}

}  // namespace app
