-- Finishing the setup wizard is open to every member, while only owners and admins update their
-- organization's row: this procedure sets the two onboarding columns and nothing else.
create or replace function public.complete_organization_onboarding(
  p_organization_id uuid, p_completed_at timestamptz default null,
  p_updated_at timestamptz default null)
returns void
language plpgsql security definer set search_path = ''
as $$
begin
  if not public.is_org_member(p_organization_id) then
    raise exception 'Not a member of this organization.' using errcode = '42501';
  end if;
  update public.organizations
     set onboarding_completed_at = coalesce(p_completed_at, now()),
         updated_at = coalesce(p_updated_at, now())
   where id = p_organization_id;
end
$$;

revoke execute on function public.complete_organization_onboarding(uuid, timestamptz, timestamptz)
  from public, anon;
grant execute on function public.complete_organization_onboarding(uuid, timestamptz, timestamptz)
  to authenticated;
