#include "app/widgets/job_notes_card.h"

namespace app {

JobNotesCard::JobNotesCard(JobNotesCardProps p) : StatefulWidget(p.key), props(std::move(p)) {}
std::shared_ptr<ui::StateBase> JobNotesCard::createState() const {
  return nullptr;
}
ui::Widget jobNotesCard(JobNotesCardProps props) {
  return std::make_shared<JobNotesCard>(std::move(props));
}
JobNotesCardServices& JobNotesCardServices::overrides() {
  static JobNotesCardServices s;
  return s;
}

}  // namespace app
