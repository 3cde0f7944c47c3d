-- Company tools change hands and places in one step each: the tool's row and its history row are
-- written together, after the tool's state was checked under a lock, so two check-outs at once
-- cannot both win and no change lacks its history. Beside them, ad-hoc upkeep of tools and
-- trucks: requests and the log of services done.

create or replace function public.register_tool(
  p_organization_id uuid, p_barcode text, p_name text, p_brand text default null,
  p_model text default null, p_serial_number text default null, p_location_id bigint default null)
returns bigint
language plpgsql security invoker set search_path = ''
as $$
declare
  new_id bigint;
begin
  insert into public.tool_assets (organization_id, barcode, name, brand, model, serial_number,
                                  current_location_id, part_id, notes)
  values (p_organization_id, p_barcode, p_name, p_brand, p_model, p_serial_number,
          p_location_id, null, null)
  returning id into new_id;
  return new_id;
end
$$;

-- Answers the refusal's text, or null when the tool went out.
create or replace function public.checkout_tool(
  p_organization_id uuid, p_tool_id bigint, p_holder_name text, p_holder_user_id uuid default null)
returns text
language plpgsql security invoker set search_path = ''
as $$
declare
  tool public.tool_assets%rowtype;
  holder text := btrim(coalesce(p_holder_name, ''), E' \t\r\n');
  current_holder text;
begin
  select * into tool from public.tool_assets
   where id = p_tool_id and organization_id = p_organization_id
   for update;
  if not found then
    return 'Tool not found.';
  end if;
  current_holder := btrim(coalesce(tool.checked_out_name, ''), E' \t\r\n');
  if current_holder <> '' then
    return 'Already checked out to ' || current_holder || '.';
  end if;
  if holder = '' then
    return 'Choose who is taking the tool.';
  end if;
  update public.tool_assets
     set checked_out_user_id = p_holder_user_id, checked_out_name = holder,
         checked_out_at = now(), updated_at = now()
   where id = p_tool_id and organization_id = p_organization_id;
  insert into public.inventory_moves (organization_id, tool_asset_id, move_type, from_location_id,
                                      quantity, barcode_scanned, notes, created_by)
  values (p_organization_id, p_tool_id, 'tool_checkout', tool.current_location_id, 1,
          tool.barcode, 'Checked out to ' || holder, auth.uid());
  return null;
end
$$;

create or replace function public.checkin_tool(
  p_organization_id uuid, p_tool_id bigint, p_location_id bigint)
returns text
language plpgsql security invoker set search_path = ''
as $$
declare
  tool public.tool_assets%rowtype;
begin
  select * into tool from public.tool_assets
   where id = p_tool_id and organization_id = p_organization_id
   for update;
  if not found then
    return 'Tool not found.';
  end if;
  if btrim(coalesce(tool.checked_out_name, ''), E' \t\r\n') = '' then
    return 'This tool is already in.';
  end if;
  update public.tool_assets
     set checked_out_user_id = null, checked_out_name = null, checked_out_at = null,
         current_location_id = p_location_id, updated_at = now()
   where id = p_tool_id and organization_id = p_organization_id;
  insert into public.inventory_moves (organization_id, tool_asset_id, move_type, from_location_id,
                                      to_location_id, quantity, barcode_scanned, notes, created_by)
  values (p_organization_id, p_tool_id, 'tool_checkin', tool.current_location_id, p_location_id,
          1, tool.barcode, 'Checked in', auth.uid());
  return null;
end
$$;

-- Custody is neither consulted nor changed: a tool that is out can be moved and stays out.
create or replace function public.move_tool(
  p_organization_id uuid, p_tool_id bigint, p_to_location_id bigint, p_barcode text default null)
returns text
language plpgsql security invoker set search_path = ''
as $$
declare
  tool public.tool_assets%rowtype;
begin
  select * into tool from public.tool_assets
   where id = p_tool_id and organization_id = p_organization_id
   for update;
  if not found then
    return 'Tool not found.';
  end if;
  update public.tool_assets set current_location_id = p_to_location_id, updated_at = now()
   where id = p_tool_id and organization_id = p_organization_id;
  insert into public.inventory_moves (organization_id, tool_asset_id, move_type, from_location_id,
                                      to_location_id, quantity, barcode_scanned, notes, job_id,
                                      created_by)
  values (p_organization_id, p_tool_id, 'tool_move', tool.current_location_id, p_to_location_id,
          1, coalesce(p_barcode, tool.barcode), null, null, auth.uid());
  return null;
end
$$;

do $$
declare f text;
begin
  foreach f in array array[
    'public.register_tool(uuid, text, text, text, text, text, bigint)',
    'public.checkout_tool(uuid, bigint, text, uuid)',
    'public.checkin_tool(uuid, bigint, bigint)',
    'public.move_tool(uuid, bigint, bigint, text)'
  ] loop
    execute format('revoke execute on function %s from public, anon', f);
    execute format('grant execute on function %s to authenticated', f);
  end loop;
end
$$;

create table public.maintenance_requests (
  id bigint generated by default as identity primary key,
  organization_id uuid not null references public.organizations (id) on delete cascade,
  asset_type text not null,
  tool_asset_id bigint references public.tool_assets (id) on delete set null,
  storage_location_id bigint references public.storage_locations (id) on delete set null,
  title text not null default '',
  description text,
  priority text not null default 'normal',
  requested_by uuid default auth.uid(),
  due_date date,
  status text not null default 'open',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index maintenance_requests_org_created_idx
  on public.maintenance_requests (organization_id, created_at desc);

create table public.maintenance_logs (
  id bigint generated by default as identity primary key,
  organization_id uuid not null references public.organizations (id) on delete cascade,
  request_id bigint references public.maintenance_requests (id) on delete set null,
  asset_type text not null,
  tool_asset_id bigint references public.tool_assets (id) on delete set null,
  storage_location_id bigint references public.storage_locations (id) on delete set null,
  log_type text not null default 'service',
  description text not null default '',
  odometer_miles double precision,
  cost double precision,
  performed_by uuid default auth.uid(),
  performed_at timestamptz not null default now(),
  created_at timestamptz not null default now()
);
create index maintenance_logs_org_performed_idx
  on public.maintenance_logs (organization_id, performed_at desc);

do $$
declare t text;
begin
  foreach t in array array['maintenance_requests', 'maintenance_logs'] loop
    perform app_private.enable_org_rls(('public.' || t)::regclass);
  end loop;
  perform app_private.keep_reference_in_organization('public.maintenance_requests',
                                                     'tool_asset_id');
  perform app_private.keep_reference_in_organization('public.maintenance_requests',
                                                     'storage_location_id');
  perform app_private.keep_reference_in_organization('public.maintenance_logs', 'request_id');
  perform app_private.keep_reference_in_organization('public.maintenance_logs', 'tool_asset_id');
  perform app_private.keep_reference_in_organization('public.maintenance_logs',
                                                     'storage_location_id');
end
$$;
