// The machine screens: the organization's machines ("/machines"), one machine's history
// ("/machines/:id") and a build's machine updates from the shop floor
// ("/build-orders/:id/process-updates").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/build_order.h"
#include "app/services/machines/machine_process_update_service.h"
#include "app/services/machines/machine_records.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "base/future.h"
#include "engine/core/widget.h"
#include "platform/images/image_fit.h"

namespace app {

// What the three screens read and write: the machine services by default; a test replaces
// members.
struct MachineScreenServices {
  std::function<base::Future<std::vector<MachineRecord>>(std::string search)> listMachines;
  std::function<base::Future<std::optional<MachineRecord>>(std::string id)> getMachine;
  std::function<base::Future<std::vector<MachineProcessUpdate>>(std::string machineId)>
      listForMachine;
  std::function<base::Future<std::vector<MachineProcessUpdate>>(std::int64_t buildOrderId)>
      listForBuildOrder;
  std::function<base::Future<std::vector<BuildOrder>>(std::string machineId)> listBuilds;
  std::function<base::Future<BuildOrder>(std::int64_t id)> getBuildOrder;
  std::function<base::Future<std::optional<MachineRecord>>(BuildOrder)> ensureForBuildOrder;
  std::function<base::Future<std::optional<std::string>>(NewMachineUpdate)> createUpdate;
  // Read afresh, past the cache.
  std::function<base::Future<OrgWorkflowSettings>()> reloadWorkflowSettings;
  std::function<base::Future<std::optional<std::string>>(
      std::optional<std::int64_t> buildOrderId, std::string machineId,
      std::map<std::string, std::string> details)>
      shipMachine;
  // The full address of the machine's customer status link.
  std::function<base::Future<std::string>(std::string machineId)> statusLink;
  // Camera or gallery; none when cancelled.
  std::function<base::Future<std::optional<images::EncodedImage>>(bool camera)> pickImage;

  static MachineScreenServices app();
  static MachineScreenServices current();
  static void setForTesting(std::optional<MachineScreenServices> services);
};

// Whether the current member may post updates and ship: any organization role of the shop.
bool canPostMachineUpdates();
// "png" when the picked file's name ends in ".png" in any case, else "jpg".
std::string machinePhotoExtension(const std::string& fileName);
// The ship dialog's fields: the required ones in the setting's order, then carrier, tracking
// number, destination and notes where not among them.
std::vector<std::string> shipDialogFields(const OrgWorkflowSettings& settings);

class MachineListScreen : public ui::StatefulWidget {
 public:
  explicit MachineListScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

class MachineHistoryScreen : public ui::StatefulWidget {
 public:
  explicit MachineHistoryScreen(std::string machineId, ui::Key key = {})
      : StatefulWidget(std::move(key)), machineId(std::move(machineId)) {}
  std::string machineId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class MachineProcessUpdatesScreen : public ui::StatefulWidget {
 public:
  MachineProcessUpdatesScreen(std::int64_t buildOrderId, std::optional<std::string> orderNumber,
                              ui::Key key = {})
      : StatefulWidget(std::move(key)),
        buildOrderId(buildOrderId),
        orderNumber(std::move(orderNumber)) {}
  std::int64_t buildOrderId;
  std::optional<std::string> orderNumber;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
