-- A member who tries to set a hire date or a person's own time-off rule is refused with a
-- sentence. Row security alone filters the member's update of a hire date away unseen (it
-- answered success) and refuses an own rule with its internal wording.
create or replace function public.save_pto_hired_on(p_org uuid, p_user uuid, p_hired_on date)
returns void
language plpgsql security definer set search_path = ''
as $$
begin
  perform app_private.pto_require_member(p_org);
  if not public.has_org_role(p_org, array['owner', 'admin']) then
    raise exception 'Only an owner or admin can change hire dates' using errcode = 'P0001';
  end if;
  update public.organization_members set hired_on = p_hired_on
   where organization_id = p_org and user_id = p_user;
  if not found then
    raise exception 'This person is not in the organization' using errcode = 'P0001';
  end if;
end
$$;
revoke all on function public.save_pto_hired_on(uuid, uuid, date) from public;
grant execute on function public.save_pto_hired_on(uuid, uuid, date) to authenticated;

-- Fires before row security's check, so the refusal reads as the other time-off refusals do.
-- Writes made without a signed-in user (maintenance, the server itself) pass.
create or replace function app_private.pto_own_rule_written_by_managers() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if auth.uid() is not null
     and not public.has_org_role(new.organization_id, array['owner', 'admin']) then
    raise exception 'Only an owner or admin can change time-off rules' using errcode = 'P0001';
  end if;
  return new;
end
$$;
create trigger pto_employee_policies_written_by_managers
  before insert or update on public.pto_employee_policies
  for each row execute function app_private.pto_own_rule_written_by_managers();
