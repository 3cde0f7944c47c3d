-- The membership checks behind the organization policies, in PL/pgSQL. As SQL functions with
-- their own search_path they cannot be inlined, and their query was planned again in every
-- statement that called them: the realtime workers, which check each change once per listening
-- identity in a statement of its own, spent most of a fan-out planning it. PL/pgSQL keeps the
-- plan for the session. Same rule, same rights.
create or replace function public.is_org_member(org uuid) returns boolean
language plpgsql stable security definer set search_path = ''
as $$
begin
  return exists (
    select 1 from public.organization_members m
    where m.organization_id = org and m.user_id = auth.uid());
end
$$;

create or replace function public.has_org_role(org uuid, roles text[]) returns boolean
language plpgsql stable security definer set search_path = ''
as $$
begin
  return exists (
    select 1 from public.organization_members m
    where m.organization_id = org and m.user_id = auth.uid() and m.role = any (roles));
end
$$;
