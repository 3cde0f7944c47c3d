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
