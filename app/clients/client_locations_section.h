// The place editor: one service place typed or corrected by the user, for a client's saved
// places or, from a job, for a one-off stop on that job only. It saves nothing itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/models/service_place.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct LocationEditorResult {
  ServicePlace place;
  bool jobOnly = false;    // a one-off stop, not saved on the client
  bool isPrimary = false;  // to become the client's usual place; never for a one-off stop
};

struct LocationEditorOptions {
  bool allowJobOnly = false;    // the "Only this job" switch is offered
  bool defaultJobOnly = false;  // its start for a new place
  std::optional<ServicePlace> existing;
};

// The "Places" section of a client's page: the client's saved places, added, edited, made the
// usual place and removed through the place editor.
class ClientLocationsSection : public ui::StatefulWidget {
 public:
  // `clientId` is the client's backend id.
  explicit ClientLocationsSection(std::int64_t clientId, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::int64_t clientId;

  using EditorOptions = LocationEditorOptions;
  // None when the user cancels or dismisses the dialog.
  static base::Future<std::optional<LocationEditorResult>> showEditor(ui::BuildContext& context,
                                                                      bool usualAtStart,
                                                                      EditorOptions options = {});
};

// Keys: "client-places-add"; per place "client-place-" + id with "client-place-edit-" + id and
// "client-place-remove-" + id; the remove dialog's "client-place-remove-confirm" and
// "client-place-remove-cancel".

}  // namespace app
