// Change orders, their cut-in and change requests with photos against the local backend.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/assembly_boms/bom_revision_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/engineering/cad_bom_import_service.h"
#include "app/services/engineering/eco_service.h"
#include "app/services/engineering/ecr_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Runs change orders, cut-ins, change requests and CAD diffs through the app's service singletons
// against a local backend. The tests make their BOMs and parts with the fixture's SQL helpers, act
// through the services, then read tables directly as well, so a result does not rest on the
// services' own mapping alone. The app's traffic passes through a proxy that a test can tell to
// answer in the backend's place. Who is signed in and which organization is set are shared state,
// so the order of sign-ins within a test decides which calls are refused.
class EngineeringChangeBackendTest : public testing::OwnerBackendTest {
 protected:
  // Asks for a second organization because two tests need foreign ground: a change order that must
  // not be found, and a photo folder that must refuse an upload.
  EngineeringChangeBackendTest()
      : OwnerBackendTest({.tag = "eco", .organization = "Changes", .otherOrganization = true}) {}

  // Puts the proxy between the app and the backend by handing out the proxy's address instead of
  // the real one. The proxy has to exist before its address can be returned, so it is created here
  // and not in a test.
  std::string backendUrl() override {
    proxy_ = std::make_unique<testing::FaultProxy>(env_->url);
    return proxy_->url();
  }

  // Ids come back from the SQL helper as text, hence the parse. The statement must return a column
  // called "id"; with no row, at(0) throws and the test stops there.
  std::int64_t idOf(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(sql(statement, params).at(0).at("id").get<std::string>());
  }
  // Leaves the revision to the column's default, which the cut-in tests rely on: an untouched BOM
  // is expected to read "A".
  std::int64_t newBom(const std::string& name) {
    return idOf(
        "insert into public.assembly_boms (organization_id, name) values ($1::uuid, $2) "
        "returning id",
        {org_, name});
  }
  // Gives the part a number and nothing more. Tests either pass the returned id on as a line's
  // part id or expect a lookup by number to find it.
  std::int64_t newPart(const std::string& number) {
    return idOf(
        "insert into public.parts (organization_id, part_number) values ($1::uuid, $2) "
        "returning id",
        {org_, number});
  }
  // The BOM's lines as "part number x quantity [drawing]", by sequence then id.
  std::vector<std::string> bomLines(std::int64_t bom) {
    std::vector<std::string> out;
    // In SQL, joining text with null gives null, so a missing part number becomes "-" and a
    // missing drawing adds nothing. The id settles ties, so lines sharing a sequence are listed in
    // the order they were inserted.
    for (const auto& row :
         sql("select coalesce(part_number, '-') || ' x' || quantity::text || "
             "coalesce(' ' || drawing_rev, '') as l from public.assembly_bom_lines "
             "where bom_id = $1::bigint order by sequence, id",
             {std::to_string(bom)}))
      out.push_back(row.at("l").get<std::string>());
    return out;
  }
  std::string ecoStatus(std::int64_t eco) {
    return value("select status from public.engineering_change_orders where id = $1::bigint",
                 {std::to_string(eco)});
  }
  std::string snapshotCount(std::int64_t bom) {
    return value(
        "select count(*)::text from public.assembly_bom_revision_snapshots where bom_id = "
        "$1::bigint",
        {std::to_string(bom)});
  }

  // Held by the fixture because the app's client keeps talking to the proxy's address throughout
  // the test.
  std::unique_ptr<testing::FaultProxy> proxy_;
};

