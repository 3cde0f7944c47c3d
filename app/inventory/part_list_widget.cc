/*
 * Shows the parts of the local database as a searchable list, under a bar of links to other
 * inventory pages and with an add button for users who may edit. Reads go through loadOnce, which
 * numbers them so that a late result cannot replace a newer one. Searching, refreshing and coming
 * back from the create page go through reloadParts, which can sync first and then starts a visible
 * read; a change to the parts table elsewhere causes a quiet one. PartListServices::overrides()
 * can replace the reads, the rights and the sync.
 */
#include "app/inventory/part_list_widget.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/custom_code/actions/part_sync_actions.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_state.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/future.h"
#include "base/run_loop.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kClear{0xe14c};
const IconData kQrScanner{0xf206};
const IconData kDesktop{0xe30c};
const IconData kStockBox{0xe179};
const IconData kMoney{0xe227};
const IconData kTickedList{0xf0c5};
const IconData kSwitchOff{0xe9f5};
const IconData kTextFields{0xe262};
const IconData kChecklist{0xe6b1};

constexpr auto kSearchPause = std::chrono::milliseconds(300);
// Names the pending search, so that clear() can cancel the one searchChanged() started.
constexpr const char* kSearchKey = "_model.partSearchTFTextController";

// Copies the overrides and fills the gaps with the real services. syncParts is left as it is,
// because refreshParts() looks it up in the overrides itself at each call.
PartListServices servicesInForce() {
  PartListServices s = PartListServices::overrides();
  if (!s.loadParts)
    s.loadParts = [](std::string search) -> base::Future<std::vector<GetPartsRow>> {
      auto& db = SQLiteManager::instance();
      co_await db.initialize();
      co_return co_await db.getParts(search);
    };
  if (!s.can) s.can = [](AppArea a) { return RoleAccessService::instance().can(a); };
  if (!s.canEdit) s.canEdit = [](AppArea a) { return RoleAccessService::instance().canEdit(a); };
  return s;
}

// The dereference relies on isBlankDisplayValue reporting an empty optional as blank.
std::string shownOr(const std::optional<std::string>& value, const char* missing) {
  return isBlankDisplayValue(value) ? std::string(missing) : *value;
}

// One chip of the operations bar.
struct OpChip {
  IconData icon;
  std::string label;
  std::string path;
};

class PartListState : public State<PartListWidget> {
 public:
  // The order matters: the model must exist before the listener is attached, and the first read
  // takes its search text from the model's controller.
  void initState() override {
    services_ = servicesInForce();
    model_ = std::make_shared<PartListModel>();
    model_->initOnce(context());
    // The state owns the model and the model owns the controller, so a strong pointer in the
    // controller's listener would close a cycle and keep all three alive.
    std::weak_ptr<PartListState> weak = selfAs<PartListState>();
    model_->partSearchTFTextController->addListener([weak] {
      if (auto self = weak.lock(); self && self->mounted()) self->searchChanged();
    });
    // A change of the app state rebuilds the page (rights, the bar) without a load.
    listenTo(std::shared_ptr<base::Listenable>(&WxAppState::instance(), [](auto*) {}),
             [this] { setState(); });
    // Has to be the first read, since startLoad() recognises the opening one by generation_ still
    // being 0.
    startLoad();
    // Parts made, edited or restocked elsewhere are read again under the list as it stands.
    reloadWhenNotified(*this, {TableChanges::of("parts")},
                       [this] { return loadOnce(/*quiet=*/true).future(); });
    // The sync and reload after the first frame wait for the opening read, whose rows stay in
    // view meanwhile; starting the reload at once would drop them unseen.
    Binding::instance().addPostFrameCallback([weak] {
      auto self = weak.lock();
      if (!self || !self->mounted()) return;
      // Either side may finish first. If the opening read is done, the sync starts here; if not,
      // the flag makes startLoad() begin it when that read ends.
      if (self->openingDone_)
        self->reloadParts(true);
      else
        self->reloadAfterOpening_ = true;
    });
  }

