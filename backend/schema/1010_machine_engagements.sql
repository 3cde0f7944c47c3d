-- Machine R&D engagements with their deliverable pack, cutover checklist and linked BOMs. Child
-- rows take the engagement's organization from the backend. Every write to the four tables needs
-- edit access to inventory work, as BOM release does.

create table public.engagements (
  id text primary key default gen_random_uuid()::text,
  organization_id uuid not null references public.organizations (id) on delete cascade,
  name text not null default '',
  machine_name text,
  package_type text not null default 'redesign',
  -- The client's text key; checked by trigger, since it is no foreign key.
  client_id text,
  contract_amount numeric,
  notes text,
  do_not_stop_production boolean not null default true,
  gate text not null default 'intake',
  status text not null default 'active',
  start_date date,
  target_cutover date,
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint engagements_id_organization_id_key unique (id, organization_id)
);
create index engagements_organization_updated_idx
  on public.engagements (organization_id, updated_at desc);
select app_private.enable_org_rls('public.engagements'::regclass);

create table public.engagement_deliverables (
  id text primary key default gen_random_uuid()::text,
  organization_id uuid not null,
  engagement_id text not null,
  kind text not null default '',
  title text not null default '',
  status text not null default 'draft',
  sort_order integer not null default 0,
  updated_at timestamptz not null default now(),
  foreign key (engagement_id, organization_id)
    references public.engagements (id, organization_id) on delete cascade
);
create index engagement_deliverables_engagement_idx
  on public.engagement_deliverables (engagement_id, sort_order desc);
select app_private.enable_org_rls('public.engagement_deliverables'::regclass);

create table public.engagement_cutover_items (
  id text primary key default gen_random_uuid()::text,
  organization_id uuid not null,
  engagement_id text not null,
  title text not null default '',
  sort_order integer not null default 0,
  is_done boolean not null default false,
  updated_at timestamptz not null default now(),
  foreign key (engagement_id, organization_id)
    references public.engagements (id, organization_id) on delete cascade
);
create index engagement_cutover_items_engagement_idx
  on public.engagement_cutover_items (engagement_id, sort_order desc);
select app_private.enable_org_rls('public.engagement_cutover_items'::regclass);

-- A link keeps its BOM's id when the BOM is deleted (the screen names it by that id), so the BOM
-- columns are checked by trigger on write instead of by foreign key.
create table public.engagement_boms (
  id text primary key default gen_random_uuid()::text,
  organization_id uuid not null,
  engagement_id text not null,
  role text not null default 'assembly',
  assembly_bom_id bigint,
  bom_record_id bigint,
  title text,
  revision text,
  created_at timestamptz not null default clock_timestamp(),
  foreign key (engagement_id, organization_id)
    references public.engagements (id, organization_id) on delete cascade,
  -- A link names one of the two kinds of BOM (the app always writes one).
  constraint engagement_boms_one_bom check (num_nonnulls(assembly_bom_id, bom_record_id) <= 1)
);
create index engagement_boms_engagement_idx
  on public.engagement_boms (engagement_id, created_at desc);
select app_private.enable_org_rls('public.engagement_boms'::regclass);

-- The child's organization is its engagement's; a row naming another organization is refused.
create or replace function app_private.take_engagement_organization() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  parent_org uuid;
begin
  select e.organization_id into parent_org from public.engagements e where e.id = new.engagement_id;
  if parent_org is null then
    return new;  -- the foreign key reports the missing engagement
  end if;
  if new.organization_id is null then
    new.organization_id := parent_org;
  elsif new.organization_id <> parent_org then
    raise exception 'a row of engagement % belongs to its organization', new.engagement_id
      using errcode = '42501';
  end if;
  return new;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array['engagement_deliverables', 'engagement_cutover_items', 'engagement_boms']
  loop
    execute format(
      'create trigger %I before insert or update of engagement_id, organization_id on public.%I '
      'for each row execute function app_private.take_engagement_organization()',
      t || '_take_engagement_organization', t);
  end loop;
end
$$;

create or replace function app_private.engagement_client_in_organization() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if new.client_id is not null and not exists (
      select 1 from public.clients c
       where c.organization_id = new.organization_id and c.client_id = new.client_id) then
    raise exception 'client % is not a client of this organization', new.client_id
      using errcode = '23503';
  end if;
  return new;
end
$$;
create trigger engagements_client_in_organization
  before insert or update of client_id, organization_id on public.engagements
  for each row execute function app_private.engagement_client_in_organization();

