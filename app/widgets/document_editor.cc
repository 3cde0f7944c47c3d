/*
 * Wraps an editor body handed in by the caller in a page with an app bar, and swaps that body for
 * a spinner while loading. The back button leaves through the router if one is found from the
 * context, otherwise through the navigator. The client helper turns a picked row into an id and
 * label, or tells the user through the same snack bar helper that other callers can use.
 */
#include "app/widgets/document_editor.h"

#include <chrono>
#include <utility>

#include "app/utils/text_format.h"
#include "app/widgets/brand.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {
constexpr const char* kClientNotSynced =
    "That client is not synced yet. Open Clients, sync, then try again.";
}  // namespace

std::optional<std::int64_t> positiveId(std::optional<std::int64_t> id) {
  // With no value, 0 or -3 the result is empty; 1 comes back unchanged.
  if (!id || *id < 1) return std::nullopt;
  return id;
}

void leaveEditor(BuildContext& context) {
  // The early return matters: falling through would pop a second time through the navigator.
  if (Router* router = Router::maybeOf(context)) {
    router->safePop();
    return;
  }
  (void)Navigator::maybePop(context);
}

void showEditorSnack(BuildContext& context, const std::string& text) {
  (void)ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)}));
}

std::optional<EditorClient> takePickedClient(BuildContext& context,
                                             const std::optional<GetClientsRow>& picked) {
  // Picking nothing is no error, so it stays silent; only a picked row without a usable id brings
  // the message.
  if (!picked) return std::nullopt;
  const auto id = picked->id();
  if (!id || *id < 1) {
    showEditorSnack(context, kClientNotSynced);
    return std::nullopt;
  }
  return EditorClient{
      .id = *id,
      .label = clientListLabel(picked->companyName(), picked->firstName(), picked->lastName())};
}

Widget DocumentEditorPage(DocumentEditorPageProps p) {
  return Builder({.builder = [p = std::move(p)](BuildContext& context) {
    BuildContext* ctx = &context;
    return Scaffold({
        .appBar = BaltruneAppBar({.title = p.title,
                                  .leading = IconButton({.key = ValueKey(p.keyPrefix + "-back"),
                                                         .onPressed = [ctx] { leaveEditor(*ctx); },
                                                         .child = Icon(Icons::arrow_back)})}),
        .body = p.loading
                    ? Center(CircularProgressIndicator({.key = ValueKey(p.keyPrefix + "-loading")}))
                    : p.body,
    });
  }});
}

}  // namespace app
