-- Named camera views of a storefront product's 3D model, which the desktop configurator reads
-- per product. A view belongs to its product's organization and goes with the product.
create table public.show_views (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  machine_id uuid not null references public.show_machines (id) on delete cascade,
  name text not null default 'View',
  photo_url text,
  position jsonb,
  target jsonb,
  highlight_option_ids jsonb not null default '[]'::jsonb
    check (jsonb_typeof(highlight_option_ids) = 'array'),
  sort_order integer not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (id, organization_id)
);
create index show_views_machine_idx on public.show_views (machine_id, sort_order);
select app_private.keep_reference_in_organization('public.show_views', 'machine_id');
select app_private.enable_org_rls('public.show_views'::regclass);
