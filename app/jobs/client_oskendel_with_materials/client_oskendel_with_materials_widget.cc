#include "app/jobs/client_oskendel_with_materials/client_oskendel_with_materials_widget.h"

#include "app/widgets/placeholder_section.h"

namespace app {

using namespace ui;

void ClientOskendelWithMaterialsModel::initState(BuildContext&) {}
void ClientOskendelWithMaterialsModel::dispose() {}

ClientOskendelWithMaterialsWidget::ClientOskendelWithMaterialsWidget(
    ClientOskendelWithMaterialsProps p)
    : StatefulWidget(p.key), props(std::move(p)) {}

namespace {
class PageState : public State<ClientOskendelWithMaterialsWidget> {
 public:
  Widget build(BuildContext&) override {
    return PlaceholderSection({}, "ClientOskendelWithMaterialsWidget");
  }
};
}  // namespace

std::shared_ptr<StateBase> ClientOskendelWithMaterialsWidget::createState() const {
  return std::make_shared<PageState>();
}

bool isCancelledStatus(const std::string&) { return false; }
std::optional<std::string> effectiveJobTitle(const std::optional<std::string>&,
                                             const std::optional<std::string>&) {
  return std::nullopt;
}
JobPageHeaderText jobPageHeaderText(const JobPageHeaderInput&) { return {}; }

Widget makeClientOskendelWithMaterialsWidget(ClientOskendelWithMaterialsProps p) {
  return std::make_shared<const ClientOskendelWithMaterialsWidget>(std::move(p));
}

}  // namespace app
