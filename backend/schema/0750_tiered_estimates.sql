-- Tiered estimates through save_estimate: a line's tier key is stored and puts it in its tier's
-- band of sort orders (0 good, 100 better, 200 best, counted within the tier), so a tiered estimate
-- is written whole or not at all and keeps its tiers when it is edited; a new estimate may name
-- the job it belongs to. The linked job's description skips the tier marker of the notes.
create or replace function public.save_estimate(p_estimate jsonb, p_items jsonb default '[]',
                                                p_estimate_id bigint default null,
                                                p_year integer default null)
returns jsonb
language plpgsql
as $$
declare
  src public.estimates;
  est public.estimates;
  org uuid;
  seq bigint;
  num text;
  was text;
  bad record;
  stored_parts bigint[] := '{}';
  stored_items bigint[] := '{}';
begin
  src := jsonb_populate_record(null::public.estimates, p_estimate);
  if p_estimate_id is null then
    if src.organization_id is null or not public.is_org_member(src.organization_id) then
      raise exception 'Cannot create estimate: organization not found. Try signing out and back in.'
        using errcode = '42501';
    end if;
    org := src.organization_id;
  else
    select * into est from public.estimates e where e.id = p_estimate_id for update;
    if not found then
      raise exception 'Estimate % not found.', p_estimate_id using errcode = 'P0002';
    end if;
    was := lower(coalesce(est.status, 'draft'));
    if was in ('accepted', 'declined') then
      raise exception 'This estimate is % and can no longer be edited.', was
        using errcode = 'P0001';
    end if;
    org := est.organization_id;
    -- Read once here: a subquery on the stored lines for each line made the check below look
    -- costly enough for the planner to JIT-compile it, some 25 ms a save.
    select coalesce(array_agg(i.part_id) filter (where i.part_id is not null), '{}'),
           coalesce(array_agg(i.service_item_id) filter (where i.service_item_id is not null), '{}')
      into stored_parts, stored_items
      from public.estimate_items i
     where i.estimate_id = p_estimate_id;
  end if;

  if src.client_id is not null and src.client_id is distinct from est.client_id
     and not exists (select 1 from public.clients c
                      where c.id = src.client_id and c.organization_id = org) then
    raise exception 'Cannot save estimate: client % is not one of this organization''s clients.',
      src.client_id using errcode = 'P0001';
  end if;
  -- One band of sort orders per tier: a 101st line would read as the next tier's.
  if exists (select 1
               from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) e(value)
              where e.value ->> 'tier_key' in ('good', 'better', 'best')
              group by e.value ->> 'tier_key'
             having count(*) > 100) then
    raise exception 'A tier holds at most 100 lines.' using errcode = 'P0001';
  end if;
  if p_estimate_id is null and src.job_id is not null
     and not exists (select 1 from public.jobs j
                      where j.id = src.job_id and j.organization_id = org) then
    raise exception 'Cannot save estimate: job % is not one of this organization''s jobs.',
      src.job_id using errcode = 'P0001';
  end if;
  select l.n, l.part_id, l.service_item_id, l.part_bad
    into bad
    from (select e.n, r.part_id, r.service_item_id,
                 r.part_id is not null and r.part_id <> all (stored_parts)
                   and not exists (select 1 from public.parts p
                                    where p.id = r.part_id and p.organization_id = org) as part_bad,
                 r.service_item_id is not null and r.service_item_id <> all (stored_items)
                   and not exists (select 1 from public.service_items s
                                    where s.id = r.service_item_id and s.organization_id = org)
                   as item_bad
            from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) with ordinality as e(value, n),
                 lateral (select (e.value ->> 'part_id')::bigint as part_id,
                                 (e.value ->> 'service_item_id')::bigint as service_item_id) r) l
   where l.part_bad or l.item_bad
   order by l.n
   limit 1;
  if found then
    if bad.part_bad then
      raise exception 'Cannot save estimate: line % names part %, which is not in this organization''s catalog.',
        bad.n, bad.part_id using errcode = 'P0001';
    end if;
    raise exception 'Cannot save estimate: line % names pricebook item %, which is not in this organization''s pricebook.',
      bad.n, bad.service_item_id using errcode = 'P0001';
  end if;

  if p_estimate_id is null then
    perform pg_advisory_xact_lock(hashtextextended('estimates:' || org::text, 0));
    seq := public.next_estimate_sequence(org);
    loop
      num := public.estimate_number(
        coalesce(p_year, extract(year from now())::integer), seq);
      exit when not exists (select 1 from public.estimates e
                             where e.organization_id = org and e.estimate_number = num);
      seq := seq + 1;
    end loop;
    insert into public.estimates (organization_id, client_id, estimate_number, status, amount,
                                  notes, title, description, access_notes, dispatcher_notes,
                                  valid_until, user_id, deposit_type, deposit_percent,
                                  deposit_amount, host_vehicle, job_id, created_at, updated_at)
    values (org, src.client_id, num, 'draft', src.amount, src.notes, src.title,
            src.description, src.access_notes, src.dispatcher_notes, src.valid_until, auth.uid(),
            coalesce(src.deposit_type, 'none'), src.deposit_percent, src.deposit_amount,
            src.host_vehicle, src.job_id, now(), now())
    returning * into est;
  else
    update public.estimates
       set client_id = src.client_id, amount = src.amount, notes = src.notes,
           description = src.description, title = src.title, access_notes = src.access_notes,
           dispatcher_notes = src.dispatcher_notes, valid_until = src.valid_until,
           deposit_type = coalesce(src.deposit_type, 'none'),
           deposit_percent = src.deposit_percent, deposit_amount = src.deposit_amount,
           host_vehicle = src.host_vehicle, updated_at = now()
     where id = p_estimate_id
    returning * into est;
    delete from public.estimate_items where estimate_id = p_estimate_id;
  end if;

  insert into public.estimate_items (organization_id, estimate_id, description, quantity,
                                     unit_price, sort_order, part_id, list_price,
                                     discount_percent, service_item_id, is_optional, tier_key)
  select est.organization_id, est.id, l.value ->> 'description',
         (l.value ->> 'quantity')::double precision, (l.value ->> 'unit_price')::double precision,
         coalesce(case l.tier when 'good' then 0 when 'better' then 100 when 'best' then 200 end
                    + (row_number() over (partition by l.tier order by l.n))::integer - 1,
                  (l.n - 1)::integer),
         (l.value ->> 'part_id')::bigint,
         (l.value ->> 'list_price')::double precision,
         (l.value ->> 'discount_percent')::double precision,
         (l.value ->> 'service_item_id')::bigint,
         coalesce((l.value ->> 'is_optional')::boolean, false), l.tier
    from (select e.value, e.n,
                 case when e.value ->> 'tier_key' in ('good', 'better', 'best')
                      then e.value ->> 'tier_key' end as tier
            from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) with ordinality as e(value, n)) l
   order by l.n;
  return to_jsonb(est);
end
$$;

revoke execute on function public.save_estimate(jsonb, jsonb, bigint, integer) from anon;

create or replace function public.estimate_job_description(p_estimate public.estimates)
returns text
language sql immutable
as $$
  select coalesce(nullif(public.trim_blanks(p_estimate.description), ''),
                  case
                    when p_estimate.notes is null or left(p_estimate.notes, 10) <> '__TIERS__:'
                      then p_estimate.notes
                    when strpos(p_estimate.notes, E'\n') > 0
                      then substr(p_estimate.notes, strpos(p_estimate.notes, E'\n') + 1)
                  end, '')
$$;
revoke execute on function public.estimate_job_description(public.estimates) from anon;
