/*
 * Builds the two things a print vendor needs and the record that they were exported. The card goes
 * from branding through designDocument to the PDF renderer; the mailing list takes its audience
 * from the e-mail campaign service, so both kinds of campaign select clients by the same filter,
 * and then reads the addresses of those clients. recordExport is a separate call: neither the PDF
 * nor the CSV writes a campaign row by itself.
 */
#include "app/services/marketing/postcard_campaign_service.h"

#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/document_pdf/document_pdf_blocks.h"
#include "app/services/identity/auth_service.h"
#include "app/services/marketing/email_campaign_service.h"
#include "app/services/marketing/marketing_json.h"
#include "app/services/settings/organization_settings_service.h"
#include "app/utils/unicode_text.h"
#include "base/time.h"
#include "platform/csv/csv_writer.h"

namespace app {
namespace {

using base::Json;

// Null and blank text both become "", so callers need one empty() test for a missing value.
std::string trimmedOr(const std::optional<std::string>& text) { return trimText(text.value_or("")); }

bool blank(const std::optional<std::string>& text) { return trimmedOr(text).empty(); }

}  // namespace

PostcardCampaignService& PostcardCampaignService::instance() {
  // Created on the first call and never deleted, so no destructor runs at exit while other code
  // may still hold the reference.
  static PostcardCampaignService* service = new PostcardCampaignService();
  return *service;
}

// Works from its arguments alone, so the layout can be rendered without a backend. The row holds
// the text column and, when there is a link, a second column with the QR code.
pdf::Document PostcardCampaignService::designDocument(
    const PostcardDesign& design, const std::optional<std::string>& companyName) {
  pdf::Column top{.children = {}};
  if (companyName)
    top.children.push_back(pdf::Text{pdfSafeText(companyName),
                                     {.size = 10, .color = pdf::Color::hex(0x616161)}});
  top.children.push_back(pdf::Spacer{8});
  top.children.push_back(pdf::Text{pdfSafeText(design.headline), {.size = 22, .bold = true}});
  top.children.push_back(pdf::Spacer{10});
  top.children.push_back(pdf::Text{pdfSafeText(design.body), {.size = 12}});

  // The card's height less the 18 point margin above and below: 288 - 36 = 252. The column needs
  // this fixed height, as it gives the expanding spacer room to fill and so puts the code box at
  // the bottom edge.
  const double inner = pdf::PageFormat::card().height - 2 * 18;
  pdf::Column left{.children = {top}, .height = inner};
  left.children.push_back(pdf::Spacer{.expand = true});
  if (!blank(design.promoCode)) {
    left.children.push_back(pdf::Box{
        .children = {pdf::Text{"Mention code: " + pdfSafeText(trimmedOr(design.promoCode)),
                               {.size = 11, .bold = true}}},
        .padding = pdf::Insets::symmetric(6, 10),
        .border = pdf::Color::hex(0x757575),
        .borderWidth = 1,
        .radius = 6,
        .fitContent = true});
  }
  pdf::Row row{.children = {left}, .ratios = {1}, .gap = 12, .align = pdf::VAlign::Top};
  if (!blank(design.qrLink)) {
    row.children.push_back(pdf::Column{
        .children = {pdf::QrCode{.text = trimmedOr(design.qrLink), .size = 90},
                     pdf::Text{"Scan to book", {.size = 9, .align = pdf::Align::Center}}},
        .gap = 4,
        .align = pdf::Align::Center});
    // ratios runs parallel to children, so the QR column adds its own entry here; without a link
    // both lists keep one.
    row.ratios.push_back(0);
  }
  return pdf::Document{.page = pdf::PageFormat::card(),
                       .margins = pdf::Insets::all(18),
                       .body = {row},
                       .faces = pdf::Faces::nimbusSans,
                       .title = "Postcard design"};
}

base::Future<pdf::Bytes> PostcardCampaignService::generateDesignPdf(PostcardDesign design) {
  const auto branding = co_await OrganizationBrandingService::getBranding();
  std::optional<std::string> name;
  if (branding) name = branding->name;
  co_return pdf::render(designDocument(design, name), _pdfTheme());
}

base::Future<std::string> PostcardCampaignService::generateMailingListCsv(
    CampaignSegmentFilter filter) {
  // The caller's requireEmail is overridden, because a client without an e-mail address can still
  // get a postcard.
  const auto audience = co_await EmailCampaignService::instance().previewSegment(
      filter.copyWith(/*requireEmail=*/false));
  std::string out = kCsvHeader;
  // An empty audience ends here with the header alone, before a query with an empty id list.
  if (audience.empty()) co_return out;
  std::vector<Json> ids;
  for (const auto& client : audience) ids.emplace_back(client.clientId);
  // The audience supplies the ids and this read the address columns. The lambda may hold ids by
  // reference because the coroutine's frame keeps the vector alive until the read is done.
  auto rows = co_await ClientsTable().queryRows(
      [&ids](supabase::PostgrestQuery q) { return q.in("id", ids); });
  for (const ClientsRow& row : rows) {
    const std::string street = trimmedOr(row.street());
    if (street.empty()) continue;
    std::string name = trimmedOr(row.displayName());
    // Keeps the addressee from being blank: a client with id 7 and no name is written as "Client
    // #7".
    if (name.empty()) name = "Client #" + std::to_string(row.id());
    // The line break goes before the row and not after it, so the text never ends in one. All
    // fields pass through csv::row, which does the quoting.
    out += "\r\n" + csv::row({name, street, trimmedOr(row.unit()), trimmedOr(row.city()),
                              trimmedOr(row.state()), trimmedOr(row.zip())});
  }
  co_return out;
}

base::Future<std::optional<std::int64_t>> PostcardCampaignService::recordExport(
    std::string name, std::optional<std::string> promoCode, std::int64_t recipients) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  std::string trimmedName = trimText(name);
  if (trimmedName.empty()) trimmedName = "Postcard export";
  // Null and blank codes both end as "" here and are stored as a null subject.
  const std::string code = trimmedOr(promoCode);
  const Json inserted =
      co_await SupaLoom::client()
          ->from("marketing_campaigns")
          .insert(Json{{"organization_id", *org},
                       {"name", trimmedName},
                       {"channel", "postcard"},
                       {"status", "exported"},
                       {"subject", code.empty() ? Json() : Json(code)},
                       {"body_html", "DIY print/mail export — " + std::to_string(recipients) +
                                         " recipient(s). Upload design PDF + CSV to your mail "
                                         "vendor."},
                       {"sent_at", base::DateTime::nowUtc().toIso8601String()}})
          .select("id")
          .single();
  co_return marketing_json::whole(inserted, "id");
}

}  // namespace app
