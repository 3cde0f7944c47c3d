-- Quotes over a large catalog: rules joined by hash instead of looked up part by part, each
-- step of the price kept whole instead of recomputed for every use, and the rounding inlined.

-- Whole cents rounded up to the mode's ending, so rounding never undoes the margin floor. No
-- settings of its own (it names no table), so that it is inlined into the row it rounds.
create or replace function app_private.show_round_cents(p_cents bigint, p_mode text)
returns bigint language sql immutable
as $$
  select case
    when p_cents is null or p_cents <= 0 then p_cents
    when p_mode = 'ends_99' then (p_cents / 100) * 100 + 99
    when p_mode = 'ends_95' then
      case when (p_cents / 100) * 100 + 95 >= p_cents then (p_cents / 100) * 100 + 95
           else (p_cents / 100) * 100 + 195 end
    when p_mode = 'whole' then ((p_cents + 99) / 100) * 100
    else p_cents end
$$;

-- One quote per part of the organization (all its parts when p_part_ids is null). A rule beats
-- the company markup; within rules one part > supplier > part type > category > default, ties
-- to the newest. Order: catalog price or markup on cost, then the market strategy, then the
-- margin floor, then rounding.
create or replace function app_private.show_quotes(p_organization_id uuid, p_part_ids bigint[])
returns table (part_id bigint, price_cents bigint, cost double precision,
               markup_percent double precision, basis text, rule_id uuid, rule_name text,
               market_price double precision, note text)
language sql stable set search_path = ''
as $$
  with company as (
    select coalesce(o.default_markup_percent, 0)::numeric as markup
      from public.organizations o where o.id = p_organization_id
  ),
  -- Read once: a catalog has many parts and few rules.
  rules as materialized (
    select r.id, r.name, r.scope, btrim(r.match_value) as match,
           lower(btrim(r.match_value)) as lower_match, r.markup_percent,
           r.prefer_catalog_price, r.market_strategy, r.market_delta_percent,
           r.min_margin_percent, r.rounding,
           case r.scope when 'part' then 0 when 'supplier' then 1 when 'part_type' then 2
                        when 'category' then 3 else 4 end as rank,
           r.updated_at, r.created_at
      from public.show_pricing_rules r
     where r.organization_id = p_organization_id and r.active
       and r.scope in ('part', 'supplier', 'part_type', 'category', 'default')
  ),
  -- The newest rule of each scope and match; joined by hash, not looked up part by part.
  best as materialized (
    select distinct on (r.scope, r.lower_match) r.*
      from rules r
     where r.scope <> 'default'
     order by r.scope, r.lower_match, r.updated_at desc, r.created_at desc, r.id desc
  ),
  fallback as materialized (
    select r.* from rules r where r.scope = 'default'
     order by r.updated_at desc, r.created_at desc, r.id desc limit 1
  ),
  by_supplier as (
    select distinct on (s.part_id) s.part_id, b.id as rule_id
      from public.part_suppliers s
      join best b on b.scope = 'supplier' and b.lower_match = s.supplier_id::text
     where s.organization_id = p_organization_id
     order by s.part_id, b.updated_at desc, b.created_at desc, b.id desc
  ),
  matched as (
    select p.id, p.cost, p.price,
           coalesce(rp.id, bs.rule_id, rt.id, rc.id, (select f.id from fallback f)) as rule_id
      from public.parts p
      left join public.show_machines l
        on l.organization_id = p_organization_id and l.part_id = p.id
      left join best rp on rp.scope = 'part' and rp.lower_match = p.id::text
      left join by_supplier bs on bs.part_id = p.id
      left join best rt on rt.scope = 'part_type' and rt.lower_match = lower(btrim(p.part_type))
      left join best rc
        on rc.scope = 'category' and rc.lower_match = lower(btrim(coalesce(l.category, p.part_type)))
     where p.organization_id = p_organization_id
       and (p_part_ids is null or p.id = any (p_part_ids))
  ),
  chosen as (
    select m.id, m.cost, m.price, r.id as rule_id, r.name as rule_name,
           coalesce(r.markup_percent::numeric, (select markup from company), 0) as markup,
           r.id is not null as has_rule,
           coalesce(r.prefer_catalog_price, true) as prefer_catalog,
           coalesce(r.market_strategy, 'ignore') as strategy,
           coalesce(r.market_delta_percent, 0)::numeric as delta,
           r.min_margin_percent::numeric as floor_percent,
           coalesce(r.rounding, 'none') as rounding
      from matched m
      left join rules r on r.id = m.rule_id
  ),
  -- Competitor prices are looked up only for a rule that uses them. Each step is kept whole:
  -- inlined, its expressions would be computed again for every use in the next.
  picked as materialized (
    select c.*,
           case when c.strategy <> 'ignore' then
             (select min(mp.price) from public.part_market_prices mp
               where mp.part_id = c.id and mp.organization_id = p_organization_id
                 and mp.seen_at >= now() - interval '90 days') end as market
      from chosen c
  ),
  base as (
    select k.*,
           case when k.price > 0 and (not k.has_rule or k.prefer_catalog) then 'catalog'
                when k.cost > 0 then 'markup'
                when k.price > 0 then 'catalog'
                else 'none' end as base_basis
      from picked k
  ),
  based as materialized (
    select b.*,
           case b.base_basis
             when 'catalog' then round(b.price::numeric * 100)
             when 'markup' then round(b.cost::numeric * (100 + b.markup))
             else 0 end as base_cents
      from base b
  ),
  marketed as materialized (
    select d.*,
           case when d.base_cents <= 0 or d.market is null then d.base_cents
                when d.strategy = 'cap_at_market' then least(d.base_cents, round(d.market::numeric * 100))
                when d.strategy = 'match_market' then round(d.market::numeric * 100)
                when d.strategy = 'undercut_market'
                  then round(d.market::numeric * (100 - d.delta))
                else d.base_cents end as market_cents
      from based d
  ),
  floored as materialized (
    select m.*,
           case when m.market_cents > 0 and m.cost > 0 and m.floor_percent > 0
                     and m.floor_percent < 100
                then ceil(m.cost::numeric * 100 * 100 / (100 - m.floor_percent))
                else 0 end as floor_cents
      from marketed m
  )
  select f.id, coalesce(app_private.show_round_cents(
                 greatest(f.market_cents, f.floor_cents)::bigint, f.rounding), 0),
         f.cost, f.markup::double precision,
         case when f.base_cents <= 0 then 'markup'
              when f.market_cents = f.base_cents then f.base_basis
              when f.strategy = 'cap_at_market' then 'market_cap'
              when f.strategy = 'match_market' then 'market_match'
              else 'market_undercut' end,
         f.rule_id, f.rule_name, f.market,
         case when f.base_cents <= 0 then 'No cost or catalog price'
              when f.floor_cents > f.market_cents then 'Raised to the margin floor' end
    from floored f
$$;
revoke all on function app_private.show_quotes(uuid, bigint[]) from public;
revoke all on function app_private.show_round_cents(bigint, text) from public;
