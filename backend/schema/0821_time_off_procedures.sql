-- The time-off procedures: seeding the seven kinds, accrual into the banks, and filing,
-- reviewing, cancelling and granting. Callers are taken from the token; every change of a bank
-- is a ledger entry, and entries that belong to a period (or a request) are written once.

-- Minutes worked between punches, paired as the time card pairs them: a stretch runs from a
-- clock-in or the end of a break to the next punch when that is a break, lunch or clock-out; a
-- stretch still open counts up to p_open_until. Stretches are taken by where they start.
create or replace function app_private.pto_worked_ms(p_org uuid, p_user uuid, p_from timestamptz,
                                                     p_to timestamptz, p_open_until timestamptz)
returns bigint
language sql stable set search_path = ''
as $$
  select coalesce(sum(
           case
             when n.punch_type is null then
               greatest(floor(extract(epoch from (p_open_until - s.punched_at)) * 1000), 0)
             when n.punch_type in ('break_start', 'lunch_start', 'clock_out') then
               floor(extract(epoch from (n.punched_at - s.punched_at)) * 1000)
             else 0
           end), 0)::bigint
    from public.time_card_punches s
    left join lateral (
      select x.punch_type, x.punched_at
        from public.time_card_punches x
       where x.organization_id = p_org and x.user_id = p_user
         and x.punch_type in ('clock_in', 'clock_out', 'break_start', 'break_end',
                              'lunch_start', 'lunch_end')
         and (x.punched_at, x.id) > (s.punched_at, s.id)
       order by x.punched_at, x.id
       limit 1) n on true
   where s.organization_id = p_org and s.user_id = p_user
     and s.punch_type in ('clock_in', 'break_end', 'lunch_end')
     and s.punched_at >= p_from and s.punched_at < p_to
$$;

create or replace function public.pto_worked_minutes(p_org uuid, p_user uuid, p_from timestamptz,
                                                     p_to timestamptz, p_open_until timestamptz)
returns bigint
language plpgsql stable security definer set search_path = ''
as $$
begin
  if not public.is_org_member(p_org) then
    raise exception 'Not in an organization' using errcode = 'P0001';
  end if;
  if p_user <> auth.uid() and not public.has_org_role(p_org, array['owner', 'admin']) then
    raise exception 'Only an owner or admin can see the hours of others' using errcode = 'P0001';
  end if;
  return greatest(app_private.pto_worked_ms(p_org, p_user, p_from, p_to, p_open_until), 0) / 60000;
end
$$;

-- Whole years of service at a date; a 29 February anniversary falls on 1 March.
create or replace function app_private.pto_service_years(p_hired date, p_as_of date)
returns integer
language sql immutable set search_path = ''
as $$
  select case
    when p_hired is null or p_as_of < p_hired then 0
    else greatest(extract(year from p_as_of)::int - extract(year from p_hired)::int
                  - case when p_as_of < make_date(extract(year from p_as_of)::int,
                                                  extract(month from p_hired)::int, 1)
                                        + (extract(day from p_hired)::int - 1)
                         then 1 else 0 end, 0)
  end
$$;

-- One change of a bank. Returns false (and changes nothing) when the period's entry exists.
create or replace function app_private.pto_post(p_org uuid, p_user uuid, p_kind text,
                                                p_entry text, p_period text, p_hours double precision,
                                                p_request bigint default null,
                                                p_note text default null)
returns boolean
language plpgsql set search_path = ''
as $$
declare v_id bigint;
begin
  insert into public.pto_ledger (organization_id, user_id, leave_type, entry_kind, period, hours,
                                 request_id, note)
  values (p_org, p_user, p_kind, p_entry, p_period, p_hours, p_request, p_note)
  on conflict (organization_id, user_id, leave_type, entry_kind, period)
    where period is not null do nothing
  returning id into v_id;
  return v_id is not null;
end
$$;

create or replace function app_private.pto_require_member(p_org uuid) returns void
language plpgsql stable set search_path = ''
as $$
begin
  if auth.uid() is null or p_org is null or not public.is_org_member(p_org) then
    raise exception 'Not in an organization' using errcode = 'P0001';
  end if;
end
$$;

