-- The product editor keeps the shop's own name of a product beside the one customers see, and
-- whether the store shows live availability of the linked part.
alter table public.show_machines
  add column if not exists engineering_name text,
  add column if not exists track_inventory boolean default false;