TEST_F(EngineeringChangeBackendTest, CutInAppliesTheLinesBetweenTwoSnapshots) {
  auto& boms = BuildOrderService::instance();
  auto& ecos = EcoService::instance();
  const std::int64_t bom = newBom("Crane body");
  const std::int64_t frame = newPart("FR-1");
  wait(boms.addLine(bom, "Frame", "FR-1", 1, {.sequence = 10, .partId = frame}));
  // Three equal bolt lines on one sequence, so that a single "remove" line has to take out every
  // match and not just the first. The BOM now has 1 + 3 lines, and the plate below makes 5.
  for (int i = 0; i < 3; ++i) wait(boms.addLine(bom, "Bolt", "BLT-8", 4, {.sequence = 20}));
  wait(boms.addLine(bom, "Plate", "PL-2", 2, {.sequence = 30}));
  // Frozen only once its lines are in, so the cut-in below is shown to work on a frozen BOM.
  sql("update public.assembly_boms set is_frozen = true where id = $1::bigint",
      {std::to_string(bom)});

  const EngineeringChangeOrder eco = wait(ecos.createEco("Lighter frame", std::nullopt, bom));
  EXPECT_TRUE(eco.ecoNumber.starts_with("ECO-")) << eco.ecoNumber;
  EXPECT_EQ(eco.bomName, "Crane body");
  EXPECT_EQ(eco.status, "draft");
  // Highest sequence runs first; the change of PL-2 is matched against the lines as they were,
  // so the PL-2 the "add" line puts in keeps its quantity.
  wait(ecos.addLine("add", eco.id, "PL-2", 5, {.sequence = 40}));
  // Runs second and drops all three bolt lines, taking the BOM's own lines from 5 to 2.
  wait(ecos.addLine("remove", eco.id, "BLT-8", std::nullopt, {.sequence = 30}));
  wait(ecos.addLine("change_qty", eco.id, "PL-2", 3,
                    {.drawingRev = "C", .sequence = 20}));
  // No line is numbered "NOPE", but the part id is the frame's. The later "FR-1 x9" shows that the
  // part id finds the line where the number cannot.
  wait(ecos.addLine("change_qty", eco.id, "NOPE", 9, {.partId = frame, .sequence = 15}));
  // An "add" with a blank part number puts nothing on the BOM; the result has no "-" or empty
  // entry.
  wait(ecos.addLine("add", eco.id, "", std::nullopt, {.sequence = 12}));
  // Without a quantity an added line gets 1, seen below as "NEW-1 x1".
  wait(ecos.addLine("add", eco.id, "NEW-1", std::nullopt, {.sequence = 11}));
  // Runs last and names quantity 1, yet the frame keeps the 9 set before it: "unchanged" lines
  // write nothing.
  wait(ecos.addLine("unchanged", eco.id, "FR-1", 1, {.sequence = 10}));
  // With the lowest sequence first the list would start with "unchanged" at 10.
  EXPECT_EQ(wait(ecos.getLines(eco.id)).front().action, "add");

  // No value means the cut-in went through; a refusal comes back as text, and other failures are
  // thrown.
  EXPECT_EQ(wait(ecos.applyCutIn(eco.id)), std::nullopt);
  // Added lines take sequence 10.
  const std::vector<std::string> expected{"FR-1 x9", "PL-2 x5", "NEW-1 x1", "PL-2 x3 C"};
  // The frame was on sequence 10 already and has the lowest id, then come the two added lines in
  // the order they ran, then the old plate on 30 with its new quantity and drawing. That is 5 - 3
  // + 2 = 4 lines.
  EXPECT_EQ(bomLines(bom), expected);
  EXPECT_EQ(ecoStatus(eco.id), "applied");
  EXPECT_EQ(wait(ecos.getEco(eco.id))->statusLabel(), "Applied");
  // One cut-in moves the revision twice, once after each snapshot: the old lines are kept as A,
  // the new ones as B, and the BOM goes on as C.
  EXPECT_EQ(value("select revision from public.assembly_boms where id = $1::bigint",
                  {std::to_string(bom)}),
            "C");
  // The BOM was frozen going in, and the cut-in does not record itself as the order that unfroze
  // it.
  EXPECT_EQ(value("select coalesce(unfrozen_by_eco_id::text, 'none') from public.assembly_boms "
                  "where id = $1::bigint",
                  {std::to_string(bom)}),
            "none");
  // Snapshots are listed newest first, so index 1 is the state before the cut-in and index 0 the
  // state after it.
  const auto snaps = wait(BomRevisionService::instance().listSnapshots(bom));
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[1].revision, "A");
  EXPECT_EQ(snaps[1].notes, "Pre-cut-in " + eco.ecoNumber);
  EXPECT_EQ(snaps[1].linesJson.size(), 5u);
  EXPECT_EQ(snaps[0].revision, "B");
  EXPECT_EQ(snaps[0].notes, "Post-cut-in " + eco.ecoNumber);
  EXPECT_EQ(snaps[0].linesJson.size(), 4u);
  EXPECT_EQ(snaps[1].linesJson[0].at("part_id"), frame);
  // No unit was given when the frame was added, so "ea" is the default that reaches the snapshot.
  EXPECT_EQ(snaps[1].linesJson[0].at("unit"), "ea");

  // A second run finds it applied and writes nothing, and approving it again cannot reopen it.
  EXPECT_EQ(wait(ecos.applyCutIn(eco.id)), "ECO must be draft or approved to apply.");
  // Here the refusal is thrown, unlike applyCutIn, which returns its text.
  expectFailure([&] { wait(ecos.approve(eco.id)); }, "An applied change order keeps its status.");
  EXPECT_EQ(ecoStatus(eco.id), "applied");
  EXPECT_EQ(bomLines(bom), expected);
  EXPECT_EQ(snapshotCount(bom), "2");
}

