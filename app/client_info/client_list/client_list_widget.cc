/*
 * Shows the clients held in the local database as a searchable list whose rows lead to a client's
 * page or to directions. Opening reads the local rows at once; after the first frame the list
 * syncs, if online, and reads again. Search edits, clearing, change notices and newly added
 * clients also end in a new read. Reads can overlap, so each takes a number and only the latest
 * may change what is shown. The outside calls go through a set of services that tests can override
 * before the list is opened.
 */
#include "app/client_info/client_list/client_list_widget.h"

#include "app/services/clients/map_directions_launcher.h"

#include <algorithm>
#include <any>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/client_info/create_client/create_client_sheet.h"
#include "app/custom_code/actions/client_sync_actions.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/map_directions_launcher.h"
#include "app/services/foundation/app_state.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/app_area.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/nav/serialization_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/job_directions.h"
#include "base/future.h"
#include "base/release_elsewhere.h"
#include "base/run_loop.h"
#include "base/time.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kAccountCircle{0xe853};
const IconData kDirections{0xe52e};
const IconData kClear{0xe14c};

constexpr double kMaxContentWidth = 1370;
constexpr auto kSearchPause = std::chrono::milliseconds(300);

// The blank test must come first: it also holds for an absent value, which could not be
// dereferenced. Text that reads null counts as blank too.
std::string addressPart(const OptText& part) {
  return isBlankDisplayValue(part) ? std::string() : trimText(*part);
}

std::string rowLabel(const GetClientsRow& row) {
  return clientListLabel(row.companyName(), row.firstName(), row.lastName());
}

// Text of nothing but spaces counts as no search.
bool isBlankText(const std::string& text) {
  return trimText(text).empty();
}

// Shows the message without waiting for the snack bar to finish.
void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

// Copies the overrides and fills the unset hooks with the app's real calls, so a test may replace
// just one. As this is a copy, overrides changed later do not reach a list already open. The sync
// hook is not filled in here; the model looks it up when it refreshes.
ClientListServices servicesInForce() {
  ClientListServices s = ClientListServices::overrides();
  if (!s.loadClients)
    s.loadClients = [](std::string search) { return SQLiteManager::instance().getClients(search); };
  if (!s.openCreateSheet)
    s.openCreateSheet = [](BuildContext& c) { return CreateClientSheet::show(c); };
  if (!s.openDirections)
    s.openDirections = [](BuildContext& c, std::string address, std::string label) {
      base::unawaited(MapDirectionsLauncher::openOrPick(std::move(address), c, std::move(label)));
    };
  if (!s.canEditClients)
    s.canEditClients = [] { return RoleAccessService::instance().canEdit(AppArea::navClients); };
  return s;
}

// The rows are kept behind a pointer: a reload hands the whole read over at once.
base::Future<std::shared_ptr<std::vector<GetClientsRow>>> sharedRows(
    base::Future<std::vector<GetClientsRow>> load) {
  co_return std::make_shared<std::vector<GetClientsRow>>(co_await std::move(load));
}

// Holds the result of the latest read and redraws from it. Everything runs as coroutines on the
// app's loop, so between two awaits the widget may have gone or another read may have started; the
// checks after each wait deal with that.
class ClientListState : public State<ClientListWidget> {
 public:
  void initState() override {
    services_ = servicesInForce();
    model_ = std::make_shared<ClientListModel>();
    // The controller and focus node must exist from here on, since the listener, the first read
    // and the build all use them.
    model_->initOnce(context());
    // The listener and the frame callback can outlive this state. A weak pointer keeps them from
    // holding it alive, and the mounted check covers a state that still exists but has left the
    // tree.
    std::weak_ptr<ClientListState> weak = selfAs<ClientListState>();
    model_->clientSearchTFTextController->addListener([weak] {
      if (auto self = weak.lock(); self && self->mounted()) self->searchChanged();
    });
    // Any change of the app state rebuilds the list from the rows already read.
    listenTo(std::shared_ptr<base::Listenable>(&WxAppState::instance(), [](auto*) {}),
             [this] { setState(); });
    // Clients written elsewhere in the app (an import, say) are read again; those the list's own
    // pull writes are read once, by the load that follows it.
    listenTo(TableChanges::of("clients"), [this] {
      // While the pull runs a notice only leaves a mark. That mark later decides whether a failed
      // pull is followed by a read.
      if (pulling_)
        heardWhilePulling_ = true;
      else
        reloadClients(false);
    });
    // Reads what is stored locally first, so clients appear without waiting for the network.
    startLoad();
    // The pull starts once the first frame is done, by which time the widget may already be gone.
    Binding::instance().addPostFrameCallback([weak] {
      auto self = weak.lock();
      if (!self || !self->mounted()) return;
      WxAppState::instance().setClientCreateDateTime(base::DateTime::now());
      self->reloadClients(true);
    });
  }

