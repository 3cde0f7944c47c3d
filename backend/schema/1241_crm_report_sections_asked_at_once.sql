-- The CRM report's four sections were summed one after another in one call; each is a call of
-- its own now, so the device asks for all four at once and waits only for the slowest. The sums
-- are the same statements as before, unchanged.

create or replace function public.crm_report_pipeline(p_organization_id uuid)
returns jsonb
language plpgsql stable security invoker
set search_path = '' set extra_float_digits = 1
as $$
declare
  pipeline jsonb;
begin
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;

  with q as (
    select r.id,
           case when pg_catalog.btrim(coalesce(r.status, ''), E' \t\r\n') = '' then 'new'
                else r.status end as status,
           coalesce(case when pg_catalog.scale(r.deal_value) = 0
                               and abs(r.deal_value) < 9223372036854775808 then r.deal_value
                          else pg_catalog.round(r.deal_value::double precision::text::numeric, 9)
                     end, 0) as value,
           case when pg_catalog.scale(r.probability) = 0 then r.probability
                else pg_catalog.round(r.probability::double precision::text::numeric, 9)
           end as probability
      from public.quote_requests r
     where r.organization_id = p_organization_id
  ), b as (
    select q.status, count(*) as n, sum(q.value) as total,
           sum(case when q.probability is null then q.value
                    else pg_catalog.round(pg_catalog.round(q.probability * q.value, 9) * 0.01, 9)
               end) as weighted,
           min(q.id) as first_id
      from q group by q.status
  )
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'status', b.status, 'count', b.n, 'total', b.total::text, 'weighted', b.weighted::text)
           order by b.total desc, b.first_id), '[]')
    into pipeline from b;

  return pipeline;
end
$$;

revoke all on function public.crm_report_pipeline(uuid) from public, anon;
grant execute on function public.crm_report_pipeline(uuid) to authenticated;

create or replace function public.crm_report_aging(p_organization_id uuid, p_today date)
returns jsonb
language plpgsql stable security invoker
set search_path = '' set extra_float_digits = 1
as $$
declare
  aging jsonb;
begin
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;

  -- A payment counts against its invoice only when the invoice is open; the join says so. Each
  -- amount's text is read once (offset 0 keeps the planner from repeating it).
  with paid as (
    select p.invoice_id,
           sum(case when pg_catalog.scale(p.n) > 9 then pg_catalog.round(p.n, 9) else p.n end)
             as amount
      from (select p.invoice_id,
                   case when p.amount in ('NaN', 'Infinity', '-Infinity') then 0
                        else p.amount::text::numeric end as n
              from public.payments p
             where p.organization_id = p_organization_id and p.invoice_id is not null
            offset 0) p
     group by p.invoice_id
  ), o as (
    select coalesce(case when pg_catalog.scale(i.n) > 9 then pg_catalog.round(i.n, 9) else i.n end,
                    0) - coalesce(paid.amount, 0) as open,
           coalesce(p_today - case when i.due_date >= '0001-01-01 00:00:00+00'
                                   then i.due_date::date
                                   else pg_catalog.to_char(i.due_date, 'YYYY-MM-DD')::date end,
                    0) as days
      from (select i.id, i.due_date,
                   case when i.amount in ('NaN', 'Infinity', '-Infinity') then 0
                        else i.amount::text::numeric end as n
              from public.invoices i
             where i.organization_id = p_organization_id
               and i.status in ('sent', 'overdue', 'partial')
            offset 0) i
      left join paid on paid.invoice_id = i.id
  ), banded as (
    select o.open, case when o.days > 90 then 4 when o.days > 60 then 3 when o.days > 30 then 2
                        when o.days > 0 then 1 else 0 end as band
      from o where o.open > 0
  )
  select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'amount', coalesce(sum_open, 0)::text, 'count', coalesce(n, 0)) order by band)
    into aging
    from pg_catalog.generate_series(0, 4) band
    left join (select banded.band as b, sum(banded.open) as sum_open, count(*) as n
                 from banded group by banded.band) s on s.b = band;

  return aging;
end
$$;

revoke all on function public.crm_report_aging(uuid, date) from public, anon;
grant execute on function public.crm_report_aging(uuid, date) to authenticated;

create or replace function public.crm_report_sms(p_organization_id uuid, p_since timestamptz)
returns jsonb
language plpgsql stable security invoker
set search_path = '' set extra_float_digits = 1
as $$
declare
  sms jsonb;
