// The page a company's customer opens from a portal link, signed in or not: invoices and online
// payment, payments, quotes and agreements to sign, work and its sign-off, and, when the company
// offers them, the intake form, visit requests and roadside help. Everything is loaded for the
// link's token and loaded again after each of the customer's actions.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/core/widget.h"

namespace app {

// Keys: the body states "portal-loading", "portal-error"; the footer "portal-footer"; tab pages
// "portal-tab-<name>" (invoices, payments, quotes, work, info, visit, roadside) and the Work
// badge "portal-work-badge"; invoice cards "portal-invoice-<id>" with "portal-pay-<id>" and
// "portal-pay-part-<id>"; "portal-pay-online"; the part-payment dialog's "portal-part-amount",
// "portal-part-continue", "portal-part-cancel"; quote cards "portal-quote-<id>", agreement
// buttons "portal-agreement-sign-<id>"; the quote sheet "portal-quote-sheet" with its chips
// "portal-tier-<tier>", boxes "portal-option-<id>", "portal-quote-accept", "portal-quote-decline"
// and "portal-quote-busy"; the work tab's "portal-prep-yes", "portal-prep-no",
// "portal-addon-yes-<id>", "portal-addon-no-<id>", "portal-signoff-<id>", thumbnails
// "portal-photo-<job id>-<n>", the photo dialog "portal-photo-dialog" with "portal-photo-viewer"
// and "portal-photo-close"; the intake inputs "portal-intake-<key>" and "portal-intake-save";
// the booking tab's "portal-service-<name>", "portal-booking-date", "portal-booking-time",
// "portal-booking-notes", "portal-booking-submit".
class ClientPortalWidget : public ui::StatefulWidget {
 public:
  // `query`: the query of the address the page was opened with ("estimate", "paid",
  // "cancelled"); a desktop start has no page address of its own.
  explicit ClientPortalWidget(std::string token, std::map<std::string, std::string> query = {},
                              ui::Key key = {});
  std::string token;
  std::map<std::string, std::string> query;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