create or replace function public.ensure_default_pto_policies(p_org uuid) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  perform app_private.pto_require_member(p_org);
  insert into public.pto_policies (organization_id, leave_type, name, requires_approval,
                                   requires_proof, tracks_balance)
  select p_org, k.leave_type, k.name, k.approval, k.proof, k.bank
    from (values ('vacation', 'Vacation', true, false, true),
                 ('sick', 'Sick', false, false, true),
                 ('personal', 'Personal', true, false, true),
                 ('unpaid', 'Unpaid', true, false, false),
                 ('bereavement', 'Bereavement', true, false, false),
                 ('jury', 'Jury duty', true, true, false),
                 ('paternity', 'Paternity', true, false, true))
         as k (leave_type, name, approval, proof, bank)
   where not exists (select 1 from public.pto_policies p
                      where p.organization_id = p_org and p.leave_type = k.leave_type)
  on conflict (organization_id, leave_type) do nothing;
end
$$;

-- Accrues every member's banks up to p_as_of from the day after their last accrual (else from
-- their hire date, else from when they joined). The organization's row is locked, so loads that
-- run at once accrue once; a rerun for a day already accrued writes nothing.
create or replace function public.accrue_pto(p_org uuid, p_as_of date) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
  r record;
  ev record;
  v_from date;
  v_bank double precision;
  v_acc double precision;
  v_used double precision;
  v_limit double precision;
  v_grant double precision;
  v_keep double precision;
  v_written integer := 0;
