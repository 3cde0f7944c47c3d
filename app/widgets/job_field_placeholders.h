// Cards and sheets of the job page that belong to areas not built yet (photos,
// assigned resources and tools, materials and load-out, the tow check). Each names itself and
// takes the inputs the page gives it, so the real one drops in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct JobPhotoSectionProps {
  ui::Key key;
  std::string jobId;
  std::optional<std::string> jobTitle;
  bool readOnly = false;
};
ui::Widget JobPhotoSection(JobPhotoSectionProps p);

struct JobAssignedResourcesCardProps {
  ui::Key key;  // the page's "assigned-<job>-<count>", so a raised count builds it anew
  std::string jobId;
  bool readOnly = false;
};
ui::Widget JobAssignedResourcesCard(JobAssignedResourcesCardProps p);

struct JobSpecialToolsCardProps {
  ui::Key key;
  std::string jobId;
  bool readOnly = false;
  std::function<void()> onChanged;
};
ui::Widget JobSpecialToolsCard(JobSpecialToolsCardProps p);

struct JobTowCheckCardProps {
  ui::Key key;
  std::string jobId;
  bool readOnly = false;
};
ui::Widget JobTowCheckCard(JobTowCheckCardProps p);

// Lets the page ask the materials list to reload.
class JobMaterialsListState {
 public:
  virtual ~JobMaterialsListState() = default;
  // Does nothing until the materials list exists.
  virtual void refresh() {}
};

struct JobMaterialsListProps {
  ui::Key key;
  std::string jobId;
  bool readOnly = false;
  std::shared_ptr<JobMaterialsListState> handle;
};
ui::Widget JobMaterialsList(JobMaterialsListProps p);

inline constexpr const char* kSheetNotAvailableYet = " is not available yet.";

class JobLoadoutSheet {
 public:
  // Says that it is not available yet.
  static base::Future<std::optional<bool>> show(ui::BuildContext& context, std::string jobId);
};

}  // namespace app
