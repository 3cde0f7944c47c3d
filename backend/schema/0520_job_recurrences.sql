-- Recurring schedules and the visits the backend makes from them. A visit is an ordinary job
-- that names its schedule and its place in the series; (recurrence_id, visit_number) is unique,
-- so a visit can be made only once however many generations run at the same moment.

-- The organization's wall-clock zone for visit times; blank means UTC.
alter table public.organizations
  add column if not exists booking_timezone text;

create table public.job_recurrences (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  client_id bigint references public.clients (id) on delete cascade,
  title text not null default '',
  description text,
  frequency text not null default 'weekly',
  interval_count integer not null default 1 check (interval_count between 1 and 366),
  weekdays integer[] not null default '{}',
  month_day integer check (month_day between 1 and 31),
  month_week integer check (month_week in (1, 2, 3, 4, 5, -1)),
  month_weekday integer check (month_weekday between 0 and 6),
  starts_on date not null,
  ends_on date,
  occurrence_limit integer check (occurrence_limit > 0),
  time_of_day text check (time_of_day ~ '^([01][0-9]|2[0-3]):[0-5][0-9]$'),
  duration_minutes integer check (duration_minutes >= 0),
  estimated_hours double precision check (estimated_hours >= 0),
  billing text not null default 'per_visit',
  active boolean not null default true,
  generated_through date,
  visits_created integer not null default 0,
  reminder_enabled boolean not null default true,
  reminder_hours_before integer check (reminder_hours_before >= 0),
  reminder_message text,
  prep_required boolean not null default false,
  prep_instructions text,
  prep_deadline_hours integer check (prep_deadline_hours >= 0),
  prep_unconfirmed_action text not null default 'flag',
  assigned_user_id text,
  organization_location_id bigint,
  job_type text,
  created_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index job_recurrences_organization_id_idx
  on public.job_recurrences (organization_id, created_at);
select app_private.keep_reference_in_organization('public.job_recurrences', 'client_id');
select app_private.enable_org_rls('public.job_recurrences'::regclass);

alter table public.jobs
  add column if not exists recurrence_id uuid references public.job_recurrences (id) on delete set null,
  add column if not exists visit_number integer,
  add column if not exists prep_status text,
  add column if not exists prep_confirmed_at timestamptz,
  add column if not exists prep_confirmed_via text,
  add column if not exists prep_note text,
  add column if not exists prep_deadline timestamptz,
  add constraint jobs_recurrence_visit_key unique (recurrence_id, visit_number);
select app_private.keep_reference_in_organization('public.jobs', 'recurrence_id');

-- The dates of a pattern from p_from to p_to (both included), ascending, never before the start.
-- The app's own copy of this rule is held to it by a shared case table: weeks, months and years
-- count from the start's, so the interval keeps its phase; a weekly pattern without weekdays
-- repeats the start's; a day a month lacks falls on its last day; week -1, and a fifth week a
-- month lacks, is the month's last such weekday; 29 February falls on the 28th in other years.
-- Any other frequency reads as weekly, as the app reads it.
create or replace function public.recurrence_dates(
  p_frequency text, p_interval integer, p_weekdays integer[], p_month_day integer,
  p_month_week integer, p_month_weekday integer, p_starts_on date, p_from date, p_to date)
returns setof date
language plpgsql immutable set search_path = ''
as $$
declare
  step integer := greatest(coalesce(p_interval, 1), 1);
  first_day date := greatest(p_starts_on, p_from);
  wanted integer[];
  start_week date;
  behind integer;
  k integer;
  m date;
  last_d date;
  d date;
  wk integer;
  dow integer;
begin
  if p_starts_on is null or p_from is null or p_to is null or first_day > p_to then
    return;
  end if;
  -- The longest window a preview asks for is a few decades; more is a mistake, not a request.
  if p_to - first_day > 40000 then
    raise exception 'The date window is too long.' using errcode = '22023';
  end if;
  if p_frequency = 'daily' then
    return query
      select p_starts_on + n * step
        from generate_series((first_day - p_starts_on + step - 1) / step,
                             (p_to - p_starts_on) / step) n;
  elsif p_frequency in ('monthly_day', 'monthly_weekday') then
    behind := (extract(year from first_day)::integer * 12 + extract(month from first_day)::integer)
            - (extract(year from p_starts_on)::integer * 12 + extract(month from p_starts_on)::integer);
    k := (behind + step - 1) / step * step;
    wk := coalesce(p_month_week, 1);
    if wk <> -1 and (wk < 1 or wk > 5) then
      wk := 1;
    end if;
    dow := ((coalesce(p_month_weekday, 1) % 7) + 7) % 7;
    loop
      m := (date_trunc('month', p_starts_on) + make_interval(months => k))::date;
      exit when m > p_to;
      last_d := (m + interval '1 month' - interval '1 day')::date;
      if p_frequency = 'monthly_day' then
        d := m + least(least(greatest(coalesce(p_month_day, extract(day from p_starts_on)::integer), 1), 31),
                       extract(day from last_d)::integer) - 1;
      elsif wk = -1 then
        d := last_d - ((extract(dow from last_d)::integer - dow + 7) % 7);
      else
        d := m + ((dow - extract(dow from m)::integer + 7) % 7) + 7 * (wk - 1);
        if d > last_d then
          d := last_d - ((extract(dow from last_d)::integer - dow + 7) % 7);
        end if;
      end if;
      if d >= first_day and d <= p_to then
        return next d;
      end if;
      k := k + step;
    end loop;
  elsif p_frequency = 'yearly' then
    behind := extract(year from first_day)::integer - extract(year from p_starts_on)::integer;
    k := (behind + step - 1) / step * step;
    loop
      exit when extract(year from p_starts_on)::integer + k > extract(year from p_to)::integer;
      m := make_date(extract(year from p_starts_on)::integer + k,
                     extract(month from p_starts_on)::integer, 1);
      last_d := (m + interval '1 month' - interval '1 day')::date;
      d := m + least(extract(day from p_starts_on)::integer, extract(day from last_d)::integer) - 1;
      if d >= first_day and d <= p_to then
        return next d;
      end if;
      k := k + step;
    end loop;
  else
    if coalesce(cardinality(p_weekdays), 0) = 0 then
      wanted := array[extract(dow from p_starts_on)::integer];
    else
      select array_agg(((w % 7) + 7) % 7) into wanted from unnest(p_weekdays) w;
    end if;
    start_week := p_starts_on - extract(dow from p_starts_on)::integer;
    return query
      select first_day + n
        from generate_series(0, p_to - first_day) n
       where ((first_day + n - start_week) / 7) % step = 0
         and extract(dow from first_day + n)::integer = any (wanted);
  end if;
end
$$;
revoke execute on function public.recurrence_dates(text, integer, integer[], integer, integer,
  integer, date, date, date) from public, anon;
grant execute on function public.recurrence_dates(text, integer, integer[], integer, integer,
  integer, date, date, date) to authenticated;

-- The organization's zone for visit times: blank or unknown reads as UTC, so one bad setting
-- cannot stop every generation of the organization.
create or replace function app_private.booking_zone(p_organization_id uuid) returns text
language plpgsql stable set search_path = ''
as $$
declare
  zone text;
begin
  select coalesce(nullif(btrim(o.booking_timezone), ''), 'UTC') into zone
    from public.organizations o where o.id = p_organization_id;
  begin
    perform now() at time zone zone;
  exception when others then
    zone := 'UTC';
  end;
  return coalesce(zone, 'UTC');
end
$$;

-- A sequence number with leading zeros up to the pad length; never cut (lpad cuts longer text).
create or replace function app_private.padded_number(n bigint, pad integer) returns text
language sql immutable set search_path = ''
as $$
  select case when length(n::text) >= pad then n::text else lpad(n::text, pad, '0') end
$$;

-- Makes the missing visits of the organization's active schedules (one schedule, or every one
-- not yet generated through its window) from p_from up to p_today + p_horizon_days, the end
-- date or the limit. The schedules and the organization's job numbering are locked first, so
-- generations at the same moment wait for each other and each visit is made once, with the next
-- job number, its reminder and its preparation state, in this transaction. Gives the count made.
create or replace function app_private.generate_visits(
  p_organization_id uuid, p_recurrence_id uuid, p_today date, p_horizon_days integer,
  p_from date)