  // The model drops its controller here, so code that resumes after an await must check mounted()
  // before it uses the model.
  void dispose() override { model_->dispose(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& l = AppLocalizations::of(context);
    // Either right is enough. The rights are asked again on each build, so a change of the app
    // state alone can bring the button or take it away.
    const bool canAdd =
        services_.canEdit(AppArea::navParts) || services_.canEdit(AppArea::inventoryOps);
    return GestureDetector({
        .onTap = [this] { model_->textFieldFocusNode->unfocus(); },
        .child = Scaffold({
            // Around the whole page, so F5 and Ctrl+R work from the search field too.
            .body = RefreshIndicator({
                .onRefresh = [this] { return refreshFromPull(); },
                .child = Column({
                    .crossAxisAlignment = CrossAxisAlignment::stretch,
                    .children = {opsBar(context), searchField(context),
                                 Expanded({.child = results(context)})},
                }),
            }),
            .floatingActionButton =
                canAdd ? FloatingActionButton::extended({.key = ValueKey("part-list-add"),
                                                         .onPressed = [this] { addPart(); },
                                                         .backgroundColor = theme.primary(),
                                                         .icon = Icon(Icons::add),
                                                         .label = Text(l.addPart())})
                       : Widget(),
        }),
    });
  }

 private:
  Widget opsBar(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto& l = AppLocalizations::of(context);
    std::vector<OpChip> chips;
    if (services_.can(AppArea::inventoryOps)) {
      chips = {{kQrScanner, l.scanReceive(), "/inventory-scan"},
               {kDesktop, l.partsCounter(), "/parts-counter"},
               {kStockBox, l.availability(), "/inventory-availability"},
               {kMoney, l.inventoryValuation(), "/inventory-valuation"},
               {kTickedList, l.quality(), "/quality-inspection"},
               {kSwitchOff, l.activeInactive(), "/inactive-parts"},
               {kTextFields, l.namingRules(), "/part-naming"},
               {Icons::storefront, "Add to store", "/show-publish-parts"}};
    }
    if (services_.can(AppArea::cycleCount))
      chips.push_back({kChecklist, l.cycleCount(), "/cycle-count"});
    if (chips.empty()) return Widget();
    std::vector<Widget> row;
    for (const auto& chip : chips) {
      // Copied for the tap handler, which runs long after the local chips vector is gone.
      const std::string path = chip.path;
      row.push_back(Chip({
          .key = ValueKey("part-op-" + path),
          .label = Text(chip.label, {.style = theme.bodySmall()}),
          .avatar = Icon(chip.icon, {.size = 16}),
          .onPressed = [this, path] { base::unawaited(Router::of(this->context()).push(path)); },
      }));
    }
    return Padding({
        .key = ValueKey("part-ops-bar"),
        .padding = EdgeInsets::fromLTRB(16, 12, 16, 0),
        .child = Column({
            .crossAxisAlignment = CrossAxisAlignment::start,
            .mainAxisSize = MainAxisSize::min,
            .children = {Text(l.inventoryOperations(),
                              {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                         SizedBox({.height = 6}),
                         SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                                .child = Row({.spacing = 8, .children = row})}),
                         SizedBox({.height = 6}), Divider()},
        }),
    });
  }

  Widget searchField(BuildContext& context) {
    const auto& l = AppLocalizations::of(context);
    // Read only while building, which is why searchChanged() must rebuild when the text becomes
    // empty or stops being so.
    const bool hasText = !model_->partSearchTFTextController->text().empty();
    return Padding({
        .padding = EdgeInsets::fromLTRB(16, 12, 16, 8),
        .child = TextField({
            .key = ValueKey("part-list-search"),
            .controller = model_->partSearchTFTextController,
            .focusNode = model_->textFieldFocusNode,
            .decoration = {.labelText = l.search(),
                           .hintText = l.searchPartsHint(),
                           .prefixIcon = Icon(Icons::search),
                           .suffixIcon =
                               hasText ? IconButton({.key = ValueKey("part-list-search-clear"),
                                                     .onPressed = [this] { clear(); },
                                                     .child = Icon(kClear)})
                                       : Widget()},
        }),
    });
  }

  Widget results(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // A counted reload changes the key, so its list starts afresh instead of updating the old one.
    // A quiet read leaves the count, and so the key, as it was.
    const Key key = ValueKey("parts-" + std::to_string(reloadCount_));
    // Tested first because rows_ still holds the previous result while a visible read runs.
    if (loading_)
      return Align(
          {.key = key,
           .child = SizedBox({.width = 50,
                              .height = 50,
                              .child = CircularProgressIndicator({.color = theme.primary()})})});
    if (error_)
      return Align(
          {.key = key,
           .child = Text("Could not load parts.\n" + *error_, {.textAlign = TextAlign::center})});
    return ListViewBuilder({
        .key = key,
        .padding = EdgeInsets::fromLTRB(16, 0, 16, 80),
        .itemCount = static_cast<int>(rows_->size()),
        .itemBuilder = [this](BuildContext& c, int i) { return rowOf(c, i); },
        .separatorBuilder = [](BuildContext&, int) { return SizedBox({.height = 4}); },
        .itemExtent = 40,
    });
  }

  Widget rowOf(BuildContext& context, int index) {
    const auto& theme = WexloomTheme::of(context);
    const GetPartsRow& row = (*rows_)[static_cast<std::size_t>(index)];
    const auto cell = [&](std::string text, int flex) {
      return Expanded({.flex = flex,
                       .child = Text(std::move(text), {.style = theme.bodyMedium(),
                                                       .maxLines = 1,
                                                       .overflow = TextOverflow::ellipsis})});
    };
    // Taken by value, since a later read may replace rows_ before the row is tapped.
    const auto partId = row.partId();
    return InkWell({
        .key = ValueKey("part-row-" + std::to_string(index)),
        .onTap = [this, partId] { openPart(partId); },
        .child = Padding({
            .padding = EdgeInsets::symmetric(4, 8),
            .child = Row({.spacing = 8,
                          .children = {cell("PN: " + partListNumber(row), 2),
                                       cell("MFG: " + partListMfgNumber(row), 2),
                                       cell(row.description().value_or(""), 3)}}),
        }),
    });
  }

  // Going from "" to "b" rebuilds at once for the clear icon; going from "b" to "br" does not, and
  // only restarts the pause. lastText_ is updated before the clearing_ test, so the next edit
  // after a clear is compared with the empty text.
  void searchChanged() {
    const std::string text = model_->partSearchTFTextController->text();
    if (text == lastText_) return;  // a selection or focus move, not an edit
    const bool hadText = !lastText_.empty();
    lastText_ = text;
    if (hadText != !text.empty()) setState();  // the clear icon comes or goes
    if (clearing_) return;
    debounce(kSearchKey, kSearchPause, [this] { reloadParts(false); });
  }

  // A search still waiting is cancelled first, or it would cause a second read later. clearing_
  // keeps the controller's own notification from starting a new pause, and the read then begins
  // without one.
  void clear() {
    cancelDebounce(kSearchKey);
    clearing_ = true;
    model_->partSearchTFTextController->clear();
    clearing_ = false;
    reloadParts(false);
  }

  base::Future<void> refreshFromPull() { co_await reloadParts(true); }

  // With refresh set, a sync runs first while the current rows stay in view. If it fails, the
  // error is reported and the local read goes ahead all the same. The page may have been left
  // during the sync, hence the mounted() test.
  Task<> reloadParts(bool refresh) {
    if (refresh) {
      try {
        co_await model_->refreshParts();
      } catch (...) {
        base::reportUnhandledError(std::current_exception());
      }
    }
    if (!mounted()) co_return;
    setState([&] { ++reloadCount_; });
    co_await startLoad();
  }

  Task<> startLoad() {
    // Must be taken before loadOnce() raises generation_. The reload started below comes back
    // through here with opening false, so it cannot start another.
    const bool opening = generation_ == 0;
    co_await loadOnce();
    if (!opening || !mounted()) co_return;
    // Reached after a failed read too, as loadOnce() catches the exception; the first sync is
    // therefore not lost.
    openingDone_ = true;
    if (reloadAfterOpening_) {
      reloadAfterOpening_ = false;
      reloadParts(true);
    }
  }

  // Each read takes the next number and applies its result only if that is still the latest. If
  // read 4 for "br" ends after read 5 for "bras" has started, 4 no longer equals generation_ and
  // its rows are dropped. Must be called while mounted, because it reads the controller.
  Task<> loadOnce(bool quiet = false) {
    const int generation = ++generation_;
    if (!quiet)
      setState([&] {
        loading_ = true;
        error_.reset();
      });
    std::string search = model_->partSearchTFTextController->text();
    try {
      auto rows = std::make_shared<std::vector<GetPartsRow>>(
          co_await services_.loadParts(std::move(search)));
      if (generation != generation_ || !mounted()) co_return;
      // The rows replaced are freed on a later turn of the loop, not in the frame this one asks
      // for.
      base::postTask([replaced = std::move(rows_)] {});
      // The move above left rows_ null. Nothing is awaited before it is set again here, so no
      // build comes between to dereference it.
      setState([&] {
        rows_ = std::move(rows);
        loading_ = false;
      });
    } catch (...) {
      // A quiet read that fails leaves the rows in view; the next change reads them again.
      if (generation != generation_ || !mounted() || quiet) co_return;
      const std::string error = base::describeError(std::current_exception());
      setState([&] {
        // An empty list rather than null, since results() and rowOf() dereference rows_ without a
        // test.
        rows_ = std::make_shared<std::vector<GetPartsRow>>();
        loading_ = false;
        error_ = error;
      });
    }
  }

  // A row without an id still opens the page, only with no query; PN-1 gives
  // /partNumber?partIDInfo=PN-1.
  void openPart(const std::optional<std::string>& partId) {
    QueryParams query;
    if (partId) query.emplace_back("partIDInfo", *partId);
    base::unawaited(Router::of(context()).pushNamed("PartNumber", {}, query));
  }

  // The push completes when the create page is popped. The reload then runs whether or not a part
  // was made.
  Task<> addPart() {
    co_await Router::of(context()).pushNamed("CreatePartScreen");
    if (mounted()) co_await reloadParts(true);
  }

  PartListServices services_;
  std::shared_ptr<PartListModel> model_;
  std::shared_ptr<std::vector<GetPartsRow>> rows_ = std::make_shared<std::vector<GetPartsRow>>();
  bool loading_ = true;
  std::optional<std::string> error_;
  int reloadCount_ = 0;
  // Counts quiet reads as well, unlike reloadCount_, so that they too can supersede an older read.
  int generation_ = 0;
  std::string lastText_;
  bool clearing_ = false;
  bool openingDone_ = false, reloadAfterOpening_ = false;
};

}  // namespace

