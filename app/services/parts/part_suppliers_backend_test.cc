// A part's supplier links on the local backend: the lead time they give, saves that keep one link
// per supplier and one preferred link, also when two run at once, and other organizations' parts
// and suppliers refused.
#include "app/services/parts/part_suppliers_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/services/foundation/testing/signed_in_member.h"

namespace app {
namespace {

using supabase::testing::wait;

// The helpers write rows with plain SQL instead of through the service, so tests can set up states
// such as an unset preferred flag and check what is stored independently of the service's own
// reads.
class PartSuppliersTest : public testing::SignedInMemberTest {
 protected:
  // The counter gives the parts of one test different numbers. It starts again with each test,
  // since the framework builds a new fixture object for each.
  std::int64_t part() {
    return insertId("insert into public.parts (organization_id, part_number) values ($1, $2)",
                    {org_, "P-" + std::to_string(++parts_)});
  }
  // The flag and lead time are spliced into the statement as SQL literals, so that "null" can be
  // passed; only fixed literals belong there. A new supplier is made per call, so several links of
  // one part do not share one.
  void link(std::int64_t partId, const std::string& preferred, const std::string& leadTime) {
    const auto supplier = insertId(
        "insert into public.supplier (organization_id, supplier_name) values ($1, 'S')", {org_});
    sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, preferred, "
        "lead_time_days) values ($1, $2::bigint, $3::bigint, " +
            preferred + ", " + leadTime + ")",
        {org_, s(partId), s(supplier)});
  }
  // An empty organization stands for the signed-in member's own.
  std::int64_t supplier(const std::string& name, const std::string& org = "") {
    return insertId("insert into public.supplier (organization_id, supplier_name) values ($1, $2)",
                    {org.empty() ? org_ : org, name});
  }
  // "supplier:number:lead:min:preferred:source" per link of the part by supplier, "~" for null.
  std::string linksOf(std::int64_t partId) {
    // Nulls are turned into "~" because concat_ws leaves nulls out, which would shift the later
    // fields. Each link ends in a blank, and a part without links gives an empty string.
    std::string out;
    for (const auto& r :
         sql("select concat_ws(':', s.supplier_name, coalesce(l.supplier_part_number, '~'), "
             "coalesce(l.lead_time_days::text, '~'), coalesce(l.min_order_qty::text, '~'), "
             "coalesce(l.preferred::text, '~'), coalesce(l.price_source, '~')) as v "
             "from public.part_suppliers l join public.supplier s on s.id = l.supplier_id "
             "where l.part_id = $1::bigint order by s.supplier_name",
             {s(partId)}))
      out += r["v"].get<std::string>() + " ";
    return out;
  }
  static PartSuppliersService& service() { return PartSuppliersService::instance(); }
  int parts_ = 0;
};

TEST_F(PartSuppliersTest, LeadTimeIsThePreferredLinksElseTheFirstOnes) {
  auto& service = PartSuppliersService::instance();
  const auto none = part();
  EXPECT_EQ(wait(service.leadTimeDaysForPart(none)), std::nullopt);

  // The preferred link is inserted between two others, so taking the first or last one inserted
  // would give 3 or 5 instead of 12.
  const auto preferred = part();
  link(preferred, "false", "3");
  link(preferred, "true", "12");
  link(preferred, "null", "5");
  EXPECT_EQ(wait(service.leadTimeDaysForPart(preferred)), 12);
  EXPECT_EQ(wait(service.getForPart(preferred)).front().preferred(), true);

  // None preferred: the first link, where an unset flag sorts after a cleared one.
  const auto nonePreferred = part();
  // The link with the unset flag is inserted first, so going by insertion order would give 7.
  link(nonePreferred, "null", "7");
  link(nonePreferred, "false", "9");
  EXPECT_EQ(wait(service.leadTimeDaysForPart(nonePreferred)), 9);

  // A preferred link without a lead time gives no lead time; the other link's 4 is not used in its
  // place.
  const auto preferredWithout = part();
  link(preferredWithout, "false", "4");
  link(preferredWithout, "true", "null");
  EXPECT_EQ(wait(service.leadTimeDaysForPart(preferredWithout)), std::nullopt);
}

TEST_F(PartSuppliersTest, SavesKeepOneLinkPerSupplierAndOnePreferred) {
  const auto p = part();
  const auto acme = supplier("Acme"), bolt = supplier("Bolt");

  // The numbers are the lead time of 5 days and the minimum order of 10, the third and fourth
  // fields in the text of linksOf.
  const auto first = wait(service().upsert(p, acme, "AC-1", 5, 10, true));
  EXPECT_EQ(first.partId(), p);
  EXPECT_EQ(first.supplierId(), acme);
  EXPECT_EQ(first.preferred(), true);
  // A link saved without optional values and not preferred: it is stored with nulls and leaves
  // Acme's mark alone.
  const auto bare =
      wait(service().upsert(p, bolt, std::nullopt, std::nullopt, std::nullopt, false));
  EXPECT_EQ(linksOf(p), "Acme:AC-1:5:10:true:confirmed Bolt:~:~:~:false:confirmed ");
  // The signed-in user is recorded on the link although the call does not pass one.
  EXPECT_EQ(value("select user_id::text from public.part_suppliers where id = $1::bigint",
                  {s(bare.id())}),
            userId_);

  // The preferred save takes the mark from the other link, which stays approved and confirmed.
  sql("update public.part_suppliers set price_source = null, created_at = now() - interval '1 "
      "day', updated_at = now() - interval '1 day' where part_id = $1::bigint",
      {s(p)});
  // Both links had their price source cleared and their times moved back a day, so the checks
  // below can tell what this save wrote. The negative lead time is stored as given.
  const auto again = wait(service().upsert(p, bolt, "BT-9", -3, std::nullopt, true));
  EXPECT_EQ(again.id(), bare.id()) << "the supplier's link is updated, not added";
  EXPECT_EQ(linksOf(p), "Acme:AC-1:5:10:false:confirmed Bolt:BT-9:-3:~:true:confirmed ");
  EXPECT_EQ(value("select (created_at < updated_at and updated_at > now() - interval '1 minute')"
                  "::text from public.part_suppliers where id = $1::bigint",
                  {s(bare.id())}),
            "true")
      << "created_at kept, updated_at stamped now";

  // A save that is not preferred touches no other link and clears its own mark.
  sql("update public.part_suppliers set price_source = null where supplier_id = $1::bigint",
      {s(bolt)});
  // Absent values overwrite the stored ones: "AC-1", 5 and 10 become null, so a save replaces the
  // link's values and does not merge them. Bolt's price source stays null, which shows that its
  // link was not written.
  wait(service().upsert(p, acme, std::nullopt, std::nullopt, std::nullopt, false));
  EXPECT_EQ(linksOf(p), "Acme:~:~:~:false:confirmed Bolt:BT-9:-3:~:true:~ ");

  // Removing the preferred link does not pass the mark on to the one that remains.
  wait(service().remove(again.id()));
  EXPECT_EQ(linksOf(p), "Acme:~:~:~:false:confirmed ");
}

TEST_F(PartSuppliersTest, SavesAtTheSameTimeLeaveOnePreferredLink) {
  const auto p = part();
  const auto acme = supplier("Acme"), bolt = supplier("Bolt"), cogs = supplier("Cogs");
  // The first round adds the links and the later ones update them, so both paths run under
  // contention. The round number serves as the lead time.
  for (int round = 0; round < 4; ++round) {
    // All four futures are created before the first is waited for; waiting after each call would
    // run the saves one after another.
    auto a = service().upsert(p, acme, "A", round, std::nullopt, true);
    auto b = service().upsert(p, bolt, "B", round, std::nullopt, true);
    auto c = service().upsert(p, cogs, "C", round, std::nullopt, true);
    // A second save for the same supplier, which in the first round competes to add the same link.
    // Three rows, not four, must come out.
    auto sameSupplier = service().upsert(p, cogs, "C", round, std::nullopt, true);
    wait(a), wait(b), wait(c), wait(sameSupplier);
    EXPECT_EQ(value("select count(*)::text from public.part_suppliers where part_id = $1::bigint",
                    {s(p)}),
              "3")
        << "round " << round;
    // Exactly one link is preferred, neither two nor none. Which supplier holds the mark is not
    // checked, since that depends on the order in which the saves finish.
    EXPECT_EQ(value("select count(*)::text from public.part_suppliers where part_id = $1::bigint "
                    "and preferred",
                    {s(p)}),
              "1")
        << "round " << round;
  }
}

TEST_F(PartSuppliersTest, AnotherOrganizationsPartOrSupplierIsRefused) {
  const auto other = otherOrganization();
  const auto theirPart = insertId(
      "insert into public.parts (organization_id, part_number) values ($1, 'THEIRS')", {other});
  const auto theirSupplier = supplier("Theirs", other);
  const auto ours = part();
  const auto ourSupplier = supplier("Ours");

  // Three refusals: their part with our supplier, our part with their supplier, and a supplier id
  // that does not exist. The first two ask for the preferred mark and the third does not.
  EXPECT_THROW(wait(service().upsert(theirPart, ourSupplier, "X", 1, 1, true)), std::exception);
  EXPECT_THROW(wait(service().upsert(ours, theirSupplier, "X", 1, 1, true)), std::exception);
  EXPECT_THROW(wait(service().upsert(ours, 0, "X", 1, 1, false)), std::exception)
      << "no such supplier";
  // The refused saves must leave nothing behind on either part.
  EXPECT_EQ(linksOf(theirPart), "");
  EXPECT_EQ(linksOf(ours), "");

  // Their links stay out of sight and out of reach; a direct write pointing across is refused.
  sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, preferred) "
      "values ($1, $2::bigint, $3::bigint, true)",
      {other, s(theirPart), s(theirSupplier)});
  // The service sees no link here, while linksOf below still finds it, so the row exists and is
  // only hidden from this member.
  EXPECT_TRUE(wait(service().getForPart(theirPart)).empty());
  // Removing a link that is out of reach completes without an error, so only the stored row can
  // show that nothing was deleted.
  wait(service().remove(std::stoll(value(
      "select id::text from public.part_suppliers where part_id = $1::bigint", {s(theirPart)}))));
  EXPECT_EQ(linksOf(theirPart), "Theirs:~:~:~:true:~ ");
  auto across = SupaLoom::client()->from("part_suppliers");
  // The organization and the part are ours and only the supplier is not. The insert goes straight
  // to the table, so the refusal does not depend on the procedure that the service saves through.
  across.insert({{"organization_id", org_}, {"part_id", ours}, {"supplier_id", theirSupplier}});
  EXPECT_THROW(wait(across.execute()), std::exception);
}

}  // namespace
}  // namespace app