  void dispose() override {
    model_->dispose();
    // A long list takes time to free, so the rows are handed to another thread here as well.
    base::releaseElsewhere(std::make_shared<std::vector<GetClientsRow>>(std::move(rows_)));
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& l = AppLocalizations::of(context);
    // Asked again on each build, so a rebuild after a role change updates both add buttons.
    const bool canEdit = services_.canEditClients();
    Widget content = Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {searchCard(context), Expanded({.child = list(context, canEdit)})},
    });
    // A tap that no child handles takes the focus away from the search field.
    return GestureDetector({
        .onTap = [this] { model_->textFieldFocusNode->unfocus(); },
        .child = Scaffold({
            .body = BaltruneMaxWidth(kMaxContentWidth, content),
            .floatingActionButton =
                canEdit ? FloatingActionButton::extended({.key = ValueKey("client-list-add"),
                                                          .onPressed = [this] { addClient(); },
                                                          .backgroundColor = theme.primary(),
                                                          .icon = Icon(Icons::add),
                                                          .label = Text(l.addClient())})
                        : Widget(),
        }),
    });
  }

 private:
  Widget searchCard(BuildContext& context) {
    const auto& l = AppLocalizations::of(context);
    // Goes by the raw text, so a search of spaces still offers the clear icon although the empty
    // list treats it as no search.
    const bool hasText = !model_->clientSearchTFTextController->text().empty();
    return Card({
        .elevation = 3,
        .margin = EdgeInsets::fromLTRB(16, 16, 16, 12),
        .child = Padding({
            .padding = EdgeInsets::symmetric(12, 8),
            .child = TextField({
                .key = ValueKey("client-list-search"),
                .controller = model_->clientSearchTFTextController,
                .focusNode = model_->textFieldFocusNode,
                .decoration = {.labelText = l.search(),
                               .hintText = l.searchClientsHint(),
                               .prefixIcon = Icon(Icons::search),
                               .suffixIcon = hasText ? IconButton({.key = ValueKey(
                                                                       "client-list-search-clear"),
                                                                   .onPressed = [this] { clear(); },
                                                                   .child = Icon(kClear)})
                                                     : Widget()},
            }),
        }),
    });
  }

  // The order of the checks matters: a running read hides old rows and errors behind the spinner,
  // an error wins over the rows, and only a finished read without rows counts as empty.
  Widget list(BuildContext& context, bool canEdit) {
    const auto& theme = WexloomTheme::of(context);
    const auto& l = AppLocalizations::of(context);
    if (loading_)
      return Center(SizedBox({.width = 50,
                              .height = 50,
                              .child = CircularProgressIndicator({.color = theme.primary()})}));
    if (error_) {
      return Center(Padding({
          .padding = EdgeInsets::all(24),
          .child = Text("Could not load clients.\n" + *error_, {.textAlign = TextAlign::center}),
      }));
    }
    if (rows_.empty()) {
      // Looks at the field's current text to tell a search without matches from a list that has no
      // clients yet.
      if (!isBlankText(model_->clientSearchTFTextController->text()))
        return BaltruneEmptyState({.icon = Icons::people,
                                   .title = l.noClientsMatch(),
                                   .message = l.noClientsMatchHint()});
      BaltruneEmptyStateProps empty{
          .icon = Icons::people, .title = l.noClientsYet(), .message = l.noClientsYetHint()};
      // The key, label and handler are set together, so someone who may not edit sees the message
      // without a button.
      if (canEdit) {
        empty.key = ValueKey("client-list-empty");
        empty.actionLabel = l.addClient();
        empty.onAction = [this] { addClient(); };
      }
      return BaltruneEmptyState(std::move(empty));
    }
    // The key changes with each reload, so a list view from an earlier one is not carried over.
    // The fixed extent lets the view work out which rows to build from the scroll offset, without
    // measuring those above.
    return ListViewBuilder({
        .key = ValueKey("clients-" + std::to_string(reloadCount_)),
        .padding = EdgeInsets::fromLTRB(16, 0, 16, 80),
        .itemCount = static_cast<int>(rows_.size()),
        .itemBuilder = [this](BuildContext& c, int i) { return rowCard(c, rows_[i]); },
        .separatorBuilder = [](BuildContext&, int) { return SizedBox({.height = 10}); },
        .itemExtent = 96,
    });
  }

  // The handlers capture the row by value. A reload replaces rows_, and a reference into it would
  // dangle if a handler ran afterwards. The card itself and the arrow button both open the
  // client's page.
  Widget rowCard(BuildContext& context, const GetClientsRow& row) {
    const auto& theme = WexloomTheme::of(context);
    const std::string id = row.clientId();
    TextStyle labelStyle = theme.titleMedium();
    return Card({
        .key = ValueKey("client-row-" + id),
        .margin = EdgeInsets::all(0),
        .child = InkWell({
            .onTap = [this, row] { openClientDetail(row); },
            .borderRadius = BorderRadius::circular(12),
            .child = Padding({
                .padding = EdgeInsets::all(12),
                .child = Row({
                    .spacing = 12,
                    .children =
                        {Icon(kAccountCircle, {.size = 40, .color = theme.secondaryText()}),
                         Expanded(
                             {.child = Column({
                                  .crossAxisAlignment = CrossAxisAlignment::start,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children =
                                      {Text(rowLabel(row),
                                            {.style = labelStyle,
                                             .maxLines =
                                                 2,
                                             .overflow =
                                                 TextOverflow::ellipsis}),
                                       Row({.children =
                                                {IconButton(
                                                     {.key = ValueKey("client-open-" + id),
                                                      .onPressed =
                                                          [this, row] { openClientDetail(row); },
                                                      .child =
                                                          Icon(Icons::chevron_right)}),
                                                 IconButton(
                                                     {.key = ValueKey("client-directions-" + id),
                                                      .onPressed =
                                                          [this, row] { openDirections(row); },
                                                      .child =
                                                          Icon(kDirections)})}})},
                              })})},
                }),
            }),
        }),
    });
  }

  // The controller also notifies when nothing was typed, so the text is compared with the last one
  // seen. Going from empty to "a" redraws for the clear icon; going from "a" to "ab" does not, and
  // only restarts the wait.
  void searchChanged() {
    const std::string text = model_->clientSearchTFTextController->text();
    if (text == lastText_) return;  // a selection or focus move, not an edit
    const bool hadText = !lastText_.empty();
    lastText_ = text;
    if (hadText != !text.empty()) setState();  // the clear icon comes or goes
    // clear() starts its own read, so this edit must not schedule another.
    if (clearing_) return;
    // Each edit under the same name restarts the wait, so a burst of typing leads to one read.
    debounce("_model.clientSearchTFTextController", kSearchPause, [this] { reloadClients(false); });
  }

  void clear() {
    // A search still waiting would otherwise run after the clear and read the same full list a
    // second time.
    cancelDebounce("_model.clientSearchTFTextController");
    // The flag works because the listener runs inside the controller's clear() call. The listener
    // still records the empty text and removes the icon.
    clearing_ = true;
    model_->clientSearchTFTextController->clear();
    clearing_ = false;
    reloadClients(false);
  }

  // Reads the rows again, after a pull when refresh is true. A pull that succeeds is always
  // followed by a read, even if no notice was heard.
  Task<> reloadClients(bool refresh) {
    if (refresh) {
      pulling_ = true;
      heardWhilePulling_ = false;
      // The error is kept aside so that the lines after the catch run for success and failure
      // alike.
      std::exception_ptr failure;
      try {
        co_await model_->refreshClients();
      } catch (...) {
        failure = std::current_exception();
      }
      // Must be cleared on both paths. If it stayed set, later notices would only leave their mark
      // and the list would stop following changes.
      pulling_ = false;
      if (failure) {
        // A failed pull leaves the first load in view, but for pages it saved before it failed;
        // the error goes to the global hooks.
        base::reportUnhandledError(failure);
        if (!heardWhilePulling_) co_return;
      }
    }
    // The pull may have taken long enough for the list to be closed.
    if (!mounted()) co_return;
    setState([&] { ++reloadCount_; });
    co_await startLoad();
  }

  // Reads the rows for the current search and shows them, or the error, unless a newer read has
  // started meanwhile.
  Task<> startLoad() {
    // If the read for "sa" is number 5 and the one for "salem" number 6, the first finds 5 != 6
    // when it ends and drops its rows, even if it ends last. The spinner stays until number 6 is
    // done.
    const int generation = ++generation_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    // Taken when the read starts, not when it was scheduled, so it is the newest text.
    std::string search = model_->clientSearchTFTextController->text();
    try {
      auto rows = co_await sharedRows(services_.loadClients(std::move(search)));
      // Rows let go of are freed on another thread: tens of thousands of them would hold up the
      // loop for as long as the frame takes.
      if (generation != generation_) {
        base::releaseElsewhere(std::move(rows));
        co_return;
      }
      // The old rows are moved out first, so the assignment below has no long list left to free on
      // this thread.
      base::releaseElsewhere(std::make_shared<std::vector<GetClientsRow>>(std::move(rows_)));
      setState([&] {
        rows_ = std::move(*rows);
        loading_ = false;
      });
    } catch (...) {
      // A late failure is dropped like late rows; otherwise an old error could cover the result of
      // a newer read.
      if (generation != generation_) co_return;
      const std::string error = base::describeError(std::current_exception());
      setState([&] {
        rows_.clear();
        loading_ = false;
        error_ = error;
      });
    }
  }

  void openClientDetail(const GetClientsRow& row) {
    base::unawaited(Router::of(context()).pushNamed("ClientInfo", {}, clientInfoQuery(row)));
  }

  // With no usable address the directions service is not called and the user gets a message
  // instead.
  void openDirections(const GetClientsRow& row) {
    const std::string address = clientListAddress(row);
    if (address.empty()) {
      snack(context(), "No address on file for this client");
      return;
    }
    services_.openDirections(context(), address, rowLabel(row));
  }

  Task<> addClient() {
    auto saved = co_await services_.openCreateSheet(context());
    // Nothing is saved when the sheet is closed without a client, and the list may have gone while
    // the sheet was open.
    if (saved && mounted()) co_await reloadClients(false);
  }

  ClientListServices services_;
  std::shared_ptr<ClientListModel> model_;
  std::vector<GetClientsRow> rows_;
  // Starts true so that a build before any result shows the spinner and not the empty list.
  bool loading_ = true;
  std::optional<std::string> error_;
  // Counts reloads for the list view's key; the read started by initState does not add to it.
  int reloadCount_ = 0;
  // Number of the newest read; a read holding a lower one is out of date.
  int generation_ = 0;
  bool pulling_ = false;            // the list's own pull runs: its notices wait for its end
  bool heardWhilePulling_ = false;
  // The text at the last notification, used to tell edits from other controller changes.
  std::string lastText_;
  bool clearing_ = false;
};

}  // namespace

