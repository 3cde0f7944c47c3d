-- Estimates, second round: a job id at the top of its width moves to the next width; a saved
-- estimate names only its own organization's client, parts and pricebook items; the linked job
-- takes its texts, hours and client from the estimate as read under the estimate's lock; a
-- conversion says how many part lines it left out because their part is gone.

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

-- The text without leading and trailing white space, Unicode spaces included (no-break, the
-- U+2000 block, ideographic), as the app trims what it shows.
create or replace function public.trim_blanks(p_text text)
returns text
language sql immutable
as $$
  select regexp_replace(
    p_text,
    E'^[\t\n\u000b\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+'
    || E'|[\t\n\u000b\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+$',
    '', 'g')
$$;
revoke execute on function public.trim_blanks(text) from anon;

-- The linked job's title: the estimate's, else "Quote " and its number.
create or replace function public.estimate_linked_title(p_estimate public.estimates)
returns text
language sql immutable
as $$
  select coalesce(nullif(public.trim_blanks(p_estimate.title), ''),
                  'Quote ' || p_estimate.estimate_number)
$$;
revoke execute on function public.estimate_linked_title(public.estimates) from anon;

-- A converted job's title: the one asked for, else the estimate's, else "From " and its number.
create or replace function public.estimate_job_title(p_estimate public.estimates, p_title text)
returns text
language sql immutable
as $$
  select coalesce(nullif(public.trim_blanks(p_title), ''),
                  nullif(public.trim_blanks(p_estimate.title), ''),
                  'From ' || p_estimate.estimate_number)
$$;
revoke execute on function public.estimate_job_title(public.estimates, text) from anon;

-- The estimate's description, else its notes as written, else empty.
create or replace function public.estimate_job_description(p_estimate public.estimates)
returns text
language sql immutable
as $$
  select coalesce(nullif(public.trim_blanks(p_estimate.description), ''), p_estimate.notes, '')
$$;
revoke execute on function public.estimate_job_description(public.estimates) from anon;

-- Hours of the lines without a part, to two decimals; 2 when they come to nothing.
create or replace function public.estimate_job_hours(p_estimate_id bigint)
returns double precision
language sql stable
as $$
  select (case when s.hours > 0 then round(s.hours, 2) else 2 end)::double precision
    from (select coalesce(sum(i.quantity::numeric), 0) as hours
            from public.estimate_items i
           where i.estimate_id = p_estimate_id and i.part_id is null) s
$$;
revoke execute on function public.estimate_job_hours(bigint) from anon;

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

-- The title, description and client now come from the estimate as locked here, not from a read
-- the caller made before.
drop function if exists public.ensure_estimate_job(bigint, text, text, text);
drop function if exists public.convert_estimate_to_job(bigint, text, text, text, double precision);

-- A new job for the estimate under the first free job id from p_job_id; a job saved meanwhile that
-- took the id makes it try the next free one.
create or replace function public.insert_estimate_job(p_estimate public.estimates, p_job_id text,
                                                      p_title text, p_status text,
                                                      p_hours double precision)
returns public.jobs
language plpgsql
as $$
declare
  job public.jobs;
  attempts integer := 0;
begin
  loop
    begin
      insert into public.jobs (organization_id, job_id, client_id, title, description, status,
                               estimated_hours, access_notes, dispatcher_notes, user_id,
                               created_at)
      values (p_estimate.organization_id,
              public.free_job_id(p_estimate.organization_id, p_job_id), p_estimate.client_id,
              p_title, public.estimate_job_description(p_estimate), p_status, p_hours,
              p_estimate.access_notes, p_estimate.dispatcher_notes, auth.uid(), now())
      returning * into job;
      return job;
    exception when unique_violation then
      attempts := attempts + 1;
      if attempts >= 5 then
        raise;
      end if;
    end;
  end loop;
end
$$;
revoke execute on function public.insert_estimate_job(public.estimates, text, text, text,
                                                      double precision) from anon;

-- The estimate's linked job, made under the estimate's lock so that two openings at once make one.
-- A job still at "estimate" follows the estimate's title, description, notes and client; a job
-- the crew already works on is left as it is. Null when the estimate is not found, has no client,
-- or its job was deleted. {"job": row, "created": whether it was made now}.
create function public.ensure_estimate_job(p_estimate_id bigint, p_job_id text)
returns jsonb
language plpgsql
as $$
declare
  est public.estimates;
  job public.jobs;
