-- One machine per chassis VIN and per serial in an organization, ignoring case, so two builds that
-- claim the same unit at once cannot make two rows: the losing insert reads the winner instead.
drop index if exists public.machines_organization_vin_idx;
create unique index machines_organization_vin_key
  on public.machines (organization_id, upper(chassis_vin)) where chassis_vin <> '';
create unique index machines_organization_serial_key
  on public.machines (organization_id, lower(machine_serial)) where machine_serial <> '';
