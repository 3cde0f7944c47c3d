-- The free times an organization offers and the booking of one of them. Open hours are wall-clock
-- times in the organization's zone; a visit is busy time for its crew (or the shop) and keeps the
-- travel buffer clear on both sides. A booking runs under the organization's advisory lock and
-- counts the seat again, so two customers can never both take the last one.

-- The settings with their defaults; spacing and lengths are at least 5 minutes so a bad value
-- cannot make an endless grid.
create or replace function app_private.booking_settings(p_org uuid,
  out zone text, out slot_minutes integer, out duration_minutes integer, out buffer_minutes integer,
  out lead_hours integer, out horizon_days integer, out per_technician boolean,
  out concurrent_jobs integer, out max_per_day integer, out auto_confirm boolean,
  out enabled boolean, out services jsonb)
language sql stable security definer set search_path = ''
as $$
  select app_private.booking_zone(o.id),
         greatest(coalesce(o.booking_slot_minutes, 30), 5),
         greatest(coalesce(o.booking_default_duration_minutes, 60), 5),
         greatest(coalesce(o.booking_buffer_minutes, 0), 0),
         greatest(coalesce(o.booking_lead_hours, 12), 0),
         least(greatest(coalesce(o.booking_horizon_days, 30), 0), 366),
         coalesce(o.booking_capacity_mode, 'shop') = 'technician',
         greatest(coalesce(o.booking_concurrent_jobs, 1), 0),
         greatest(coalesce(o.booking_max_per_day, 0), 0),
         coalesce(o.booking_auto_confirm, false), coalesce(o.portal_booking_enabled, false),
         coalesce(o.booking_services, '[]'::jsonb)
    from public.organizations o where o.id = p_org
$$;
revoke all on function app_private.booking_settings(uuid) from public;

-- The length of a named service (its own, else the default), matched without regard to case.
create or replace function app_private.booking_service_minutes(p_services jsonb, p_service text,
                                                               p_default integer)
returns integer
language sql immutable set search_path = ''
as $$
  select coalesce(
    (select greatest(trunc((s ->> 'duration_minutes')::numeric)::integer, 5)
       from jsonb_array_elements(case when jsonb_typeof(p_services) = 'array' then p_services
                                      else '[]'::jsonb end) s
      where jsonb_typeof(s) = 'object' and jsonb_typeof(s -> 'duration_minutes') = 'number'
        and lower(btrim(s ->> 'name')) = lower(btrim(p_service))
      limit 1),
    p_default)
$$;

-- Whether a job's status frees its time.
create or replace function app_private.booking_job_cancelled(p_status text) returns boolean
language sql immutable set search_path = ''
as $$
  select lower(btrim(coalesce(p_status, ''))) in ('cancelled', 'canceled')
$$;

