/*
 * Shows one engagement as a scrolling page and carries out the edits made on it.
 * EngagementScreenState loads an EngagementBundle from EngagementService, and body() draws the
 * page from that bundle alone. A tap asks mayEdit() before a write or the route or sheet that
 * leads to one; a successful write is followed by _load(), which replaces the bundle whole instead
 * of patching it. AttachBomSheet is a bottom sheet with its own state: it lists BOMs that can be
 * linked, writes the link and pops true, which tells the page to reload.
 */
#include "app/engagement/engagement_screen.h"

#include <exception>
#include <optional>
#include <vector>

#include "app/services/assembly_boms/bom_record_types.h"
#include "app/engagement/engagement_icons.h"
#include "app/services/engineering/engagement_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/utils/failure_text.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

// Shows a message without making the caller wait for it: the result of showSnackBar is dropped
// through unawaited, so a coroutine goes on at once.
void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

// The handlers below call this first and end at once on false, before any service call or
// navigation. The attach sheet does not ask again, so whoever opens it must have asked.
bool mayEdit(BuildContext& context) {
  return RecordEditGate::allow(context, AppArea::inventoryOps, "engagements");
}

// Reads a field as display text. A missing key and a JSON null are treated alike. A value that is
// no string is shown as its JSON text, so a version stored as the number 2 comes back as "2" and
// does not throw.
std::string textAt(const base::Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// The link role an imported record of that kind takes.
std::string roleForBomType(const std::string& bomType) {
  // Two types have a role of their own; any other value, a missing bom_type included, falls
  // through to "ebom". A further type that needs another role must get its line before that
  // return.
  if (bomType == "manufacturing") return "mbom";
  if (bomType == "quality") return "qbom";
  return "ebom";
}

// ---- the sheet that links a BOM already in the app

class AttachBomSheet : public StatefulWidget {
 public:
  explicit AttachBomSheet(std::string engagementId) : engagementId(std::move(engagementId)) {}
  // Both attach writes read this through widget() as the engagement to link to.
  std::string engagementId;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds both lists at once, so switching segments only changes which one build() draws and reads
// nothing again. The state moves from loading to either an error or the lists, in the order
// build() tests them.
class AttachBomSheetState : public State<AttachBomSheet> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget content;
    if (loading_) {
      content = Center(CircularProgressIndicator());
    } else if (error_) {
      // An error hides both lists, even when the first of the two reads had succeeded.
      content = Center(Padding({.padding = EdgeInsets::all(24),
                                .child = Text(*error_, {.key = ValueKey("attach-error"),
                                                        .textAlign = TextAlign::center})}));
    } else {
      std::vector<Widget> rows;
      // Captures rows by reference, so it may be called only within this build and must not be
      // kept in a handler.
      const auto empty = [&](const char* title, const char* subtitle) {
        rows.push_back(ListTile({.title = Text(title), .subtitle = Text(subtitle)}));
      };
      if (segment_ == 0) {
        if (assemblyBoms_.empty()) empty("No assembly BOMs yet", "Create one under Make → BOMs.");
        for (const auto& bom : assemblyBoms_) {
          // Copied out because the tap handler runs long after the loop reference is gone.
          const std::int64_t id = bom.id;
          rows.push_back(ListTile({.key = ValueKey("attach-assembly-" + std::to_string(id)),
                                   .leading = Icon(engagement_icons::accountTree),
                                   .title = Text(bom.name),
                                   .subtitle = Text("Rev " + bom.revision),
                                   .onTap = [this, id] { _attachAssembly(id); }}));
        }
      } else {
        if (bomRecords_.empty())
          empty("No imported eBOM / mBOM / qBOM", "Import one under Make → BOM import.");
        for (const auto& record : bomRecords_) {
          const std::int64_t id = base::json::optional<std::int64_t>(record, "id").value_or(0);
          const std::string type = textAt(record, "bom_type");
          // A type the app knows is shown by its label; an unknown one keeps its raw key as the
          // subtitle, so the record can still be seen and attached.
          const auto known = bomTypeFromKey(type);
          std::string subtitle = known ? bomTypeInfo(*known).label : type;
          // Appended only when there is a version: label "X" with version 3 reads "X · v3",
          // without one just "X".
          if (const std::string version = textAt(record, "version"); !version.empty())
            subtitle += " · v" + version;
          const std::string name = textAt(record, "name");
          // The handler keeps the raw type and maps it to a role on tap, so a record of type
          // "quality" is attached as "qbom" whatever its subtitle says.
          rows.push_back(ListTile({.key = ValueKey("attach-record-" + std::to_string(id)),
                                   .leading = Icon(engagement_icons::uploadFile),
                                   .title = Text(name.empty() ? "BOM" : name),
                                   .subtitle = Text(subtitle),
                                   .onTap = [this, id, type] { _attachRecord(id, roleForBomType(type)); }}));
        }
      }
      content = ListView({.children = std::move(rows)});
    }
    // The list sits in Expanded because a scrolling list in a Column needs a bounded height; it
    // takes what the title and the segments leave of the sheet.
    return Padding(
        {.padding = EdgeInsets::fromLTRB(16, 0, 16, 16),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 12,
                          .children = {Text("Attach a BOM you already have", {.style = theme.titleMedium()}),
                                       SegmentedButton({.key = ValueKey("attach-segments"),
                                                        .segments = {{"0", "Assembly"}, {"1", "Imported"}},
                                                        .selected = {std::to_string(segment_)},
                                                        .onSelectionChanged =
                                                            [this](std::vector<std::string> chosen) {
                                                              // An empty selection is ignored, so one of the two
                                                              // lists stays chosen.
                                                              if (chosen.empty()) return;
                                                              setState([&] { segment_ = chosen[0] == "1" ? 1 : 0; });
                                                            }}),
                                       Expanded({.child = std::move(content)})}})});
  }

 private:
  // Reads the two lists one after the other within one try, so a failure in either ends in the
  // same error text. The lists are filled outside setState; loading_ is still true then, and the
  // setState at the end reveals them.
  Task<> _load() {
    auto& service = EngagementService::instance();
    std::optional<std::string> failure;
    try {
      assemblyBoms_ = co_await service.listAttachableAssemblyBoms();
      bomRecords_ = co_await service.listAttachableBomRecords();
    } catch (...) {
      // The text is made inside the handler, since current_exception() gives the exception only
      // while it is being handled.
      failure = failureText(std::current_exception());
    }
    setState([&] {
      error_ = failure;
      loading_ = false;
    });
  }
  // Wraps the service call in a function so that _attach() can apply its guard before the write
  // starts.
  Task<> _attachAssembly(std::int64_t id) {
    co_await _attach([this, id] {
      return EngagementService::instance().attachAssemblyBom(id, widget().engagementId);
    });
  }
  Task<> _attachRecord(std::int64_t id, std::string role) {
    co_await _attach([this, id, role] {
      return EngagementService::instance().attachBomRecord(id, widget().engagementId, role);
    });
  }
  // Shared path of both kinds of link. The function is taken by value so that it lives in the
  // coroutine frame while the write is awaited; a reference could outlive the caller's temporary.
  Task<> _attach(std::function<base::Future<EngagementBomLink>()> write) {
    // A second tap during a running write is dropped, so one sheet does not send two links at
    // once. The flag is set without setState because build() does not read it.
    if (attaching_) co_return;
    attaching_ = true;
    std::optional<std::string> failure;
    try {
      co_await write();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // Cleared on failure too: the sheet then stays open and another row, or the same one, can be
    // tried.
    attaching_ = false;
    if (failure) {
      snack(context(), *failure);
      co_return;
    }
    // The true is what the page's _attach() waits for; without it the new link would be written
    // but the page not reloaded.
    Navigator::pop(context(), true);
  }

  // 0 is the assembly list and 1 the imported one; the segment keys "0" and "1" are these numbers
  // as text, so the two must change together.
  int segment_ = 0;
  // Starts true so that the first build shows the spinner and not the "nothing yet" rows of lists
  // still unread.
  bool loading_ = true;
  bool attaching_ = false;
  std::optional<std::string> error_;
  std::vector<AssemblyBom> assemblyBoms_;
  std::vector<base::Json> bomRecords_;
};