// Street and unit form the first half, and city, state and zip the second. "12 Oak St", "Apt 4",
// "Salem", "OR" and "97301" give "12 Oak St Apt 4" and "Salem, OR 97301", joined by a comma. With
// every part blank the result is empty, which callers take as no address.
std::string clientListAddress(const OptText& street, const OptText& unit, const OptText& city,
                              const OptText& state, const OptText& zip) {
  // The separator goes in only between two non-empty sides, so a missing part leaves no stray
  // comma or space.
  auto join = [](std::string a, const std::string& sep, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + sep + b;
  };
  std::string unitText = addressPart(unit);
  // The bare word, in any case, names no particular unit. "Unit 7" does not match and is kept.
  if (toLowerText(unitText) == "unit") unitText.clear();
  const std::string first = join(addressPart(street), " ", unitText);
  const std::string second =
      join(join(addressPart(city), ", ", addressPart(state)), " ", addressPart(zip));
  return join(first, ", ", second);
}

std::string clientListAddress(const GetClientsRow& row) {
  return clientListAddress(row.street(), row.unit(), row.city(), row.state(), row.zip());
}

// Client C-9 with primary key 42 gives clientIDInfo=C-9 followed by clientPrimaryID=42. A value
// that is missing or does not serialize is left out, not sent empty.
ui::QueryParams clientInfoQuery(const GetClientsRow& row) {
  ui::QueryParams query;
  if (auto v = serializeParam(std::any(row.clientId()), ParamType::String))
    query.emplace_back("clientIDInfo", *v);
  if (auto id = row.id())
    if (auto v = serializeParam(std::any(*id), ParamType::Int))
      query.emplace_back("clientPrimaryID", *v);
  return query;
}