TEST_F(EngineeringChangeBackendTest, TheCutInMovesRevisionsAsTheRevisionBumpDoes) {
  // The cut-in takes the next revision from a SQL function and the manual bump from C++, so the
  // two are compared with each other and a change to one rule must be made in both. The inputs sit
  // at the edges: last letters in both cases, a padded letter, signed and hex-looking numbers, the
  // largest 64-bit integer and a number beyond it, empty text and a non-ASCII letter.
  for (const char* revision : {"A", "y", "Y", "Z", "z", " B ", "7", "-1", "+41", "0x1f",
                               "9223372036854775807", "99999999999999999999", "R2", "", "Ä"})
    EXPECT_EQ(value("select app_private.next_bom_revision($1)", {revision}),
              BomRevisionService::_nextRevision(revision))
        << revision;
}

TEST_F(EngineeringChangeBackendTest, RefusalsWriteNothing) {
  auto& ecos = EcoService::instance();
  const std::int64_t bom = newBom("Tipper");
  const std::int64_t part = newPart("TP-1");
  // Steps back 24 hours in microseconds and then takes the local date; the LL suffix keeps the
  // product in 64 bits.
  const std::string yesterday = EcoService::localDateText(
      base::DateTime::fromMicrosecondsSinceEpoch(base::DateTime::now().microsecondsSinceEpoch() -
                                                 86400LL * 1000000));
  const std::string today = EcoService::localDateText(base::DateTime::now());

  const auto late = wait(ecos.createEco("Late", std::nullopt, bom));
  wait(ecos.addLine("add", late.id, "X-1", 1));
  // An end date of yesterday closes the window while the order is still a draft, so only the date
  // can be the reason for its refusal.
  sql("update public.engineering_change_orders set effectivity_end = $2::date where id = "
      "$1::bigint",
      {std::to_string(late.id), yesterday});
  // Aims at a part and has no BOM, so there is nothing a cut-in could change.
  const auto partEco =
      wait(ecos.createEco("Part only", std::nullopt, std::nullopt,
                          {.targetType = EcoTargetType::part, .targetPartId = part,
                           .targetLabel = "TP-1"}));
  EXPECT_EQ(partEco.targetDescription(), "TP-1");
  const auto noStatus = wait(ecos.createEco("Odd", std::nullopt, bom));
  // Written by SQL to put the order in a status that is neither draft nor approved.
  sql("update public.engineering_change_orders set status = 'in_review' where id = $1::bigint",
      {std::to_string(noStatus.id)});
  // The order exists, but in the other organization, and the cut-in answers as if there were none.
  const std::int64_t theirs = idOf(
      "insert into public.engineering_change_orders (organization_id, eco_number, title) values "
      "($1::uuid, 'X', 'Theirs') returning id",
      {otherOrg_});

  struct Case {
    std::int64_t eco;
    const char* refusal;
  } cases[] = {
      {theirs, "ECO not found."},
      {noStatus.id, "ECO must be draft or approved to apply."},
      {late.id, "ECO is outside its effectivity window."},
      {partEco.id, "ECO has no target BOM."},
  };
  // Each refusal is returned as text, not thrown. Two of the four orders point at the same BOM, so
  // the counts below would show a snapshot or line written before the refusal.
  for (const Case& c : cases) EXPECT_EQ(wait(ecos.applyCutIn(c.eco)), c.refusal) << c.eco;
  EXPECT_EQ(snapshotCount(bom), "0");
  EXPECT_EQ(bomLines(bom), std::vector<std::string>{});
  EXPECT_EQ(ecoStatus(late.id), "draft");

  // A window that starts today lets it through.
  wait(ecos.setEffectivity(late.id, base::DateTime::now(), std::nullopt));
  // Passing no end date clears the one set to yesterday, so nothing follows the slash.
  EXPECT_EQ(value("select coalesce(effectivity_start::text, '') || '/' || "
                  "coalesce(effectivity_end::text, '') from public.engineering_change_orders "
                  "where id = $1::bigint",
                  {std::to_string(late.id)}),
            today + "/");
  EXPECT_EQ(wait(ecos.applyCutIn(late.id)), std::nullopt);
  EXPECT_EQ(bomLines(bom), std::vector<std::string>{"X-1 x1"});
}

