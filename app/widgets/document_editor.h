// What the estimate and invoice editors share: the page with its back button and loading state,
// how the editor is left, its snack bars, and taking a client from the picker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "engine/core/widget.h"

namespace app {

// Ids below 1 count as absent.
std::optional<std::int64_t> positiveId(std::optional<std::int64_t> id);

// Back to where the editor came from, or home when nothing is under it.
void leaveEditor(ui::BuildContext& context);

// A sentence in a snack bar for four seconds.
void showEditorSnack(ui::BuildContext& context, const std::string& text);

struct EditorClient {
  std::int64_t id = 0;  // the backend id
  std::string label;
};
// The picked client when it is on the backend; one that is not yet says so in a snack bar.
std::optional<EditorClient> takePickedClient(ui::BuildContext& context,
                                             const std::optional<GetClientsRow>& picked);

struct DocumentEditorPageProps {
  std::string title;
  std::string keyPrefix;  // "estimate" gives the keys "estimate-back" and "estimate-loading"
  bool loading = false;   // a progress indicator in place of the body
  ui::Widget body;
};
ui::Widget DocumentEditorPage(DocumentEditorPageProps p);

}  // namespace app