// Placed after the state class because make_shared needs its full definition.
std::shared_ptr<StateBase> AttachBomSheet::createState() const {
  return std::make_shared<AttachBomSheetState>();
}

// ---- the screen

class EngagementScreenState : public State<EngagementScreen> {
 public:
  void initState() override { _load(); }

  // The title comes from bundle_ and not from loading_, so it stays in place during a reload and
  // falls back to "Engagement" on the first load or after a failed one.
  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = bundle_ ? bundle_->record.title() : "Engagement",
                                  .leading = baltruneAppBarBack(context, "/engagements")}),
        .body = body(context),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Tested before the bundle, so a reload shows the spinner although the old bundle is still
    // held.
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("engagement-loading")}));
    // Reached once loading has ended without a bundle: the failure text if the load threw, else
    // the engagement was not found.
    if (!bundle_) return Center(Text(error_ ? *error_ : "Engagement not found"));
    const EngagementBundle& b = *bundle_;
    const EngagementRecord& r = b.record;
    // Handlers copy this pointer and use it after body() has returned, so it must point to the
    // context passed in and not to a local.
    BuildContext* ctx = &context;
    const auto heading = [&theme](const char* text) {
      return Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
                      .child = Text(text, {.style = theme.titleMedium()})});
    };
    const auto note = [&theme](const std::string& text, const char* key = "") {
      return Text(text, {.key = *key ? ValueKey(key) : Key(),
                         .style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };
    std::vector<Widget> items;

    if (r.doNotStopProduction)
      items.push_back(Card({.key = ValueKey("engagement-notice"),
                            .margin = EdgeInsets::all(0),
                            .child = ListTile({.leading = Icon(engagement_icons::doNotTouch, {.color = theme.warning()}),
                                               .title = Text("Do not stop production"),
                                               .subtitle = Text("Proto and pilot stay off the running "
                                                                "line. Cutover is a separate, agreed "
                                                                "window.")})}));

    std::string customerName = "No manufacturer";
    // The loaded customer wins, then the name stored on the record; the default text stays only
    // when both are absent.
    if (b.customer)
      customerName = b.customer->displayName;
    else if (r.clientDisplayName)
      customerName = *r.clientDisplayName;
    // Stays empty without a loaded customer, so the tile gets no handler, even when a name from
    // the record is shown.
    std::function<void()> openClient;
    if (b.customer) {
      QueryParams query{{"clientIDInfo", b.customer->clientId}};
      // The numeric id is added only when the customer has one; the client id is sent in either
      // case. The handler keeps its own copy of the query, since a reload replaces the bundle.
      if (b.customer->id) query.emplace_back("clientPrimaryID", std::to_string(*b.customer->id));
      openClient = [ctx, query] { (void)Router::of(*ctx).pushNamed("ClientInfo", {}, query); };
    }
    items.push_back(Card({.margin = EdgeInsets::all(0),
                          .child = ListTile({.key = ValueKey("engagement-customer"),
                                             .leading = Icon(engagement_icons::business),
                                             .title = Text(customerName),
                                             .subtitle = Text(std::string(r.package().label)),
                                             .onTap = openClient})}));

    const EngagementGate& gate = r.currentGate();
    items.push_back(heading("Gate"));
    items.push_back(LinearProgressIndicator({.key = ValueKey("engagement-progress"),
                                             .value = EngagementEngine::gateProgress(r.gate),
                                             .minHeight = 6}));
    items.push_back(Text(std::string(gate.label) + " — " + std::string(gate.description),
                         {.key = ValueKey("engagement-gate-line"), .style = theme.bodyMedium()}));
    std::vector<Widget> chips;
    for (const auto& g : EngagementGate::all()) {
      // Compared by id with the current gate, so the chip only marks where the engagement stands;
      // it has no handler, and moving on goes through the button below.
      const bool current = g.id == gate.id;
      chips.push_back(Chip({.key = ValueKey("gate-chip-" + std::string(g.id)),
                            .label = Text(std::string(g.label)),
                            .selected = current,
                            .backgroundColor = current ? std::optional<Color>(theme.primary().withOpacity(0.15))
                                                       : std::nullopt,
                            .selectedColor = theme.primary().withOpacity(0.15)}));
    }
    items.push_back(Wrap({.spacing = 6, .runSpacing = 6, .children = std::move(chips)}));
    // While an advance runs the button gets an empty handler. At gate "complete" only the label
    // changes: a tap still calls _advance(), and advanceGate() decides the answer.
    items.push_back(FilledButton::tonal({.key = ValueKey("engagement-advance"),
                                         .onPressed = busy_ ? std::function<void()>()
                                                            : std::function<void()>([this] { _advance(); }),
                                         .child = Text(r.gate == "complete" ? "Complete" : "Advance gate")}));

    items.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
         .child = Row({.children = {Expanded({.child = Text("BOMs on this engagement",
                                                            {.style = theme.titleMedium()})}),
                                    TextButton({.key = ValueKey("engagement-create-bom"),
                                                .onPressed = [this] { _createBom(); },
                                                .child = Text("Create new")}),
                                    TextButton({.key = ValueKey("engagement-attach"),
                                                .onPressed = [this] { _attach(); },
                                                .child = Text("Attach existing")})}})}));
    items.push_back(note("Create a BOM linked here, or attach an assembly / eBOM / mBOM / qBOM "
                         "already in Baltrune."));
    if (const auto missing = b.missingBoms(); !missing.empty()) {
      // Joins the role labels with a comma before each but the first: labels A and B read "Still
      // needed: A, B".
      std::string labels;
      for (const auto& role : missing)
        labels += (labels.empty() ? "" : ", ") + EngagementEngine::bomRoleLabel(role);
      items.push_back(Text("Still needed: " + labels,
                           {.key = ValueKey("engagement-missing"),
                            .style = theme.bodyMedium().merge({.color = theme.warning()})}));
    }
    if (b.boms.empty())
      items.push_back(note("Attach a BOM from Make to design and proto off-line.", "engagement-no-boms"));
    const EngagementBomLink* firstAssembly = nullptr;
    for (const auto& link : b.boms) {
      // Keeps the first assembly link in list order; the proto button below builds from that one,
      // however many are attached. The pointer leads into the bundle and is good only until a
      // reload.
      if (link.isAssembly() && !firstAssembly) firstAssembly = &link;
      std::string subtitle = EngagementEngine::bomRoleLabel(link.role);
      if (link.revision && !link.revision->empty()) subtitle += " · Rev " + *link.revision;
      // The handlers take copies of the id and the target, as the link itself goes away when
      // _load() replaces the bundle.
      const std::string linkId = link.id;
      // Assembly BOM 42 opens "/boms/42"; an imported record opens the upload page, with no id in
      // the path. The dereference counts on isAssembly() meaning that assemblyBomId is set.
      const std::string target =
          link.isAssembly() ? "/boms/" + std::to_string(*link.assemblyBomId) : "/bom-upload";
      items.push_back(ListTile({.key = ValueKey("bom-link-" + linkId),
                                .leading = Icon(link.isAssembly() ? engagement_icons::accountTree : engagement_icons::uploadFile),
                                .title = Text(link.displayTitle()),
                                .subtitle = Text(subtitle),
                                .trailing = IconButton({.key = ValueKey("bom-unlink-" + linkId),
                                                        .onPressed = [this, linkId] { _detach(linkId); },
                                                        .tooltip = "Unlink",
                                                        .child = Icon(engagement_icons::linkOff)}),
                                .onTap = [ctx, target] { (void)Router::of(*ctx).push(target); }}));
    }
    if (firstAssembly) {
      // Copied as a number so that the handler does not hold firstAssembly past this build.
      const std::int64_t bomId = *firstAssembly->assemblyBomId;
      // A count of 0 gives the first-release wording; a count of 2 gives "Another off-line proto
      // (2 open)". The handler is the same in both cases.
      const std::string label = b.protoBuildCount == 0
                                    ? "Release off-line proto build"
                                    : "Another off-line proto (" +
                                          std::to_string(b.protoBuildCount) + " open)";
      items.push_back(OutlinedButton({.key = ValueKey("engagement-proto"),
                                      .onPressed = [this, bomId] { _protoBuild(bomId); },
                                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                                    .spacing = 8,
                                                    .children = {Icon(Icons::precision_manufacturing),
                                                                 Text(label)}})}));
    }

    items.push_back(heading("Deliverable pack"));
    items.push_back(note("What this contract owes. Accept when the manufacturer signs."));
    for (const auto& d : b.deliverables) {
      // A full copy for the handler, because cycleDeliverable() takes the deliverable and not just
      // its id.
      const EngagementDeliverable deliverable = d;
      items.push_back(ListTile({.key = ValueKey("deliverable-" + d.id),
                                .title = Text(d.title),
                                .subtitle = Text(d.status),
                                .trailing = TextButton({.key = ValueKey("deliverable-cycle-" + d.id),
                                                        .onPressed = [this, deliverable] { _cycle(deliverable); },
                                                        .child = Text(d.status)})}));
    }

    items.push_back(heading("Cutover checklist"));
    items.push_back(note("Nothing here is a line stop until every box is checked and you advance "
                         "to Cutover."));
    for (const auto& item : b.cutover) {
      const std::string id = item.id;
      items.push_back(CheckboxListTile({.key = ValueKey("cutover-" + id),
                                        .value = item.isDone,
                                        .onChanged = [this, id](std::optional<bool> v) {
                                          // A checkbox value that is absent counts as unchecked.
                                          _tick(id, v.value_or(false));
                                        },
                                        .title = Text(item.title)}));
    }

    return SingleChildScrollView({.padding = EdgeInsets::fromLTRB(16, 12, 16, 32),
                                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .spacing = 8,
                                                   .children = std::move(items)})});
  }

  Task<> _load() {
    // Skipped on the call from initState(), where loading_ is already true and no rebuild needs
    // asking for; later calls use it to bring the spinner up.
    if (!loading_) setState([&] { loading_ = true; });
    error_.reset();
    std::optional<EngagementBundle> loaded;
    std::optional<std::string> failure;
    try {
      loaded = co_await EngagementService::instance().load(widget().engagementId);
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // A failed load moves in an empty bundle, so the old page gives way to the error text and is
    // not left standing as if current.
    setState([&] {
      bundle_ = std::move(loaded);
      error_ = failure;
      loading_ = false;
    });
  }

  // Runs a write; reloads when it went through, else shows why.
  Task<> _write(std::function<base::Future<void>()> write) {
    std::optional<std::string> failure;
    try {
      co_await write();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // A failed write leaves the bundle as it was, so the page keeps showing the last loaded values
    // under the message.
    if (failure) {
      AppLogger::warn("EngagementScreen", "Write failed", *failure);
      snack(context(), *failure);
      co_return;
    }
    // Started but not awaited: a caller that awaits _write() knows the write has ended, not that
    // the page is fresh.
    _load();
  }

  Task<> _advance() {
    // The last two tests matter for a tap that arrives before the rebuilt, disabled button is in
    // place, and for the dereference of bundle_ below.
    if (!mayEdit(context()) || !bundle_ || busy_) co_return;
    setState([&] { busy_ = true; });
    std::optional<GateAdvance> result;
    std::optional<std::string> failure;
    try {
      result = co_await EngagementService::instance().advanceGate(*bundle_);
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // Released before the outcome is looked at, so the button works again after success, refusal
    // and failure alike.
    setState([&] { busy_ = false; });
    // Tested first because result has a value only when nothing was thrown; the branches after it
    // dereference result.
    if (failure) {
      snack(context(), *failure);
    } else if (result->ok) {
      _load();
    } else {
      // A refused advance is an ordinary result with ok false, not an exception. Nothing was
      // changed here, so there is no reload, only the reason or a default text.
      snack(context(), result->message.value_or("Cannot advance"));
    }
  }

  Task<> _attach() {
    if (!mayEdit(context())) co_return;
    // Copied so that the sheet's builder does not depend on this widget when it runs.
    const std::string id = widget().engagementId;
    auto attached = co_await showModalBottomSheet<bool>(
        context(), {.builder = [id](BuildContext&) { return make<AttachBomSheet>(id); },
                    .isScrollControlled = true,
                    .heightFactor = 0.75,
                    .showDragHandle = true});
    // Closing the sheet without attaching gives no true, and the page is left as it is.
    if (attached && *attached) _load();
  }

  Task<> _createBom() {
    if (!mayEdit(context())) co_return;
    (void)Router::of(context()).push("/boms/new?engagementId=" + widget().engagementId);
  }

  Task<> _protoBuild(std::int64_t bomId) {
    if (!mayEdit(context())) co_return;
    // Waits for the pushed route to finish, then reloads whatever happened there, so that the
    // proto count and the button label are read anew.
    co_await Router::of(context()).push("/build-orders/new?bomId=" + std::to_string(bomId));
    _load();
  }

  // The id is a value parameter, as in the handlers below, so it outlives the tap handler that
  // passed it.
  Task<> _detach(std::string linkId) {
    if (!mayEdit(context())) co_return;
    co_await _write([linkId] { return EngagementService::instance().detachBom(linkId); });
  }

  Task<> _cycle(EngagementDeliverable deliverable) {
    if (!mayEdit(context())) co_return;
    co_await _write([deliverable] { return EngagementService::instance().cycleDeliverable(deliverable); });
  }

  // The box is drawn from the loaded item, not from done, so the new mark comes with the reload
  // after a successful write.
  Task<> _tick(std::string itemId, bool done) {
    if (!mayEdit(context())) co_return;
    co_await _write([itemId, done] { return EngagementService::instance().setCutoverDone(itemId, done); });
  }

  // Empty until the first load succeeds and again after a failed one; code that dereferences it
  // must test it first.
  std::optional<EngagementBundle> bundle_;
  bool loading_ = true;
  // Covers advanceGate() alone; the other writes neither set nor test it.
  bool busy_ = false;
  // Holds load failures only; failed writes go to the snack bar.
  std::optional<std::string> error_;
};

}  // namespace

std::shared_ptr<StateBase> EngagementScreen::createState() const {
  return std::make_shared<EngagementScreenState>();
}

}  // namespace app
