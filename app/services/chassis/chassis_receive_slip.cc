// The chassis receive slip: one Letter page that stays with a chassis in the yard until its
// build starts.
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/chassis/chassis_intake_service.h"
#include "app/services/document_pdf/document_pdf_blocks.h"
#include "app/services/documents/document_share_service.h"
#include "app/services/settings/organization_settings_service.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

constexpr pdf::Color kTitle = pdf::Color::hex(0x37474F);
constexpr pdf::Color kGrey = pdf::Color::hex(0x616161);
constexpr double kMargin = 36;

// An empty string counts as absent, so a column stored as "" prints no row with a blank value.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// One label and value pair with its gap below. The fixed label width lines the values up from row
// to row, and since the gap belongs to the row, a row left out leaves no hole.
pdf::Block slipRow(std::string label, std::string value) {
  return pdf::Column{
      .children = {pdf::Row{.children = {pdf::Box{.children = {pdf::Text{
                                                      std::move(label),
                                                      {.size = 11, .bold = true, .color = kGrey}}},
                                                  .width = 140},
                                         pdf::Text{std::move(value), {.size = 13}}},
                            .ratios = {0, 1}},
                   pdf::Spacer{10}}};
}

}  // namespace

// Works only from the values in the slip and fetches nothing, so the tests can render it without a
// backend. Rows with a fallback are always printed; the others appear only when their value is
// present.
pdf::Document chassisSlipDocument(const ChassisSlip& slip) {
  std::vector<pdf::Block> header;
  std::vector<double> ratios;
  // Children and ratios must grow together, one ratio for each child: 0, 1, 0 with a logo and 1, 0
  // without. The box is 88 wide for the 72 of the image plus 16 of padding.
  if (!slip.logo.empty()) {
    header.push_back(pdf::Box{.children = {pdf::Image{slip.logo, 72, 72}},
                              .padding = {0, 16, 0, 0},
                              .width = 88,
                              .height = 72});
    ratios.push_back(0);
  }
  header.push_back(pdf::Column{
      .children = {pdf::Text{slip.companyName, {.size = 18, .bold = true}}, pdf::Spacer{4},
                   pdf::Text{"CHASSIS RECEIVE SLIP", {.size = 14, .bold = true, .color = kTitle}}}});
  ratios.push_back(1);
  header.push_back(pdf::Text{intl::formatDate("yMMMd", slip.printedAt) + " " +
                                 intl::formatDate("h:mm a", slip.printedAt),
                             {.size = 10, .align = pdf::Align::Right}});
  ratios.push_back(0);

  std::vector<pdf::Block> body;
  body.push_back(pdf::Row{.children = std::move(header), .ratios = std::move(ratios)});
  body.push_back(pdf::Spacer{24});
  body.push_back(slipRow("Customer", present(slip.customerName) ? *slip.customerName : "—"));
  body.push_back(slipRow("Build order", slip.orderNumber.value_or("")));
  // The machine serial wins, then the job reference, then a dash.
  body.push_back(slipRow("Job / machine serial", present(slip.machineSerial) ? *slip.machineSerial
                                                 : present(slip.jobRef)     ? *slip.jobRef
                                                                            : "—"));
  // Printed only when the row above shows the serial. With SN-9 and J-77 both rows appear; with
  // J-1 alone it already stands above and would be printed twice.
  if (present(slip.jobRef) && present(slip.machineSerial)) body.push_back(slipRow("Job ref", *slip.jobRef));
  body.push_back(pdf::Spacer{12});
  body.push_back(slipRow("Chassis VIN", slip.vin.value_or("")));
  std::string vehicle;
  // Puts a space before each part except the first, so 2024, "Ford" and "F-550" give "2024 Ford
  // F-550" and missing parts leave no double spaces.
  auto add = [&vehicle](const std::string& part) {
    if (!part.empty()) vehicle += (vehicle.empty() ? "" : " ") + part;
  };
  if (slip.year) add(std::to_string(*slip.year));
  for (const auto* part : {&slip.make, &slip.model, &slip.trim})
    if (*part) add(**part);
  if (!vehicle.empty()) body.push_back(slipRow("Vehicle", vehicle));
  if (present(slip.color)) body.push_back(slipRow("Color", *slip.color));
  if (present(slip.plate)) body.push_back(slipRow("License plate", *slip.plate));
  // Tests whether a mileage is set, not its size, so a new chassis with 0 still gets its row.
  if (slip.mileage) body.push_back(slipRow("Mileage", std::to_string(*slip.mileage)));
  if (present(slip.nickname)) body.push_back(slipRow("Customer", *slip.nickname));
  if (present(slip.notes)) body.push_back(slipRow("Notes", *slip.notes));
  body.push_back(slipRow("Inventory status",
                         slip.issued ? "Issued to build" : "In inventory (held for build)"));
  // Takes up the height left over, which pushes the rule and the footer to the bottom. This relies
  // on the fixed height given to the column below.
  body.push_back(pdf::Spacer{.expand = true});
  body.push_back(pdf::Rule{});
  body.push_back(pdf::Spacer{6});
  body.push_back(pdf::Text{
      "Hold this chassis in inventory until the build is started. If the sale is canceled before "
      "build start, reassign or leave unassigned for another job.",
      {.size = 9, .color = kGrey}});

  pdf::Document document;
  // Letter is 792 points high and the margins take 36 at each end, so the body column gets 792 -
  // 72 - 1 = 719 points.
  document.page = pdf::PageFormat::letter();
  document.margins = pdf::Insets::all(kMargin);
  // A point short of the page, so rounding never pushes the footer onto a second one.
  document.body.push_back(
      pdf::Column{.children = std::move(body), .height = document.page.height - 2 * kMargin - 1});
  document.title = "Chassis slip";
  return document;
}