// The fallback follows the row's own label, so a part without a number reads "PN: PN".
std::string partListNumber(const GetPartsRow& row) {
  return shownOr(row.partNumber(), "PN");
}

std::string partListMfgNumber(const GetPartsRow& row) {
  return shownOr(row.mfgPartNumber(), "\u2014");
}

// One instance for the whole process, handed out by reference. A page copies it in initState(), so
// later changes to the read or the rights do not reach a page already open.
PartListServices& PartListServices::overrides() {
  static PartListServices services;
  return services;
}

// Creates only what is missing, so a controller or focus node already set is kept.
void PartListModel::initState(ui::BuildContext&) {
  if (!partSearchTFTextController)
    partSearchTFTextController = std::make_shared<ui::TextEditingController>();
  if (!textFieldFocusNode) textFieldFocusNode = std::make_shared<ui::FocusNode>();
}

void PartListModel::dispose() {
  textFieldFocusNode.reset();
  partSearchTFTextController.reset();
}

// Does no sync when offline. Online, local parts are sent before the remote ones are pulled; an
// exception from either leaves the function and is caught in reloadParts().
base::Future<void> PartListModel::refreshParts() {
  auto& state = WxAppState::instance();
  if (state.isOnline) {
    if (const auto& sync = PartListServices::overrides().syncParts) {
      co_await sync();
    } else {
      auto ctx = co_await SyncContext::current();
      co_await syncLocalPartsToSupabase(ctx);
      co_await pullPartsFromSupabase(ctx);
    }
  }
  // Changes nothing in the state; the call is there for its notification, on which the page
  // rebuilds. It is made offline too, but not after a failed sync.
  state.update([](WxAppState&) {});
}

PartListWidget::PartListWidget(ui::Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<ui::StateBase> PartListWidget::createState() const {
  return std::make_shared<PartListState>();
}

}  // namespace app
