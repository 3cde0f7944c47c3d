#include "app/clients/client_selector_sheet.h"

#include <stdexcept>

#include "app/utils/text_format.h"

namespace app {

ClientPickerEnter clientPickerEnterAction(bool hasResults, bool offerCreateFromName,
                                          const std::string& typedText) {
  if (hasResults) return ClientPickerEnter::select;
  if (trimmedText(typedText).empty()) return ClientPickerEnter::ignore;
  return offerCreateFromName ? ClientPickerEnter::quickCreate : ClientPickerEnter::addAsNew;
}

base::Future<std::optional<GetClientsRow>> ClientSelectorSheet::show(ui::BuildContext&) {
  throw std::runtime_error("not built yet");
  co_return std::nullopt;
}

}  // namespace app
