-- Part numbers and makers' numbers are looked up many at a time (a pasted materials take-off, the
-- duplicate check): an index per organization keeps each lookup a handful of probes however large
-- the catalog grows.
create index if not exists parts_organization_part_number_idx
  on public.parts (organization_id, part_number);
create index if not exists parts_organization_mfg_part_number_idx
  on public.parts (organization_id, mfg_part_number);