create or replace function app_private.engagement_bom_in_organization() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if new.assembly_bom_id is not null and not exists (
      select 1 from public.assembly_boms b
       where b.id = new.assembly_bom_id and b.organization_id = new.organization_id) then
    raise exception 'assembly BOM % is not in this organization', new.assembly_bom_id
      using errcode = '23503';
  end if;
  if new.bom_record_id is not null and not exists (
      select 1 from public.bom_records r
       where r.id = new.bom_record_id and r.organization_id = new.organization_id) then
    raise exception 'BOM record % is not in this organization', new.bom_record_id
      using errcode = '23503';
  end if;
  return new;
end
$$;
-- Triggers run in name order: this one after the link has taken its engagement's organization.
create trigger engagement_boms_written_bom_in_organization
  before insert or update of assembly_bom_id, bom_record_id, organization_id
  on public.engagement_boms
  for each row execute function app_private.engagement_bom_in_organization();

-- Viewers read engagements but change nothing of them. The server itself (no signed-in user) may.
create or replace function app_private.engagement_write_needs_inventory_edit() returns trigger
language plpgsql set search_path = ''
as $$
declare
  org uuid := case when tg_op = 'DELETE' then old.organization_id else new.organization_id end;
begin
  if auth.uid() is not null and not public.can_edit_inventory_ops(org) then
    raise exception 'Changing engagements requires edit access to Inventory ops.'
      using errcode = '42501';
  end if;
  return case when tg_op = 'DELETE' then old else new end;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array['engagements', 'engagement_deliverables', 'engagement_cutover_items',
                           'engagement_boms']
  loop
    execute format(
      'create trigger %I before insert or update or delete on public.%I '
      'for each row execute function app_private.engagement_write_needs_inventory_edit()',
      t || '_write_needs_inventory_edit', t);
  end loop;
end
$$;

-- A new engagement with its deliverables and checklist, all or nothing. Runs with the caller's
-- rights, so row-level security and the write check hold.
create or replace function public.create_engagement(
  p_organization_id uuid, p_name text, p_package_type text, p_client_id text,
  p_contract_amount numeric, p_start_date date, p_deliverables jsonb, p_checks jsonb)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  e public.engagements;
begin
  insert into public.engagements (organization_id, name, machine_name, package_type, client_id,
                                  contract_amount, notes, do_not_stop_production, gate, status,
                                  start_date, created_by, updated_at)
  values (p_organization_id, p_name, p_name, p_package_type, p_client_id, p_contract_amount, null,
          true, 'intake', 'active', p_start_date, auth.uid(), now())
  returning * into e;
  insert into public.engagement_deliverables (engagement_id, organization_id, kind, title, status,
                                              sort_order)
  select e.id, e.organization_id, d.value ->> 'kind', d.value ->> 'title', 'draft',
         (d.ordinality - 1)::integer
    from jsonb_array_elements(coalesce(p_deliverables, '[]'::jsonb)) with ordinality d;
  insert into public.engagement_cutover_items (engagement_id, organization_id, title, sort_order,
                                               is_done)
  select e.id, e.organization_id, c.value, (c.ordinality - 1)::integer, false
    from jsonb_array_elements_text(coalesce(p_checks, '[]'::jsonb)) with ordinality c;
  return to_jsonb(e);
end
$$;
grant execute on function public.create_engagement(uuid, text, text, text, numeric, date, jsonb,
                                                   jsonb) to authenticated;

-- The organization's clients whose company, first or last name, full name or client id holds the
-- query as plain text (case ignored), company names from Z to A, at most p_limit.
create or replace function public.search_engagement_customers(
  p_organization_id uuid, p_query text, p_limit integer default 80)
returns table (id bigint, client_id text, first_name text, last_name text, company_name text)
language sql stable set search_path = ''
as $$
  with q as (
    select '%' || replace(replace(replace(lower(btrim(coalesce(p_query, ''))), '\', '\\'),
                                  '%', '\%'), '_', '\_') || '%' as pattern)
  select c.id, c.client_id, c.first_name, c.last_name, c.company_name
    from public.clients c, q
   where c.organization_id = p_organization_id
     and c.client_id <> ''
     and (lower(c.company_name) like q.pattern
          or lower(c.first_name) like q.pattern
          or lower(c.last_name) like q.pattern
          or lower(concat_ws(' ', btrim(c.first_name), btrim(c.last_name))) like q.pattern
          or lower(c.client_id) like q.pattern)
   order by c.company_name desc nulls last, c.id desc
   limit greatest(coalesce(p_limit, 80), 0)
$$;
grant execute on function public.search_engagement_customers(uuid, text, integer) to authenticated;