begin
  perform app_private.pto_require_member(p_org);
  if p_as_of is null or p_as_of > current_date + 1 then
    raise exception 'Time off can only be accrued up to tomorrow' using errcode = 'P0001';
  end if;
  perform 1 from public.organizations where id = p_org for update;

  insert into public.pto_balances (organization_id, user_id, leave_type)
  select p_org, m.user_id, p.leave_type
    from public.organization_members m
    join public.pto_policies p on p.organization_id = p_org and p.is_active and p.tracks_balance
   where m.organization_id = p_org
  on conflict (organization_id, user_id, leave_type) do nothing;

  for r in
    select m.user_id, m.hired_on, b.id as balance_id, b.hours, b.accrued_ytd, b.used_ytd,
           coalesce(b.last_accrued_on + 1, m.hired_on, m.created_at::date) as from_day,
           p.leave_type, p.hours_per_day, p.annual_on_day,
           coalesce(e.accrual_method, p.accrual_method) as method,
           coalesce(e.hours_per_hour_worked, p.hours_per_hour_worked) as rate,
           coalesce(e.hours_per_period, p.hours_per_period) as per_period,
           coalesce(e.pay_period, p.pay_period) as pay_period,
           coalesce(e.max_balance_hours, p.max_balance_hours) as cap,
           coalesce(e.yearly_allowance_hours, p.yearly_allowance_hours,
                    e.hours_per_period, p.hours_per_period) as allowance,
           coalesce(e.carryover_hours, p.carryover_hours) as carryover,
           coalesce(e.excess_action, p.excess_action) as excess,
           coalesce(e.year_end_action, p.year_end_action) as year_end,
           coalesce(e.fiscal_year_start_month, p.fiscal_year_start_month) as fiscal,
           coalesce(e.yearly_weeks, p.yearly_weeks) as weeks
      from public.organization_members m
      join public.pto_policies p on p.organization_id = p_org and p.is_active and p.tracks_balance
      join public.pto_balances b
        on b.organization_id = p_org and b.user_id = m.user_id and b.leave_type = p.leave_type
      left join public.pto_employee_policies e
        on e.organization_id = p_org and e.user_id = m.user_id and e.leave_type = p.leave_type
     where m.organization_id = p_org
       and coalesce(b.last_accrued_on + 1, m.hired_on, m.created_at::date) <= p_as_of
     order by m.user_id, p.leave_type
  loop
    v_from := r.from_day;
    v_bank := coalesce(r.hours, 0);
    v_acc := coalesce(r.accrued_ytd, 0);
    v_used := coalesce(r.used_ytd, 0);
    for ev in
      with days as (
        select d::date as day,
               make_date(case when extract(month from d)::int >= r.fiscal
                              then extract(year from d)::int
                              else extract(year from d)::int - 1 end, r.fiscal, 1) as fiscal_start,
               (date_trunc('month', d) + interval '1 month - 1 day')::date as month_end
          from generate_series(v_from, p_as_of, interval '1 day') d)
      select day, 0 as ord, 'year_end' as entry, to_char(day, 'YYYY-MM-DD') as period,
             0::double precision as hours, 0::double precision as stop
        from days where day = fiscal_start
      union all
      select day, 1, 'accrual', to_char(day, 'YYYY-MM'), r.per_period, null
        from days where r.method = 'per_month' and extract(day from day) = 1
      union all
      select day, 1, 'accrual', to_char(day, 'YYYY-MM'), 5 * r.weeks * r.hours_per_day / 12, null
        from days where r.method = 'yearly_weeks' and extract(day from day) = 1
      union all
      select day, 1, 'accrual', to_char(day, 'YYYY-MM-DD'), r.per_period, null
        from days
       where r.method = 'per_pay_period'
         and case coalesce(r.pay_period, 'biweekly')
               when 'weekly' then (day - fiscal_start) % 7 = 0
               when 'semimonthly' then extract(day from day) in (1, 16)
               when 'monthly' then extract(day from day) = 1
               else (day - fiscal_start) % 14 = 0
             end
      union all
      select day, 1, 'accrual', to_char(day, 'YYYY'), r.allowance, null
        from days
       where r.method = 'front_load' and extract(month from day) = r.fiscal
         and extract(day from day) = least(r.annual_on_day, extract(day from month_end))
      union all
      -- Hours worked, a month (or the part of it in range) at a time.
      select s.day, 1, 'accrual',
             to_char(s.seg_start, 'YYYY-MM-DD') || '..' || to_char(s.day, 'YYYY-MM-DD'),
             (greatest(app_private.pto_worked_ms(p_org, r.user_id, s.seg_start::timestamptz,
                                                 (s.day + 1)::timestamptz,
                                                 least(now(), (s.day + 1)::timestamptz)), 0)
              / 60000)::double precision / 60
               * case when r.method = 'per_hour_worked' then coalesce(r.rate, 0)
                      when band.per_hours_worked > 0
                        then band.hours_earned / band.per_hours_worked
                      else 0 end,
             band.yearly_hours
        from (select day, greatest(v_from, date_trunc('month', day)::date) as seg_start
                from days where day = month_end or day = p_as_of) s
        left join lateral (
          select sb.hours_earned, sb.per_hours_worked, sb.yearly_hours
            from public.pto_service_bands sb
           where r.method = 'service_years' and sb.organization_id = p_org
             and sb.leave_type = r.leave_type
             and sb.min_years <= app_private.pto_service_years(r.hired_on, s.day)
             and (sb.max_years is null
                  or sb.max_years >= app_private.pto_service_years(r.hired_on, s.day))
           order by sb.min_years desc limit 1) band on true
       where r.method in ('per_hour_worked', 'service_years')
      order by 1, 2
    loop
      if ev.entry = 'year_end' then
        v_acc := 0;
        v_used := 0;
        v_keep := case r.year_end
                    when 'rollover' then least(v_bank, coalesce(r.carryover, v_bank))
                    when 'payout' then least(v_bank, 0)
                    when 'forfeit' then least(v_bank, 0)
                    else v_bank end;
        if v_keep < v_bank and app_private.pto_post(
             p_org, r.user_id, r.leave_type,
             case r.year_end when 'payout' then 'year_end_payout' else 'year_end_forfeit' end,
             ev.period, v_keep - v_bank) then
          v_bank := v_keep;
          v_written := v_written + 1;
        end if;
        continue;
      end if;
      v_grant := coalesce(ev.hours, 0);
      continue when v_grant <= 0;
      v_limit := case when ev.stop is null then r.cap
                      when r.cap is null then ev.stop
                      else least(r.cap, ev.stop) end;
      if v_limit is not null and r.excess = 'payout' then
        if app_private.pto_post(p_org, r.user_id, r.leave_type, 'accrual', ev.period, v_grant) then
          v_acc := v_acc + v_grant;
          v_bank := v_bank + v_grant;
          v_written := v_written + 1;
          if v_bank > v_limit and app_private.pto_post(p_org, r.user_id, r.leave_type,
                                                       'cap_payout', ev.period, v_limit - v_bank)
          then
            v_bank := v_limit;
            v_written := v_written + 1;
          end if;
        end if;
      else
        if v_limit is not null then v_grant := least(v_grant, v_limit - v_bank); end if;
        if v_grant > 0 and app_private.pto_post(p_org, r.user_id, r.leave_type, 'accrual',
                                                ev.period, v_grant) then
          v_acc := v_acc + v_grant;
          v_bank := v_bank + v_grant;
          v_written := v_written + 1;
        end if;
      end if;
    end loop;
    update public.pto_balances
       set hours = v_bank, accrued_ytd = v_acc, used_ytd = v_used, last_accrued_on = p_as_of,
           updated_at = now()
     where id = r.balance_id;
  end loop;
  return v_written;
end
$$;