begin
  select * into est from public.estimates e where e.id = p_estimate_id for update;
  if not found or est.client_id is null then
    return null;
  end if;
  if est.job_id is null then
    job := public.insert_estimate_job(est, p_job_id, public.estimate_linked_title(est),
                                      'estimate', null);
    update public.estimates set job_id = job.id, updated_at = now() where id = est.id;
    return jsonb_build_object('job', to_jsonb(job), 'created', true);
  end if;
  update public.jobs
     set title = public.estimate_linked_title(est),
         description = public.estimate_job_description(est), client_id = est.client_id,
         access_notes = est.access_notes, dispatcher_notes = est.dispatcher_notes,
         updated_at = now()
   where id = est.job_id and coalesce(status, 'estimate') = 'estimate';
  select * into job from public.jobs j where j.id = est.job_id;
  if not found then
    return null;
  end if;
  return jsonb_build_object('job', to_jsonb(job), 'created', false);
end
$$;
revoke execute on function public.ensure_estimate_job(bigint, text) from anon;

-- Turns the estimate into an accepted job: its linked job when that still exists, else a new one;
-- one job part per part line under the key "est-<estimate>-<item>" (a line already copied is not
-- copied again); the estimate accepted and linked. A part line whose part is gone from the
-- organization's catalog cannot be copied; how many were left out is in the answer, so none is
-- lost unseen (an accepted or declined estimate cannot be edited to mend them, so refusing would
-- leave it unconvertible). All of it or nothing, under the estimate's lock. Null when the estimate
-- is not found. {"job": row, "created": bool, "skipped_part_lines": count}.
create function public.convert_estimate_to_job(p_estimate_id bigint, p_job_id text,
                                               p_title text)
returns jsonb
language plpgsql
as $$
declare
  est public.estimates;
  job public.jobs;
  created boolean := false;
  gone integer;
begin
  select * into est from public.estimates e where e.id = p_estimate_id for update;
  if not found then
    return null;
  end if;
  -- Counted before the copy: a line already copied under its key is not counted again.
  select count(*) into gone
    from public.estimate_items i
   where i.estimate_id = est.id and i.part_id is not null
     and not exists (select 1 from public.parts p
                      where p.id = i.part_id and p.organization_id = est.organization_id)
     and not exists (select 1 from public.job_parts jp
                      where jp.job_part_id = 'est-' || est.id || '-' || i.id);

  if est.job_id is not null then
    update public.jobs
       set title = public.estimate_job_title(est, p_title),
           description = public.estimate_job_description(est), status = 'accepted',
           client_id = coalesce(est.client_id, client_id),
           estimated_hours = public.estimate_job_hours(est.id),
           access_notes = est.access_notes, dispatcher_notes = est.dispatcher_notes,
           updated_at = now()
     where id = est.job_id
    returning * into job;
  end if;
  if job.id is null then
    job := public.insert_estimate_job(est, p_job_id, public.estimate_job_title(est, p_title),
                                      'accepted', public.estimate_job_hours(est.id));
    created := true;
  end if;

  insert into public.job_parts (organization_id, job_part_id, job_id, part_id, quantity,
                                price_at_time, notes, user_id)
  select est.organization_id, 'est-' || est.id || '-' || i.id, job.id, i.part_id, i.quantity,
         i.unit_price, 'From estimate ' || est.estimate_number, auth.uid()
    from public.estimate_items i
   where i.estimate_id = est.id and i.part_id is not null
     and exists (select 1 from public.parts p
                  where p.id = i.part_id and p.organization_id = est.organization_id)
   order by i.sort_order nulls last, i.id
  on conflict (job_part_id) do nothing;

  update public.estimates set status = 'accepted', job_id = job.id, updated_at = now()
   where id = est.id;
  return jsonb_build_object('job', to_jsonb(job), 'created', created, 'skipped_part_lines', gone);
end
$$;
revoke execute on function public.convert_estimate_to_job(bigint, text, text) from anon;
