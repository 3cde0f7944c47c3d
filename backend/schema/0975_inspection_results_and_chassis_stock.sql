-- Quality inspection results, which hold builds back, recorded only by members who edit inventory
-- work; and chassis kept as serial stock: the vehicle a lot carries, one open build per VIN, and
-- the receive, assignment and issue of a chassis each as one transaction queued behind the other
-- changes of the same VIN.

alter table public.quality_inspections
  add column if not exists quantity_passed double precision,
  add column if not exists quantity_failed double precision,
  add column if not exists correction_notes text,
  add column if not exists corrected_at timestamptz,
  add column if not exists inspected_by uuid,
  add column if not exists inspected_at timestamptz;
create index if not exists quality_inspections_organization_created_idx
  on public.quality_inspections (organization_id, created_at desc);

-- A result, a correction or a removed inspection can free a build, so each needs edit access to
-- inventory work; whoever records a result is the signed-in user, whatever the request said.
-- The server itself (no signed-in user) may do any of them.
create or replace function app_private.inspection_result_needs_inventory_edit() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if auth.uid() is null then
    return case when tg_op = 'DELETE' then old else new end;
  end if;
  if tg_op = 'DELETE' then
    if not public.can_edit_inventory_ops(old.organization_id) then
      raise exception 'Removing an inspection requires edit access to Inventory ops.'
        using errcode = '42501';
    end if;
    return old;
  end if;
  if (tg_op = 'INSERT'
      and (coalesce(new.status, 'pending') <> 'pending' or new.correction_notes is not null
           or new.corrected_at is not null or new.inspected_at is not null))
     or (tg_op = 'UPDATE'
         and (new.status, new.correction_notes, new.corrected_at, new.inspected_at,
              new.inspected_by, new.quantity_passed, new.quantity_failed)
             is distinct from
             (old.status, old.correction_notes, old.corrected_at, old.inspected_at,
              old.inspected_by, old.quantity_passed, old.quantity_failed)) then
    if not public.can_edit_inventory_ops(new.organization_id) then
      raise exception 'Recording inspection results requires edit access to Inventory ops.'
        using errcode = '42501';
    end if;
    new.inspected_by := auth.uid();
  end if;
  return new;
end
$$;
create trigger quality_inspections_results_need_inventory_edit
  before insert or update or delete on public.quality_inspections
  for each row execute function app_private.inspection_result_needs_inventory_edit();

alter table public.inventory_lots
  add column if not exists vehicle_year integer,
  add column if not exists vehicle_make text,
  add column if not exists vehicle_model text,
  add column if not exists vehicle_trim text,
  add column if not exists vehicle_color text,
  add column if not exists vehicle_plate text,
  add column if not exists vehicle_mileage integer,
  add column if not exists vehicle_nickname text,
  add column if not exists vehicle_notes text;

-- A chassis is held by one build at a time; a cancelled build lets it go.
create unique index if not exists build_orders_open_chassis_vin_key
  on public.build_orders (organization_id, chassis_vin)
  where chassis_vin is not null and status is distinct from 'cancelled';
create index if not exists build_orders_chassis_vin_idx
  on public.build_orders (organization_id, upper(chassis_vin)) where chassis_vin is not null;

-- Letters and digits of a VIN, upper case.
create or replace function public.chassis_vin_text(p_text text) returns text
language sql immutable set search_path = ''
as $$ select upper(regexp_replace(coalesce(p_text, ''), '[^A-Za-z0-9]', '', 'g')) $$;

-- Every change of one VIN's chassis waits for the others of that VIN in the organization.
create or replace function public.lock_chassis_vin(p_organization_id uuid, p_vin text)
returns void
language sql set search_path = ''
as $$ select pg_advisory_xact_lock(hashtextextended('chassis:' || p_organization_id || ':' || p_vin, 0)) $$;

