-- Outside catalogs a storefront syncs from. The credentials for them are write-only for members:
-- they reach the secrets table only through the settings view, which members read with a flag
-- per credential in its place; only the backend (its own role) reads the values.

create table public.show_catalog_sources (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  name text not null default 'Source',
  provider text not null default 'generic_rest',
  base_url text,
  write_url text,
  read_path text,
  company_code text,
  resource_path text,
  auth_type text not null default 'api_key'
    check (auth_type in ('none', 'api_key', 'basic', 'bearer')),
  username text,
  has_api_key boolean not null default false,
  has_password boolean not null default false,
  has_bearer_token boolean not null default false,
  field_map jsonb not null default '{}'::jsonb check (jsonb_typeof(field_map) = 'object'),
  markup_percent double precision not null default 0,
  default_category text,
  auto_publish boolean not null default false,
  auto_buyable boolean not null default false,
  missing_item_policy text not null default 'unpublish'
    check (missing_item_policy in ('unpublish', 'keep', 'delete')),
  sync_enabled boolean not null default true,
  full_sync_frequency text not null default 'daily'
    check (full_sync_frequency in ('manual', 'hourly', 'daily', 'weekly')),
  changes_sync_frequency text not null default 'hourly'
    check (changes_sync_frequency in ('manual', 'every_15m', 'hourly', 'every_6h', 'daily')),
  sync_hour_utc integer not null default 7 check (sync_hour_utc between 0 and 23),
  currency text not null default 'USD',
  last_full_sync_at timestamptz,
  last_changes_sync_at timestamptz,
  last_status text,
  last_error text,
  last_item_count integer not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (id, organization_id)
);
create index show_catalog_sources_organization_idx on public.show_catalog_sources (organization_id);
select app_private.enable_org_rls('public.show_catalog_sources'::regclass);

-- No policy and no grant: members can neither read nor write it.
create table app_private.show_catalog_source_secrets (
  source_id uuid primary key references public.show_catalog_sources (id) on delete cascade,
  api_key text,
  password text,
  bearer_token text
);
alter table app_private.show_catalog_source_secrets enable row level security;
revoke all on app_private.show_catalog_source_secrets from public, anon, authenticated;

-- A listing made by a source carries the feed's item, so a later sync finds it again.
alter table public.show_machines
  add column if not exists catalog_source_id uuid
    references public.show_catalog_sources (id) on delete set null,
  add column if not exists external_id text;
select app_private.keep_reference_in_organization('public.show_machines', 'catalog_source_id');
create unique index if not exists show_machines_source_item_key
  on public.show_machines (catalog_source_id, external_id);

-- Stores the typed credentials of a source the caller may change; a blank one keeps the stored.
create or replace function app_private.store_catalog_source_secrets(
  p_source_id uuid, p_api_key text, p_password text, p_bearer_token text)
returns void language plpgsql security definer set search_path = ''
as $$
declare
  org uuid;
begin
  p_api_key := nullif(btrim(p_api_key), '');
  p_password := nullif(btrim(p_password), '');
  p_bearer_token := nullif(btrim(p_bearer_token), '');
  if p_api_key is null and p_password is null and p_bearer_token is null then
    return;
  end if;
  select s.organization_id into org from public.show_catalog_sources s where s.id = p_source_id;
  if org is null or not public.is_org_member(org) then
    raise exception 'Catalog source not found' using errcode = '42501';
  end if;
  insert into app_private.show_catalog_source_secrets as k
    (source_id, api_key, password, bearer_token)
  values (p_source_id, p_api_key, p_password, p_bearer_token)
  on conflict (source_id) do update
     set api_key = coalesce(excluded.api_key, k.api_key),
         password = coalesce(excluded.password, k.password),
         bearer_token = coalesce(excluded.bearer_token, k.bearer_token);
  update public.show_catalog_sources s
     set has_api_key = s.has_api_key or p_api_key is not null,
         has_password = s.has_password or p_password is not null,
         has_bearer_token = s.has_bearer_token or p_bearer_token is not null
   where s.id = p_source_id;
