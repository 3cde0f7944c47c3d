#include <utility>

#include "app/estimates/estimate_detail_services.h"
#include "app/services/estimates/estimate_service.h"
#include "app/widgets/estimate_signature_dialog.h"

namespace app {

void wireEstimateSigning(EstimateDetailServices& s) {
  s.markSent = [](std::int64_t id) { return EstimateService::instance().updateStatus(id); };
  s.askSignature = [](ui::BuildContext& context) {
    return showEstimateSignatureDialog(context, EstimateSignatureMode::acceptQuote);
  };
  s.acceptAndConvert = [](std::int64_t id, std::optional<std::string> data, std::string name) {
    return EstimateService::instance().acceptAndConvertToJob(id, std::move(data), std::move(name));
  };
}

}  // namespace app
