-- A quote as the portal shows it: its lines with the package each belongs to, the customer's
-- chosen add-ons and package, and totals the backend works out from them.

-- The token's client's quote with that id if the portal shows it, or the refusal.
create or replace function app_private.portal_estimate(p_token text, p_estimate_id bigint,
                                                       out estimate public.estimates,
                                                       out refusal jsonb)
language plpgsql stable set search_path = ''
as $$
declare
  who record := app_private.portal_client(p_token);
begin
  refusal := who.refusal;
  if refusal is not null then
    return;
  end if;
  select e.* into estimate from public.estimates e
   where e.id = p_estimate_id and e.organization_id = who.organization_id
     and e.client_id = who.client_id
     and app_private.portal_shows_estimate(e.status);
  if not found then
    refusal := app_private.portal_refusal('This quote was not found.');
  end if;
end
$$;

-- A tiered quote's marker at the start of its notes: "__TIERS__:" and a JSON object; null when
-- the notes carry none or it does not read.
create or replace function app_private.estimate_tier_marker(e public.estimates) returns jsonb
language plpgsql immutable set search_path = ''
as $$
begin
  if e.notes is null or left(e.notes, 10) <> '__TIERS__:' then
    return null;
  end if;
  return split_part(substr(e.notes, 11), E'\n', 1)::jsonb;
exception when others then
  return null;
end
$$;

-- The quote's lines in order, each with its package: the line's own tier key, else, on a tiered
-- quote, the band its sort order lies in (0 good, 100 better, 200 best).
create or replace function app_private.portal_quote_items(e public.estimates)
returns table (id bigint, description text, quantity double precision,
               unit_price double precision, line_total numeric, is_optional boolean,
               is_selected boolean, option_group text, tier_key text)
language sql stable set search_path = ''
as $$
  select i.id, i.description, i.quantity, i.unit_price,
         round(coalesce(i.quantity, 1)::numeric * coalesce(i.unit_price, 0)::numeric, 2),
         coalesce(i.is_optional, false), coalesce(i.is_selected, true), i.option_group,
         coalesce(nullif(btrim(i.tier_key), ''),
                  case when app_private.estimate_tier_marker(e) is not null
                            and not coalesce(i.is_optional, false) then
                    case when coalesce(i.sort_order, 0) >= 200 then 'best'
                         when coalesce(i.sort_order, 0) >= 100 then 'better'
                         else 'good' end
                  end)
    from public.estimate_items i
   where i.estimate_id = e.id
   order by i.sort_order nulls first, i.id
$$;

-- The packages the quote offers, in the order good, better, best.
create or replace function app_private.portal_quote_tiers(e public.estimates) returns text[]
language sql stable set search_path = ''
as $$
  select coalesce(array_agg(t.key order by t.pos), '{}')
    from unnest(array['good', 'better', 'best']) with ordinality as t(key, pos)
   where exists (select 1 from app_private.portal_quote_items(e) i where i.tier_key = t.key)
$$;

-- The package priced: the customer's choice, else the one the quote was written with, else the
-- first offered; null for a quote without packages.
create or replace function app_private.portal_quote_tier(e public.estimates) returns text
language sql stable set search_path = ''
as $$
  with offered as (select app_private.portal_quote_tiers(e) as tiers)
  select case
           when e.selected_tier = any (o.tiers) then e.selected_tier
           when app_private.estimate_tier_marker(e) ->> 'selected' = any (o.tiers)
             then app_private.estimate_tier_marker(e) ->> 'selected'
           else o.tiers[1]
         end
    from offered o
$$;

-- The quote's totals: required lines of no package or of the priced one, plus the chosen
-- add-ons. Quotes carry no tax. The deposit is a share of the total, or a fixed amount up to it.
create or replace function app_private.portal_quote_totals(e public.estimates) returns jsonb
language sql stable set search_path = ''
as $$
  with tier as (select app_private.portal_quote_tier(e) as key,
                       cardinality(app_private.portal_quote_tiers(e)) > 0 as has_tiers),
  sums as (
    select coalesce(sum(i.line_total) filter (
                      where (not i.is_optional and (i.tier_key is null or i.tier_key = t.key))
                         or (i.is_optional and i.is_selected)), 0) as subtotal,
           coalesce(sum(i.line_total) filter (where i.is_optional), 0) as optional_available
      from app_private.portal_quote_items(e) i, tier t),
  money as (
    select s.subtotal, 0::numeric as tax, s.subtotal as total, s.optional_available,
           greatest(case lower(coalesce(e.deposit_type, 'none'))
                      when 'percent' then round(s.subtotal * least(greatest(
                        coalesce(e.deposit_percent, 0)::numeric, 0), 100) / 100, 2)
                      when 'amount' then round(least(greatest(
                        coalesce(e.deposit_amount, 0)::numeric, 0), s.subtotal), 2)
                      else 0 end, 0) as deposit_due
      from sums s)
  select jsonb_build_object('subtotal', m.subtotal::double precision,
                            'tax', m.tax::double precision, 'total', m.total::double precision,
                            'deposit_due', m.deposit_due::double precision,
                            'balance_after_deposit', (m.total - m.deposit_due)::double precision,
                            'tier', t.key,
                            'optional_available', m.optional_available::double precision,
                            'has_tiers', t.has_tiers)
    from money m, tier t
