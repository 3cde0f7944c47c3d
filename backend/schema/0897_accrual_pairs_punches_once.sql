-- Accrual without a query per day and per month: the organization's punches are paired once,
-- by a window over each person's punches instead of a lookup per clock-in, and each hourly
-- balance sums its stretches by month segment from those; a balance's other events are looked
-- for only on the days that can hold one (firsts, 16ths, the front-load day; every day only for
-- weekly and biweekly pay periods), and a balance that accrues nothing only has its year ends.
-- Same events, same amounts, same ledger as before.

-- In the order stretches are paired, with the kind, so pairing reads the index alone.
create index time_card_punches_person_order_idx
  on public.time_card_punches (organization_id, user_id, punched_at, id) include (punch_type);
drop index public.time_card_punches_person_time_idx;

-- Accrues every member's banks up to p_as_of from the day after their last accrual (else from
-- their hire date, else from when they joined). The organization's row is locked, so loads that
-- run at once accrue once; a rerun for a day already accrued writes nothing.
create or replace function public.accrue_pto(p_org uuid, p_as_of date) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
  r record;
  ev record;
  events refcursor;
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
    with bal as (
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
         and coalesce(b.last_accrued_on + 1, m.hired_on, m.created_at::date) <= p_as_of),
    hourly as (
      select user_id, min(from_day) as from_day
        from bal where method in ('per_hour_worked', 'service_years') group by user_id),
    -- A stretch runs from a clock-in or the end of a break to the next punch when that is a
    -- break, lunch or clock-out; one still open counts up to the end of its segment (or now).
    paired as (
      select q.user_id, q.punch_type, q.punched_at,
             lead(q.punch_type) over w as next_type, lead(q.punched_at) over w as next_at
        from public.time_card_punches q
       where q.organization_id = p_org
         and q.punch_type in ('clock_in', 'clock_out', 'break_start', 'break_end',
                              'lunch_start', 'lunch_end')
         and q.punched_at >= (select min(from_day) from hourly)::timestamptz
      window w as (partition by q.user_id order by q.punched_at, q.id)),
    -- Stretches that count, by where they start; an open one has no length yet (null), as it
    -- runs to the end of whichever segment it falls in.
    worked as materialized (
      select x.user_id, array_agg(x.punched_at) as work_at,
             array_agg(case when x.next_type is not null
                            then floor(extract(epoch from (x.next_at - x.punched_at)) * 1000)::bigint
                       end) as work_ms
        from paired x
       where x.punch_type in ('clock_in', 'break_end', 'lunch_end')
         and (x.next_type is null or x.next_type in ('break_start', 'lunch_start', 'clock_out'))
         and x.punched_at < (p_as_of + 1)::timestamptz
       group by x.user_id)
    select bal.*, w.work_at, w.work_ms
      from bal
      left join worked w
        on w.user_id = bal.user_id and bal.method in ('per_hour_worked', 'service_years')
     order by bal.user_id, bal.leave_type
  loop
    v_from := r.from_day;
    v_bank := coalesce(r.hours, 0);
    v_acc := coalesce(r.accrued_ytd, 0);
    v_used := coalesce(r.used_ytd, 0);
    if r.method in ('per_month', 'yearly_weeks', 'per_pay_period', 'front_load') then
      open events for
      with firsts as (
        select f from generate_series(date_trunc('month', v_from), p_as_of, interval '1 month') f),
      candidates as (
        select f::date as d from firsts
        union
        select (f + interval '15 days')::date from firsts where r.method = 'per_pay_period'
        union
        select (f::date + least(r.annual_on_day,
                                extract(day from f + interval '1 month - 1 day')::int) - 1)
          from firsts where r.method = 'front_load'
        union
        select g::date from generate_series(v_from, p_as_of, interval '1 day') g
         where r.method = 'per_pay_period'
           and coalesce(r.pay_period, 'biweekly') not in ('semimonthly', 'monthly')),
      days as (
        select d as day,
               make_date(case when extract(month from d)::int >= r.fiscal
                              then extract(year from d)::int
                              else extract(year from d)::int - 1 end, r.fiscal, 1) as fiscal_start,
               (date_trunc('month', d) + interval '1 month - 1 day')::date as month_end
          from candidates where d between v_from and p_as_of)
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
      order by 1, 2;
    elsif r.method in ('per_hour_worked', 'service_years') then
      -- Year ends and the month segments worked, without looking at every day: a month (or
      -- the part of it in range) at a time.
      open events for
        with segments as (
          select array_agg(greatest(v_from, date_trunc('month', e)::date)::timestamptz
                           order by e) as starts,
                 array_agg(e order by e) as days
            from (select (f + interval '1 month - 1 day')::date as e
                    from generate_series(date_trunc('month', v_from), p_as_of, interval '1 month') f
                  union
                  select p_as_of) z
           where e between v_from and p_as_of)
        select d::date as day, 0 as ord, 'year_end' as entry, to_char(d, 'YYYY-MM-DD') as period,
               0::double precision as hours, 0::double precision as stop
          from generate_series(make_date(extract(year from v_from)::int - 1, r.fiscal, 1), p_as_of,
                               interval '1 year') d
         where d::date >= v_from
        union all
        -- Hours worked, a month (or the part of it in range) at a time.
        select s.day, 1, 'accrual',
               to_char(greatest(v_from, date_trunc('month', s.day)::date), 'YYYY-MM-DD') || '..'
                 || to_char(s.day, 'YYYY-MM-DD'),
               (greatest(s.ms, 0) / 60000)::double precision / 60
                 * case when r.method = 'per_hour_worked' then coalesce(r.rate, 0)
                        when band.per_hours_worked > 0
                          then band.hours_earned / band.per_hours_worked
                        else 0 end,
               band.yearly_hours
          from segments g,
               lateral (
                 select g.days[w.seg] as day,
                        coalesce(sum(coalesce(w.ms, greatest(floor(extract(epoch from (
                          least(now(), (g.days[w.seg] + 1)::timestamptz) - w.at)) * 1000), 0))),
                          0)::bigint as ms
                   from (select u.at, u.ms, width_bucket(u.at, g.starts) as seg
                           from unnest(r.work_at, r.work_ms) u (at, ms)
                          where u.at >= v_from::timestamptz) w
                  group by w.seg) s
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
        order by 1, 2;
    else
      -- Nothing accrues: only the year ends, on each fiscal start in range.
      open events for
        select d::date as day, 0 as ord, 'year_end' as entry, to_char(d, 'YYYY-MM-DD') as period,
               0::double precision as hours, 0::double precision as stop
          from generate_series(make_date(extract(year from v_from)::int - 1, r.fiscal, 1), p_as_of,
                               interval '1 year') d
         where d::date >= v_from
         order by 1;
    end if;
    loop
      fetch events into ev;
      exit when not found;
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
    close events;
    update public.pto_balances
       set hours = v_bank, accrued_ytd = v_acc, used_ytd = v_used, last_accrued_on = p_as_of,
           updated_at = now()
     where id = r.balance_id;
  end loop;
  return v_written;
end
$$;
