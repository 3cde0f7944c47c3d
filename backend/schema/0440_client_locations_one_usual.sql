-- A client has at most one usual place among its active ones. Rows written before this held
-- several at times; the most recently changed one stays usual.
update public.client_locations l
   set is_primary = false
 where l.is_primary and l.deleted_at is null
   and exists (select 1 from public.client_locations o
                where o.client_id = l.client_id and o.is_primary
                  and o.deleted_at is null and o.id <> l.id
                  and (o.updated_at, o.id) > (l.updated_at, l.id));
create unique index client_locations_one_usual_idx
  on public.client_locations (client_id)
  where is_primary and deleted_at is null;

-- Saves one place of a client (p_id null: a new one) from its column map. Making it usual clears
-- the client's other usual places in the same transaction; saves for one client queue behind each
-- other, so two at once still leave one usual place. Runs as the caller: the policies decide.
create or replace function public.save_client_location(p_id bigint, p_values jsonb)
returns public.client_locations
language plpgsql security invoker set search_path = ''
as $$
declare
  v public.client_locations := jsonb_populate_record(null::public.client_locations, p_values);
  saved public.client_locations;
begin
  if v.organization_id is null or v.client_id is null then
    raise exception 'organization_id and client_id are required' using errcode = '23502';
  end if;
  perform pg_advisory_xact_lock(hashtextextended('client_locations:' || v.client_id, 0));
  if coalesce(v.is_primary, false) then
    update public.client_locations l
       set is_primary = false, updated_at = coalesce(v.updated_at, now())
     where l.client_id = v.client_id and l.is_primary and l.deleted_at is null
       and l.id is distinct from p_id;
  end if;
  if p_id is null then
    insert into public.client_locations
      (organization_id, client_id, name, street, unit, city, state, zip, notes, latitude,
       longitude, is_primary, created_at, updated_at)
    values
      (v.organization_id, v.client_id, v.name, v.street, v.unit, v.city, v.state, v.zip, v.notes,
       v.latitude, v.longitude, v.is_primary, coalesce(v.created_at, now()),
       coalesce(v.updated_at, now()))
    returning * into saved;
  else
    update public.client_locations l
       set organization_id = v.organization_id, client_id = v.client_id, name = v.name,
           street = v.street, unit = v.unit, city = v.city, state = v.state, zip = v.zip,
           notes = v.notes, latitude = v.latitude, longitude = v.longitude,
           is_primary = v.is_primary, updated_at = coalesce(v.updated_at, now())
     where l.id = p_id
    returning l.* into saved;
    -- Gone or not the caller's: nothing is written, the clearing above included.
    if saved.id is null then
      raise exception 'Place not found.' using errcode = 'P0002';
    end if;
  end if;
  return saved;
end
$$;
