// The pieces both machine history screens share: the dialog that composes an update with its
// photo, and the card of one update.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/machines/machine_process_update_service.h"
#include "app/services/machines/machine_records.h"
#include "base/future.h"
#include "engine/core/widget.h"
#include "platform/images/image_fit.h"

namespace app {

// The words of one screen's dialog.
struct MachineUpdateDialogTexts {
  std::string title;
  std::string stageLabel;
  std::string processLabel;
  std::string titleLabel;
  std::string notesLabel;
  std::string confirm;
};

struct ComposedMachineUpdate {
  std::string stage;
  std::string processType;
  std::optional<std::string> title;  // trimmed; none when blank
  std::optional<std::string> notes;
  std::optional<images::EncodedImage> photo;
  bool visibleToCustomer = true;

  // The update to create, with the photo's extension following its encoded name; the caller adds
  // the machine and build.
  NewMachineUpdate toNewUpdate() const;
};

using MachinePhotoPicker =
    std::function<base::Future<std::optional<images::EncodedImage>>(bool camera)>;

// None when cancelled or dismissed.
base::Future<std::optional<ComposedMachineUpdate>> composeMachineUpdate(
    ui::BuildContext& context, MachineUpdateDialogTexts texts, std::string presetStage,
    MachinePhotoPicker pickImage);

ui::Widget MachineUpdateCard(ui::BuildContext& context, const MachineProcessUpdate& update,
                             const std::string& key);

}  // namespace app
