/*
 * Loads the archived clients from the client service and shows them as tiles that can each be
 * restored after a question. Three state fields, the rows, a loading flag and an optional error
 * text, decide what the body shows, and the load task is what changes them. Loading starts when
 * the state is created and again from the refresh button, a pull on the list, the retry button or
 * a finished restore. A restore does not touch the rows itself but reloads them.
 */
#include "app/client_info/archived_clients_screen.h"

#include <string>
#include <utility>
#include <vector>

#include "app/services/clients/client_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/future.h"
#include "engine/core/framework_errors.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// The last argument is the label for a row that has no usable name: a row with id 42 becomes
// "Client #42".
std::string shownName(const ClientsRow& row) {
  return clientListLabel(row.companyName(), row.firstName(), row.lastName(),
                         "Client #" + std::to_string(row.id()));
}

std::string contactLine(const ClientsRow& row) {
  std::string line;
  for (const auto& part : {row.phone(), row.email()}) {
    if (!part || part->empty()) continue;
    if (!line.empty()) line += " · ";
    line += *part;
  }
  return line;
}

// Keeps the result of the latest finished load between rebuilds.
class ArchivedClientsScreenState : public State<ArchivedClientsScreen> {
 public:
  // Started and not awaited; the first build shows the spinner because the loading flag is true
  // from the start.
  void initState() override { _load(); }

  // The refresh button drops the load task, while the pull gesture hands its future to the
  // indicator, which can then tell when the load has ended.
  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar(
            {.title = "Archived clients",
             .actions = {IconButton({.key = ValueKey("archived-clients-refresh"),
                                     .onPressed = [this] { _load(); },
                                     .tooltip = "Refresh",
                                     .child = Icon(Icons::refresh)})}}),
        .body = RefreshIndicator({.onRefresh = [this] { return _load().future(); },
                                  .child = body(context)}),
    });
  }

 private:
  ClientService& service() {
    return widget().service ? *widget().service : ClientService::instance();
  }

  // The order of the tests matters: an error wins over loading, and loading over an empty list. A
  // load clears the error as it starts, so pressing retry moves from the error to the spinner.
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loadError_) {
      TextStyle s = theme.bodyMedium();
      s.color = theme.secondaryText();
      return Center(Padding({
          .padding = EdgeInsets::all(24),
          .child = Column({
              .mainAxisAlignment = MainAxisAlignment::center,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(Icons::error_outline, {.size = 40, .color = theme.error()}),
                           Text(*loadError_, {.style = s, .textAlign = TextAlign::center}),
                           FilledButton({.key = ValueKey("archived-clients-retry"),
                                         .onPressed = [this] { _load(); },
                                         .child = Text("Retry")})},
          }),
      }));
    }
    // Comes before the empty test, since the rows are also empty during the first load and "No
    // archived clients." would be untrue then.
    if (loading_) return Center(CircularProgressIndicator());
    if (rows_.empty()) return Center(Text("No archived clients."));
    std::vector<Widget> tiles;
    tiles.reserve(rows_.size());
    for (const auto& row : rows_) {
      const std::string id = std::to_string(row.id());
      // The lambda copies the row, because a reload may replace the vector while the tile's button
      // or its dialog is still in use.
      tiles.push_back(ListTile({
          .key = ValueKey("archived-client-" + id),
          .title = Text(shownName(row)),
          .subtitle = Text(contactLine(row)),
          .trailing = TextButton({.key = ValueKey("archived-client-restore-" + id),
                                  .onPressed = [this, row] { _restore(row); },
                                  .child = Text("Restore")}),
      }));
    }
    return ListView({.key = ValueKey("archived-clients-list"), .children = std::move(tiles)});
  }

  // Ends in one of two states, fresh rows or an error text, with the loading flag down in both. It
  // catches its own exceptions, so callers that drop the task lose no failure.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    try {
      auto rows = co_await service().listArchivedClients();
      // Rows and flag change in the same setState, so no build can see one without the other.
      setState([&] {
        rows_ = std::move(rows);
        loading_ = false;
      });
    } catch (...) {
      // Read inside the handler, where the current exception still exists. The older rows stay in
      // memory but are hidden by the error.
      const std::string error = base::describeError(std::current_exception());
      setState([&] {
        loading_ = false;
        loadError_ = "Could not load archived clients: " + error;
      });
    }
  }

  // Takes the row by value so that the coroutine owns it across the dialog, the service call and
  // any reload in between.
  Task<> _restore(ClientsRow row) {
    const std::string name = shownName(row);
    // The builder captures the name by copy and closes the dialog with false or true through the
    // dialog's own context.
    auto yes = co_await showDialog<bool>(
        context(), {.builder = [name](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text("Restore client?"),
              .content = Text("Restore " + name + "? They will appear in client lists again."),
              .actions = {TextButton({.key = ValueKey("archived-client-restore-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("archived-client-restore-confirm"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text("Restore")})},
          });
        }});
    // A dialog closed without either button yields no value, which counts as a cancel.
    if (!yes.value_or(false)) co_return;
    try {
      co_await service().restoreClient(row.id(), row.clientId());
    } catch (...) {
      // The failure is reported and the list left as it is; neither the message nor the reload
      // below runs.
      reportFrameworkError(std::current_exception());
      co_return;
    }
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text("Client restored."), .duration = std::chrono::seconds(4)})));
    // Asks the service again, so the restored client leaves the list only because the fresh result
    // no longer holds it.
    co_await _load();
  }

  std::vector<ClientsRow> rows_;
  // Starts true so that the first build waits instead of claiming the list is empty.
  bool loading_ = true;
  // Set only by a failed load; while it holds a text the body shows that in place of the list.
  std::optional<std::string> loadError_;
};

}  // namespace

// A null service makes the state fall back to the shared instance; one that is given is not owned
// here.
ArchivedClientsScreen::ArchivedClientsScreen(ClientService* service, ui::Key key)
    : StatefulWidget(std::move(key)), service(service) {}

std::shared_ptr<ui::StateBase> ArchivedClientsScreen::createState() const {
  return std::make_shared<ArchivedClientsScreenState>();
}

}  // namespace app