-- Where a receipt goes when nothing else says: the first active warehouse by name from Z to A,
-- else the first active location.
create or replace function public.chassis_default_location(p_organization_id uuid)
returns bigint
language sql stable set search_path = ''
as $$
  select id from public.storage_locations
   where organization_id = p_organization_id and is_active
   order by (location_type = 'warehouse') desc, name desc nulls last, id
   limit 1
$$;

-- Receives one chassis by VIN into stock with its vehicle columns (p_vehicle: the columns to
-- write, those absent left as they are), refusing a VIN on hand or held by a build that is not
-- cancelled. Answers {error, lot_id, part_id, vin}.
create or replace function public.receive_chassis(
  p_organization_id uuid, p_part_id bigint, p_vin text, p_vehicle jsonb default '{}'::jsonb)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
declare
  vin text := public.chassis_vin_text(p_vin);
  lot public.inventory_lots;
  holder text;
  place bigint;
  refusal text;
begin
  if auth.uid() is null or p_organization_id is null
     or not public.is_org_member(p_organization_id) then
    return jsonb_build_object('error', 'Not signed in.');
  end if;
  if vin = '' then
    return jsonb_build_object('error', 'Enter a VIN.');
  end if;
  perform public.lock_chassis_vin(p_organization_id, vin);

  select * into lot from public.inventory_lots
   where organization_id = p_organization_id and part_id = p_part_id and serial_number = vin;
  if lot.id is not null and coalesce(lot.qty_on_hand, 0) > 0 then
    return jsonb_build_object('error', 'VIN ' || vin || ' is already in chassis inventory.',
                              'lot_id', lot.id, 'part_id', p_part_id, 'vin', vin);
  end if;
  select order_number into holder from public.build_orders
   where organization_id = p_organization_id and chassis_vin = vin
     and status is distinct from 'cancelled'
   order by id limit 1;
  if holder is not null then
    return jsonb_build_object('error', 'VIN ' || vin || ' is already assigned to build ' || holder || '.',
                              'vin', vin);
  end if;
  place := public.chassis_default_location(p_organization_id);
  if place is null then
    return jsonb_build_object('error', 'No storage location available. Add a warehouse first.');
  end if;

  refusal := public.receive_inventory(
    p_organization_id, place, p_part_id, 1, p_source_type => 'chassis_receive',
    p_barcode => vin, p_notes => 'Chassis receive VIN ' || vin, p_serial_number => vin);
  if refusal is not null then
    return jsonb_build_object('error', refusal);
  end if;

  select * into lot from public.inventory_lots
   where organization_id = p_organization_id and part_id = p_part_id and serial_number = vin;
  if lot.id is not null and p_vehicle is not null and p_vehicle <> '{}'::jsonb then
    lot := jsonb_populate_record(lot, p_vehicle);
    update public.inventory_lots
       set vehicle_year = lot.vehicle_year, vehicle_make = lot.vehicle_make,
           vehicle_model = lot.vehicle_model, vehicle_trim = lot.vehicle_trim,
           vehicle_color = lot.vehicle_color, vehicle_plate = lot.vehicle_plate,
           vehicle_mileage = lot.vehicle_mileage, vehicle_nickname = lot.vehicle_nickname,
           vehicle_notes = lot.vehicle_notes, updated_at = now()
     where id = lot.id;
  end if;
  return jsonb_build_object('error', null, 'lot_id', lot.id, 'part_id', p_part_id, 'vin', vin);
end
$$;

-- Assigns a chassis on hand to a build, taking it off any other build that holds it and has not
-- issued it; with p_from_build_order_id the chassis must be that build's, not yet issued. Every
-- refusal is decided before anything is written. p_fields holds the build columns to write:
-- chassis_year, chassis_make, chassis_model, chassis_trim and chassis_color when known, and
-- client_id, customer_name, job_ref and machine_serial when given; a chassis other than the
-- build's earlier one clears the description columns not given. Answers the refusal, or null.
create or replace function public.assign_chassis(
  p_organization_id uuid, p_build_order_id bigint, p_vin text, p_part_id bigint,
  p_lot_id bigint default null, p_fields jsonb default '{}'::jsonb,
  p_from_build_order_id bigint default null)