-- Takes hours out of (or, negative, back into) a bank for a request, once per request.
create or replace function app_private.pto_charge(p_req public.pto_requests, p_entry text,
                                                  p_hours double precision)
returns void
language plpgsql set search_path = ''
as $$
begin
  if not exists (select 1 from public.pto_policies p
                  where p.organization_id = p_req.organization_id
                    and p.leave_type = p_req.leave_type and p.tracks_balance) then
    return;
  end if;
  insert into public.pto_balances (organization_id, user_id, leave_type)
  values (p_req.organization_id, p_req.user_id, p_req.leave_type)
  on conflict (organization_id, user_id, leave_type) do nothing;
  if app_private.pto_post(p_req.organization_id, p_req.user_id, p_req.leave_type, p_entry,
                          'request:' || p_req.id, -p_hours, p_req.id) then
    update public.pto_balances
       set hours = hours - p_hours, used_ytd = coalesce(used_ytd, 0) + p_hours,
           updated_at = now()
     where organization_id = p_req.organization_id and user_id = p_req.user_id
       and leave_type = p_req.leave_type;
  end if;
end
$$;

create or replace function app_private.pto_bank(p_org uuid, p_user uuid, p_kind text)
returns double precision
language sql stable set search_path = ''
as $$
  select coalesce((select b.hours from public.pto_balances b
                    where b.organization_id = p_org and b.user_id = p_user
                      and b.leave_type = p_kind), 0)
$$;

create or replace function public.request_pto(p_leave_type text, p_starts_on date, p_ends_on date,
                                              p_hours double precision, p_reason text,
                                              p_proof_url text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_org uuid := public.current_organization_id();
  v_user uuid := auth.uid();
  v_policy public.pto_policies;
  v_req public.pto_requests;
  v_status text;
begin
  perform app_private.pto_require_member(v_org);
  select * into v_policy from public.pto_policies
   where organization_id = v_org and leave_type = p_leave_type and is_active;
  if not found then
    raise exception 'This kind of leave is not available' using errcode = 'P0001';
  end if;
  if p_starts_on is null or p_ends_on is null or p_ends_on < p_starts_on then
    raise exception 'The last day cannot be before the first day' using errcode = 'P0001';
  end if;
  if p_hours is null or p_hours < 0 or p_hours > 24 * (p_ends_on - p_starts_on + 1) then
    raise exception 'Hours must be between 0 and 24 a day' using errcode = 'P0001';
  end if;
  if p_starts_on < current_date + v_policy.min_notice_days then
    raise exception 'This kind of leave needs % days of notice', v_policy.min_notice_days
      using errcode = 'P0001';
  end if;
  if v_policy.requires_proof and coalesce(btrim(p_proof_url), '') = '' then
    raise exception 'This kind of leave needs a photo of the proof' using errcode = 'P0001';
  end if;
  -- One request of the person at a time, so two filed at once cannot both pass the checks.
  perform pg_advisory_xact_lock(hashtextextended('pto:' || v_org || ':' || v_user, 0));
  if v_policy.tracks_balance and p_hours > app_private.pto_bank(v_org, v_user, p_leave_type) then
    raise exception 'Not enough hours in the bank' using errcode = 'P0001';
  end if;
  if exists (select 1 from public.pto_requests q
              where q.organization_id = v_org and q.user_id = v_user
                and q.status in ('pending', 'approved', 'auto_approved')
                and q.starts_on <= p_ends_on and q.ends_on >= p_starts_on) then
    raise exception 'You already have leave on these days' using errcode = 'P0001';
  end if;
  v_status := case when not v_policy.requires_approval
                     or p_hours <= v_policy.auto_approve_hours then 'auto_approved'
                   else 'pending' end;
  insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, ends_on,
                                   hours, status, reason, proof_url)
  values (v_org, v_user, p_leave_type, p_starts_on, p_ends_on, p_hours, v_status,
          nullif(p_reason, ''), nullif(btrim(p_proof_url), ''))
  returning * into v_req;
  if v_status = 'auto_approved' then
    perform app_private.pto_charge(v_req, 'request_debit', p_hours);
  end if;
  return to_jsonb(v_req);
end
$$;

-- A request of the caller's organization, locked until the change is done.
create or replace function app_private.pto_locked_request(p_id bigint)
returns public.pto_requests
language plpgsql set search_path = ''
as $$
declare v_req public.pto_requests;
begin
  select * into v_req from public.pto_requests where id = p_id for update;
  if not found or not public.is_org_member(v_req.organization_id) then
    raise exception 'This request was not found' using errcode = 'P0001';
  end if;
  return v_req;
