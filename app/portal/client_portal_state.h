// The portal page's state, shared by the files that build its tabs.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/models/booking_availability.h"
#include "app/models/job_addon_request.h"
#include "app/portal/client_portal_widget.h"
#include "app/services/booking/portal_booking_service.h"
#include "app/services/portal/client_portal_records.h"
#include "app/services/portal/portal_intake.h"
#include "app/services/portal/portal_payment_row.h"
#include "app/services/roadside/portal_roadside_service.h"
#include "app/utils/money.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"
#include "engine/widgets/form.h"
#include "engine/widgets/text.h"

namespace app {

// An infinite width asks for all the room the parent gives, so a SizedBox with it stretches its
// button across the card.
inline constexpr double kPortalFullWidth = std::numeric_limits<double>::infinity();
inline const ui::IconData kPortalPen{0xe3c9};
inline const ui::IconData kPortalEventAvailable{0xe614};

// One row of a tab's list, built when it scrolls into view.
using PortalRow = std::function<ui::Widget(ui::BuildContext&)>;
// Wraps widgets that are already built, keeping their order, so headings and spacers can sit in
// one list with rows that are built on demand.
std::vector<PortalRow> fixedRows(std::vector<ui::Widget> widgets);
PortalRow fixedRow(ui::Widget widget);

// Money and dates as the portal shows them.
std::string portalMoney(Money amount);
// Converts to Money first and then formats through the Money overload, so both overloads print an
// amount the same way.
std::string portalMoney(double amount);
std::string portalDate(const base::DateTime& when);  // "Dec 13, 2026"
// Open through the whole of its last valid day, local time.
bool portalQuoteExpired(const EstimatesRow& estimate, const base::DateTime& now);
std::string portalQuoteStatusLabel(const EstimatesRow& estimate, bool expired);
// 2 → "2", 1.5 → "1.5".
std::string portalQuantity(Money quantity);

// Holds what the portal page has loaded and which action is under way. _load fills the data
// members in one setState, build and body turn them into tabs, and the action methods mark
// themselves busy through members such as _payingInvoiceId. Code that resumes after a co_await
// must check mounted() before it touches the state, because the page may have closed while it
// waited.
class ClientPortalState : public ui::State<ClientPortalWidget> {
 public:
  void initState() override;
  void dispose() override;
  ui::Widget build(ui::BuildContext& context) override;

  // Quietly: the page stays as it is while it loads (a form on it keeps what was typed).
  ui::Task<> _load(bool quietly = false);

 private:
  // Shell, invoices and payments.
  ui::Widget body(ui::BuildContext& context, const WexloomTheme& theme);
  // Takes finished widgets and hands them to the row overload below; centred puts them in one
  // column under a gap.
  ui::Widget tabPage(const std::string& name, std::vector<ui::Widget> children,
                     bool centred = false);
  // The form for long lists: each row is a function, called when the list needs it, and a pull on
  // the list reloads the page.
  ui::Widget tabPage(const std::string& name, std::vector<PortalRow> rows);
  static ui::Widget paymentCard(const WexloomTheme& theme, const PortalPaymentRow& payment);
  ui::Widget _buildInvoicesTab(const WexloomTheme& theme);
  ui::Widget invoiceCard(const WexloomTheme& theme, const InvoicesRow& invoice);
  ui::Widget _buildPaymentsTab(const WexloomTheme& theme);
  // The full-balance button passes no amount; _payPartial passes the one that was typed.
  ui::Task<> _payInvoice(std::int64_t invoiceId, std::optional<Money> amount = std::nullopt);
  ui::Task<> _payPartial(std::int64_t invoiceId, Money balance);
  ui::Task<> _openPaymentLink();
  static std::string _clientDisplayName(const ClientsRow& client);
  void notice(const std::string& text);
  // Returns a copy, which a coroutine can keep across a wait.
  std::string token() const { return widget().token; }

  // Quotes and agreements.
  ui::Widget _buildEstimatesTab(const WexloomTheme& theme);
  ui::Widget quoteCard(const WexloomTheme& theme, const EstimatesRow& estimate);

 public:
  ui::Task<> _openEstimateDetail(EstimatesRow estimate);

 private:
  ui::Task<> _acceptEstimate(EstimatesRow estimate);
  ui::Task<> _declineEstimate(EstimatesRow estimate);
  ui::Task<> _acceptAgreement(JsonMap agreement);
  void closeQuoteSheet();
  bool sheetOpen_ = false;

