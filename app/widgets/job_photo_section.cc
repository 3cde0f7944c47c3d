/*
 * Shows a job's photos as horizontal strips and handles adding, viewing, renaming, hiding and
 * deleting them. The state's load() finds the backend job id, reads the attachment rows, renews
 * their display links and hands them to setRows(), which works out the strips that build() draws.
 * Actions that change photos call the attachment service and then load() again instead of editing
 * the rows in place. Loads can overlap, so each takes a number and drops its result once a newer
 * one has started. Uploads need the backend job id; without it the card offers to sync the job
 * first.
 */
#include "app/widgets/job_photo_section.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/config/app_config.h"
#include "app/l10n/app_localizations.h"
#include "app/models/job_photo.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/photos/google_drive_service.h"
#include "app/services/photos/google_photos_service.h"
#include "app/services/photos/immich_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/onedrive_service.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "app/services/sync/job_cloud_sync.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/google_drive_network_image.h"
#include "app/widgets/immich_network_image.h"
#include "app/widgets/job_photo_section_testing.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/images/image_pick.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;
using Type = PhotoStorageProviderType;

namespace {

const IconData kAddAPhoto{0xe439}, kPhotoCamera{0xe412}, kPhotoLibrary{0xe413}, kCloud{0xe2bd},
    kCloudQueue{0xe2c2}, kCloudUpload{0xe2c3}, kBrokenImage{0xe3ad}, kDelete{0xe872};
constexpr Color kErrorRed{0xffd32f2f};
// Room below each picture for its one-line caption; strip() adds it to the tile side, so it has to
// fit a line of the small body style.
constexpr double kCaptionHeight = 20;

const char kSaveJobFirst[] = "Save this job to your job list before adding photos.";

// An absent or null column reads as empty text, so callers have a single "nothing there" case to
// test.
std::string text(const supabase::Row& row, std::string_view column) {
  return rowText(row, column).value_or("");
}
std::string trimmedColumn(const supabase::Row& row, std::string_view column) {
  return trimmedText(rowText(row, column));
}
// Builds a changed copy by way of JSON and leaves the given row as it was; the caller has to store
// the result.
supabase::Row withFileUrl(const supabase::Row& row, const std::string& url) {
  auto json = row.toJson();
  json["file_url"] = url;
  return supabase::Row::fromJson(json);
}
// The id may arrive as an integer or as text, so both 42 and "42" give 42. A missing, null or
// non-numeric id, or one too large for the type, gives none, and the callers then do nothing.
std::optional<std::int64_t> rowId(const supabase::Row& row) {
  auto value = row.find("id");
  if (!value || value->isNull()) return std::nullopt;
  if (value->isInteger()) return value->integer();
  if (value->isString()) {
    try {
      return std::stoll(std::string(value->string()));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}
// A missing, null or non-boolean value counts as hidden, so a photo is shown as visible to the
// customer only on an explicit true.
bool visibleToCustomer(const supabase::Row& row) {
  auto value = row.find("visible_to_customer");
  return value && value->isBool() && value->boolean();
}
std::string errorText(const std::exception_ptr& error) {
  return base::describeError(error);
}

const char* connectRoute(Type type) {
  switch (type) {
    case Type::googleDrive:
      return "/google-drive-connect";
    case Type::googlePhotos:
      return "/google-photos-connect";
    case Type::oneDrive:
      return "/onedrive-connect";
    case Type::immich:
      return "/immich-connect";
    case Type::applePhotos:
      return "/apple-photos-connect";
  }
  // Reached only for a value outside the enumeration, since the switch covers the listed types; it
  // also keeps the function from ending without a result.
  return "/google-drive-connect";
}
IconData providerIcon(Type type) {
  switch (type) {
    case Type::googleDrive:
      return kCloud;
    case Type::googlePhotos:
      return kPhotoLibrary;
    case Type::oneDrive:
      return kCloudQueue;
    case Type::immich:
      return kPhotoLibrary;
    case Type::applePhotos:
      return FontAwesome::apple;
  }
  return kCloud;
}

// Runs the calls with at most `width` of them waiting at once; a call that fails is skipped.
base::Future<void> lane(std::shared_ptr<std::vector<std::function<base::Future<void>()>>> calls,
                        std::shared_ptr<std::size_t> next) {
  while (*next < calls->size()) {
    // The index is taken and advanced before the call is awaited. Otherwise another lane could
    // read the same index during the wait and run that call twice.
    const std::size_t i = (*next)++;
    try {
      co_await (*calls)[i]();
    } catch (const std::exception& e) {
      // The loop goes on after a failure, so one photo whose link cannot be renewed keeps its old
      // link and the others still get theirs.
      base::debugConsole(std::string("JobPhotoSection: link renewal failed: ") + e.what());
    }
  }
}
base::Future<void> runAtMost(std::size_t width,
                             std::vector<std::function<base::Future<void>()>> calls) {
  // Calls and counter are shared so that they live until the last lane has finished. The lanes are
  // not given fixed portions: each takes the next open call when it is free, so a slow one does
  // not hold up the rest.
  auto shared =
      std::make_shared<std::vector<std::function<base::Future<void>()>>>(std::move(calls));
  auto next = std::make_shared<std::size_t>(0);
  std::vector<base::Future<void>> lanes;
  // Starts no more lanes than there are calls: width 4 with 2 calls gives 2 lanes, and an empty
  // list gives none.
  for (std::size_t i = 0; i < std::min(width, shared->size()); ++i)
    lanes.push_back(lane(shared, next));
  co_await base::whenAll(std::move(lanes));
}

using SharedRows = std::shared_ptr<std::vector<supabase::Row>>;

base::Future<void> renewOne(PhotoStorageProvider* store, SharedRows rows, std::size_t index,
                            std::string fileId) {
  // Without a new link the row keeps the one it was read with. Writing by index relies on the
  // vector keeping its size and order while renewals run.
  auto url = co_await store->resolveDisplayUrl(fileId);
  if (url) (*rows)[index] = withFileUrl((*rows)[index], *url);
}

// Fresh display links for the rows of one store; only the rows in memory change.
base::Future<void> renewStore(Type type, SharedRows rows, bool trimIds) {
  PhotoStorageProvider* store = &photoStorageProviderFor(type);
  // Rows name their store by this key, so the comparison below picks out the photos of this one
  // store.
  const std::string key(photoStorageProviderKey(type));
  std::vector<std::function<base::Future<void>()>> calls;
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const supabase::Row& row = (*rows)[i];
    if (text(row, "storage_provider") != key) continue;
    std::string id =
        trimIds ? trimmedColumn(row, "external_file_id") : text(row, "external_file_id");
    // Without a file id there is nothing to ask the store for.
    if (id.empty()) continue;
    // The call captures the shared rows, the index and a copy of the id, not the row reference
    // above, because it runs after this loop has moved on.
    calls.push_back([store, rows, i, id] { return renewOne(store, rows, i, id); });
  }
  co_await runAtMost(JobPhotoSection::kRenewalsAtOnce, std::move(calls));
}

// Renews links store by store, first trying to restore a saved session where the store is not
// signed in. Google Photos and OneDrive are skipped if that does not help, while Drive rows are
// tried whenever Google sign-in is configured. Rows of other stores pass through unchanged. An
// exception from restoring a session is not caught here and ends in load()'s handler.
base::Future<void> renewLinks(SharedRows rows) {
  const bool google = AppConfig::isGoogleOAuthConfigured();
  auto& photos = photoStorageProviderFor(Type::googlePhotos);
  if (!photos.isAuthenticated() && google) (void)co_await photos.restoreSession();
  if (photos.isAuthenticated()) co_await renewStore(Type::googlePhotos, rows, false);
  auto& oneDrive = photoStorageProviderFor(Type::oneDrive);
  if (!oneDrive.isAuthenticated()) (void)co_await oneDrive.restoreSession();
  if (oneDrive.isAuthenticated()) co_await renewStore(Type::oneDrive, rows, false);
  if (google) {
    auto& drive = photoStorageProviderFor(Type::googleDrive);
    if (!drive.isAuthenticated()) (void)co_await drive.restoreSession();
    co_await renewStore(Type::googleDrive, rows, true);
  }
}

// Goes by the last extension, whatever its case: "roof.v2.PNG" gives "PNG", then "png", then
// image/png. A name without a dot or with another extension is sent as image/jpeg.
std::string mimeTypeFor(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  std::string ext = dot == std::string::npos ? "" : fileName.substr(dot + 1);
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which a plain char can have outside ASCII.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext == "png") return "image/png";
  return "image/jpeg";
}

// One set of hooks for the process, created on first use. Code here and forTesting() get the same
// object, so a hook set by a test takes effect on the next call.
JobPhotoSectionHooks& hooks() {
  static JobPhotoSectionHooks h;
  return h;
}

// A hook, when set, replaces the whole pick. Otherwise the service runs it and is given a way to
// open its page through the URL launcher.
base::Future<std::vector<PickedGooglePhoto>> pickFromGooglePhotos() {
  if (hooks().pickGooglePhotos) return hooks().pickGooglePhotos();
  return GooglePhotosService::instance().pickFromLibrary(
      [](std::string uri) { return plugins::launchUrl(std::move(uri)); });
}

// State of the photo card. Its fields change through load() and the action coroutines; build()
// reads them together with the shared services for roles, the chosen store and the organization's
// settings.
class JobPhotoSectionState : public State<JobPhotoSection> {
 public:
  void initState() override { (void)load(); }