returns text
language plpgsql security invoker set search_path = ''
as $$
declare
  vin text := public.chassis_vin_text(p_vin);
  target public.build_orders;
  source public.build_orders;
  lot_id bigint;
  issued_holder text;
  stamp timestamptz := now();
  fields jsonb := coalesce(p_fields, '{}'::jsonb);
  same_chassis boolean;
begin
  if auth.uid() is null or p_organization_id is null
     or not public.is_org_member(p_organization_id) then
    return 'Not signed in.';
  end if;
  if vin <> '' then
    perform public.lock_chassis_vin(p_organization_id, vin);
  end if;
  if p_from_build_order_id is not null then
    select * into source from public.build_orders
     where id = p_from_build_order_id and organization_id = p_organization_id for update;
    if source.id is null then
      raise exception 'Build order not found.' using errcode = 'P0002';
    end if;
    if coalesce(source.chassis_vin, '') = '' or source.chassis_vin <> vin then
      return 'Source build has no chassis.';
    end if;
    if source.chassis_issued_at is not null then
      return 'Chassis already issued; cannot reassign.';
    end if;
  end if;
  select * into target from public.build_orders
   where id = p_build_order_id and organization_id = p_organization_id for update;
  if target.id is null then
    raise exception 'Build order not found.' using errcode = 'P0002';
  end if;
  if target.status = 'cancelled' then
    return 'Cannot assign chassis to a cancelled build.';
  end if;
  if target.chassis_issued_at is not null then
    return 'This build already issued its chassis; cannot reassign.';
  end if;
  if vin = '' then
    return 'Invalid VIN.';
  end if;
  select l.id into lot_id from public.inventory_lots l
   where l.organization_id = p_organization_id and l.part_id = p_part_id
     and coalesce(l.qty_on_hand, 0) > 0
     and case when p_lot_id is not null then l.id = p_lot_id else l.serial_number = vin end;
  if lot_id is null then
    return 'Chassis VIN ' || vin || ' is not in inventory. Receive it first.';
  end if;
  select order_number into issued_holder from public.build_orders
   where organization_id = p_organization_id and chassis_vin = vin and id <> target.id
     and status is distinct from 'cancelled' and chassis_issued_at is not null
   order by id limit 1;
  if issued_holder is not null then
    return 'VIN ' || vin || ' is already assigned to build ' || issued_holder || '.';
  end if;

  update public.build_orders
     set chassis_vin = null, chassis_part_id = null, chassis_lot_id = null, chassis_year = null,
         chassis_make = null, chassis_model = null, chassis_trim = null, chassis_color = null,
         chassis_received_at = null, chassis_assigned_at = null, updated_at = stamp
   where organization_id = p_organization_id and chassis_vin = vin and id <> target.id
     and status is distinct from 'cancelled' and chassis_issued_at is null;

  same_chassis := target.chassis_vin is not distinct from vin;
  update public.build_orders
     set chassis_vin = vin, chassis_part_id = p_part_id, chassis_lot_id = lot_id,
         chassis_year = case when fields ? 'chassis_year' then (fields ->> 'chassis_year')::integer
                             when same_chassis then chassis_year end,
         chassis_make = case when fields ? 'chassis_make' then fields ->> 'chassis_make'
                             when same_chassis then chassis_make end,
         chassis_model = case when fields ? 'chassis_model' then fields ->> 'chassis_model'
                              when same_chassis then chassis_model end,
         chassis_trim = case when fields ? 'chassis_trim' then fields ->> 'chassis_trim'
                             when same_chassis then chassis_trim end,
         chassis_color = case when fields ? 'chassis_color' then fields ->> 'chassis_color'
                              when same_chassis then chassis_color end,
         client_id = case when fields ? 'client_id' then (fields ->> 'client_id')::bigint
                          else client_id end,
         customer_name = case when fields ? 'customer_name' then fields ->> 'customer_name'
                              else customer_name end,
         job_ref = case when fields ? 'job_ref' then fields ->> 'job_ref' else job_ref end,
         machine_serial = case when fields ? 'machine_serial' then fields ->> 'machine_serial'
                               else machine_serial end,
         chassis_assigned_at = stamp,
         chassis_received_at = coalesce(chassis_received_at, stamp),
         updated_at = stamp
   where id = target.id;
  return null;
