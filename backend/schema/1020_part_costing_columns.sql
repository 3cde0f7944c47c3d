-- The catalog part's standard and average unit costs and how it is costed, read by change
-- savings and written by the legacy import. No method means first in, first out.
alter table public.parts
  add column if not exists standard_cost double precision,
  add column if not exists average_cost double precision,
  add column if not exists costing_method text;
alter table public.parts drop constraint if exists parts_costing_method_check;
alter table public.parts
  add constraint parts_costing_method_check
  check (costing_method is null or costing_method in ('fifo', 'standard', 'average'));