returns integer
language plpgsql set search_path = ''
as $$
declare
  zone text := app_private.booking_zone(p_organization_id);
  window_end date := p_today + p_horizon_days;
  prefix text;
  pad integer;
  base_number bigint;
  made integer;
  top bigint;
  rule_ids uuid[];
begin
  if p_horizon_days is null or p_horizon_days < 0 or p_horizon_days > 366 then
    raise exception 'The horizon must be 0 to 366 days.' using errcode = '22023';
  end if;
  select array_agg(r.id order by r.id) into rule_ids
    from (select r.id from public.job_recurrences r
           where r.organization_id = p_organization_id and r.active
             and (p_recurrence_id is null or r.id = p_recurrence_id)
             and (p_recurrence_id is not null or r.generated_through is null
                  or r.generated_through < least(window_end, coalesce(r.ends_on, window_end)))
           order by r.id
             for update) r;
  if rule_ids is null then
    return 0;
  end if;

  select btrim(coalesce(o.job_id_prefix, 'JOB')), least(greatest(coalesce(o.job_id_pad_length, 3), 1), 12),
         greatest(coalesce(o.job_id_next_number, 1), 1) - 1
    into prefix, pad, base_number
    from public.organizations o where o.id = p_organization_id for update;
  select greatest(base_number, coalesce(max(substr(j.job_id, length(prefix) + 1)::bigint), 0))
    into base_number
    from public.jobs j
   where j.organization_id = p_organization_id
     and upper(left(j.job_id, length(prefix))) = upper(prefix)
     and substr(j.job_id, length(prefix) + 1) ~ '^[0-9]{1,18}$';

  with due as (
    select r.* from public.job_recurrences r where r.id = any (rule_ids)
  ), series as (
    select r.id as recurrence_id, s.visit_day, s.n::integer as n
      from due r
      cross join lateral public.recurrence_dates(r.frequency, r.interval_count, r.weekdays,
               r.month_day, r.month_week, r.month_weekday, r.starts_on, r.starts_on,
               least(window_end, coalesce(r.ends_on, window_end))) with ordinality s(visit_day, n)
     where (r.occurrence_limit is null or s.n <= r.occurrence_limit)
       and s.visit_day >= greatest(r.starts_on, p_from)
  ), missing as (
    select s.*, row_number() over (order by s.recurrence_id, s.n) as k
      from series s
     where not exists (select 1 from public.jobs j
                        where j.recurrence_id = s.recurrence_id and j.visit_number = s.n)
  ), planned as (
    select m.recurrence_id, m.n, m.k, r.organization_id, r.client_id, r.title, r.description,
           r.organization_location_id, r.reminder_enabled, r.reminder_hours_before,
           r.reminder_message, r.prep_required, r.prep_deadline_hours, m.visit_day,
           coalesce(r.estimated_hours, r.duration_minutes / 60.0) as hours,
           ((m.visit_day + coalesce(r.time_of_day, '00:00')::time) at time zone zone) as visit_at
      from missing m join due r on r.id = m.recurrence_id
  ), made_jobs as (
    insert into public.jobs (organization_id, client_id, job_id, title, description, status,
                             scheduled_date, estimated_hours, organization_location_id,
                             recurrence_id, visit_number, prep_status, prep_deadline, created_at)
    select p.organization_id, p.client_id, prefix || app_private.padded_number(base_number + p.k, pad),
           p.title, p.description, 'scheduled', p.visit_at, p.hours, p.organization_location_id,
           p.recurrence_id, p.n,
           case when p.prep_required then 'awaiting' end,
           case when p.prep_required
                then p.visit_at - make_interval(hours => coalesce(p.prep_deadline_hours, 2)) end,
           now()
      from planned p
    on conflict (recurrence_id, visit_number) do nothing
    returning id, recurrence_id, visit_number
  ), reminders as (
    insert into public.job_reminders (organization_id, job_id, client_id, reminder_date,
                                      reminder_type, status, message_text)
    select p.organization_id, j.id, p.client_id, p.visit_at - make_interval(hours =>
             coalesce(p.reminder_hours_before, o.job_reminder_hours_before, 24)),
           'appointment', 'scheduled',
           coalesce(nullif(btrim(p.reminder_message), ''),
                    'Reminder: ' || p.title || ' is scheduled for '
                    || to_char(p.visit_day, 'FMMM/FMDD/YYYY') || '. Reply if you need to reschedule.')
      from made_jobs j
      join planned p on p.recurrence_id = j.recurrence_id and p.n = j.visit_number
      join public.organizations o on o.id = p.organization_id
     where p.reminder_enabled and p.client_id is not null
       and p.visit_at - make_interval(hours =>
             coalesce(p.reminder_hours_before, o.job_reminder_hours_before, 24)) > now()
    returning 1
  ), counted as (
    update public.job_recurrences r
       set generated_through = least(window_end, coalesce(r.ends_on, window_end)),
           visits_created = r.visits_created + coalesce(c.made, 0)
      from unnest(rule_ids) u(id)
      left join (select j.recurrence_id, count(*) as made from made_jobs j
                  group by j.recurrence_id) c on c.recurrence_id = u.id
     where r.id = u.id
    returning 1
  )
  select (select count(*) from made_jobs), (select coalesce(max(p.k), 0) from planned p)
    into made, top;

  -- Numbers above every one in use were handed out; the next one a device suggests follows them.
  if top > 0 then
    update public.organizations o
       set job_id_next_number = greatest(coalesce(o.job_id_next_number, 1), base_number + top + 1),
           updated_at = now()
     where o.id = p_organization_id;
  end if;
  return made;
