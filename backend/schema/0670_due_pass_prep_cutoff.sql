-- Nothing else runs the preparation cutoff, so the due pass does it: a generated visit still
-- awaiting the customer's answer after its cutoff becomes blocked, and under a "skip" rule it
-- also comes off the route. Only booked visits are touched, so done or invoiced work stays.
create or replace function app_private.apply_prep_cutoff(p_organization_id uuid)
returns integer
language sql set search_path = ''
as $$
  with passed as (
    update public.jobs j
       set prep_status = 'blocked',
           status = case when r.prep_unconfirmed_action = 'skip' then 'cancelled' else j.status end,
           updated_at = now()
      from public.job_recurrences r
     where r.id = j.recurrence_id and j.organization_id = p_organization_id
       and j.prep_status = 'awaiting' and j.prep_deadline is not null
       and j.prep_deadline <= now() and j.status = 'scheduled'
    returning 1)
  select count(*)::integer from passed
$$;

create or replace function public.generate_due_recurring_visits(p_organization_id uuid,
                                                                p_horizon_days integer)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  today date;
  made integer;
begin
  if not public.is_org_member(p_organization_id) then
    raise exception 'Not a member of this organization.' using errcode = '42501';
  end if;
  today := app_private.today_in_booking_zone(p_organization_id);
  made := app_private.generate_visits(p_organization_id, null, today, p_horizon_days, today);
  return jsonb_build_object('created', made,
                            'blocked', app_private.apply_prep_cutoff(p_organization_id));
end
$$;

