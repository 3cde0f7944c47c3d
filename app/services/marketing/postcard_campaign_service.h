// Postcards are printed and mailed by an outside vendor: this renders the card's design as a
// one-page PDF, writes the matching clients' postal addresses as CSV, and records each design
// export as a campaign of the channel "postcard". Holds no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/marketing/campaign_segment_filter.h"
#include "base/future.h"
#include "platform/pdf/pdf.h"

namespace app {

struct PostcardDesign {
  std::string headline;
  std::string body;
  std::optional<std::string> promoCode;
  std::optional<std::string> qrLink;
};

class PostcardCampaignService {
 public:
  static PostcardCampaignService& instance();

  // The card with the company's name when it has a row; branding read failures reach the caller.
  base::Future<pdf::Bytes> generateDesignPdf(PostcardDesign design);
  // The same card for a known company name (none leaves it off).
  static pdf::Document designDocument(const PostcardDesign& design,
                                      const std::optional<std::string>& companyName);
  // Header "Name,Street,Unit,City,State,Zip" and one row per audience client with a street; rows
  // end in CR LF, none after the last. Read failures of the clients reach the caller.
  base::Future<std::string> generateMailingListCsv(CampaignSegmentFilter filter);
  // The recorded row's id; none without an organization.
  base::Future<std::optional<std::int64_t>> recordExport(std::string name,
                                                        std::optional<std::string> promoCode,
                                                        std::int64_t recipients);

  static constexpr const char* kCsvHeader = "Name,Street,Unit,City,State,Zip";

 private:
  PostcardCampaignService() = default;
};

}  // namespace app