base::Future<std::vector<std::uint8_t>> ChassisIntakeService::generateChassisSlipPdf(
    std::int64_t buildOrderId) {
  const BuildOrder order = co_await BuildOrderService::instance().getBuildOrder(buildOrderId);
  // Checked before the lot and branding are read. The exception travels through the future to the
  // caller; printChassisSlip turns it into text.
  if (!order.hasChassis()) throw std::runtime_error(kNoChassis);
  // The time printed is that of making the slip, not of receiving the chassis, so a reprint
  // carries a new time. The initializers must keep the order in which ChassisSlip declares its
  // fields.
  ChassisSlip slip{.printedAt = base::DateTime::now(),
                   .customerName = order.customerName,
                   .orderNumber = order.orderNumber,
                   .machineSerial = order.machineSerial,
                   .jobRef = order.jobRef,
                   .vin = order.chassisVin,
                   .year = order.chassisYear,
                   .make = order.chassisMake,
                   .model = order.chassisModel,
                   .trim = order.chassisTrim,
                   .color = order.chassisColor,
                   .issued = order.chassisIssuedAt.has_value()};
  // Plate, mileage, nickname and notes come from the lot, not the build. Without a lot id, or when
  // no row is found, they stay unset and their rows are left out.
  if (order.chassisLotId) {
    auto query = SupaLoom::client()->from("inventory_lots");
    query.select("vehicle_plate, vehicle_mileage, vehicle_nickname, vehicle_notes")
        .eq("id", *order.chassisLotId)
        .limit(1);
    if (const auto lot = co_await query.maybeSingle()) {
      slip.plate = base::json::optional<std::string>(*lot, "vehicle_plate");
      slip.mileage = base::json::optional<std::int64_t>(*lot, "vehicle_mileage");
      slip.nickname = base::json::optional<std::string>(*lot, "vehicle_nickname");
      slip.notes = base::json::optional<std::string>(*lot, "vehicle_notes");
    }
  }
  // Without branding the slip keeps its default company name and has no logo. If only the logo
  // bytes are missing, the name is still used and the header closes up.
  if (const auto branding = co_await OrganizationBrandingService::getBranding()) {
    slip.companyName = branding->name;
    if (const auto logo = co_await OrganizationBrandingService::fetchLogoBytes(branding->logoUrl))
      slip.logo.assign(logo->begin(), logo->end());
  }
  co_return pdf::render(chassisSlipDocument(slip), _pdfTheme());
}

base::Future<std::optional<std::string>> ChassisIntakeService::printChassisSlip(
    std::int64_t buildOrderId) {
  // Covers both making the PDF and opening the viewer, so a build without a chassis, a failed read
  // and a viewer error all come back as text.
  try {
    std::vector<std::uint8_t> bytes = co_await generateChassisSlipPdf(buildOrderId);
    co_await DocumentShareService::instance().previewPdf(std::move(bytes), "Chassis slip");
  } catch (const std::exception& e) {
    // The message is copied into a string because the exception, and the text it owns, does not
    // outlive the handler.
    co_return std::string(e.what());
  }
  co_return std::nullopt;
}

}  // namespace app