end
$$;
revoke all on function app_private.store_catalog_source_secrets(uuid, text, text, text) from public;

-- What members read and write: every setting, the stored-credential flags, and write-only
-- credential columns that always read as null.
create view public.show_catalog_source_settings with (security_invoker = true) as
  select s.*, null::text as api_key, null::text as password, null::text as bearer_token
    from public.show_catalog_sources s;
grant select, insert, update, delete on public.show_catalog_source_settings
  to authenticated, service_role;

-- Runs as the schema's owner to reach the secrets, so it checks membership itself; the rows it is
-- given for an update or delete were found under the caller's own row policies.
create or replace function app_private.write_catalog_source_settings() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  row public.show_catalog_sources;
begin
  if not public.is_org_member(case when tg_op = 'INSERT' then new.organization_id
                                   else old.organization_id end) then
    raise exception 'Not a member of this organization' using errcode = '42501';
  end if;
  if tg_op = 'DELETE' then
    delete from public.show_catalog_sources where id = old.id;
    return old;
  end if;
  if tg_op = 'INSERT' then
    insert into public.show_catalog_sources (
      id, organization_id, name, provider, base_url, write_url, read_path, company_code,
      resource_path, auth_type, username, field_map, markup_percent, default_category,
      auto_publish, auto_buyable, missing_item_policy, sync_enabled, full_sync_frequency,
      changes_sync_frequency, sync_hour_utc, currency, updated_at)
    values (
      coalesce(new.id, gen_random_uuid()), new.organization_id, coalesce(new.name, 'Source'),
      coalesce(new.provider, 'generic_rest'), new.base_url, new.write_url, new.read_path,
      new.company_code, new.resource_path, coalesce(new.auth_type, 'api_key'), new.username,
      coalesce(new.field_map, '{}'), coalesce(new.markup_percent, 0), new.default_category,
      coalesce(new.auto_publish, false), coalesce(new.auto_buyable, false),
      coalesce(new.missing_item_policy, 'unpublish'), coalesce(new.sync_enabled, true),
      coalesce(new.full_sync_frequency, 'daily'), coalesce(new.changes_sync_frequency, 'hourly'),
      coalesce(new.sync_hour_utc, 7), coalesce(new.currency, 'USD'),
      coalesce(new.updated_at, now()))
    returning * into row;
  else
    update public.show_catalog_sources set
      name = coalesce(new.name, 'Source'), provider = coalesce(new.provider, 'generic_rest'),
      base_url = new.base_url, write_url = new.write_url, read_path = new.read_path,
      company_code = new.company_code, resource_path = new.resource_path,
      auth_type = coalesce(new.auth_type, 'api_key'), username = new.username,
      field_map = coalesce(new.field_map, '{}'), markup_percent = coalesce(new.markup_percent, 0),
      default_category = new.default_category, auto_publish = coalesce(new.auto_publish, false),
      auto_buyable = coalesce(new.auto_buyable, false),
      missing_item_policy = coalesce(new.missing_item_policy, 'unpublish'),
      sync_enabled = coalesce(new.sync_enabled, true),
      full_sync_frequency = coalesce(new.full_sync_frequency, 'daily'),
      changes_sync_frequency = coalesce(new.changes_sync_frequency, 'hourly'),
      sync_hour_utc = coalesce(new.sync_hour_utc, 7),
      updated_at = coalesce(new.updated_at, now())
     where id = old.id
    returning * into row;
    if not found then
      return null;
    end if;
  end if;
  perform app_private.store_catalog_source_secrets(row.id, new.api_key, new.password,
                                                   new.bearer_token);
  select s.* into row from public.show_catalog_sources s where s.id = row.id;
  new := jsonb_populate_record(new, to_jsonb(row) || jsonb_build_object(
           'api_key', null, 'password', null, 'bearer_token', null));
  return new;
end
$$;
create trigger show_catalog_source_settings_write
  instead of insert or update or delete on public.show_catalog_source_settings
  for each row execute function app_private.write_catalog_source_settings();
