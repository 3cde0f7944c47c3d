-- The manufacturer typed on a part is kept with it, not only used to name it.
alter table public.parts add column if not exists manufacturer text;