TEST_F(EngineeringChangeBackendTest, AFailureMidwayChangesNothingAndARetryAppliesOnce) {
  auto& boms = BuildOrderService::instance();
  auto& ecos = EcoService::instance();
  const std::int64_t bom = newBom("Hooklift");
  wait(boms.addLine(bom, "Rail", "RL-1", 2, {}));
  wait(boms.addLine(bom, "Pin", "PN-1", 6, {}));
  const auto eco = wait(ecos.createEco("Rails", std::nullopt, bom));
  // Runs first and the removal second, so by the time the last line fails there are finished
  // changes that have to be undone.
  wait(ecos.addLine("change_qty", eco.id, "RL-1", 3, {.sequence = 30}));
  wait(ecos.addLine("remove", eco.id, "PN-1", std::nullopt, {.sequence = 20}));
  // The last line to run names a part number a trigger of this test refuses.
  const std::string poison = "FAIL-" + std::to_string(eco.id);
  // The order's id is part of the number, so the trigger hits only the line of this run.
  wait(ecos.addLine("add", eco.id, poison, 1, {.sequence = 10}));
  // The id in the name also keeps the function apart from one left by another run on the same
  // database.
  const std::string fn = "app_private.refuse_eco_test_" + std::to_string(eco.id);
  // Raises only for that one part number; other inserts into the table pass unchanged.
  sql("create function " + fn +
      "() returns trigger language plpgsql as $$ begin if new.part_number = '" + poison +
      "' then raise exception 'injected failure'; end if; return new; end $$");
  sql("create trigger refuse_eco_test_" + std::to_string(eco.id) +
      " before insert on public.assembly_bom_lines for each row execute function " + fn + "()");

  expectFailure([&] { wait(ecos.applyCutIn(eco.id)); }, "injected failure");
  // The trigger goes before the function, since PostgreSQL will not drop a function that a trigger
  // still uses. Both must be gone before the retry, or it would fail the same way.
  sql("drop trigger refuse_eco_test_" + std::to_string(eco.id) + " on public.assembly_bom_lines");
  sql("drop function " + fn + "()");
  // Quantity 2 and the pin are back, although both had been changed before the failure: the cut-in
  // is one transaction, snapshots and revision included.
  EXPECT_EQ(bomLines(bom), (std::vector<std::string>{"RL-1 x2", "PN-1 x6"}));
  EXPECT_EQ(snapshotCount(bom), "0");
  EXPECT_EQ(ecoStatus(eco.id), "draft");
  EXPECT_EQ(value("select revision from public.assembly_boms where id = $1::bigint",
                  {std::to_string(bom)}),
            "A");

  // The order was left as a draft, so the same call can be repeated without rebuilding anything.
  EXPECT_EQ(wait(ecos.applyCutIn(eco.id)), std::nullopt);
  EXPECT_EQ(bomLines(bom), (std::vector<std::string>{"RL-1 x3", poison + " x1"}));

  // Two cut-ins at once: the order row is locked, the second finds it applied.
  const auto twice = wait(ecos.createEco("Twice", std::nullopt, bom));
  wait(ecos.addLine("add", twice.id, "TW-1", 1));
  // Both calls are started before either is waited for, so that they can overlap on the backend.
  auto first = ecos.applyCutIn(twice.id);
  auto second = ecos.applyCutIn(twice.id);
  // Either call may win, so the answers are compared as a multiset, with no value written as
  // "applied".
  std::multiset<std::string> answers{wait(first).value_or("applied"),
                                     wait(second).value_or("applied")};
  EXPECT_EQ(answers, (std::multiset<std::string>{"ECO must be draft or approved to apply.",
                                                 "applied"}));
  // One line, not two: the call that lost did not run the order's lines again.
  EXPECT_EQ(value("select count(*)::text from public.assembly_bom_lines where bom_id = $1::bigint "
                  "and part_number = 'TW-1'",
                  {std::to_string(bom)}),
            "1");
}