// One set for the whole process, returned by reference so that callers can change it. Assigning an
// empty set brings back the defaults for lists opened afterwards.
ClientListServices& ClientListServices::overrides() {
  static ClientListServices services;
  return services;
}

void ClientListModel::initState(ui::BuildContext&) {
  clientSearchTFTextController = std::make_shared<ui::TextEditingController>();
  textFieldFocusNode = std::make_shared<ui::FocusNode>();
}

// Both pointers are null afterwards, so the model's controller and focus node must not be used
// past this point.
void ClientListModel::dispose() {
  textFieldFocusNode.reset();
  clientSearchTFTextController.reset();
}

// Syncs clients with the server when online. A failure leaves through the returned future, and
// reloadClients reports it.
base::Future<void> ClientListModel::refreshClients() {
  auto& state = WxAppState::instance();
  if (state.isOnline) {
    // Looked up at each refresh, unlike the other hooks, which the list copies when it starts.
    const auto& sync = ClientListServices::overrides().syncClients;
    if (sync) {
      co_await sync();
    } else {
      auto ctx = co_await SyncContext::current();
      // Local clients go up before the server's are pulled, and both steps share one context.
      co_await syncLocalClientsToSupabase(ctx);
      co_await pullClientsFromSupabase(ctx);
    }
  }
  // The function passed in changes nothing itself. This is reached offline too, but not after a
  // failed sync, because the exception leaves the coroutine first.
  state.update([](WxAppState&) {});
}

ClientListWidget::ClientListWidget(ui::Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<ui::StateBase> ClientListWidget::createState() const {
  return std::make_shared<ClientListState>();
}

}  // namespace app
