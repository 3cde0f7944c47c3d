#include "app/client_info/create_client/create_client_sheet.h"

#include "engine/widgets/basic.h"
#include "engine/widgets/dialogs.h"

namespace app {

using namespace ui;

namespace {
class CreateClientSheetState : public State<CreateClientSheet> {
 public:
  Widget build(BuildContext&) override { return SizedBox({}); }
};
}  // namespace

CreateClientSheet::CreateClientSheet(std::optional<GetClientRow> existingClient,
                                     std::optional<std::string> prefillName, bool fullPage,
                                     CreateClientSheetActions actions, Key key)
    : StatefulWidget(std::move(key)),
      existingClient(std::move(existingClient)),
      prefillName(std::move(prefillName)),
      fullPage(fullPage),
      actions(std::move(actions)) {}

std::shared_ptr<StateBase> CreateClientSheet::createState() const {
  return std::make_shared<CreateClientSheetState>();
}

base::Future<std::optional<GetClientsRow>> CreateClientSheet::show(
    BuildContext& context, std::optional<GetClientRow> existingClient,
    std::optional<std::string> prefillName) {
  return showModalBottomSheet<GetClientsRow>(
      context, {.builder =
                    [existingClient, prefillName](BuildContext&) {
                      return make<CreateClientSheet>(existingClient, prefillName);
                    },
                .isScrollControlled = true});
}

CreateClientWidget::CreateClientWidget(CreateClientSheetActions actions, Key key)
    : StatelessWidget(std::move(key)), actions(std::move(actions)) {}

Widget CreateClientWidget::build(BuildContext&) const {
  return make<CreateClientSheet>(std::nullopt, std::nullopt, true, actions);
}

}  // namespace app
