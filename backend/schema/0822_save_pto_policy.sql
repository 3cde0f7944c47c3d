-- A policy save with its band list in one transaction, so a band that fails to insert leaves the
-- kind's stored bands as they were. Runs as the caller: the table rights decide who may save.
create or replace function public.save_pto_policy(p_policy_id bigint, p_changes jsonb,
                                                  p_bands jsonb default null)
returns void
language plpgsql security invoker set search_path = ''
as $$
declare
  v_old public.pto_policies;
  v_new public.pto_policies;
begin
  select * into v_old from public.pto_policies where id = p_policy_id;
  if not found then
    raise exception 'This kind of leave was not found' using errcode = 'P0001';
  end if;
  v_new := jsonb_populate_record(v_old, p_changes);
  update public.pto_policies
     set name = v_new.name, is_active = v_new.is_active, accrual_method = v_new.accrual_method,
         hours_per_hour_worked = v_new.hours_per_hour_worked,
         hours_per_period = v_new.hours_per_period, pay_period = v_new.pay_period,
         max_balance_hours = v_new.max_balance_hours,
         yearly_allowance_hours = v_new.yearly_allowance_hours,
         carryover_hours = v_new.carryover_hours, requires_approval = v_new.requires_approval,
         auto_approve_hours = v_new.auto_approve_hours, min_notice_days = v_new.min_notice_days,
         hours_per_day = v_new.hours_per_day, requires_proof = v_new.requires_proof,
         tracks_balance = v_new.tracks_balance, excess_action = v_new.excess_action,
         year_end_action = v_new.year_end_action,
         fiscal_year_start_month = v_new.fiscal_year_start_month,
         annual_on_month = v_new.annual_on_month, annual_on_day = v_new.annual_on_day,
         yearly_weeks = v_new.yearly_weeks, updated_at = now()
   where id = p_policy_id;
  if not found then
    raise exception 'Only an owner or admin can change time-off rules' using errcode = 'P0001';
  end if;
  if p_bands is null then
    return;
  end if;
  delete from public.pto_service_bands
   where organization_id = v_old.organization_id and leave_type = v_old.leave_type;
  insert into public.pto_service_bands (organization_id, leave_type, min_years, max_years,
                                        hours_earned, per_hours_worked, yearly_hours)
  select v_old.organization_id, v_old.leave_type, b.min_years, b.max_years, b.hours_earned,
         b.per_hours_worked, b.yearly_hours
    from jsonb_to_recordset(p_bands) as b (min_years integer, max_years integer,
                                           hours_earned double precision,
                                           per_hours_worked double precision,
                                           yearly_hours double precision);
end
$$;
