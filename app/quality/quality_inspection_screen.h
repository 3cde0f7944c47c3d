// The quality inspections of one build order ("/quality-inspection?bo=42") or of the whole
// organization: created by hand, passed, failed or passed conditionally, re-passed once a fault is
// corrected, and photographed into the organization's synced photo folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/jobs/job_id_resolver.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"
#include "platform/images/image_fit.h"

namespace app {

// What the screen reads and writes: the inspection and photo services by default; a test
// replaces members.
struct QualityScreenServices {
  std::function<base::Future<std::vector<base::Json>>(std::optional<std::int64_t> bo)> listInspections;
  std::function<base::Future<void>(std::string type, std::optional<std::string> notes,
                                   std::optional<std::int64_t> bo)>
      createInspection;
  std::function<base::Future<void>(std::int64_t id, std::string status)> recordResult;
  std::function<base::Future<void>(std::int64_t id, std::string notes)> markCorrectedPassed;
  std::function<base::Future<JobPhotoFolderInfo>(base::Json row)> folderInfoFor;
  // Newest upload first.
  std::function<base::Future<std::vector<base::Json>>(std::int64_t id)> photos;
  // The preferred photo store's key, once loaded.
  std::function<base::Future<std::string>()> loadPreferredProvider;
  std::function<base::Future<std::optional<std::string>>(std::string caption, std::string bytes,
                                                         std::string fileName,
                                                         JobPhotoFolderInfo folder, std::int64_t id)>
      uploadPhoto;
  std::function<bool()> canAddQaPhotos;
  // True when the user may edit inventory work; otherwise says so and answers false.
  std::function<bool(ui::BuildContext&)> allowEdit;
  std::function<base::Future<std::optional<images::EncodedImage>>(bool camera)> pickImage;
  std::function<base::Future<void>(std::string url)> openUrl;

  static QualityScreenServices app();
  static QualityScreenServices current();
  static void setForTesting(std::optional<QualityScreenServices> services);
};

class QualityInspectionScreen : public ui::StatefulWidget {
 public:
  explicit QualityInspectionScreen(std::optional<std::int64_t> bo, ui::Key key = {})
      : StatefulWidget(std::move(key)), bo(bo) {}
  std::optional<std::int64_t> bo;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
