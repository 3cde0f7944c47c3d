-- The shop's jobs are grouped by their beginning and hours alone: with their technicians' list in
-- the key too, a month's jobs were sorted rather than hashed, a sixth of the preview. The
-- openings are the same.

-- Planned once per connection: planning each call for its values took a sixth of the call, and
-- the plan joins no two large sets, so no value makes a kept plan go wrong.
create or replace function app_private.booking_openings(p_org uuid, p_from date, p_to date,
                                                        p_duration integer)
returns table (slot_start timestamptz, slot_end timestamptz, technician_id bigint, seats integer)
language plpgsql stable security definer set search_path = ''
set plan_cache_mode = force_generic_plan
as $$
#variable_conflict use_column
declare
  s record;
  dur integer;
  buf interval;
  earliest timestamptz;
  latest timestamptz;
  reach interval;
  visit interval;
  longest_job interval;
begin
  select * into s from app_private.booking_settings(p_org);
  if s.zone is null or p_from is null or p_to is null then
    return;
  end if;
  dur := greatest(coalesce(p_duration, s.duration_minutes), 5);
  buf := make_interval(mins => s.buffer_minutes);
  earliest := now() + make_interval(hours => s.lead_hours);
  latest := now() + make_interval(days => s.horizon_days);
  -- A start's window runs from buf before it to buf after its end, the end itself excluded.
  reach := make_interval(mins => dur) + 2 * buf - interval '1 microsecond';
  -- A job without hours holds a default visit; none holds more than a day or that visit.
  visit := make_interval(mins => s.duration_minutes);
  longest_job := greatest(interval '1 day', visit);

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
  ), span as (
    select min(c.slot_start) - buf as lo, max(c.slot_end) + buf as hi from candidates c
  ), busy as (
    -- What can hold time inside some start's window (one that ends before every window counts
    -- nowhere), alike visits together: its technicians ('{}' when nobody is named).
    select g.techs, g.busy_from,
           g.busy_from + coalesce(case when g.hours > 0
                                       then least(g.hours * interval '1 hour', interval '1 day') end,
                                  visit) as busy_to,
           g.visits
      from (select '{}'::bigint[] as techs, j.scheduled_date as busy_from,
                   j.estimated_hours as hours, count(*) as visits
              from span w
              join public.jobs j
                on j.organization_id = p_org
               and j.scheduled_date >= w.lo - longest_job
               and j.scheduled_date < w.hi
             where not s.per_technician and not app_private.booking_job_cancelled(j.status)
             group by 2, 3
            union all
            select array(select jt.technician_id from public.job_technicians jt
                          where jt.job_id = j.id),
                   j.scheduled_date, j.estimated_hours, count(*)
              from span w
              join public.jobs j
                on j.organization_id = p_org
               and j.scheduled_date >= w.lo - longest_job
               and j.scheduled_date < w.hi
             where s.per_technician and not app_private.booking_job_cancelled(j.status)
             group by 2, 3, 1) g
    union all
    -- A request reaches the starts of two days from its beginning and holds no time past them.
    select case when r.technician_id is null then '{}'::bigint[]
                else array[r.technician_id] end,
           r.slot_start,
           greatest(r.slot_start, least(r.slot_end, r.slot_start + interval '2 days' - buf)), 1
      from span w
      join public.portal_appointment_requests r
        on r.organization_id = p_org
       and r.slot_start < w.hi
       and r.slot_start > w.lo + buf - interval '2 days'
     where r.slot_start is not null and r.job_id is null
       and lower(coalesce(r.status, '')) not in ('declined', 'cancelled', 'canceled')
       and r.slot_end > w.lo
  ), steps as (
    -- Who a visit counts against: kind 0 every visit (shop seats), kind 1 the visits that name
    -- nobody (seats beside the named technicians), kind 2 each named technician. The count of
    -- visits running at once changes only where one begins or ends.
    select k.kind, k.tech, e.at, sum(e.change * b.visits)::integer as change,
           null::timestamptz as slot_start, null::timestamptz as slot_end, null::bigint as technician_id
      from busy b
      cross join lateral (
        select 0 as kind, null::bigint as tech where not s.per_technician
        union all
        select 1, null where s.per_technician and cardinality(b.techs) = 0
        union all
        select 2, t.id from unnest(b.techs) t(id) where s.per_technician
      ) k
      cross join lateral (values (b.busy_from, 1), (b.busy_to, -1)) e(at, change)
     group by k.kind, k.tech, e.at
    union all
    -- Each start probes its window's opening, for the seats and, by technician, for the
    -- technician.
    select k.kind, k.tech, c.slot_start - buf, 0, c.slot_start, c.slot_end, c.technician_id
      from candidates c
      cross join lateral (
        select case when s.per_technician then 1 else 0 end as kind, null::bigint as tech
        union all
        select 2, c.technician_id where s.per_technician
      ) k
  ), peaks as (
    -- The count at each moment takes every change up to it; a start takes the highest count
    -- from its window's opening to its end.
    select p.slot_start, p.slot_end, p.technician_id,
           coalesce(max(p.most) filter (where p.kind < 2), 0) as taken,
           coalesce(max(p.most) filter (where p.kind = 2), 0) as own
      from (select r.kind, r.slot_start, r.slot_end, r.technician_id,
                   max(r.level) over (partition by r.kind, r.tech order by r.at
                                      range between current row and reach following) as most
              from (select st.*, sum(st.change) over (partition by st.kind, st.tech order by st.at
                                                      range unbounded preceding) as level
                      from steps st) r
             -- Where the count falls it is no window's highest.
             where r.change >= 0) p
     where p.slot_start is not null
     group by p.slot_start, p.slot_end, p.technician_id
  ), counted as (
    select f.slot_start, f.slot_end, f.technician_id,
           (case when s.per_technician then count(*) over (partition by f.slot_start)
                 else s.concurrent_jobs end
            - f.taken)::integer as seats
      from peaks f
     where f.own = 0
  ), limited as (
    select c.slot_start, c.slot_end, c.technician_id,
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
  select l.slot_start, l.slot_end, l.technician_id, l.seats
    from limited l
   where l.seats > 0
   order by l.slot_start, l.technician_id nulls first;
end
$$;
revoke all on function app_private.booking_openings(uuid, date, date, integer) from public;
