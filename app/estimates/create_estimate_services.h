// What the estimate editor reads and writes, in one place: the app's own services by default; a
// test may replace a member (a load that waits, a save that is refused).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/supabase/database/tables/estimate_items.h"
#include "app/backend/supabase/database/tables/estimates.h"
#include "app/backend/supabase/database/tables/parts.h"
#include "app/models/assembly_bom.h"
#include "app/models/document_line_input.h"
#include "app/models/estimate_job_conversion.h"
#include "app/models/service_item.h"
#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "app/services/csv_import/estimate_takeoff_import_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "engine/core/element.h"
#include "platform/images/image_fit.h"

namespace app {

// One save of the editor: an update when `estimateId` is set, else a create.
struct EstimateSaveRequest {
  std::optional<std::int64_t> estimateId;
  std::int64_t clientId = 0;
  std::vector<DocumentLineInput> items;
  std::optional<std::string> notes;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> accessNotes;
  std::optional<std::string> dispatcherNotes;
  std::optional<base::DateTime> validUntil;
  std::string depositType = "none";
  double depositPercent = 25;
  double depositAmount = 0;
  std::optional<base::Json> hostVehicle;
};

struct CreateEstimateServices {
  // The loading sequence, in its order.
  std::function<base::Future<Money>()> defaultHourlyRate;
  std::function<base::Future<Money>()> defaultMarkupPercent;
  std::function<base::Future<std::vector<ServiceItem>>()> pricebookItems;
  std::function<base::Future<std::vector<std::string>>()> quickPicks;
  std::function<base::Future<std::string>()> primaryTrade;
  std::function<base::Future<std::vector<std::string>>(std::string pick, std::string trade)>
      stepsForPick;
  std::function<base::Future<std::vector<PartsRow>>()> catalogParts;
  std::function<base::Future<HostVehiclePolicy>()> hostVehiclePolicy;
  std::function<base::Future<std::vector<AssemblyBom>>()> hostVehicleBoms;
  std::function<base::Future<std::optional<AssemblyBom>>(std::int64_t bomId)> getBom;
  // The client row's name; none when the backend has no such client.
  std::function<base::Future<std::optional<std::string>>(std::int64_t clientId)> clientLabel;
  std::function<base::Future<std::optional<GetClientsRow>>(ui::BuildContext&)> pickClient;
  // The stored estimate and its lines.
  std::function<base::Future<std::optional<EstimatesRow>>(std::int64_t)> getEstimate;
  std::function<base::Future<std::vector<EstimateItemsRow>>(std::int64_t)> getItems;
  std::function<base::Future<std::optional<EstimateJobConversion>>(std::int64_t)> linkedJob;
  // The stored row after the write.
  std::function<base::Future<EstimatesRow>(EstimateSaveRequest)> save;
  std::function<base::Future<void>()> loadPhotoStore;
  std::function<base::Future<std::optional<std::string>>(JobPhotoUploadRequest)> uploadPhoto;
  // One picture from the gallery; none when the user cancelled.
  std::function<base::Future<std::optional<images::EncodedImage>>()> pickPhoto;
  std::function<base::Future<std::vector<TakeoffImportLine>>(std::string text)> resolveTakeoff;
  // Completes when the trade and quick-pick settings close.
  std::function<base::Future<void>(ui::BuildContext&)> openTradeSettings;
  // Whether the user may see and change part markups.
  std::function<bool()> canEditMarkup;

  // The app's own.
  static CreateEstimateServices app();
  // What the editor uses: the app's own unless a test set others.
  static CreateEstimateServices current();
  static void setForTesting(std::optional<CreateEstimateServices> services);
};

// A photo picked before the estimate has a job to hold it.
struct PendingEstimatePhoto {
  std::string bytes;
  std::string fileName;
  std::string mimeType = "image/jpeg";
  // The same bytes for the thumbnail, made once.
  std::shared_ptr<const std::vector<std::uint8_t>> preview;
};

// Uploads each photo to the estimate's job in turn; a store that fails to load and a failed upload
// are logged and the next one is tried, so a save never fails here.
base::Future<void> uploadPendingEstimatePhotos(const CreateEstimateServices& services,
                                               std::vector<PendingEstimatePhoto> photos,
                                               std::string clientName,
                                               std::optional<std::string> jobCode,
                                               EstimateJobConversion job);

}  // namespace app