TEST_F(EngineeringChangeBackendTest, NumbersAreOnePerOrderAndOnlyOwnersAndAdminsDecide) {
  auto& ecos = EcoService::instance();
  const std::int64_t bom = newBom("Loader");
  // Both orders are requested before either answer is awaited, to show that overlapping requests
  // do not draw the same number.
  auto a = ecos.createEco("One", std::nullopt, bom);
  auto b = ecos.createEco("Two", std::nullopt, bom);
  const std::string na = wait(a).ecoNumber, nb = wait(b).ecoNumber;
  EXPECT_NE(na, nb);
  EXPECT_TRUE(na.starts_with("ECO-") && nb.starts_with("ECO-"));
  const std::int64_t id = wait(a).id;

  // From here on calls run as a plain member, who may create an order and add lines but may not
  // approve or cut in, not even an order of their own.
  signInMember("eco-member");
  const auto own = wait(ecos.createEco("Member's", std::nullopt, bom));
  wait(ecos.addLine("add", own.id, "M-1", 1));
  expectFailure([&] { wait(ecos.approve(id)); },
                "Only owners and admins can approve or cut in a change order.");
  expectFailure([&] { wait(ecos.applyCutIn(own.id)); },
                "Only owners and admins can approve or cut in a change order.");
  EXPECT_EQ(ecoStatus(id), "draft");
  EXPECT_EQ(ecoStatus(own.id), "draft");

  signInMember("eco-admin", "admin");
  wait(ecos.approve(id));
  EXPECT_EQ(ecoStatus(id), "approved");
  // This order has no lines, and the cut-in still succeeds.
  EXPECT_EQ(wait(ecos.applyCutIn(id)), std::nullopt);

  // Without an organization, creating throws while listing gives an empty result.
  AuthService::instance().setOrganizationContext(std::nullopt);
  expectFailure([&] { wait(ecos.createEco("None", std::nullopt, bom)); }, "Organization required");
  EXPECT_TRUE(wait(ecos.listEcos()).empty());
}

TEST_F(EngineeringChangeBackendTest, RequestPhotosGoToTheOrganizationsFolder) {
  auto& ecrs = EcrService::instance();
  // Remembers how far a submission got. The retry must be given this same object; that is how it
  // finishes the first request instead of opening a second.
  EcrSubmission submission;
  // The contents are not real images, so the types checked below come from the file names: one has
  // an upper-case extension, the other none.
  const std::vector<PendingEcrPhoto> photos{{"\x89PNG one", "first.PNG"}, {"jpeg two", "second"}};
  // The second upload fails once: submitting again finishes the same request.
  int uploads = 0;
  // The counter stands last in the condition, so only storage uploads raise it. Upload 1 passes,
  // upload 2 gets the 500, and later ones pass again.
  proxy_->intercept = [&](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "POST" && r.target.starts_with("/storage/v1/object/") && ++uploads == 2)
      return testing::ProxyAnswer{500, R"({"message":"disk full"})"};
    return std::nullopt;
  };
  const NewEcr request{.title = "Bracket does not fit",
                       .partNumber = "BR-7",
                       .reason = EcrReason::doesNotFit,
                       .severity = EcrSeverity::high};
  // Fails on the second photo, when the first is already through.
  EXPECT_ANY_THROW(wait(ecrs.submit(submission, request, photos)));
  const EngineeringChangeRequest done = wait(ecrs.submit(submission, request, photos));
  // Removed once the retry is done, since the lambda refers to a local counter of this test.
  proxy_->intercept = nullptr;

  EXPECT_TRUE(done.ecrNumber.starts_with("ECR-")) << done.ecrNumber;
  EXPECT_EQ(done.status, "open");
  EXPECT_EQ(value("select count(*)::text from public.engineering_change_requests where "
                  "organization_id = $1::uuid",
                  {org_}),
            "1");
  const auto read = wait(ecrs.getById(done.id));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->photos.size(), 2u);
  EXPECT_TRUE(read->photos[0].url.ends_with(".png")) << read->photos[0].url;
  EXPECT_TRUE(read->photos[1].url.ends_with(".jpg")) << read->photos[1].url;
  EXPECT_EQ(read->reason, EcrReason::doesNotFit);
  // The part number was sent as text and no such part was created, so there is no id to link.
  EXPECT_EQ(read->partId, std::nullopt);
  // Object names are random, so a first photo uploaded again by the retry would show up as a third
  // object.
  EXPECT_EQ(value("select count(*)::text from storage.objects where bucket_id = "
                  "'job-attachments' and name like 'ecr/' || $1 || '/%'",
                  {org_}),
            "2");
  EXPECT_EQ(value("select string_agg(metadata ->> 'mimetype', ',' order by created_at) from "
                  "storage.objects where bucket_id = 'job-attachments' and name like 'ecr/' || "
                  "$1 || '/%'",
                  {org_}),
            "image/png,image/jpeg");

  // Goes to storage directly, past EcrService, to show that the bucket itself refuses a write into
  // another organization's folder.
  auto bucket = SupaLoom::client()->storage().from(EcrService::kBucket);
  EXPECT_ANY_THROW(wait(bucket.upload("ecr/" + otherOrg_ + "/x.jpg", "bytes", {})));
}

