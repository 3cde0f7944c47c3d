// Change requests: the list ("/engineering-change-requests") with its raise-request sheet, and
// one request's detail ("/engineering-change-requests/:id") with engineering's decisions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/services/engineering/ecr_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// One picture from the camera (true) or the photo library; none when cancelled.
using EcrPhotoPicker = std::function<base::Future<std::optional<PendingEcrPhoto>>(bool camera)>;

// The file chooser stand-in for both, at quality 80 and at most 1600 wide.
base::Future<std::optional<PendingEcrPhoto>> pickEcrPhoto(bool camera);

// Keys: "ecr-filter", "ecr-refresh", "ecr-raise", "ecr-loading", "ecr-count", "ecr-row-<id>".
class EcrListScreen : public ui::StatefulWidget {
 public:
  explicit EcrListScreen(EcrPhotoPicker pickPhoto = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), pickPhoto(std::move(pickPhoto)) {}
  EcrPhotoPicker pickPhoto;  // none: pickEcrPhoto
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "ecr-title", "ecr-reason", "ecr-severity", "ecr-part", "ecr-machine", "ecr-detail",
// "ecr-photo", "ecr-choose", "ecr-pending-<n>", "ecr-pending-remove-<n>", "ecr-cancel",
// "ecr-submit". Closes with true once a request was raised.
class RaiseRequestSheet : public ui::StatefulWidget {
 public:
  explicit RaiseRequestSheet(EcrPhotoPicker pickPhoto, ui::Key key = {})
      : StatefulWidget(std::move(key)), pickPhoto(std::move(pickPhoto)) {}
  EcrPhotoPicker pickPhoto;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "ecr-detail-loading", "ecr-promote", "ecr-close", "ecr-reject", "ecr-promote-bom",
// "ecr-dialog-cancel", "ecr-dialog-save", "ecr-resolution".
class EcrDetailScreen : public ui::StatefulWidget {
 public:
  explicit EcrDetailScreen(std::int64_t ecrId, ui::Key key = {})
      : StatefulWidget(std::move(key)), ecrId(ecrId) {}
  std::int64_t ecrId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