  // Work.
  ui::Widget _buildWorkTab(const WexloomTheme& theme);
  std::vector<ui::Widget> _buildPrepSection(const WexloomTheme& theme);
  std::vector<ui::Widget> _buildAddonSection(const WexloomTheme& theme);
  ui::Widget _buildJobCard(const WexloomTheme& theme, const PortalJob& job, bool showSignOff);
  ui::Widget signedOffCard(const WexloomTheme& theme, const PortalJob& job);
  ui::Widget _buildPhotoStrip(const WexloomTheme& theme, const PortalJob& job, bool inset);
  ui::Task<> _openPhoto(PortalJobPhoto photo);
  ui::Task<> _signOffJob(PortalJob job);
  ui::Task<> _respondToAddon(PortalAddonRequest request, bool approved);
  ui::Task<> _respondToPrep(bool confirmed);
  std::string _addonStatusLabel(const PortalAddonRequest& request) const;

  // Intake.
  ui::Widget _buildIntakeTab(const WexloomTheme& theme);
  ui::Widget _intakeFieldInput(const PortalIntakeField& field);
  void _syncIntakeControllers();
  ui::Task<> _submitIntake();
  std::shared_ptr<ui::TextEditingController> intakeController(const PortalIntakeField& field);
  bool intakeTabShown() const;

  // Visit requests and roadside.
  ui::Widget _buildBookingTab(const WexloomTheme& theme);
  ui::Widget _buildRoadsideTab(const WexloomTheme& theme);
  ui::Task<> _chooseBookingService(std::optional<std::string> name);
  ui::Task<> _pickBookingDate();
  ui::Task<> _submitBooking();
  // The open times for the chosen service; only the newest of overlapping fetches is kept.
  ui::Task<> refetchAvailability();
  void keepSlotIfOffered();
  std::size_t openRoadsideCalls() const;

 public:
  // Empty until a load succeeds. The tab builders dereference it without a check, so body must not
  // offer tabs before it is set.
  std::optional<ClientPortalSession> _session;
  std::vector<InvoicesRow> _invoices;
  std::vector<EstimatesRow> _estimates;
  std::vector<JsonMap> _pendingAgreements;
  // The middle list also drives the count badge on the Work tab.
  std::vector<PortalJob> _jobsInProgress, _jobsAwaitingSignOff, _signedOffJobs;
  std::vector<PortalPaymentRow> _payments;
  Money _totalPaid;
  std::optional<PortalIntakeSessionConfig> _intakeConfig;
  std::vector<PortalAddonRequest> _addonRequests;
  std::optional<PortalPrepRequest> _prepRequest;
  // Keyed by invoice id. An invoice with no entry is shown as owing its full amount.
  std::map<std::int64_t, Money> _balances;
  // Starts true so the first build shows the spinner; while it is true, body ignores _error.
  bool _loading = true;
  std::optional<std::string> _error;
  // The invoice whose checkout is being opened. Its card disables both pay buttons while the id
  // matches.
  std::optional<std::int64_t> _payingInvoiceId;
  // Taken from the page's query and cleared by the first load that succeeds, so a later reload
  // does not open the same quote again.
  std::optional<std::int64_t> _estimateToOpen;
  std::optional<std::int64_t> _respondingAddonId;
  bool _prepSaving = false;
  std::optional<std::int64_t> _signingJobId;
  bool _intakeSubmitting = false;
  std::map<std::string, std::shared_ptr<ui::TextEditingController>> _intakeControllers;
  ui::GlobalKey<ui::FormState> _intakeForm;
  // When empty, the visit tab is left out and _load drops any open times that came with the
  // answer.
  std::optional<PortalBookingConfig> _bookingConfig;
  std::optional<BookingAvailability> _availability;
  std::optional<base::DateTime> _selectedSlot;
  // Sent with each full load, so the open times that come back match the service chosen.
  std::optional<std::string> _bookingService;
  bool _slotsLoading = false;
  bool _bookingSubmitting = false;
  std::shared_ptr<ui::TextEditingController> _bookingNotesController, _bookingTimeController;
  std::optional<base::DateTime> _bookingDate;
  bool _roadsideEnabled = false;
  // Calls already made keep the roadside tab visible even when _roadsideEnabled is false.
  std::vector<PortalRoadsideCall> _roadsideCalls;

 private:
  // Raised by each load that has a token, so that an availability fetch started earlier can tell
  // that its answer is out of date.
  std::uint64_t availabilityAsked_ = 0;

};

}  // namespace app