-- Starts are counted in real time from the block's opening instant to its closing instant: on
-- the days the clocks change a block is an hour shorter or longer than its wall-clock times say,
-- and the grid of wall-clock times would offer a visit past closing or skip the repeated hour.
-- A technician whose own blocks are all switched off is off then, not on the shop's hours.
-- Seats count the visits running at the same moment, not every visit that touches the start.
-- Every free start from p_from to p_to (days in the organization's zone) for a visit of
-- p_duration minutes: in "shop" mode one row per start (technician_id null), in "technician"
-- mode one row per free technician. seats is what the start can still take.
create or replace function app_private.booking_openings(p_org uuid, p_from date, p_to date,
                                                        p_duration integer)
returns table (slot_start timestamptz, slot_end timestamptz, technician_id bigint, seats integer)
language plpgsql stable security definer set search_path = ''
as $$
#variable_conflict use_column
declare
  s record;
  dur integer;
  buf interval;
  earliest timestamptz;
  latest timestamptz;
  longest interval;
begin
  select * into s from app_private.booking_settings(p_org);
  if s.zone is null or p_from is null or p_to is null then
    return;
  end if;
  dur := greatest(coalesce(p_duration, s.duration_minutes), 5);
  buf := make_interval(mins => s.buffer_minutes);
  earliest := now() + make_interval(hours => s.lead_hours);
  latest := now() + make_interval(days => s.horizon_days);
  -- Jobs that can reach into a start begin at most this long before it; one day at most.
  select least(coalesce(max(case when j.estimated_hours > 0 then j.estimated_hours end), 0)
                 * interval '1 hour', interval '1 day')
    into longest
    from public.jobs j
   where j.organization_id = p_org
     and j.scheduled_date >= (p_from::timestamp at time zone s.zone) - interval '2 days'
     and j.scheduled_date < (p_to::timestamp at time zone s.zone) + interval '2 days';
  longest := greatest(longest, make_interval(mins => s.duration_minutes));

  return query
  with rules as materialized (
    select r.weekday, r.starts_at, r.ends_at, r.technician_id
      from public.booking_availability_rules r
     where r.organization_id = p_org and r.active
  ), own_hours as materialized (
    -- Switched off or not, a technician's own blocks are their week.
    select distinct r.technician_id
      from public.booking_availability_rules r
     where r.organization_id = p_org and r.technician_id is not null
  ), crew as (
    select null::bigint as id where not s.per_technician
    union all
    select t.id from public.technicians t
     where s.per_technician and t.organization_id = p_org and t.is_active
  ), hours as (
    -- A technician without hours of their own works the shop's.
    select c.id as technician_id, r.weekday, r.starts_at, r.ends_at
      from crew c
      join rules r
        on r.technician_id = c.id
        or (r.technician_id is null
            and (c.id is null
                 or not exists (select 1 from own_hours own where own.technician_id = c.id)))
  ), candidates as materialized (
    select distinct h.technician_id, st.slot_start, st.slot_start + make_interval(mins => dur) as slot_end
      from generate_series(p_from::timestamp, least(p_to, p_from + 400)::timestamp,
                           interval '1 day') d(day)
      join hours h on h.weekday = extract(dow from d.day)
      cross join lateral (
        select (d.day::date + h.starts_at) at time zone s.zone as opens,
               (d.day::date + h.ends_at) at time zone s.zone as closes
      ) b
      cross join lateral (
        select b.opens + make_interval(mins => k * s.slot_minutes) as slot_start
          from generate_series(0, floor((extract(epoch from b.closes - b.opens) / 60 - dur)
                                        / s.slot_minutes)::integer) k
      ) st
     where st.slot_start >= earliest and st.slot_start <= latest
       and not exists (
         select 1 from public.booking_time_off c
          where c.organization_id = p_org
            and (c.technician_id is null or c.technician_id = h.technician_id)
            and c.starts_at < st.slot_start + make_interval(mins => dur)
            and c.ends_at > st.slot_start)
  ), starts as (
    select distinct c.slot_start, c.slot_end from candidates c
  ), busy as materialized (
    -- What overlaps each start, buffer included: its technicians ('{}' when nobody is named).
    select st.slot_start, b.techs, b.busy_from, b.busy_to
      from starts st
      cross join lateral (
        select case when s.per_technician
                    then array(select jt.technician_id from public.job_technicians jt
                                where jt.job_id = j.id)
                    else '{}'::bigint[] end as techs,
               j.scheduled_date as busy_from, e.ends as busy_to
          from public.jobs j
          cross join lateral (
            select j.scheduled_date + coalesce(case when j.estimated_hours > 0
                                                    then least(j.estimated_hours * interval '1 hour',
                                                               interval '1 day') end,
                                               make_interval(mins => s.duration_minutes)) as ends
          ) e
         where j.organization_id = p_org
           and j.scheduled_date >= st.slot_start - longest - buf
           and j.scheduled_date < st.slot_end + buf
           and e.ends > st.slot_start - buf
           and not app_private.booking_job_cancelled(j.status)
        union all
        select case when r.technician_id is null then '{}'::bigint[]
                    else array[r.technician_id] end,
               r.slot_start, r.slot_end
          from public.portal_appointment_requests r
         where r.organization_id = p_org
           and r.slot_start is not null and r.job_id is null
           and lower(coalesce(r.status, '')) not in ('declined', 'cancelled', 'canceled')
           and r.slot_start < st.slot_end + buf
           and r.slot_end > st.slot_start - buf
           and r.slot_start > st.slot_start - interval '2 days'
      ) b
  ), rises as (
    -- The count of visits running at once can only go up where one of them begins.
    select distinct b.slot_start, greatest(b.busy_from, b.slot_start - buf) as at
      from busy b
  ), busy_counts as (
    select c.slot_start, max(c.items) as items, max(c.unnamed) as unnamed
      from (select r.slot_start, r.at, count(*) as items,
                   count(*) filter (where cardinality(b.techs) = 0) as unnamed
              from rises r
              join busy b on b.slot_start = r.slot_start and b.busy_from <= r.at and b.busy_to > r.at
             group by r.slot_start, r.at) c
     group by c.slot_start
  ), busy_techs as (
    select distinct b.slot_start, t.id
      from busy b cross join unnest(b.techs) t(id)
  ), free as (
    select c.slot_start, c.slot_end, c.technician_id
      from candidates c
      left join busy_techs bt on bt.slot_start = c.slot_start and bt.id = c.technician_id
     where bt.id is null
  ), counted as (
    select f.slot_start, f.slot_end,
           (case when s.per_technician then count(*) else s.concurrent_jobs end
            - coalesce(max(case when s.per_technician then bc.unnamed else bc.items end), 0))::integer
             as seats
      from free f
      left join busy_counts bc on bc.slot_start = f.slot_start
     group by f.slot_start, f.slot_end
  ), limited as (
    select c.slot_start, c.slot_end,
           case when s.max_per_day > 0
                then least(c.seats, s.max_per_day - (
                       select count(*) from public.portal_appointment_requests r
                        where r.organization_id = p_org and r.slot_start is not null
                          and lower(coalesce(r.status, '')) not in ('declined', 'cancelled', 'canceled')
                          and r.slot_start >= ((c.slot_start at time zone s.zone)::date::timestamp
                                                 at time zone s.zone)
                          and r.slot_start < (((c.slot_start at time zone s.zone)::date + 1)::timestamp
                                                at time zone s.zone))::integer)
                else c.seats end as seats
      from counted c
  )
  select l.slot_start, l.slot_end, f.technician_id, l.seats
    from limited l
    join free f on f.slot_start = l.slot_start
   where l.seats > 0
   order by l.slot_start, f.technician_id nulls first;
end
$$;
revoke all on function app_private.booking_openings(uuid, date, date, integer) from public;

-- The next job number of the organization, with the organization row locked until the end of the
-- transaction; the number the devices suggest next moves past it.
create or replace function app_private.take_job_number(p_org uuid) returns text
language plpgsql security definer set search_path = ''
as $$
declare
  prefix text;
  pad integer;
  base_number bigint;
begin
  select btrim(coalesce(o.job_id_prefix, 'JOB')),
         least(greatest(coalesce(o.job_id_pad_length, 3), 1), 12),
         greatest(coalesce(o.job_id_next_number, 1), 1) - 1
    into prefix, pad, base_number
    from public.organizations o where o.id = p_org for update;
  select greatest(base_number, coalesce(max(substr(j.job_id, length(prefix) + 1)::bigint), 0))
    into base_number
    from public.jobs j
   where j.organization_id = p_org
     and upper(left(j.job_id, length(prefix))) = upper(prefix)
     and substr(j.job_id, length(prefix) + 1) ~ '^[0-9]{1,18}$';
  update public.organizations o
     set job_id_next_number = base_number + 2, updated_at = now()
   where o.id = p_org;
  return prefix || app_private.padded_number(base_number + 1, pad);
end
$$;
revoke all on function app_private.take_job_number(uuid) from public;

create or replace function app_private.booking_refusal(p_error text) returns jsonb
language sql immutable set search_path = ''
as $$
  select jsonb_build_object('ok', false, 'confirmed', false, 'error', p_error)
$$;

-- Free slots for a customer: today in the organization's zone up to p_days (at most the horizon).
create or replace function app_private.booking_availability(p_org uuid, p_service text,
                                                            p_days integer)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  s record;
  dur integer;
  today date;
  slots jsonb;
begin
  select * into s from app_private.booking_settings(p_org);
  if not coalesce(s.enabled, false) then
    return app_private.booking_refusal('Online booking is not available.');
  end if;
  dur := app_private.booking_service_minutes(s.services, p_service, s.duration_minutes);
  today := (now() at time zone s.zone)::date;
  select coalesce(jsonb_agg(jsonb_build_object('start', o.slot_start, 'end', o.slot_end,
                                               'seats', o.seats) order by o.slot_start),
                  '[]'::jsonb)
    into slots
    from (select distinct on (x.slot_start) x.slot_start, x.slot_end, x.seats
            from app_private.booking_openings(
                   p_org, today,
                   today + least(greatest(coalesce(p_days, s.horizon_days), 0), s.horizon_days),
                   dur) x
           order by x.slot_start) o;
  return jsonb_build_object('ok', true, 'slots', slots, 'services', s.services,
                            'duration_minutes', dur);
end
$$;
revoke all on function app_private.booking_availability(uuid, text, integer) from public;

-- Takes one seat at p_slot_start: counted again under the organization's lock, then held by a
-- request, and with automatic confirmation a numbered "Scheduled" job linked to it.
create or replace function app_private.book_slot(p_org uuid, p_client_id bigint,
  p_slot_start timestamptz, p_service text, p_name text, p_phone text, p_email text,
  p_address text, p_notes text, p_source text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  s record;
  dur integer;
  local_day date;
  opening record;
  request_id bigint;
  new_job bigint;
  token text;
begin
  perform pg_advisory_xact_lock(hashtextextended('booking:' || p_org::text, 0));
  select * into s from app_private.booking_settings(p_org);
  if p_slot_start is null then
    return app_private.booking_refusal('Pick a time to book.');
  end if;
  dur := app_private.booking_service_minutes(s.services, p_service, s.duration_minutes);
  local_day := (p_slot_start at time zone s.zone)::date;
  select o.* into opening
    from app_private.booking_openings(p_org, local_day, local_day, dur) o
   where o.slot_start = p_slot_start
   order by o.technician_id nulls first
   limit 1;
  if not found then
    return app_private.booking_refusal('That time is no longer available. Please pick another.');
  end if;

  token := encode(public.gen_random_bytes(24), 'hex');
  insert into public.portal_appointment_requests (
    organization_id, client_id, status, preferred_date, service_requested, customer_name,
    customer_phone, customer_email, customer_address, notes, slot_start, slot_end, technician_id,
    cancel_token, source)
  values (p_org, p_client_id, case when s.auto_confirm then 'scheduled' else 'pending' end,
          to_char(local_day, 'YYYY-MM-DD'), p_service, p_name, p_phone, p_email, p_address,
          p_notes, opening.slot_start, opening.slot_end, opening.technician_id, token, p_source)
  returning id into request_id;

  if s.auto_confirm then
    insert into public.jobs (organization_id, client_id, job_id, title, description, status,
                             scheduled_date, estimated_hours, job_type, dispatcher_notes,
                             created_at, user_id)
    values (p_org, p_client_id, app_private.take_job_number(p_org),
            coalesce(p_service, 'Appointment request'),
            nullif(concat_ws(E'\n', 'Customer: ' || p_name, 'Address: ' || p_address, p_notes,
                             'Phone: ' || p_phone, 'Email: ' || p_email), ''),
            'Scheduled', opening.slot_start, dur / 60.0, 'booking',
            'Created from online booking request #' || request_id, now(), null)
    returning id into new_job;
    if opening.technician_id is not null then
      insert into public.job_technicians (organization_id, job_id, technician_id)
      values (p_org, new_job, opening.technician_id);
    end if;
    update public.portal_appointment_requests r set job_id = new_job where r.id = request_id;
  end if;

  return jsonb_build_object('ok', true, 'request_id', request_id, 'job_id', new_job,
                            'confirmed', s.auto_confirm, 'cancel_token', token,
                            'slot_start', opening.slot_start);
end
$$;
revoke all on function app_private.book_slot(uuid, bigint, timestamptz, text, text, text, text,
                                             text, text, text) from public;

-- A customer's text, trimmed; blank is none. Over p_max characters is refused by the caller.
create or replace function app_private.booking_text(p_text text) returns text
language sql immutable set search_path = ''
as $$
  select nullif(btrim(p_text), '')
$$;

-- The organization behind a public slug, when it takes bookings.
create or replace function app_private.booking_organization(p_slug text) returns uuid
language sql stable security definer set search_path = ''
as $$
  select o.id from public.organizations o
   where o.slug = lower(btrim(p_slug)) and btrim(p_slug) <> '' and o.portal_booking_enabled
$$;
revoke all on function app_private.booking_organization(text) from public;

-- The free times of the current organization, for its staff.
create or replace function public.booking_slots(p_org uuid, p_from date, p_to date,
                                                p_duration_minutes integer default null)
returns table (slot_start timestamptz, slot_end timestamptz, seats_open integer)
language plpgsql stable security definer set search_path = ''
as $$
#variable_conflict use_column
begin
  if p_org is null or not public.is_org_member(p_org) then
    raise exception 'Not a member of this organization.' using errcode = '42501';
  end if;
  return query
    select distinct on (o.slot_start) o.slot_start, o.slot_end, o.seats
      from app_private.booking_openings(p_org, p_from, least(p_to, p_from + 62),
                                        p_duration_minutes) o
     order by o.slot_start;
end
$$;
revoke all on function public.booking_slots(uuid, date, date, integer) from public, anon;
grant execute on function public.booking_slots(uuid, date, date, integer) to authenticated;

create or replace function public.public_booking_availability(p_slug text,
                                                              p_service text default null,
                                                              p_days integer default null)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  org uuid := app_private.booking_organization(p_slug);
begin
  if org is null then
    return app_private.booking_refusal('Online booking is not available.');
  end if;
  return app_private.booking_availability(org, p_service, p_days);
end
$$;

create or replace function public.portal_booking_availability(p_access_token text,
                                                              p_service text default null,
                                                              p_days integer default null)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  org uuid;
begin
  begin
    select t.organization_id into org from app_private.portal_token_client(p_access_token) t;
  exception when invalid_authorization_specification then
    return app_private.booking_refusal(sqlerrm);
  end;
  return app_private.booking_availability(org, p_service, p_days);
end
$$;

-- Limits on what a customer may send from the public page, and bookings per hour.
create or replace function public.book_public_slot(p_slug text, p_slot_start timestamptz,
                                                   p_customer_name text, p_service text,
                                                   p_customer_phone text default null,
                                                   p_customer_email text default null,
                                                   p_customer_address text default null,
                                                   p_notes text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.booking_organization(p_slug);
  customer text := app_private.booking_text(p_customer_name);
  service text := app_private.booking_text(p_service);
  phone text := app_private.booking_text(p_customer_phone);
  email text := app_private.booking_text(p_customer_email);
  address text := app_private.booking_text(p_customer_address);
  notes text := app_private.booking_text(p_notes);
  recent integer;
begin
  if org is null then
    return app_private.booking_refusal('Online booking is not available.');
  end if;
  if customer is null then
    return app_private.booking_refusal('Please enter your name.');
  end if;
  if length(customer) > 120 then
    return app_private.booking_refusal('Your name can be at most 120 characters.');
  end if;
  if length(service) > 120 then
    return app_private.booking_refusal('The service can be at most 120 characters.');
  end if;
  if length(phone) > 40 then
    return app_private.booking_refusal('The phone number can be at most 40 characters.');
  end if;
  if length(email) > 254 then
    return app_private.booking_refusal('The e-mail address can be at most 254 characters.');
  end if;
  if length(address) > 300 then
    return app_private.booking_refusal('The address can be at most 300 characters.');
  end if;
  if length(notes) > 2000 then
    return app_private.booking_refusal('Notes can be at most 2000 characters.');
  end if;
  -- Counted under the booking lock, so a burst cannot slip past the limit.
  perform pg_advisory_xact_lock(hashtextextended('booking:' || org::text, 0));
  select count(*) into recent from public.portal_appointment_requests r
   where r.organization_id = org and r.source = 'public_booking'
     and r.created_at > now() - interval '1 hour';
  if recent >= 20 then
    return app_private.booking_refusal(
      'Too many bookings were made in the last hour. Please try again later.');
  end if;
  return app_private.book_slot(org, null, p_slot_start, service, customer, phone, email, address,
                               notes, 'public_booking');
end
$$;

create or replace function public.book_portal_slot(p_access_token text,
                                                   p_slot_start timestamptz,
                                                   p_service text default null,
                                                   p_notes text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid;
  client bigint;
  c record;
  service text := app_private.booking_text(p_service);
  notes text := app_private.booking_text(p_notes);
begin
  begin
    select t.organization_id, t.client_id into org, client
      from app_private.portal_token_client(p_access_token) t;
  exception when invalid_authorization_specification then
    return app_private.booking_refusal(sqlerrm);
  end;
  if not coalesce((select o.portal_booking_enabled from public.organizations o where o.id = org),
                  false) then
    return app_private.booking_refusal('Online booking is not available.');
  end if;
  if length(service) > 120 then
    return app_private.booking_refusal('The service can be at most 120 characters.');
  end if;
  if length(notes) > 2000 then
    return app_private.booking_refusal('Notes can be at most 2000 characters.');
  end if;
  select nullif(btrim(concat_ws(' ', k.first_name, k.last_name)), '') as name, k.company_name,
         k.phone, k.email, k.street
    into c
    from public.clients k where k.id = client and k.organization_id = org;
  return app_private.book_slot(org, client, p_slot_start, service,
                               coalesce(c.name, c.company_name), c.phone, c.email, c.street, notes,
                               'portal');
end
$$;

-- Staff work what their organization's bookings hold; looking a job's crew up per job.
create index if not exists job_technicians_job_idx on public.job_technicians (job_id);

-- Customers call these signed out (the public page) or through a portal link.
grant execute on function public.public_booking_availability(text, text, integer)
  to anon, authenticated, service_role;
grant execute on function public.portal_booking_availability(text, text, integer)
  to anon, authenticated, service_role;
grant execute on function public.book_public_slot(text, timestamptz, text, text, text, text, text,
                                                  text)
  to anon, authenticated, service_role;
grant execute on function public.book_portal_slot(text, timestamptz, text, text)
  to anon, authenticated, service_role;
