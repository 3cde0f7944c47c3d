-- A member who leaves an organization takes their shared position along: the row would otherwise
-- stay on its team map, and it names an organization they no longer belong to, which the row's
-- policies then keep them from clearing or moving to their next organization.
create or replace function app_private.drop_departed_member_location() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  delete from public.technician_locations
  where user_id = old.user_id and organization_id = old.organization_id;
  return old;
end
$$;

create trigger organization_members_drop_location after delete on public.organization_members
  for each row execute function app_private.drop_departed_member_location();