TEST_F(EngineeringChangeBackendTest, PromotionCreatesOneOrderAndLinksTheRequest) {
  auto& ecrs = EcrService::instance();
  auto& ecos = EcoService::instance();
  const std::int64_t bom = newBom("Forks");
  // Two requests for the two ways of promoting: this one gets a BOM at promotion, the next has
  // only a part number to go by.
  const auto open = wait(ecrs.create({.title = "Forks bend", .description = "Under load"}));
  const auto noBom = wait(ecrs.create({.title = "Wrong bolt", .partNumber = "BLT-9"}));

  signInMember("ecr-member");
  expectFailure([&] { wait(ecrs.promote(open.id, bom)); },
                "Only owners and admins can close, reject or convert a change request.");
  expectFailure([&] { wait(ecrs.setStatus(open.id, "closed", "done")); },
                "Only owners and admins can close, reject or convert a change request.");
  // The refused promotion left no order behind.
  EXPECT_TRUE(wait(ecos.listEcos()).empty());

  signInOwner();
  const std::int64_t ecoId = wait(ecrs.promote(open.id, bom));
  const auto promoted = wait(ecrs.getById(open.id));
  ASSERT_TRUE(promoted);
  EXPECT_EQ(promoted->status, "converted");
  EXPECT_EQ(promoted->statusLabel(), "Became a change order");
  EXPECT_FALSE(promoted->isOpen());
  const auto eco = wait(ecos.getEco(ecoId));
  ASSERT_TRUE(eco);
  EXPECT_EQ(promoted->ecoNumber, eco->ecoNumber);
  EXPECT_EQ(eco->title, "Forks bend");
  EXPECT_EQ(eco->bomName, "Forks");
  // The link runs both ways: the request shows the order's number, and the order row holds the
  // request's id.
  EXPECT_EQ(value("select ecr_id::text from public.engineering_change_orders where id = "
                  "$1::bigint",
                  {std::to_string(ecoId)}),
            std::to_string(open.id));
  // A converted request is no longer open, so a repeated promotion throws, and the count below
  // stays at one order.
  expectFailure([&] { wait(ecrs.promote(open.id, bom)); }, "This change request is no longer open.");
  EXPECT_EQ(wait(ecos.listEcos()).size(), 1u);

  // With no BOM the order targets a part, labelled with the request's part number.
  const auto partEco = wait(ecos.getEco(wait(ecrs.promote(noBom.id, std::nullopt))));
  EXPECT_EQ(partEco->targetType, EcoTargetType::part);
  EXPECT_EQ(partEco->targetLabel, "BLT-9");

  const auto other = wait(ecrs.create({.title = "Rattle"}));
  // An empty resolution is kept as empty text and does not read back as missing.
  wait(ecrs.setStatus(other.id, "rejected", ""));
  EXPECT_EQ(wait(ecrs.getById(other.id))->resolution, "");
  // Converted and rejected requests stay in the list: two of the first kind and one of the second.
  EXPECT_EQ(wait(ecrs.list()).size(), 3u);
}