begin
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;

  with m as (
    select m.id, m.direction, m.status, coalesce(m.message_type, 'general') as type
      from public.sms_messages m
     where m.organization_id = p_organization_id and m.created_at >= p_since
  ), t as (
    select m.type, count(*) as n, min(m.id) as first_id from m group by m.type
  )
  select pg_catalog.jsonb_build_object(
           'outbound', (select count(*) from m where m.direction is distinct from 'inbound'),
           'inbound', (select count(*) from m where m.direction = 'inbound'),
           'failed', (select count(*) from m where m.status = 'failed'),
           'types', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_array(t.type, t.n)
                                                          order by t.first_id), '[]') from t),
           'campaigns_sent', (select count(*) from public.marketing_campaigns c
                               where c.organization_id = p_organization_id
                                 and c.created_at >= p_since and c.status in ('sent', 'exported')),
           'campaigns_failed', (select count(*) from public.marketing_campaigns c
                                 where c.organization_id = p_organization_id
                                   and c.created_at >= p_since and c.status = 'failed'))
    into sms;

  return sms;
end
$$;

revoke all on function public.crm_report_sms(uuid, timestamptz) from public, anon;
grant execute on function public.crm_report_sms(uuid, timestamptz) to authenticated;

create or replace function public.crm_report_technicians(p_organization_id uuid, p_since timestamptz)
returns jsonb
language plpgsql stable security invoker
set search_path = '' set extra_float_digits = 1
as $$
declare
  hours jsonb;
begin
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;

  -- A clock-out pairs with the technician's clock-in just before it, when no clock-out came
  -- between; other punches change nothing.
  with p as (
    select p.id, p.technician_id as tech, p.punched_at,
           case p.punch_type when 'clock_out' then 'out' when 'clock_in' then 'in' else
             case when pg_catalog.strpos(pg_catalog.translate(p.punch_type, 'OUTIN', 'outin'), 'out') > 0
                  then 'out'
                  when pg_catalog.strpos(pg_catalog.translate(p.punch_type, 'OUTIN', 'outin'), 'in') > 0
                  then 'in' end
           end as kind
      from public.time_card_punches p
     where p.organization_id = p_organization_id and p.punched_at >= p_since
       and p.technician_id is not null
  ), k as (
    select p.id, p.tech, p.punched_at, p.kind,
           pg_catalog.lag(p.kind) over w as before_kind,
           pg_catalog.lag(p.punched_at) over w as before_at
      from p where p.kind is not null
    window w as (partition by p.tech order by p.punched_at, p.id)
  ), worked as (
    -- Whole minutes, truncated: a double holds these seconds to far better than a microsecond.
    select k.tech, k.punched_at, k.id,
           pg_catalog.trunc(pg_catalog.date_part('epoch', k.punched_at - k.before_at) / 60)
             as minutes
      from k where k.kind = 'out' and k.before_kind = 'in'
  )
  select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_array(h.tech, h.hours))
    into hours
    from (select worked.tech,
                 sum(worked.minutes / 60 order by worked.punched_at, worked.id) as hours
            from worked where worked.minutes > 0 and worked.minutes < 1440
           group by worked.tech) h;

  -- Without hours from punches, the sessions of the jobs made in the period, in the order the
  -- device read them: by job in batches of 500 ids, each batch by session.
  if hours is null then
    with j as (
      select j.id, (pg_catalog.row_number() over (order by j.id) - 1) / 500 as batch
        from public.jobs j
       where j.organization_id = p_organization_id and j.created_at >= p_since
    ), s as (
      select s.technician_id as tech, j.batch, s.id,
             coalesce(s.duration_minutes::double precision,
                      pg_catalog.trunc(pg_catalog.date_part('epoch', s.end_time - s.start_time) / 60))
               as minutes
        from public.job_sessions s join j on j.id = s.job_id
       where s.organization_id = p_organization_id and s.technician_id is not null
    )
    select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_array(h.tech, h.hours))
      into hours
      from (select s.tech,
                   sum(s.minutes / 60 order by s.batch, s.id) as hours
              from s where s.minutes > 0 group by s.tech) h;
  end if;

  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'id', h.tech, 'name', t.full_name, 'known', t.id is not null, 'hours', h.hours::text)
           order by h.hours desc, h.tech), '[]')
    into hours
    from (select (e ->> 0)::bigint as tech, (e ->> 1)::double precision as hours
            from pg_catalog.jsonb_array_elements(coalesce(hours, '[]')) e) h
    left join public.technicians t on t.id = h.tech and t.organization_id = p_organization_id;

  return hours;
end
$$;

revoke all on function public.crm_report_technicians(uuid, timestamptz) from public, anon;
grant execute on function public.crm_report_technicians(uuid, timestamptz) to authenticated;

-- The whole report in one answer, as before, from the four sections.
create or replace function public.crm_ops_report_figures(p_organization_id uuid,
                                                         p_since timestamptz, p_today date)
returns jsonb
language sql stable security invoker
set search_path = ''
as $$
  select pg_catalog.jsonb_build_object(
           'pipeline', public.crm_report_pipeline(p_organization_id),
           'aging', public.crm_report_aging(p_organization_id, p_today),
           'sms', public.crm_report_sms(p_organization_id, p_since),
           'technicians', public.crm_report_technicians(p_organization_id, p_since))
$$;
