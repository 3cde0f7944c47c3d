// The job page's tab container: Job, Materials, Notes and, when allowed, Messages. Every tab's
// cards stay built while another tab is shown, so their state survives a tab switch.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/widget.h"

namespace app {

struct JobDetailTabsProps {
  ui::Key key;
  std::vector<ui::Widget> jobCards;
  std::vector<ui::Widget> materialsCards;
  std::vector<ui::Widget> notesCards;
  std::vector<ui::Widget> messagesCards;  // ignored while showMessages is off
  bool showMessages = false;
};

class JobDetailTabs : public ui::StatefulWidget {
 public:
  explicit JobDetailTabs(JobDetailTabsProps p);
  JobDetailTabsProps props;
  std::shared_ptr<ui::StateBase> createState() const override;

  // The tab labels, in order.
  static std::vector<std::string> labels(bool showMessages);
};

ui::Widget makeJobDetailTabs(JobDetailTabsProps p);

}  // namespace app
