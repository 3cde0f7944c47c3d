-- The house screen read the house, then its homeowner by the client number the house holds: two
-- round trips in series. The homeowner is now read by the house's id, beside the house.

-- The client of the organization whose number the house holds (trimmed as the app trims it),
-- with the columns the house screen shows; null when there is none, when the number is blank or
-- one the app makes for a house ("house-..."). Row policies apply as to the reads it replaces.
create or replace function public.house_homeowner(p_house_id uuid, p_organization_id uuid)
returns jsonb
language sql stable security invoker set search_path = ''
as $$
  select pg_catalog.jsonb_build_object(
           'id', c.id, 'client_id', c.client_id, 'first_name', c.first_name,
           'last_name', c.last_name, 'company_name', c.company_name, 'street', c.street,
           'unit', c.unit, 'city', c.city, 'state', c.state, 'zip', c.zip, 'phone', c.phone,
           'email', c.email)
    from public.houses h
    cross join lateral (select public.trim_blanks(h.client_id) as number) n
    join public.clients c on c.organization_id = p_organization_id and c.client_id = n.number
   where h.id = p_house_id and n.number <> '' and not pg_catalog.starts_with(n.number, 'house-')
   limit 1
$$;
revoke all on function public.house_homeowner(uuid, uuid) from public, anon;
grant execute on function public.house_homeowner(uuid, uuid) to authenticated, service_role;