end
$$;

-- The schedule's organization when the caller is its member; an unknown schedule and another
-- organization's are refused alike.
create or replace function app_private.member_schedule_organization(p_recurrence_id uuid)
returns uuid
language plpgsql stable security definer set search_path = ''
as $$
declare
  org uuid;
begin
  select r.organization_id into org from public.job_recurrences r where r.id = p_recurrence_id;
  if org is null or not public.is_org_member(org) then
    raise exception 'Schedule not found.' using errcode = 'P0002';
  end if;
  return org;
end
$$;

create or replace function app_private.today_in_booking_zone(p_organization_id uuid) returns date
language sql stable set search_path = ''
as $$
  select (now() at time zone app_private.booking_zone(p_organization_id))::date
$$;

create or replace function public.generate_recurring_visits(p_recurrence_id uuid,
                                                            p_horizon_days integer)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.member_schedule_organization(p_recurrence_id);
  today date := app_private.today_in_booking_zone(org);
begin
  return jsonb_build_object('created',
    app_private.generate_visits(org, p_recurrence_id, today, p_horizon_days, today));
end
$$;

create or replace function public.generate_due_recurring_visits(p_organization_id uuid,
                                                                p_horizon_days integer)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  today date;
begin
  if not public.is_org_member(p_organization_id) then
    raise exception 'Not a member of this organization.' using errcode = '42501';
  end if;
  today := app_private.today_in_booking_zone(p_organization_id);
  return jsonb_build_object('created',
    app_private.generate_visits(p_organization_id, null, today, p_horizon_days, today));
