-- What a build order turned out: good and scrapped units and the yield recorded for it.
alter table public.build_orders
  add column if not exists qty_good double precision,
  add column if not exists qty_scrap double precision,
  add column if not exists yield_pct double precision;
