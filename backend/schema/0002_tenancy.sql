-- Organizations and their members; every organization-scoped table is guarded by membership.
create table public.organizations (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  created_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.organization_members (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  user_id uuid not null,
  role text not null default 'member',
  created_at timestamptz not null default now(),
  constraint organization_members_organization_id_user_id_key unique (organization_id, user_id)
);
create index organization_members_user_id_idx on public.organization_members (user_id);

-- Membership lookups run as the owner, so policies on organization_members do not recurse.
create or replace function public.is_org_member(org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.organization_members m
    where m.organization_id = org and m.user_id = auth.uid())
$$;

create or replace function public.has_org_role(org uuid, roles text[]) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.organization_members m
    where m.organization_id = org and m.user_id = auth.uid() and m.role = any (roles))
$$;

create or replace function public.user_org_ids() returns setof uuid
language sql stable security definer set search_path = ''
as $$
  select m.organization_id from public.organization_members m where m.user_id = auth.uid()
$$;

-- Row-level security with the member policies for a table that has an organization_id column.
create or replace function app_private.enable_org_rls(tbl regclass) returns void
language plpgsql
as $$
begin
  execute format('alter table %s enable row level security', tbl);
  execute format('create policy org_member_select on %s for select using (public.is_org_member(organization_id))', tbl);
  execute format('create policy org_member_insert on %s for insert with check (public.is_org_member(organization_id))', tbl);
  execute format('create policy org_member_update on %s for update using (public.is_org_member(organization_id)) with check (public.is_org_member(organization_id))', tbl);
  execute format('create policy org_member_delete on %s for delete using (public.is_org_member(organization_id))', tbl);
end
$$;

alter table public.organizations enable row level security;
create policy organizations_select on public.organizations
  for select using (public.is_org_member(id) or created_by = auth.uid());
create policy organizations_insert on public.organizations
  for insert to authenticated with check (created_by = auth.uid());
create policy organizations_update on public.organizations
  for update using (public.has_org_role(id, array['owner', 'admin']))
  with check (public.has_org_role(id, array['owner', 'admin']));
create policy organizations_delete on public.organizations
  for delete using (public.has_org_role(id, array['owner']));

alter table public.organization_members enable row level security;
create policy organization_members_select on public.organization_members
  for select using (public.is_org_member(organization_id));
create policy organization_members_insert on public.organization_members
  for insert with check (public.has_org_role(organization_id, array['owner', 'admin']));
create policy organization_members_update on public.organization_members
  for update using (public.has_org_role(organization_id, array['owner', 'admin']))
  with check (public.has_org_role(organization_id, array['owner', 'admin']));
create policy organization_members_delete on public.organization_members
  for delete using (public.has_org_role(organization_id, array['owner', 'admin'])
                    or user_id = auth.uid());

-- Whoever creates an organization becomes its owner.
create or replace function app_private.add_creator_as_owner() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if new.created_by is not null then
    insert into public.organization_members (organization_id, user_id, role)
    values (new.id, new.created_by, 'owner')
    on conflict (organization_id, user_id) do nothing;
  end if;
  return new;
end
$$;

create trigger organizations_add_owner after insert on public.organizations
  for each row execute function app_private.add_creator_as_owner();