end
$$;

-- Visits that may still be moved or removed: booked, not signed, not invoiced, from a day on.
create or replace function app_private.remove_open_visits(p_recurrence_id uuid, p_from timestamptz)
returns integer
language sql set search_path = ''
as $$
  with gone as (
    delete from public.jobs j
     where j.recurrence_id = p_recurrence_id and j.scheduled_date >= p_from
       and j.status = 'scheduled' and j.completion_signed_at is null
       and not coalesce(j.is_invoiced, false)
    returning 1)
  select count(*)::integer from gone
$$;

-- Re-plans a schedule after an edit: its open visits from p_from are replaced by the visits
-- its settings now give.
create or replace function public.reschedule_recurrence(p_recurrence_id uuid, p_from date,
                                                        p_horizon_days integer)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.member_schedule_organization(p_recurrence_id);
  zone text := app_private.booking_zone(org);
  today date := app_private.today_in_booking_zone(org);
begin
  if p_from is null then
    raise exception 'A date to re-plan from is required.' using errcode = '22023';
  end if;
  perform 1 from public.job_recurrences r where r.id = p_recurrence_id for update;
  -- An ended schedule keeps the visits its end kept.
  if not found or not (select r.active from public.job_recurrences r where r.id = p_recurrence_id) then
    return;
  end if;
  perform app_private.remove_open_visits(p_recurrence_id, p_from::timestamp at time zone zone);
  perform app_private.generate_visits(org, p_recurrence_id, today, p_horizon_days,
                                      greatest(p_from, today));
end
$$;

-- Ends a schedule: no new visits; its open visits from today are removed unless kept.
create or replace function public.end_recurrence(p_recurrence_id uuid, p_keep_scheduled boolean)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.member_schedule_organization(p_recurrence_id);
  removed integer := 0;
begin
  update public.job_recurrences r set active = false, updated_at = now()
   where r.id = p_recurrence_id;
  if not coalesce(p_keep_scheduled, false) then
    removed := app_private.remove_open_visits(p_recurrence_id,
      app_private.today_in_booking_zone(org)::timestamp at time zone app_private.booking_zone(org));
  end if;
  return jsonb_build_object('removed', removed);
end
$$;

revoke execute on function public.generate_recurring_visits(uuid, integer) from public, anon;
revoke execute on function public.generate_due_recurring_visits(uuid, integer) from public, anon;
revoke execute on function public.reschedule_recurrence(uuid, date, integer) from public, anon;
revoke execute on function public.end_recurrence(uuid, boolean) from public, anon;
grant execute on function public.generate_recurring_visits(uuid, integer) to authenticated;
grant execute on function public.generate_due_recurring_visits(uuid, integer) to authenticated;
grant execute on function public.reschedule_recurrence(uuid, date, integer) to authenticated;
grant execute on function public.end_recurrence(uuid, boolean) to authenticated;