TEST_F(EngineeringChangeBackendTest, ADiffReadsEveryLineOfABomPastTheServersRowCap) {
  const std::int64_t bom = newBom("Long");
  // One statement writes 1100 lines, numbered L-1 to L-1100, which keeps the setup quick.
  sql("insert into public.assembly_bom_lines (bom_id, sequence, part_number, quantity) select "
      "$1::bigint, g, 'L-' || g, 1 from generate_series(1, 1100) g",
      {std::to_string(bom)});
  std::vector<CadBomLine> lines;
  for (int i = 1; i <= 1100; ++i) lines.push_back({.partNumber = "L-" + std::to_string(i), .qty = 1});
  // The CAD list equals the BOM, so a read cut short would show at once: the lines it missed would
  // count as additions, not as unchanged.
  const auto diff = wait(CadBomImportService::instance().diffAgainstBom(bom, lines));
  ASSERT_EQ(diff.size(), 1100u);
  // ASSERT stops at the first wrong line instead of printing up to 1100 failures.
  for (const auto& line : diff) ASSERT_EQ(line.action, CadBomDiffAction::unchanged) << line.partNumber;
}

TEST_F(EngineeringChangeBackendTest, ACadDiffBecomesADraftWithPartIdsLookedUp) {
  auto& boms = BuildOrderService::instance();
  auto& cad = CadBomImportService::instance();
  const std::int64_t bom = newBom("Dump body");
  const std::int64_t a2 = newPart("A-2");
  const std::int64_t b1 = newPart("B-1");
  const std::int64_t c9 = newPart("C-9");
  wait(boms.addLine(bom, "Base", "A-1", 1, {}));
  // Saved without a part id although part B-1 exists, so the id expected in the draft can only
  // come from a lookup by number.
  wait(boms.addLine(bom, "Gone", "B-1", 2, {}));
  wait(boms.addLine(bom, "Pin", "C-9", 4, {.partId = c9}));
  const auto& tmpl = CadBomTemplates::byId("fusion360");
  const auto lines =
      cad.parseWithTemplate("Part Number,Description,Quantity\nC-9,Pin,5\nA-1,Base,1\n"
                            "A-2,New plate,3\n",
                            "dump.csv", tmpl);
  const auto diff = wait(cad.diffAgainstBom(bom, lines));
  // One of each kind: A-2 is new, B-1 is gone, C-9 goes from 4 to 5, and A-1 is unchanged.
  ASSERT_EQ(diff.size(), 4u);

  const EngineeringChangeOrder eco =
      wait(cad.createEcoDraftFromDiff(bom, diff, tmpl.label, "Fusion import"));
  EXPECT_EQ(eco.status, "draft");
  EXPECT_EQ(eco.description, "CAD import (Fusion 360) → ECO draft");
  EXPECT_EQ(eco.bomName, "Dump body");
  const auto rows = sql(
      "select sequence::text as s, action, part_number, part_id::text as p, "
      "coalesce(qty_per::text, '') as q, coalesce(old_qty_per::text, '') as o from "
      "public.engineering_change_lines where eco_id = $1::bigint order by sequence",
      {std::to_string(eco.id)});
  ASSERT_EQ(rows.size(), 3u);
  // The unchanged A-1 is left out and the rest are numbered in tens. An added line has no old
  // quantity and a removed one no new quantity, which the query shows as empty text.
  const std::vector<std::vector<std::string>> expected{
      {"10", "add", "A-2", std::to_string(a2), "3", ""},
      {"20", "remove", "B-1", std::to_string(b1), "", "2"},
      {"30", "change_qty", "C-9", std::to_string(c9), "5", "4"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ((std::vector<std::string>{rows[i].at("s"), rows[i].at("action"),
                                        rows[i].at("part_number"), rows[i].at("p"),
                                        rows[i].at("q"), rows[i].at("o")}),
              expected[i]);

  // Only unchanged lines: refused before anything is written.
  const std::string before = value("select count(*)::text from public.engineering_change_orders "
                                   "where organization_id = $1::uuid",
                                   {org_});
  // The last diff entry is the unchanged A-1, so this diff holds nothing to import.
  expectFailure([&] { wait(cad.createEcoDraftFromDiff(bom, {diff.back()}, "X", "Nothing")); },
                "No BOM differences to import into an ECO.");
  EXPECT_EQ(value("select count(*)::text from public.engineering_change_orders where "
                  "organization_id = $1::uuid",
                  {org_}),
            before);
}

}  // namespace
}  // namespace app