end
$$;

create or replace function public.review_pto(p_request_id bigint, p_approve boolean, p_note text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare v_req public.pto_requests;
begin
  v_req := app_private.pto_locked_request(p_request_id);
  if not public.has_org_role(v_req.organization_id, array['owner', 'admin']) then
    raise exception 'Only an owner or admin can review time off' using errcode = 'P0001';
  end if;
  if v_req.user_id = auth.uid()
     and not public.has_org_role(v_req.organization_id, array['owner']) then
    raise exception 'You cannot review your own request' using errcode = 'P0001';
  end if;
  if v_req.status <> 'pending' then
    raise exception 'This request has already been reviewed' using errcode = 'P0001';
  end if;
  if p_approve then
    if exists (select 1 from public.pto_policies p
                where p.organization_id = v_req.organization_id
                  and p.leave_type = v_req.leave_type and p.tracks_balance)
       and v_req.hours > app_private.pto_bank(v_req.organization_id, v_req.user_id,
                                              v_req.leave_type) then
      raise exception 'Not enough hours in the bank' using errcode = 'P0001';
    end if;
    perform app_private.pto_charge(v_req, 'request_debit', v_req.hours::double precision);
  end if;
  update public.pto_requests
     set status = case when p_approve then 'approved' else 'rejected' end, review_note = p_note
   where id = p_request_id
  returning * into v_req;
  return to_jsonb(v_req);
end
$$;

create or replace function public.cancel_pto(p_request_id bigint) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare v_req public.pto_requests;
begin
  v_req := app_private.pto_locked_request(p_request_id);
  if v_req.user_id <> auth.uid()
     and not public.has_org_role(v_req.organization_id, array['owner', 'admin']) then
    raise exception 'Only the person who asked, an owner or an admin can cancel this request'
      using errcode = 'P0001';
  end if;
  if v_req.status not in ('pending', 'approved', 'auto_approved') then
    raise exception 'This request cannot be cancelled' using errcode = 'P0001';
  end if;
  if v_req.status <> 'pending'
     and exists (select 1 from public.pto_ledger l
                  where l.organization_id = v_req.organization_id and l.user_id = v_req.user_id
                    and l.leave_type = v_req.leave_type and l.entry_kind = 'request_debit'
                    and l.period = 'request:' || v_req.id) then
    perform app_private.pto_charge(v_req, 'request_refund', -v_req.hours::double precision);
  end if;
  update public.pto_requests set status = 'cancelled' where id = p_request_id
  returning * into v_req;
  return to_jsonb(v_req);
end
$$;

create or replace function public.grant_pto_hours(p_user uuid, p_leave_type text,
                                                  p_hours double precision, p_note text)
returns double precision
language plpgsql security definer set search_path = ''
as $$
declare
  v_org uuid := public.current_organization_id();
  v_hours double precision;
begin
  perform app_private.pto_require_member(v_org);
  if not public.has_org_role(v_org, array['owner', 'admin']) then
    raise exception 'Only an owner or admin can grant hours' using errcode = 'P0001';
  end if;
  if p_hours is null or p_hours <= 0 then
    raise exception 'Hours to grant must be more than 0' using errcode = 'P0001';
  end if;
  if not exists (select 1 from public.organization_members m
                  where m.organization_id = v_org and m.user_id = p_user) then
    raise exception 'This person is not in the organization' using errcode = 'P0001';
  end if;
  if not exists (select 1 from public.pto_policies p
                  where p.organization_id = v_org and p.leave_type = p_leave_type) then
    raise exception 'This kind of leave is not available' using errcode = 'P0001';
  end if;
  perform app_private.pto_post(v_org, p_user, p_leave_type, 'grant', null, p_hours, null,
                               nullif(p_note, ''));
  insert into public.pto_balances (organization_id, user_id, leave_type, hours)
  values (v_org, p_user, p_leave_type, p_hours)
  on conflict (organization_id, user_id, leave_type)
    do update set hours = public.pto_balances.hours + excluded.hours, updated_at = now()
  returning hours into v_hours;
  return v_hours;
end
$$;

revoke all on function app_private.pto_worked_ms(uuid, uuid, timestamptz, timestamptz, timestamptz)
  from public;
revoke all on function app_private.pto_post(uuid, uuid, text, text, text, double precision, bigint,
                                            text) from public;
revoke all on function app_private.pto_charge(public.pto_requests, text, double precision)
  from public;
revoke all on function app_private.pto_locked_request(bigint) from public;
