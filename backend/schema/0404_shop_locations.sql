-- An organization's own sites: a stable id for old links, notes, one primary at most, and only
-- owners and admins change them.
alter table public.organization_locations
  add column if not exists location_id text not null default gen_random_uuid()::text,
  add column if not exists notes text;
alter table public.organization_locations
  add constraint organization_locations_location_id_key unique (location_id);

-- Archived sites keep their flag; only the usable ones compete for primary. Where earlier saves
-- left several, the one saved last stays primary.
update public.organization_locations l
   set is_primary = false
 where l.is_primary and l.deleted_at is null
   and exists (select 1 from public.organization_locations o
                where o.organization_id = l.organization_id and o.is_primary
                  and o.deleted_at is null and o.id <> l.id
                  and (o.updated_at, o.id) > (l.updated_at, l.id));
create unique index organization_locations_one_primary_idx
  on public.organization_locations (organization_id)
  where is_primary and deleted_at is null;

-- Members read their organization's sites; only owners and admins write them.
drop policy org_member_insert on public.organization_locations;
drop policy org_member_update on public.organization_locations;
drop policy org_member_delete on public.organization_locations;
create policy organization_locations_insert on public.organization_locations
  for insert with check (public.has_org_role(organization_id, array['owner', 'admin']));
create policy organization_locations_update on public.organization_locations
  for update using (public.has_org_role(organization_id, array['owner', 'admin']))
  with check (public.has_org_role(organization_id, array['owner', 'admin']));
create policy organization_locations_delete on public.organization_locations
  for delete using (public.has_org_role(organization_id, array['owner', 'admin']));

-- Saves one site (p_id null: a new one) from its column map. Making it primary clears the others
-- in the same transaction; saves of one organization queue behind each other, so two at once
-- still leave one primary. Runs as the caller: the policies above decide.
create or replace function public.save_organization_location(p_id bigint, p_values jsonb)
returns public.organization_locations
language plpgsql security invoker set search_path = ''
as $$
declare
  v public.organization_locations := jsonb_populate_record(null::public.organization_locations,
                                                           p_values);
  saved public.organization_locations;
begin
  if v.organization_id is null then
    raise exception 'organization_id is required' using errcode = '23502';
  end if;
  if not public.has_org_role(v.organization_id, array['owner', 'admin']) then
    raise exception 'Only admins can manage shop locations.' using errcode = '42501';
  end if;
  perform pg_advisory_xact_lock(hashtextextended('organization_locations:' || v.organization_id, 0));
  if coalesce(v.is_primary, false) then
    update public.organization_locations l
       set is_primary = false, updated_at = coalesce(v.updated_at, now())
     where l.organization_id = v.organization_id and l.is_primary and l.deleted_at is null
       and l.id is distinct from p_id;
  end if;
  if p_id is null then
    insert into public.organization_locations
      (organization_id, location_id, name, code, street, city, state, zip, phone, notes,
       is_primary, is_active, sort_order, created_at, updated_at)
    values
      (v.organization_id, coalesce(v.location_id, gen_random_uuid()::text), v.name, v.code,
       v.street, v.city, v.state, v.zip, v.phone, v.notes, v.is_primary, v.is_active,
       v.sort_order, coalesce(v.created_at, now()), coalesce(v.updated_at, now()))
    returning * into saved;
  else
    update public.organization_locations l
       set name = v.name, code = v.code, street = v.street, city = v.city, state = v.state,
           zip = v.zip, phone = v.phone, notes = v.notes, is_primary = v.is_primary,
           is_active = v.is_active, sort_order = v.sort_order,
           updated_at = coalesce(v.updated_at, now())
     where l.id = p_id and l.organization_id = v.organization_id
    returning l.* into saved;
    if saved.id is null then
      raise exception 'Location not found.' using errcode = 'P0002';
    end if;
  end if;
  return saved;
end
$$;
