-- Estimates, second round: a job id at the top of its width moves to the next width; a saved
-- estimate names only its own organization's client, parts and pricebook items.

-- "JOB-009" to "JOB-010", "JOB-999" to "JOB-1000": the width is kept, or grows when the number
-- needs it.
create or replace function public.free_job_id(p_organization_id uuid, p_job_id text)
returns text
language plpgsql stable
as $$
declare
  candidate text := coalesce(nullif(p_job_id, ''), 'JOB-1');
  digits text;
  bumped text;
begin
  while exists (select 1 from public.jobs j
                 where j.organization_id = p_organization_id and j.job_id = candidate) loop
    digits := substring(candidate from '([0-9]+)$');
    if digits is null then
      candidate := candidate || '-1';
    else
      bumped := (digits::numeric + 1)::text;
      candidate := left(candidate, length(candidate) - length(digits))
                   || lpad(bumped, greatest(length(digits), length(bumped)), '0');
    end if;
  end loop;
  return candidate;
end
$$;

-- The estimate and its lines as before, and now a refusal, before anything is written, of a
-- client, part or pricebook item that is not its organization's. A reference the stored estimate
-- already holds stays allowed, so an older estimate whose part was deleted can still be edited.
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
  end if;

  if src.client_id is not null and src.client_id is distinct from est.client_id
     and not exists (select 1 from public.clients c
                      where c.id = src.client_id and c.organization_id = org) then
    raise exception 'Cannot save estimate: client % is not one of this organization''s clients.',
      src.client_id using errcode = 'P0001';
  end if;
  select l.n, l.part_id, l.service_item_id, l.part_bad
    into bad
    from (select e.n, r.part_id, r.service_item_id,
                 r.part_id is not null
                   and not exists (select 1 from public.parts p
                                    where p.id = r.part_id and p.organization_id = org)
                   and not exists (select 1 from public.estimate_items i
                                    where i.estimate_id = p_estimate_id
                                      and i.part_id = r.part_id) as part_bad,
                 r.service_item_id is not null
                   and not exists (select 1 from public.service_items s
                                    where s.id = r.service_item_id and s.organization_id = org)
                   and not exists (select 1 from public.estimate_items i
                                    where i.estimate_id = p_estimate_id
                                      and i.service_item_id = r.service_item_id) as item_bad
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
                                  deposit_amount, host_vehicle, created_at, updated_at)
    values (org, src.client_id, num, 'draft', src.amount, src.notes, src.title,
            src.description, src.access_notes, src.dispatcher_notes, src.valid_until, auth.uid(),
            coalesce(src.deposit_type, 'none'), src.deposit_percent, src.deposit_amount,
            src.host_vehicle, now(), now())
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
                                     discount_percent, service_item_id, is_optional)
  select est.organization_id, est.id, e.value ->> 'description',
         (e.value ->> 'quantity')::double precision, (e.value ->> 'unit_price')::double precision,
         (e.n - 1)::integer, (e.value ->> 'part_id')::bigint,
         (e.value ->> 'list_price')::double precision,
         (e.value ->> 'discount_percent')::double precision,
         (e.value ->> 'service_item_id')::bigint,
         coalesce((e.value ->> 'is_optional')::boolean, false)
    from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) with ordinality as e(value, n)
   order by e.n;
  return to_jsonb(est);
end
$$;
