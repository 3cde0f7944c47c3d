// One pick run worked by scanning ("/material-handler/run/:runId"): its lines to pick, in hand
// and done; a part scan confirms picks, a location scan confirms drop-offs and prints a label for
// each line that landed. Scans that arrive while one is handled wait and run after it, in the
// order they came. The app bar prints the run's bin tabs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/widget.h"

namespace app {

class MaterialPickRunScreen : public ui::StatefulWidget {
 public:
  explicit MaterialPickRunScreen(std::int64_t runId, ui::Key key = {})
      : StatefulWidget(std::move(key)), runId(runId) {}
  std::int64_t runId;
  std::shared_ptr<ui::StateBase> createState() const override;

  static std::string pathFor(std::int64_t runId);
};

// Keys: the wedge field "pick-run-scan", the camera button "pick-run-camera", a card
// "pick-card-" + group ("pick", "hand", "done") + "-" + line id, a dialog's quantity field
// "pick-qty-" + line id, the dialog buttons "pick-just-this", "pick-include-nearby",
// "pick-cancel", "pick-confirm", "drop-cancel", "drop-confirm"; the print action "pick-run-print"
// and its dialog's "labels-ask-qr", "labels-ask-mfg", "labels-ask-cancel", "labels-ask-print".

}  // namespace app
