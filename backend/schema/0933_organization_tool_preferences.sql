-- The tool brands an organization prefers per kind of tool. One row per organization, brand and
-- category: the key is what an upsert without a conflict target merges on.
create table public.organization_tool_preferences (
  organization_id uuid not null references public.organizations (id) on delete cascade,
  brand text not null check (brand = lower(brand)),
  category text not null,
  priority integer not null default 1,
  notes text,
  created_at timestamptz not null default now(),
  primary key (organization_id, brand, category)
);

select app_private.enable_org_rls('public.organization_tool_preferences'::regclass);
