-- A rule can no longer take a price to zero or below, and a quote at or below zero counts as no
-- price: it is never shown as a price nor stored as a listing's. Publishing refuses parts of
-- another organization as it refuses parts that do not exist.

-- Rows saved before these checks stay readable; new and edited rules must pass them.
alter table public.show_pricing_rules
  add constraint show_pricing_rules_markup_check check (markup_percent > -100) not valid,
  add constraint show_pricing_rules_market_delta_check
    check (market_delta_percent between 0 and 100) not valid;

create or replace function public.show_price_for_part(p_organization_id uuid, p_part_id bigint)
returns jsonb language plpgsql stable security definer set search_path = ''
as $$
declare
  q record;
begin
  perform app_private.require_show_member(p_organization_id);
  select * into q from app_private.show_quotes(p_organization_id, array[p_part_id]);
  if not found then
    raise exception 'Part % is not in this organization', p_part_id using errcode = '42501';
  end if;
  return jsonb_build_object('price_cents', greatest(q.price_cents, 0), 'cost', q.cost,
                            'markup_percent', q.markup_percent, 'basis', q.basis,
                            'rule_id', q.rule_id, 'rule_name', q.rule_name,
                            'market_price', q.market_price,
                            'note', case when q.price_cents > 0 then q.note
                                         else coalesce(q.note, 'No price') end);
end
$$;

create or replace function public.publish_parts_to_show(
  p_part_ids bigint[], p_publish boolean default false, p_buyable boolean default false,
  p_category text default null, p_stock_policy text default 'in_stock_only')
returns jsonb language plpgsql volatile security definer set search_path = ''
as $$
declare
  ids bigint[];
  org uuid;
  orgs integer;
  found_count integer;
  result jsonb;
begin
  select coalesce(array_agg(distinct x), '{}') into ids
    from unnest(coalesce(p_part_ids, '{}')) x where x is not null;
  if cardinality(ids) = 0 then
    return jsonb_build_object('created', 0, 'updated', 0, 'needs_price', 0, 'skipped', 0);
  end if;
  select count(*), count(distinct p.organization_id), min(p.organization_id::text)::uuid
    into found_count, orgs, org
    from public.parts p where p.id = any (ids);
  -- One refusal for missing parts and another organization's: the answer must not tell which.
  if found_count <> cardinality(ids) or orgs <> 1 or not public.is_org_member(org) then
    raise exception 'These parts are not all in one organization' using errcode = '42501';
  end if;

  with q as (
    select q.*, p.part_number, p.description, p.part_type, p.unit
      from app_private.show_quotes(org, ids) q
      join public.parts p on p.id = q.part_id
     where coalesce(p.is_active, true)
  ),
  written as (
    insert into public.show_machines as m
      (organization_id, part_id, slug, name, product_kind, sku, description, category, unit,
       published, buyable, base_price_cents, stock_policy)
    select org, q.part_id,
           coalesce(nullif(btrim(regexp_replace(lower(coalesce(nullif(btrim(q.part_number), ''),
                                                              q.description, 'part')),
                                                '[^a-z0-9]+', '-', 'g'), '-'), ''), 'part')
             || '-' || q.part_id,
           coalesce(nullif(btrim(q.description), ''), nullif(btrim(q.part_number), ''), 'Part'),
           'part', nullif(btrim(q.part_number), ''), q.description,
           coalesce(p_category, q.part_type), q.unit,
           coalesce(p_publish, false) and q.price_cents > 0,
           coalesce(p_buyable, false),
           case when q.price_cents > 0 then q.price_cents end, p_stock_policy
      from q
    on conflict (organization_id, part_id) do update
       set base_price_cents = coalesce(excluded.base_price_cents, m.base_price_cents),
           published = (m.published or coalesce(p_publish, false))
                       and coalesce(excluded.base_price_cents, m.base_price_cents) > 0,
           buyable = excluded.buyable,
           stock_policy = excluded.stock_policy,
           category = coalesce(p_category, m.category),
           updated_at = now()
    returning (xmax = 0) as created, coalesce(m.base_price_cents, 0) <= 0 as needs_price
  )
  select jsonb_build_object(
           'created', count(*) filter (where created),
           'updated', count(*) filter (where not created),
           'needs_price', count(*) filter (where needs_price),
           'skipped', cardinality(ids) - count(*))
    into result from written;
  return result;
end
$$;