$$;

-- Whether the customer may still accept or change the quote: it is "sent", and its last valid
-- day has not ended in the organization's zone.
create or replace function app_private.portal_quote_open(e public.estimates) returns boolean
language sql stable set search_path = ''
as $$
  select app_private.portal_status(e.status) = 'sent'
         and (e.valid_until is null
              or now() < ((e.valid_until + 1)::timestamp
                          at time zone app_private.booking_zone(e.organization_id)))
$$;

create or replace function app_private.portal_quote_answer(e public.estimates) returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object(
    'ok', true,
    'estimate', to_jsonb(e) - 'dispatcher_notes',
    'items', coalesce((select jsonb_agg((to_jsonb(i) - 'ordinality') || jsonb_build_object(
                                          'line_total', i.line_total::double precision)
                                        order by i.ordinality)
                         from app_private.portal_quote_items(e) with ordinality i), '[]'::jsonb),
    'totals', app_private.portal_quote_totals(e))
$$;

create or replace function public.get_portal_quote(p_access_token text, p_estimate_id bigint)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  found_quote record := app_private.portal_estimate(p_access_token, p_estimate_id);
begin
  if found_quote.refusal is not null then
    return found_quote.refusal;
  end if;
  return app_private.portal_quote_answer(found_quote.estimate);
end
$$;
revoke all on function public.get_portal_quote(text, bigint) from public;
grant execute on function public.get_portal_quote(text, bigint)
  to anon, authenticated, service_role;

-- Stores the customer's add-ons (the complete list of chosen optional lines) and package, while
-- the quote is open, and answers the new totals.
create or replace function public.set_portal_quote_selection(p_access_token text,
                                                             p_estimate_id bigint,
                                                             p_selected_items bigint[] default null,
                                                             p_tier text default null)
returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
  found_quote record := app_private.portal_estimate(p_access_token, p_estimate_id);
  est public.estimates;
begin
  if found_quote.refusal is not null then
    return found_quote.refusal;
  end if;
  select * into est from public.estimates e where e.id = (found_quote.estimate).id for update;
  if app_private.portal_status(est.status) <> 'sent' then
    return app_private.portal_refusal('This quote can no longer be changed.');
  end if;
  if not app_private.portal_quote_open(est) then
    return app_private.portal_refusal('This quote has expired.');
  end if;

  -- Both are checked before either is stored.
  if p_tier is not null and not p_tier = any (app_private.portal_quote_tiers(est)) then
    return app_private.portal_refusal('Choose one of the packages of this quote.');
  end if;
  if p_selected_items is not null then
    if exists (select 1 from unnest(p_selected_items) s(id)
                where s.id is null
                   or not exists (select 1 from public.estimate_items i
                                   where i.id = s.id and i.estimate_id = est.id
                                     and coalesce(i.is_optional, false))) then
      return app_private.portal_refusal('Only the add-ons of this quote can be chosen.');
    end if;
    update public.estimate_items i
       set is_selected = i.id = any (p_selected_items), updated_at = now()
     where i.estimate_id = est.id and coalesce(i.is_optional, false)
       and i.is_selected is distinct from (i.id = any (p_selected_items));
  end if;

  if p_tier is not null then
    update public.estimates set selected_tier = p_tier, updated_at = now()
     where id = est.id
    returning * into est;
  end if;

  return jsonb_build_object('ok', true, 'totals', app_private.portal_quote_totals(est));
end
$$;
revoke all on function public.set_portal_quote_selection(text, bigint, bigint[], text) from public;
grant execute on function public.set_portal_quote_selection(text, bigint, bigint[], text)
  to anon, authenticated, service_role;
