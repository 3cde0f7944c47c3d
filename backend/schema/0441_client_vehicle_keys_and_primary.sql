-- Client vehicles carry a key made by the app, the user who added them and the shop's notes; the
-- organization keeps its vehicle history report settings. Making a vehicle primary clears the
-- client's other primaries in the same transaction, and the index holds it when two saves race.
alter table public.client_vehicles
  add column if not exists vehicle_id uuid,
  add column if not exists user_id uuid,
  add column if not exists notes text;

update public.client_vehicles set vehicle_id = gen_random_uuid() where vehicle_id is null;

alter table public.client_vehicles
  add constraint client_vehicles_vehicle_id_key unique (vehicle_id);

create index if not exists client_vehicles_client_id_idx on public.client_vehicles (client_id);

-- Earlier saves could leave several primaries; keep the most recently changed one.
update public.client_vehicles v set is_primary = false
  where v.is_primary and v.deleted_at is null
    and exists (select 1 from public.client_vehicles o
                where o.client_id = v.client_id and o.is_primary and o.deleted_at is null
                  and (o.updated_at, o.id) > (v.updated_at, v.id));

create unique index if not exists client_vehicles_one_primary_idx
  on public.client_vehicles (client_id) where is_primary and deleted_at is null;

alter table public.organizations
  add column if not exists vin_history_config jsonb;

-- Saves one vehicle (p_id null: a new one) from its column map. Making it primary clears the
-- client's other active primaries in the same transaction; saves for one client queue behind each
-- other, so two at once still leave one primary. Runs as the caller: row security decides.
create or replace function public.save_client_vehicle(p_id bigint, p_values jsonb)
returns public.client_vehicles
language plpgsql security invoker set search_path = ''
as $$
declare
  v public.client_vehicles := jsonb_populate_record(null::public.client_vehicles, p_values);
  saved public.client_vehicles;
begin
  if v.organization_id is null or v.client_id is null then
    raise exception 'organization_id and client_id are required' using errcode = '23502';
  end if;
  perform pg_advisory_xact_lock(hashtextextended('client_vehicles:' || v.client_id, 0));
  if coalesce(v.is_primary, false) then
    update public.client_vehicles c
       set is_primary = false, updated_at = coalesce(v.updated_at, now())
     where c.client_id = v.client_id and c.is_primary and c.deleted_at is null
       and c.id is distinct from p_id;
  end if;
  if p_id is null then
    insert into public.client_vehicles
      (organization_id, client_id, vehicle_id, user_id, year, make, model, trim, color, vin,
       license_plate, nickname, mileage, notes, is_primary, created_at, updated_at)
    values
      (v.organization_id, v.client_id, coalesce(v.vehicle_id, gen_random_uuid()), v.user_id,
       v.year, v.make, v.model, v.trim, v.color, v.vin, v.license_plate, v.nickname, v.mileage,
       v.notes, coalesce(v.is_primary, false), coalesce(v.created_at, now()),
       coalesce(v.updated_at, now()))
    returning * into saved;
  else
    update public.client_vehicles c
       set organization_id = v.organization_id, client_id = v.client_id, year = v.year,
           make = v.make, model = v.model, trim = v.trim, color = v.color, vin = v.vin,
           license_plate = v.license_plate, nickname = v.nickname, mileage = v.mileage,
           notes = v.notes, is_primary = coalesce(v.is_primary, false),
           updated_at = coalesce(v.updated_at, now())
     where c.id = p_id
    returning c.* into saved;
    if saved.id is null then
      raise exception 'Vehicle not found.' using errcode = 'P0002';
    end if;
  end if;
  return saved;
end;
$$;

grant execute on function public.save_client_vehicle(bigint, jsonb) to authenticated;