end
$$;

-- Issues the build's chassis out of stock into the build: from the place it was received when
-- that place still holds the part, else from a place that holds the part, else from the default
-- place; marks the first open chassis material line picked and stamps the build. Nothing for a
-- build without a chassis or that issued it already. Answers the refusal, or null.
create or replace function public.issue_chassis(
  p_organization_id uuid, p_build_order_id bigint, p_part_id bigint)
returns text
language plpgsql security invoker set search_path = ''
as $$
declare
  build public.build_orders;
  v_part_id bigint;
  vin text;
  v_lot_id bigint;
  place bigint;
  issued jsonb;
  material_id bigint;
begin
  if auth.uid() is null or p_organization_id is null
     or not public.is_org_member(p_organization_id) then
    return 'Not signed in.';
  end if;
  select * into build from public.build_orders
   where id = p_build_order_id and organization_id = p_organization_id;
  if build.id is null then
    raise exception 'Build order not found.' using errcode = 'P0002';
  end if;
  vin := public.chassis_vin_text(build.chassis_vin);
  if vin = '' or build.chassis_issued_at is not null then
    return null;
  end if;
  perform public.lock_chassis_vin(p_organization_id, vin);
  select * into build from public.build_orders where id = p_build_order_id for update;
  if build.chassis_issued_at is not null or build.chassis_vin is distinct from vin then
    return null;
  end if;
  v_part_id := coalesce(build.chassis_part_id, p_part_id);

  select l.id into v_lot_id from public.inventory_lots l
   where l.organization_id = p_organization_id and l.part_id = v_part_id
     and l.serial_number = vin;
  select m.to_location_id into place
    from public.inventory_moves m
    join public.storage_locations s on s.id = m.to_location_id
    join public.part_locations pl
      on pl.organization_id = p_organization_id and pl.part_id = v_part_id
     and pl.location_name = s.name and pl.quantity >= 1
   where m.organization_id = p_organization_id and m.lot_id = v_lot_id
     and m.move_type = 'receive' and s.is_active
   order by m.id desc limit 1;
  if place is null then
    select s.id into place
      from public.storage_locations s
      join public.part_locations pl
        on pl.organization_id = p_organization_id and pl.part_id = v_part_id
       and pl.location_name = s.name and pl.quantity >= 1
     where s.organization_id = p_organization_id and s.is_active
     order by (s.location_type = 'warehouse') desc, s.name desc nulls last, s.id
     limit 1;
  end if;
  place := coalesce(place, public.chassis_default_location(p_organization_id));
  if place is null then
    return 'No storage location to issue chassis from.';
  end if;

  issued := public.issue_inventory(p_organization_id, place, v_part_id, 1,
                                   p_notes => 'Build ' || build.order_number || ' chassis issue',
                                   p_serial_number => vin);
  if issued ->> 'error' is not null then
    return issued ->> 'error';
  end if;

  select m.id into material_id from public.build_order_materials m
   where m.build_order_id = build.id and m.part_id = v_part_id
     and coalesce(m.status, '') not in ('received', 'picked')
   order by m.id desc limit 1;
  if material_id is not null then
    update public.build_order_materials
       set picked_qty = 1, status = 'picked',
           unit_cost_at_pick = (issued ->> 'unit_cost')::float8, picked_at = now(),
           lot_id = coalesce((issued ->> 'lot_id')::bigint, build.chassis_lot_id),
           serial_number = vin
     where id = material_id;
  end if;
  update public.build_orders set chassis_issued_at = now(), updated_at = now()
   where id = build.id;
  return null;
end
$$;