  void didUpdateWidget(const JobPhotoSection& old) override {
    // Other changed props, such as the title, need no new read. A new id or code means another
    // job, so the old photos and the old backend id are dropped at once; keeping them would show,
    // or upload to, the previous job while the new one loads.
    if (old.props.jobId != props().jobId || old.props.jobCode != props().jobCode) {
      setRows({});
      backendJobId_.reset();
      loading_ = true;
      (void)load();
    }
  }

  Widget build(BuildContext& context) override {
    const auto& l10n = AppLocalizations::of(context);
    const auto& theme = WexloomTheme::of(context);
    // Without the right to view, the card shrinks to one line: no strips, no store line and no
    // buttons.
    if (!RoleAccessService::instance().canViewJobPhotos())
      return card(Text(l10n.photoNoAccess(),
                       {.key = ValueKey("job-photos-no-access"), .style = theme.bodyMedium()}));
    std::vector<Widget> children = {header(context), SizedBox({.height = 4}), storeLine(context),
                                    SizedBox({.height = 4}), driveNote(context)};
    // The load is over and found no backend job. Photos cannot be attached yet, so the card
    // explains this and offers the sync that creates the link.
    if (!loading_ && !backendJobId_) {
      children.push_back(SizedBox({.height = 8}));
      children.push_back(Text(l10n.localJobSyncPhotosHint(),
                              {.key = ValueKey("job-photos-local-hint"),
                               .style = theme.bodySmall().merge({.color = theme.error()})}));
      children.push_back(
          Align({.alignment = Alignments::centerLeft, .child = syncButton(context)}));
    }
    children.push_back(SizedBox({.height = 12}));
    children.push_back(body(context));
    return card(Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .children = std::move(children)}));
  }

 private:
  const JobPhotoSectionProps& props() const { return widget().props; }

  // Read from the role service at each call, so a changed role counts from the next build or
  // action on.
  static bool canEdit() { return RoleAccessService::instance().canEdit(AppArea::jobPhotos); }
  static bool isAdmin() { return AuthService::instance().canManageOrganization(); }

  Widget card(Widget child) {
    return Card({.key = ValueKey("job-photos-card"),
                 .child = Padding({.padding = EdgeInsets::all(16), .child = std::move(child)})});
  }

  // ---- loading ----------------------------------------------------------------------------

  Task<> load() {
    // Takes a number for this run. If the card moves to another job while run 1 waits, run 2
    // raises the counter to 2; run 1 then sees 1 != 2 after its wait and leaves without touching
    // the state.
    const int generation = ++loadGeneration_;
    try {
      co_await JobAttachmentService::instance().loadPreferredProvider();
      co_await ImmichConfigService::instance().loadConfig();
      // An id given by the host wins. The job code is looked up only when there is none, and a
      // code of spaces counts as missing.
      std::optional<std::int64_t> id = props().jobId;
      const std::string code = trimmedText(props().jobCode);
      if (!id && !code.empty())
        id = co_await JobIdResolver::instance().supabaseJobIdFromLocalJobId(code);
      if (generation != loadGeneration_) co_return;
      // A job that exists only locally is a normal case, not an error: loading ends with no
      // backend id, and build() then shows the sync hint.
      if (!id) {
        setState([&] {
          backendJobId_.reset();
          loading_ = false;
          loadError_.reset();
        });
        co_return;
      }
      auto read = co_await JobAttachmentService::instance().getAttachmentsForJob(*id);
      // Renewal runs on a shared copy, so the card keeps showing its current rows until the whole
      // set is ready and can be swapped in by one setState.
      auto rows = std::make_shared<std::vector<supabase::Row>>(read.begin(), read.end());
      co_await renewLinks(rows);
      // A later load (another job, or a newer read of this one) owns the panel now.
      if (generation != loadGeneration_) co_return;
      setState([&] {
        // Rows and id are set together, so an upload started from this view belongs to the job
        // whose photos are on screen.
        setRows(std::move(*rows));
        backendJobId_ = id;
        loading_ = false;
        loadError_.reset();
      });
    } catch (...) {
      // Failures end here and are not thrown on. A caller that awaits load() therefore has to look
      // at the state, as syncJobToCloud() does with backendJobId_, since its own catch will not
      // see them.
      const auto error = errorText(std::current_exception());
      base::debugConsole("JobPhotoSection._load: " + error);
      // A failed run that has been overtaken must not put its error over the newer run's result.
      if (generation != loadGeneration_) co_return;
      setState([&] {
        loading_ = false;
        loadError_ = error;
      });
    }
  }

  // ---- header, store line, notes ----------------------------------------------------------

  Widget header(BuildContext& context) {
    const auto& l10n = AppLocalizations::of(context);
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> row = {
        Expanded({.child = Text(l10n.jobPhotos(), {.style = theme.titleMedium()})})};
    // The spinner takes the place of the add menu, so no second upload can be started from here
    // while one runs. A viewer without edit rights, or a read-only card, gets just the title.
    if (uploading_) {
      row.push_back(SizedBox({.key = ValueKey("job-photos-uploading"),
                              .width = 20,
                              .height = 20,
                              .child = CircularProgressIndicator({.strokeWidth = 2})}));
    } else if (canEdit() && !props().readOnly) {
      // The stage is chosen before the source: picking one opens the sheet in showPickOptions()
      // with that stage.
      row.push_back(PopupMenuButton(TypedPopupMenuButtonProps<JobPhotoStage>{
          .key = ValueKey("job-photos-add"),
          .itemBuilder =
              [](BuildContext& c) {
                const auto& t = WexloomTheme::of(c);
                std::vector<MenuItem<JobPhotoStage>> items;
                for (auto stage :
                     {JobPhotoStage::before, JobPhotoStage::after, JobPhotoStage::general})
                  items.push_back(
                      {stage, Column({.key = ValueKey("job-photos-stage-" +
                                                      std::string(jobPhotoStageName(stage))),
                                      .crossAxisAlignment = CrossAxisAlignment::start,
                                      .mainAxisSize = MainAxisSize::min,
                                      .children = {Text(std::string(jobPhotoStageLabel(stage))),
                                                   Text(std::string(jobPhotoStageHint(stage)),
                                                        {.style = t.bodySmall().merge(
                                                             {.color = t.secondaryText()})})}})});
                return items;
              },
          .onSelected = [this](const JobPhotoStage& stage) { (void)showPickOptions(stage); },
          .tooltip = l10n.addPhoto(),
          .icon = Icon(kAddAPhoto)}));
    }
    return Row({.children = std::move(row)});
  }

  // Builds the line that names the current store, the connected account and the photo folder.
  // Store and account are read from the services on each build, which is why the connect actions
  // finish with an empty setState.
  Widget storeLine(BuildContext& context) {
    const auto& l10n = AppLocalizations::of(context);
    const auto& theme = WexloomTheme::of(context);
    const Type current = JobAttachmentService::instance().preferredProvider();
    std::vector<std::string> parts;
    std::string stored = "Stored in: " + std::string(photoStorageProviderDisplayName(current));
    if (photoStorageProviderShowsBeta(current)) stored += " · " + l10n.betaLabel();
    parts.push_back(stored);
    const auto settings = OrgPhotoStorageService::instance().settings();
    if (settings && settings->isGoogleDriveConnected())
      parts.push_back(settings->googleDriveAccountEmail.value_or(""));
    if (!folderPath_.empty()) parts.push_back(l10n.photoFolderLabel() + ": " + folderPath_);
    const bool admin = isAdmin();
    if (admin) parts.push_back("(tap to change)");
    Widget line = Text(joinNonEmpty(parts, " · "),
                       {.key = ValueKey("job-photos-store-line"),
                        .style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    std::function<void()> onTap;
    // Left empty for everyone else, so a tap on the line does nothing for them.
    if (admin && !props().readOnly) onTap = [this] { (void)showProviderPicker(); };
    return GestureDetector({.key = ValueKey("job-photos-store-tap"),
                            .onTap = std::move(onTap),
                            .child = std::move(line)});
  }

  // Three cases: a connected company Drive gets an explanation, an unconnected one gets a connect
  // button for an admin, and everyone else is told that an admin has to do it.
  Widget driveNote(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto style = theme.bodySmall().merge({.color = theme.secondaryText()});
    const auto settings = OrgPhotoStorageService::instance().settings();
    if (settings && settings->isGoogleDriveConnected())
      return Text(
          "New photos go into the company Google Drive folder and are shared through "
          "Baltrune.",
          {.key = ValueKey("job-photos-drive-note"), .style = style});
    if (isAdmin())
      return Align({.alignment = Alignments::centerLeft,
                    .child = TextButton({.key = ValueKey("job-photos-connect-drive"),
                                         .onPressed = [this] { (void)connectDrive(); },
                                         .child = Text("Connect the company Google account")})});
    return Text(
        "An admin connects the company Google account once. After that, photos added "
        "here go into the shared Drive folder.",
        {.key = ValueKey("job-photos-drive-note"), .style = style});
  }

  Widget syncButton(BuildContext& context) {
    const auto& l10n = AppLocalizations::of(context);
    // This variant has no onPressed, so the button cannot be pressed again during a sync;
    // syncJobToCloud() checks the same flag for itself.
    if (syncing_)
      return TextButton(
          {.key = ValueKey("job-photos-sync"),
           .child =
               Row({.mainAxisSize = MainAxisSize::min,
                    .children = {SizedBox({.width = 14,
                                           .height = 14,
                                           .child = CircularProgressIndicator({.strokeWidth = 2})}),
                                 SizedBox({.width = 8}), Text(l10n.syncing())}})});
    return TextButton(
        {.key = ValueKey("job-photos-sync"),
         .onPressed = [this] { (void)syncJobToCloud(); },
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .children = {Icon(kCloudUpload, {.size = 18}), SizedBox({.width = 8}),
                                    Text(l10n.syncJobToCloud())}})});
  }

  // ---- body, strips, tiles ----------------------------------------------------------------

  Widget body(BuildContext& context) {
    const auto& l10n = AppLocalizations::of(context);
    const auto& theme = WexloomTheme::of(context);
    // The order of these checks matters. Loading comes first, so an error left from an earlier try
    // is not shown during a new one, and an error comes before the empty text, so a failed read is
    // not presented as "no photos".
    if (loading_)
      return Center(SizedBox({.key = ValueKey("job-photos-loading"),
                              .width = 24,
                              .height = 24,
                              .child = CircularProgressIndicator({.strokeWidth = 2})}));
    if (loadError_)
      return Column(
          {.crossAxisAlignment = CrossAxisAlignment::start,
           .mainAxisSize = MainAxisSize::min,
           .children = {
               Text(*loadError_, {.key = ValueKey("job-photos-error"),
                                  .style = theme.bodySmall().merge({.color = theme.error()})}),
               TextButton({.key = ValueKey("job-photos-retry"),
                           .onPressed =
                               [this] {
                                 // load() does not raise loading_ itself, so Retry does it to show
                                 // the spinner. Reloads after an upload or a rename leave it
                                 // alone, and the old strips stay visible until the new rows
                                 // arrive.
                                 setState([this] {
                                   loading_ = true;
                                   loadError_.reset();
                                 });
                                 (void)load();
                               },
                           .child = Text("Retry")})}});
    if (rows_.empty())
      return Text(l10n.noPhotosYet(),
                  {.key = ValueKey("job-photos-empty"),
                   .style = theme.bodyMedium().merge({.color = theme.secondaryText()})});
    return galleries(context);
  }

  // The strips by stage and the folder line, worked out once per read rather than per frame.
  void setRows(std::vector<supabase::Row> rows) {
    // The fields below are derived from rows_, so they are rebuilt here and rows_ must not be
    // assigned anywhere else. Dropping galleries_ is what makes the next build use the new rows.
    rows_ = std::move(rows);
    galleries_.reset();
    strips_.clear();
    folderPath_.clear();
    // The folder line shows the first path found: with paths "", "Lee/Boiler" and "Lee/Roof" it is
    // "Lee/Boiler". With none it stays empty, and storeLine() leaves the folder out.
    for (const auto& row : rows_) {
      folderPath_ = text(row, "folder_path");
      if (!folderPath_.empty()) break;
    }
    const auto grouping = JobPhotoGrouping::of(rows_);
    // Without any before or after photo, headings would add nothing, so all rows go into one strip
    // without a stage. buildGalleries() relies on such a strip being the only one.
    if (grouping.before.empty() && grouping.after.empty()) {
      strips_.push_back({std::nullopt, std::make_shared<const std::vector<supabase::Row>>(rows_)});
      return;
    }
    // Sets the order on the page: general photos first, then before, then after. The pointers lead
    // into grouping, which outlives the loop.
    const std::pair<JobPhotoStage, const std::vector<StagedJobPhoto>*> stages[] = {
        {JobPhotoStage::general, &grouping.other},
        {JobPhotoStage::before, &grouping.before},
        {JobPhotoStage::after, &grouping.after}};
    for (const auto& [stage, photos] : stages) {
      // A stage without photos gets neither a heading nor an empty strip.
      if (photos->empty()) continue;
      auto list = std::make_shared<std::vector<supabase::Row>>();
      for (const auto& p : *photos) list->push_back(p.row);
      strips_.push_back({stage, std::move(list)});
    }
  }

  // The same strips widget until the rows or the theme change, so a frame that only lays out
  // again (a resize, a redraw of the page above) does not build hundreds of tiles anew.
  Widget galleries(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // The cache is checked against the brightness alone, and setRows() clears it when the rows
    // change. Anything else a tile comes to depend on must also clear galleries_, or the tiles
    // keep showing the old value.
    if (galleries_ && galleries_->first == theme.brightness()) return galleries_->second;
    galleries_.emplace(theme.brightness(), buildGalleries(context));
    return galleries_->second;
  }

  Widget buildGalleries(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Past this line every strip has a stage, so reading *stage below is valid.
    if (strips_.size() == 1 && !strips_[0].first) return strip("all", strips_[0].second);
    std::vector<Widget> sections;
    for (const auto& [stage, rows] : strips_) {
      // The gap goes before every section but the first, so the column neither starts nor ends
      // with one.
      if (!sections.empty()) sections.push_back(SizedBox({.height = 12}));
      const std::string name(jobPhotoStageName(*stage));
      sections.push_back(
          Text(std::string(jobPhotoStageLabel(*stage)),
               {.key = ValueKey("job-photos-heading-" + name), .style = theme.titleSmall()}));
      sections.push_back(SizedBox({.height = 6}));
      sections.push_back(strip(name, rows));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = std::move(sections)});
  }

  // A lazy list: a job with hundreds of photos builds only the tiles in view.
  Widget strip(const std::string& name, std::shared_ptr<const std::vector<supabase::Row>> shared) {
    // The item builder holds its own share of the list. If setRows() replaces the strips while
    // this widget is still in the tree, its tiles can still read their rows, and count still
    // matches.
    const int count = static_cast<int>(shared->size());
    // The list scrolls sideways and so needs a fixed height: an 88 high picture plus 20 for the
    // caption gives 108. The item extent of 88 + 8 = 96 has to match the tile width plus the right
    // padding that tile() adds.
    return SizedBox({.height = JobPhotoSection::kTileSide + kCaptionHeight,
                     .child = ListViewBuilder({.key = ValueKey("job-photos-strip-" + name),
                                               .scrollDirection = Axis::horizontal,
                                               .itemCount = count,
                                               .itemBuilder =
                                                   [this, shared](BuildContext& c, int i) {
                                                     return tile(
                                                         c, (*shared)[static_cast<std::size_t>(i)]);
                                                   },
                                               .itemExtent = JobPhotoSection::kTileSide + 8})});
  }

  // Draws the picture and, if there is one, its caption. Tap and long press open the same sheet,
  // and each handler keeps its own copy of the row, so it does not depend on the list after a
  // reload.
  Widget tile(BuildContext& context, const supabase::Row& row) {
    const auto& theme = WexloomTheme::of(context);
    const double side = JobPhotoSection::kTileSide;
    std::vector<Widget> column = {
        ClipRRect({.borderRadius = BorderRadius::circular(8),
                   .child = Container({.color = theme.primaryBackground(),
                                       .width = side,
                                       .height = side,
                                       .child = thumbnail(context, row, false)})})};
    const auto caption = trimmedColumn(row, "caption");
    // Limited to one line with an ellipsis, because the strip has a fixed height and a wrapped
    // caption would not fit.
    if (!caption.empty())
      column.push_back(SizedBox({.width = side,
                                 .child = Text(caption, {.style = theme.bodySmall(),
                                                         .maxLines = 1,
                                                         .overflow = TextOverflow::ellipsis,
                                                         .softWrap = false})}));
    const std::string id = text(row, "id");
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 8, 0),
         .child = GestureDetector({.key = ValueKey("job-photo-" + id),
                                   .onTap = [this, row] { (void)showAttachmentActions(row); },
                                   .onLongPress = [this, row] { (void)showAttachmentActions(row); },
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = std::move(column)})})});
  }

  // The picture of a row: in a tile (cover, 88 × 88) or in the viewer (contain, full size).
  static Widget thumbnail(BuildContext& context, const supabase::Row& row, bool full) {
    // Cases are tried in order: a link to the Apple photo library gets a symbol instead of a
    // picture, Immich and Drive photos go through their own image widgets by file id, and
    // everything else is loaded from its link. An Immich or Drive row without a file id falls
    // through to the link as well.
    const std::string url = text(row, "file_url");
    const std::string provider = text(row, "storage_provider");
    const std::string externalId = trimmedColumn(row, "external_file_id");
    // No side means no fixed size, which leaves the viewer's picture to the limits of the dialog
    // around it.
    const std::optional<double> side =
        full ? std::nullopt : std::optional<double>(JobPhotoSection::kTileSide);
    const BoxFit fit = full ? BoxFit::contain : BoxFit::cover;
    const Color muted = Theme::of(context).disabledColor;
    if (url.rfind("apple-photos://", 0) == 0)
      return Center(Column(
          {.mainAxisSize = MainAxisSize::min,
           .children = {Icon(FontAwesome::apple, {.size = 24, .color = muted}), Text("Photos")}}));
    if (provider == "immich" && !externalId.empty())
      return make<ImmichNetworkImage>(
          externalId, ImmichNetworkImage::Options{
                          .useOriginal = full, .fit = fit, .width = side, .height = side});
    if (provider == "google_drive" && !externalId.empty())
      return make<GoogleDriveNetworkImage>(
          GoogleDriveNetworkImageProps{.fileId = externalId,
                                       .fileUrl = url,
                                       .fit = fit,
                                       .width = side,
                                       .height = side,
                                       .interactive = full,
                                       .iconSize = full ? 48.0 : 24.0});
    const IconData failed = full ? kBrokenImage : Icons::image;
    // Without a link there is nothing to request: the viewer shows an empty box, and a tile shows
    // an image symbol so that it can still be seen and tapped.
    if (url.empty()) {
      if (full) return SizedBoxShrink();
      return Center(Icon(Icons::image, {.key = ValueKey("job-photo-no-image"), .color = muted}));
    }
    return ImageNetwork(
        url,
        {.width = side, .height = side, .fit = fit, .errorBuilder = [failed, muted](BuildContext&) {
           return Center(Icon(failed, {.color = muted}));
         }});
  }

  // ---- messages ---------------------------------------------------------------------------

  void message(const std::string& text, bool error = false) {
    // Messages are often sent after a wait, when the card may have left the page; its context must
    // not be used then, so the message is dropped.
    if (!mounted()) return;
    // Not waited for, so the action goes on while the bar is showing. It also lets catch blocks
    // report errors, where C++ does not allow a co_await.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text),
                  .backgroundColor = error ? std::optional<Color>(kErrorRed) : std::nullopt})));
  }
  void error(const std::string& text) { message(text, true); }

  // ---- viewer -----------------------------------------------------------------------------

  Task<> openViewer(supabase::Row row) {
    // The builder captures the row by value and calls the static thumbnail(), so the dialog uses
    // nothing of the card's state. Closing pops by way of the dialog's own context.
    co_await showDialog<bool>(
        context(), {.builder = [row](BuildContext& c) {
          BuildContext* ctx = &c;
          const auto& theme = WexloomTheme::of(c);
          // The height limit keeps a tall picture from pushing the caption out of the dialog.
          std::vector<Widget> children = {ConstrainedBox(
              {.constraints = BoxConstraints{.maxHeight = 420}, .child = thumbnail(c, row, true)})};
          const auto caption = trimmedColumn(row, "caption");
          if (!caption.empty()) {
            children.push_back(SizedBox({.height = 12}));
            children.push_back(Text(caption, {.key = ValueKey("job-photo-viewer-caption"),
                                              .style = theme.bodyMedium()}));
          }
          // A long caption scrolls; "Done" stays in reach.
          return AlertDialog(
              {.key = ValueKey("job-photo-viewer"),
               .content =
                   Column({.mainAxisSize = MainAxisSize::min, .children = std::move(children)}),
               .actions = {TextButton({.key = ValueKey("job-photo-viewer-done"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx); },
                                       .child = Text(AppLocalizations::of(c).done())})},
               .maxContentHeightFactor = 0.7});
        }});
  }

  // ---- adding photos ----------------------------------------------------------------------

  Task<> showPickOptions(JobPhotoStage stage) {
    // Both rights are read once, before the sheet opens, so its entries stay the same while it is
    // up.
    const bool edit = canEdit();
    const bool admin = isAdmin();
    auto choice = co_await showModalBottomSheet<std::string>(
        context(), {.builder = [stage, edit, admin](BuildContext& c) {
          BuildContext* ctx = &c;
          const auto& l10n = AppLocalizations::of(c);
          std::vector<Widget> rows;
          // Each entry closes the sheet with its key as the result, and the branches after the
          // await compare against these same words; a new entry needs a change in both places.
          auto entry = [&](const std::string& key, IconData icon, const std::string& label) {
            rows.push_back(ListTile({.key = ValueKey("job-photos-pick-" + key),
                                     .leading = Icon(icon),
                                     .title = Text(label),
                                     .onTap = [ctx, key] { Navigator::pop(*ctx, key); }}));
          };
          // A disabled line that serves as a heading and reminds the user which stage was chosen;
          // general photos need no such reminder.
          if (stage != JobPhotoStage::general)
            rows.push_back(ListTile({.key = ValueKey("job-photos-pick-stage"),
                                     .title = Text(std::string(jobPhotoStageLabel(stage)) + " · " +
                                                   std::string(jobPhotoStageHint(stage))),
                                     .dense = true,
                                     .enabled = false}));
          if (edit) {
            entry("camera", kPhotoCamera, "Take Photo");
            entry("gallery", kPhotoLibrary, "Choose from Gallery");
            entry("google-photos", kPhotoLibrary, l10n.chooseFromGooglePhotos());
          }
          if (admin) entry("provider", kCloud, "Change Storage Provider");
          if (!edit) entry("view-only", Icons::lock, l10n.photoViewOnly());
          return Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
        }});
    // The sheet was closed without a choice. The "view-only" entry does return its key, but no
    // branch below matches it, so it simply closes the sheet.
    if (!choice) co_return;
    if (*choice == "camera" || *choice == "gallery")
      co_await pickAndUpload(*choice == "camera", stage);
    else if (*choice == "google-photos")
      co_await importFromGooglePhotos();
    else if (*choice == "provider")
      co_await showProviderPicker();
  }

  Task<> pickAndUpload(bool camera, JobPhotoStage stage) {
    const auto& l10n = AppLocalizations::of(context());
    // Rights and job are checked again at the point of use, because the sheet was open in between
    // and either may have changed.
    if (!canEdit()) {
      error(l10n.photoViewOnly());
      co_return;
    }
    if (!backendJobId_) {
      error(kSaveJobFirst);
      co_return;
    }
    const Type current = JobAttachmentService::instance().preferredProvider();
    // For Drive, set-up and sign-in are settled before the picker opens, so the user does not
    // choose a picture that cannot be sent. An empty blocker text still blocks and gets the
    // general wording.
    if (current == Type::googleDrive) {
      auto& drive = photoStorageProviderFor(Type::googleDrive);
      if (auto blocker = drive.configurationBlocker()) {
        error(blocker->empty() ? "Google Drive is not configured." : *blocker);
        co_return;
      }
      if (!drive.isAuthenticated() && !(co_await drive.authenticate())) {
        error(
            "Sign in with the Google account your admin shared the photo folder with, or ask "
            "an admin to connect Drive in Settings.");
        co_return;
      }
    }
    std::optional<images::EncodedImage> picked;
    try {
      // The picture is limited to 2560 on its longer side and JPEG quality 85 at this step, ahead
      // of the upload.
      picked = co_await images::pickImage({.title = camera ? "Take Photo" : "Choose from Gallery",
                                           .maxSide = 2560,
                                           .jpegQuality = 85});
    } catch (...) {
      error("Error: " + errorText(std::current_exception()));
      co_return;
    }
    // A cancelled pick ends quietly, before uploading_ is set, so there is nothing to undo.
    if (!picked) co_return;
    setState([this] { uploading_ = true; });
    try {
      const auto folder = co_await folderInfo();
      const std::int64_t jobId = *backendJobId_;
      auto url = co_await JobAttachmentService::instance().uploadJobPhoto(
          {.clientName = folder.clientFolderName,
           .fileBytes = std::move(picked->bytes),
           .fileName = picked->fileName,
           .jobCode = folder.jobCode,
           .jobId = jobId,
           .jobTitle = folder.folderTitle,
           .jobStartDate = folder.folderDate,
           .mimeType = mimeTypeFor(picked->fileName),
           .organizationId = AuthService::instance().currentOrganizationId(),
           .stage = stage,
           .userId = JobIdResolver::instance().currentUserId()});
      // The service reports a refused upload by returning no link, and a thrown error goes to the
      // handler below, so both ways have to be dealt with.
      if (!url) {
        error("Upload failed. Check storage provider in Settings.");
      } else {
        // Reloads before the message, so the new photo is normally in its strip when the user
        // reads that it was saved.
        co_await load();
        if (stage == JobPhotoStage::general) {
          message("Photo saved to " + std::string(photoStorageProviderKey(
                                          JobAttachmentService::instance().preferredProvider())));
        } else {
          std::string label(jobPhotoStageLabel(stage));
          // Lower-cases the label for use inside the sentence: a label "Before" would read: Saved
          // as a "before" photo.
          std::transform(label.begin(), label.end(), label.begin(),
                         [](unsigned char c) { return std::tolower(c); });
          message("Saved as a \"" + label + "\" photo.");
        }
      }
    } catch (...) {
      error("Error: " + errorText(std::current_exception()));
    }
    // Stands after the try block so that success, refusal and exception all pass through it. A
    // return added between raising and clearing the flag would leave the spinner in place of the
    // add menu.
    setState([this] { uploading_ = false; });
  }

  // Works out the names used for the photo's folder. With a job code the resolver looks them up;
  // without one the card's own props are used, with "EST", "Unknown Client" and "Estimate" filling
  // the gaps and today as the date. Blank text counts as missing, so a client of spaces becomes
  // "Unknown Client".
  base::Future<JobPhotoFolderInfo> folderInfo() {
    const std::string code = trimmedText(props().jobCode);
    if (!code.empty()) return JobIdResolver::instance().photoFolderInfo(props().title, code);
    const std::string client = trimmedText(props().clientName);
    const std::string title = trimmedText(props().title);
    return base::Future<JobPhotoFolderInfo>::ready(
        {.clientFolderName = client.empty() ? "Unknown Client" : client,
         .jobCode = "EST",
         .folderTitle = title.empty() ? "Estimate" : title,
         .folderDate = base::DateTime::now()});
  }

  Task<> importFromGooglePhotos() {
    // No message is needed here: the sheet offers this entry only to users who may edit.
    if (!canEdit()) co_return;
    if (!backendJobId_) {
      error(kSaveJobFirst);
      co_return;
    }
    auto& photos = photoStorageProviderFor(Type::googlePhotos);
    // Checked before signing in, as there is no sign-in to start without the configuration. The
    // store's own explanation is used if it has one that is not empty.
    if (!AppConfig::isGoogleOAuthConfigured()) {
      const auto blocker = photos.configurationBlocker();
      error(blocker && !blocker->empty() ? *blocker : "Google Photos is not configured.");
      co_return;
    }
    if (!photos.isAuthenticated() && !(co_await photos.authenticate())) {
      error("Sign in to Google Photos was cancelled.");
      co_return;
    }
    // Set before the pick, unlike in pickAndUpload(), so the add menu is gone while the user
    // chooses photos elsewhere.
    setState([this] { uploading_ = true; });
    try {
      auto picked = co_await pickFromGooglePhotos();
      // An empty pick is a plain notice, not an error, and the rows are not read again.
      if (picked.empty()) {
        message("No Google Photos were selected.");
      } else {
        const auto folder = co_await folderInfo();
        // Copied once before the loop, so that every picture of this batch goes to the same job
        // even if the card switches to another one between two uploads.
        const std::int64_t jobId = *backendJobId_;
        int stored = 0;
        // Uploads run one after the other. A picture the service refuses is left out of the count
        // and the rest still go: 5 picked with 2 refused ends as "Imported 3 photo(s) from Google
        // Photos."
        for (auto& photo : picked) {
          auto url = co_await JobAttachmentService::instance().uploadJobPhoto(
              {.clientName = folder.clientFolderName,
               .fileBytes = std::move(photo.bytes),
               .fileName = photo.filename,
               .jobCode = folder.jobCode,
               .jobId = jobId,
               .jobTitle = folder.folderTitle,
               .jobStartDate = folder.folderDate,
               .mimeType = photo.mimeType,
               .organizationId = AuthService::instance().currentOrganizationId(),
               .userId = JobIdResolver::instance().currentUserId()});
          if (url) ++stored;
        }
        // One reload for the whole batch, not one per picture.
        co_await load();
        if (stored == 0)
          error("Could not import the selected photos.");
        else
          message("Imported " + std::to_string(stored) + " photo(s) from Google Photos.");
      }
    } catch (...) {
      error("Google Photos import failed: " + errorText(std::current_exception()));
    }
    setState([this] { uploading_ = false; });
  }

  // ---- the store, the connection, the sync -------------------------------------------------

  Task<> showProviderPicker() {
    // Repeats the admin check although the ways in already make it, and says who can make the
    // choice.
    if (!isAdmin()) {
      message("An admin chooses the shared photo store in Settings.");
      co_return;
    }
    const Type current = JobAttachmentService::instance().preferredProvider();
    auto chosen = co_await showModalBottomSheet<std::string>(
        context(), {.builder = [current](BuildContext& c) {
          BuildContext* ctx = &c;
          const auto& theme = WexloomTheme::of(c);
          const auto& l10n = AppLocalizations::of(c);
          std::vector<Widget> rows = {
              Padding({.padding = EdgeInsets::all(16),
                       .child = Text("Photo Storage Provider", {.style = theme.titleMedium()})})};
          // Each row closes the sheet with the store's key, which is turned back into a type after
          // the await. The store in use is marked with a check.
          for (Type type : JobAttachmentService::availableProviderTypes()) {
            const std::string key(photoStorageProviderKey(type));
            std::vector<Widget> title = {Text(std::string(photoStorageProviderDisplayName(type)))};
            if (photoStorageProviderShowsBeta(type)) {
              title.push_back(SizedBox({.width = 8}));
              title.push_back(Text(l10n.betaLabel(), {.style = theme.labelSmall().merge(
                                                          {.color = theme.warning()})}));
            }
            rows.push_back(ListTile(
                {.key = ValueKey("job-photos-provider-" + key),
                 .leading = Icon(providerIcon(type)),
                 .title = Row({.children = std::move(title)}),
                 .trailing = type == current ? Icon(Icons::check,
                                                    {.key = ValueKey("job-photos-provider-current"),
                                                     .color = theme.primary()})
                                             : Widget(),
                 .onTap = [ctx, key] { Navigator::pop(*ctx, key); }}));
          }
          return Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
        }});
    if (!chosen) co_return;
    // Choosing a store does not set it here; it opens that store's connect page. The preference is
    // read again on return, since the page may have changed it.
    co_await Router::of(context()).push(connectRoute(photoStorageProviderTypeFromString(*chosen)));
    co_await JobAttachmentService::instance().loadPreferredProvider();
    // Empty because no field of this state changed: the new store lives in the service, and the
    // rebuild makes storeLine() read it.
    setState([] {});
  }

  // The connect page can change both the organization's settings and the preferred store, so both
  // are loaded again before the rebuild updates the store line and the note.
  Task<> connectDrive() {
    co_await Router::of(context()).push("/google-drive-connect");
    (void)co_await OrgPhotoStorageService::instance().load();
    co_await JobAttachmentService::instance().loadPreferredProvider();
    setState([] {});
  }

  Task<> syncJobToCloud() {
    const std::string code = trimmedText(props().jobCode);
    // The push finds the local job by its code, so without one there is nothing to send.
    if (code.empty()) {
      error("Save this estimate first so photos can link to a job folder.");
      co_return;
    }
    // A second call during a running sync returns without a message; the button already shows the
    // progress.
    if (syncing_) co_return;
    if (!WxAppState::instance().isOnline) {
      error("Go online to sync this job.");
      co_return;
    }
    setState([this] { syncing_ = true; });
    try {
      co_await JobCloudSync::pushLocalJobByBusinessId(co_await SyncContext::current(), code);
      // load() looks up the backend id for the code again. As it keeps its own failures to itself,
      // whether backendJobId_ is set afterwards decides which message is shown.
      co_await load();
      if (!backendJobId_)
        error("Synced, but the cloud job id is still missing. Check Debug Logs.");
      else
        message("Job linked to cloud — you can add photos now.");
    } catch (...) {
      error("Cloud sync failed: " + JobCloudSync::userFacingSyncError(std::current_exception()));
    }
    // Reached after success and failure alike, so the button can be used again.
    setState([this] { syncing_ = false; });
  }

  // ---- one photo --------------------------------------------------------------------------

  Task<> showAttachmentActions(supabase::Row row) {
    const auto& l10n = AppLocalizations::of(context());
    const bool organize = RoleAccessService::instance().canOrganizeJobPhotos();
    const std::string provider = text(row, "storage_provider");
    const std::string folderId = text(row, "drive_folder_id");
    const std::string externalId = text(row, "external_file_id");
    const auto immichServer = ImmichConfigService::instance().serverUrl();
    struct Entry {
      std::string key;
      IconData icon;
      std::string label;
      std::optional<Color> colour;
    };
    std::vector<Entry> entries;
    if (!text(row, "file_url").empty()) entries.push_back({"view", Icons::image, "View photo", {}});
    // Opening Drive or OneDrive needs a folder id, because both end up at a folder address,
    // OneDrive at least as its fallback.
    if (provider == "google_drive" && !folderId.empty())
      entries.push_back({"drive", Icons::open_in_new, l10n.openInDrive(), {}});
    if (provider == "immich" && immichServer && !immichServer->empty())
      entries.push_back({"immich", Icons::open_in_new, "Open Immich", {}});
    if (provider == "onedrive" && !folderId.empty())
      entries.push_back({"onedrive", Icons::open_in_new, "Open in OneDrive", {}});
    // Renaming, deleting and changing visibility need the organize right. Others get a line saying
    // whom to ask; choosing it only closes the sheet, since no branch handles "ask".
    if (organize) {
      const bool visible = visibleToCustomer(row);
      entries.push_back({"visibility",
                         visible ? Icons::visibility : Icons::visibility_off,
                         visible ? "Hide from customer portal" : "Show in customer portal",
                         {}});
      entries.push_back({"rename", Icons::edit, l10n.renamePhoto(), {}});
      entries.push_back({"delete", kDelete, l10n.deletePhoto(), kErrorRed});
    } else if (!externalId.empty()) {
      entries.push_back({"ask", Icons::lock, "Ask an admin to grant Organize job photos", {}});
    }
    // The entries are copied into the builder, so the sheet can be rebuilt without this function's
    // locals.
    auto choice = co_await showModalBottomSheet<std::string>(
        context(), {.builder = [entries](BuildContext& c) {
          BuildContext* ctx = &c;
          std::vector<Widget> rows;
          for (const auto& e : entries)
            rows.push_back(ListTile({.key = ValueKey("job-photo-action-" + e.key),
                                     .leading = Icon(e.icon, {.color = e.colour}),
                                     .title = Text(e.label),
                                     .onTap = [ctx, key = e.key] { Navigator::pop(*ctx, key); }}));
          return Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
        }});
    if (!choice) co_return;
    const std::string& action = *choice;
    if (action == "view") {
      co_await openViewer(row);
    } else if (action == "drive") {
      co_await open(GoogleDriveService::folderUrl(folderId));
    } else if (action == "immich") {
      // The server address is known to be present, because the entry is added only with a
      // non-empty one. Without a folder id the photo itself is opened under /photos/, otherwise
      // its album under /albums/.
      co_await open(*immichServer +
                    (folderId.empty() ? "/photos/" + externalId : "/albums/" + folderId));
    } else if (action == "onedrive") {
      std::optional<std::string> url;
      // Prefers the page of the file itself and falls back to the folder when there is no file id
      // or no address comes back for it.
      if (!externalId.empty()) url = co_await OneDriveService::instance().resolveWebUrl(externalId);
      co_await open(url && !url->empty() ? *url
                                         : OneDriveService::instance().folderWebUrl(folderId));
    } else if (action == "visibility") {
      co_await toggleCustomerVisible(row);
    } else if (action == "rename") {
      co_await renameCaption(row);
    } else if (action == "delete") {
      co_await deleteAttachment(row);
    }
  }

  // Starts the launch and turns an exception into a message, so the callers need no handling of
  // their own.
  Task<> open(std::string url) {
    try {
      co_await plugins::launchUrl(std::move(url));
    } catch (...) {
      error(errorText(std::current_exception()));
    }
  }

  Task<> toggleCustomerVisible(supabase::Row row) {
    const auto id = rowId(row);
    if (!id) co_return;
    // The new value is the opposite of what the row held when the sheet opened. It is worked out
    // once, so the write and the message agree.
    const bool visible = !visibleToCustomer(row);
    try {
      co_await JobAttachmentService::instance().setCustomerVisible(*id, visible);
      co_await load();
      message(visible ? "Photo is now visible in the client portal."
                      : "Photo hidden from the client portal.");
    } catch (...) {
      error("Could not update photo: " + errorText(std::current_exception()));
    }
  }

  // Asks for a new caption, starting from the present one. Cancel or dismissal returns no text and
  // changes nothing, while an emptied field returns an empty string, which is passed on as the new
  // caption.
  Task<> renameCaption(supabase::Row row) {
    const auto id = rowId(row);
    if (!id) co_return;
    auto controller = TextEditingController::create(text(row, "caption"));
    // The controller is shared with the builder and the save button, so it lives as long as either
    // needs it; the reset further down gives up only this function's share.
    auto caption = co_await showDialog<std::string>(
        context(), {.builder = [controller](BuildContext& c) {
          BuildContext* ctx = &c;
          const auto& l10n = AppLocalizations::of(c);
          return AlertDialog(
              {.key = ValueKey("job-photo-rename"),
               .title = Text(l10n.renamePhoto()),
               .content = TextField({.key = ValueKey("job-photo-rename-field"),
                                     .controller = controller,
                                     .decoration = {.labelText = "Caption"},
                                     .autofocus = true}),
               .actions = {
                   TextButton({.key = ValueKey("job-photo-rename-cancel"),
                               .onPressed = [ctx] { Navigator::pop(*ctx); },
                               .child = Text(l10n.cancel())}),
                   TextButton({.key = ValueKey("job-photo-rename-save"),
                               .onPressed =
                                   [ctx, controller] { Navigator::pop(*ctx, controller->text()); },
                               .child = Text(l10n.save())})}});
        }});
    controller.reset();
    if (!caption) co_return;
    try {
      co_await JobAttachmentService::instance().updateCaption(*id, *caption);
      // The strips hold copies of the rows, so the new caption shows only after they have been
      // read again.
      co_await load();
    } catch (...) {
      error("Could not rename: " + errorText(std::current_exception()));
    }
  }

  Task<> deleteAttachment(supabase::Row row) {
    auto confirmed = co_await showDialog<bool>(
        context(), {.builder = [](BuildContext& c) {
          BuildContext* ctx = &c;
          const auto& l10n = AppLocalizations::of(c);
          return AlertDialog(
              {.key = ValueKey("job-photo-delete"),
               .title = Text(l10n.deletePhoto()),
               .content = Text("This removes the photo from the job and from Google Drive if it "
                               "is stored there."),
               .actions = {TextButton({.key = ValueKey("job-photo-delete-cancel"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text(l10n.cancel())}),
                           TextButton({.key = ValueKey("job-photo-delete-confirm"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                       .child = Text(l10n.delete_())})}});
        }});
    // Dismissing the dialog gives no value and Cancel gives false; only the confirm button leads
    // on to the delete.
    if (!confirmed || !*confirmed) co_return;
    try {
      co_await JobAttachmentService::instance().deleteAttachment(row);
      // Reads the rows again only after the delete has succeeded; if it throws, the photo stays on
      // screen and the error is shown.
      co_await load();
    } catch (...) {
      error("Could not delete: " + errorText(std::current_exception()));
    }
  }

  // The rows as last loaded, with renewed links. Assigned by setRows() alone, so that the three
  // fields below stay in step.
  std::vector<supabase::Row> rows_;
  // Each strip's stage (none: one strip of every row, no heading) and its rows, newest first.
  std::vector<
      std::pair<std::optional<JobPhotoStage>, std::shared_ptr<const std::vector<supabase::Row>>>>
      strips_;
  std::string folderPath_;
  // The built strips and the brightness they were built for; empty means that they have to be
  // built on the next use.
  std::optional<std::pair<Brightness, Widget>> galleries_;
  // The job's id in the backend. None while the first load runs, after a switch to another job, or
  // when the job is not in the cloud yet; uploads are refused for as long as it is missing.
  std::optional<std::int64_t> backendJobId_;
  // Starts true so that the first frame shows the spinner, not the empty text or the sync hint.
  bool loading_ = true;
  bool uploading_ = false;
  bool syncing_ = false;
  // Error text of the last load that failed; cleared by Retry and by the next load that succeeds.
  std::optional<std::string> loadError_;
  // Number of the newest load. It only goes up, and a load whose own number differs is out of
  // date.
  int loadGeneration_ = 0;
};

}  // namespace

// Gives tests the very object the card reads. What they set stays for the rest of the process, so
// they have to clear it again.
JobPhotoSectionHooks& JobPhotoSectionHooks::forTesting() {
  return hooks();
}

std::shared_ptr<StateBase> JobPhotoSection::createState() const {
  return std::make_shared<JobPhotoSectionState>();
}

}  // namespace app
