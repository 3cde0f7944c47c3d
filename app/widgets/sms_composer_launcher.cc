#include "app/widgets/sms_composer_launcher.h"

namespace app {

base::Future<std::optional<std::string>> SmsComposerLauncher::open(std::optional<std::string>,
                                                                   std::optional<std::string>) {
  co_return std::nullopt;
}

base::Future<void> SmsComposerLauncher::composeAndOpen(ui::StateBase&, std::optional<std::string>,
                                                       std::optional<std::string>,
                                                       std::optional<std::string>,
                                                       std::optional<std::vector<std::string>>) {
  co_return;
}

std::vector<std::string> SmsComposerLauncher::candidateLinks(const std::string&,
                                                             const std::optional<std::string>&) {
  return {};
}

std::string SmsComposerLauncher::encodeUriComponent(std::string_view text) {
  return std::string(text);
}

}  // namespace app
