-- The public storefront: its settings on the organization, extra storefronts, catalog products
-- and their options, and the requests customers send from the store. Primary and extra store
-- addresses share one address space (show_slugs), so two saves of one address cannot both win.

alter table public.organizations
  add column show_slug text
    check (show_slug is null or show_slug ~ '^[a-z0-9]+(-[a-z0-9]+)*$'),
  add column show_store_enabled boolean not null default false,
  add column show_store_headline text,
  add column show_store_welcome text,
  add column show_store_logo_url text,
  add column show_store_accent text,
  add column show_store_contact_email text,
  add column show_store_show_pricing boolean not null default true,
  add column show_store_require_contact boolean not null default true,
  add column show_store_allow_feature_requests boolean not null default true,
  add column show_store_allow_embed boolean not null default true,
  add column show_store_embed_domains jsonb not null default '[]'::jsonb
    check (jsonb_typeof(show_store_embed_domains) = 'array'),
  add column show_store_visible_kinds jsonb
    check (show_store_visible_kinds is null or jsonb_typeof(show_store_visible_kinds) = 'array');

create table public.show_storefronts (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  slug text not null check (slug ~ '^[a-z0-9]+(-[a-z0-9]+)*$'),
  name text,
  headline text,
  welcome text,
  logo_url text,
  accent text,
  company_code text,
  is_enabled boolean not null default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (id, organization_id)
);
create index show_storefronts_organization_idx on public.show_storefronts (organization_id);
select app_private.enable_org_rls('public.show_storefronts'::regclass);

-- Nobody reads or writes this table directly: the triggers keep it, show_slug_holder reads it.
create table app_private.show_slugs (
  slug text primary key,
  organization_id uuid not null references public.organizations (id) on delete cascade,
  storefront_id uuid references public.show_storefronts (id) on delete cascade
);
alter table app_private.show_slugs enable row level security;

create or replace function app_private.keep_primary_show_slug() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' and old.show_slug is not distinct from new.show_slug then
    return new;
  end if;
  if tg_op = 'UPDATE' and old.show_slug is not null then
    delete from app_private.show_slugs
     where slug = old.show_slug and organization_id = old.id and storefront_id is null;
  end if;
  if new.show_slug is not null then
    insert into app_private.show_slugs (slug, organization_id) values (new.show_slug, new.id);
  end if;
  return new;
end
$$;
create trigger organizations_keep_show_slug after insert or update of show_slug
  on public.organizations for each row execute function app_private.keep_primary_show_slug();

create or replace function app_private.keep_storefront_show_slug() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' and old.slug = new.slug then
    return new;
  end if;
  if tg_op = 'UPDATE' then
    delete from app_private.show_slugs where slug = old.slug and storefront_id = old.id;
  end if;
  insert into app_private.show_slugs (slug, organization_id, storefront_id)
  values (new.slug, new.organization_id, new.id);
  return new;
end
$$;
create trigger show_storefronts_keep_show_slug after insert or update of slug
  on public.show_storefronts for each row execute function app_private.keep_storefront_show_slug();

-- Who holds an address, as far as the caller may know: null when free; another organization's
-- storefront id stays hidden.
create or replace function public.show_slug_holder(p_slug text) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
           'primary', s.storefront_id is null,
           'own', s.organization_id in (select public.user_org_ids()),
           'storefront_id', case when s.organization_id in (select public.user_org_ids())
                                 then s.storefront_id end)
    from app_private.show_slugs s
   where s.slug = lower(btrim(p_slug))
$$;
revoke all on function public.show_slug_holder(text) from public, anon;
grant execute on function public.show_slug_holder(text) to authenticated, service_role;

create table public.show_machines (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  slug text not null,
  name text not null default 'Product',
  product_kind text not null default 'machine'
    check (product_kind in ('machine', 'assembly', 'part', 'kit', 'service')),
  catalog_kind text not null default 'equipment',
  sku text,
  model_number text,
  summary text,
  description text,
  category text,
  unit text,
  published boolean not null default false,
  access_mode text not null default 'public' check (access_mode in ('public', 'private', 'link')),
  allow_embed boolean not null default true,
  display_mode text not null default 'auto' check (display_mode in ('auto', 'model_3d', 'gallery')),
  base_price_cents bigint,
  currency text not null default 'USD',
  glb_url text,
  hero_image_url text,
  lead_time_days integer,
  sort_order integer not null default 0,
  min_order_qty integer not null default 1,
  max_order_qty integer,
  buyable boolean not null default false,
  quotable boolean not null default true,
  configurable boolean not null default true,
  show_part_number boolean not null default false,
  assembly_bom_id bigint references public.assembly_boms (id) on delete set null,
  option_groups jsonb not null default '[]'::jsonb check (jsonb_typeof(option_groups) = 'array'),
  images jsonb not null default '[]'::jsonb check (jsonb_typeof(images) = 'array'),
  views jsonb not null default '[]'::jsonb check (jsonb_typeof(views) = 'array'),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (organization_id, slug),
  unique (id, organization_id)
);
select app_private.keep_reference_in_organization('public.show_machines', 'assembly_bom_id');
select app_private.enable_org_rls('public.show_machines'::regclass);

-- The import names an option by its line's designator when the line has no option code.
alter table public.assembly_bom_lines add column if not exists reference_designator text;

create table public.show_machine_options (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  machine_id uuid not null references public.show_machines (id) on delete cascade,
  bom_line_id bigint references public.assembly_bom_lines (id) on delete set null,
  option_code text,
  option_group text,
  name text not null default 'Option',
  description text,
  price_cents bigint not null default 0,
  default_selected boolean not null default false,
  group_required boolean not null default false,
  published boolean not null default true,
  sort_order integer not null default 0,
  image_url text,
  highlight_view_ids jsonb not null default '[]'::jsonb,
  lead_time_days integer,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (id, organization_id)
);
create index show_machine_options_machine_idx on public.show_machine_options (machine_id, sort_order);
select app_private.keep_reference_in_organization('public.show_machine_options', 'machine_id');
select app_private.keep_reference_in_organization('public.show_machine_options', 'bom_line_id');
select app_private.enable_org_rls('public.show_machine_options'::regclass);

create table public.show_configurations (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  reference_code text not null default upper(substr(md5(random()::text), 1, 8)),
  machine_id uuid references public.show_machines (id) on delete set null,
  machine_name text,
  status text not null default 'new'
    check (status in ('new', 'reviewing', 'quoted', 'won', 'lost', 'archived')),
  quantity integer not null default 1,
  total_price_cents bigint not null default 0,
  currency text not null default 'USD',
  contact_name text,
  contact_email text,
  contact_phone text,
  company_name text,
  notes text,
  shipping_address jsonb,
  billing_address jsonb,
  source text,
  option_summary jsonb not null default '[]'::jsonb,
  quote_request_id bigint references public.quote_requests (id) on delete set null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (id, organization_id)
);
create index show_configurations_organization_created_idx
  on public.show_configurations (organization_id, created_at desc);
select app_private.keep_reference_in_organization('public.show_configurations', 'machine_id');
select app_private.keep_reference_in_organization('public.show_configurations', 'quote_request_id');
select app_private.enable_org_rls('public.show_configurations'::regclass);

create table public.show_feature_requests (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  reference_code text not null default upper(substr(md5(random()::text), 1, 8)),
  machine_id uuid references public.show_machines (id) on delete set null,
  configuration_id uuid references public.show_configurations (id) on delete set null,
  title text,
  details text,
  requester_name text,
  requester_email text,
  requester_company text,
  status text not null default 'new'
    check (status in ('new', 'engineering_review', 'needs_info', 'approved', 'rejected', 'quoted')),
  decision_notes text,
  estimated_hours double precision,
  estimated_cost_cents bigint,
  assigned_permission_group_id uuid,
  created_option_id uuid references public.show_machine_options (id) on delete set null,
  decided_at timestamptz,
  decided_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index show_feature_requests_organization_created_idx
  on public.show_feature_requests (organization_id, created_at desc);
select app_private.keep_reference_in_organization('public.show_feature_requests', 'machine_id');
select app_private.keep_reference_in_organization('public.show_feature_requests', 'configuration_id');
select app_private.keep_reference_in_organization('public.show_feature_requests', 'created_option_id');
select app_private.enable_org_rls('public.show_feature_requests'::regclass);

create table public.show_orders (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  reference_code text not null default upper(substr(md5(random()::text), 1, 8)),
  order_type text not null default 'quote' check (order_type in ('quote', 'purchase')),
  status text not null default 'new'
    check (status in ('new', 'pending_payment', 'paid', 'reviewing', 'fulfilled', 'cancelled')),
  payment_status text not null default 'unpaid' check (payment_status in ('unpaid', 'paid')),
  total_cents bigint not null default 0,
  currency text not null default 'USD',
  contact_name text,
  contact_email text,
  contact_phone text,
  company_name text,
  notes text,
  shipping_address jsonb,
  billing_address jsonb,
  source text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (id, organization_id)
);
create index show_orders_organization_created_idx
  on public.show_orders (organization_id, created_at desc);
select app_private.enable_org_rls('public.show_orders'::regclass);

create table public.show_order_items (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  order_id uuid not null references public.show_orders (id) on delete cascade,
  machine_id uuid references public.show_machines (id) on delete set null,
  name text,
  sku text,
  quantity integer not null default 1,
  line_total_cents bigint not null default 0,
  sort_order integer not null default 0
);
create index show_order_items_order_idx on public.show_order_items (order_id, sort_order);
select app_private.keep_reference_in_organization('public.show_order_items', 'order_id');
select app_private.keep_reference_in_organization('public.show_order_items', 'machine_id');
select app_private.enable_org_rls('public.show_order_items'::regclass);

-- The live store behind an address: a primary store whose switch is on, or a live extra
-- storefront; none for anything else.
create or replace function app_private.show_store(p_slug text)
returns table (organization_id uuid, name text, slug text, headline text, welcome text,
               logo_url text, accent text)
language sql stable security definer set search_path = ''
as $$
  select o.id, coalesce(nullif(o.name, ''), 'Company'), o.show_slug, o.show_store_headline,
         o.show_store_welcome, o.show_store_logo_url, o.show_store_accent
    from public.organizations o
   where o.show_slug = lower(btrim(p_slug)) and o.show_store_enabled
  union all
  select s.organization_id, coalesce(nullif(s.name, ''), nullif(o.name, ''), 'Company'), s.slug,
         s.headline, s.welcome, coalesce(s.logo_url, o.show_store_logo_url),
         coalesce(s.accent, o.show_store_accent)
    from public.show_storefronts s join public.organizations o on o.id = s.organization_id
   where s.slug = lower(btrim(p_slug)) and s.is_enabled
  limit 1
$$;

-- The kinds a store shows as tabs: the stored list's known codes, every kind when none is stored.
create or replace function app_private.show_visible_kinds(p_kinds jsonb) returns text[]
language sql immutable set search_path = ''
as $$
  select case when p_kinds is null or jsonb_typeof(p_kinds) <> 'array'
              then array['machine', 'assembly', 'part', 'kit', 'service']
              else array(select k from unnest(array['machine', 'assembly', 'part', 'kit', 'service'])
                                  with ordinality as t(k, n)
                          where p_kinds ? k order by n) end
$$;

-- Stock of the product's finished part, when its BOM names one: what the store shows as live.
create or replace function app_private.show_availability(p_machine public.show_machines)
returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(
    (select jsonb_build_object(
              'tracked', true,
              'available', on_hand,
              'state', case when on_hand > 0 then 'in_stock' else 'out_of_stock' end,
              'lead_time_days', p_machine.lead_time_days)
       from (select coalesce((select sum(l.quantity) from public.part_locations l
                               where l.part_id = p.id and l.organization_id = p.organization_id),
                             p.quantity, 0)::double precision as on_hand
               from public.assembly_boms b join public.parts p on p.id = b.finished_part_id
              where b.id = p_machine.assembly_bom_id
                and b.organization_id = p_machine.organization_id) stock),
    jsonb_build_object('tracked', false))
$$;

-- A product card as buyers see it: no costs, no BOM, the model number only when shown.
create or replace function app_private.show_card(p_machine public.show_machines, p_pricing boolean)
returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'id', p_machine.id, 'slug', p_machine.slug, 'name', p_machine.name,
    'model_number', case when p_machine.show_part_number then p_machine.model_number end,
    'sku', p_machine.sku, 'summary', p_machine.summary, 'description', p_machine.description,
    'hero_image_url', p_machine.hero_image_url, 'glb_url', p_machine.glb_url,
    'catalog_kind', p_machine.catalog_kind, 'product_kind', p_machine.product_kind,
    'category', p_machine.category, 'unit', p_machine.unit,
    'display_mode', p_machine.display_mode, 'lead_time_days', p_machine.lead_time_days,
    'base_price_cents', case when p_pricing then p_machine.base_price_cents end,
    'currency', p_machine.currency, 'min_order_qty', p_machine.min_order_qty,
    'max_order_qty', p_machine.max_order_qty, 'buyable', p_machine.buyable,
    'quotable', p_machine.quotable, 'configurable', p_machine.configurable,
    'show_part_number', p_machine.show_part_number,
    'option_count', (select count(*) from public.show_machine_options o
                      where o.machine_id = p_machine.id and o.published))
$$;

create or replace function public.resolve_show_catalog(
  p_slug text, p_category text default null, p_search text default null,
  p_kind text default null, p_limit integer default 60, p_offset integer default 0)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  store record;
  org public.organizations;
  kinds text[];
  q text := nullif(lower(btrim(p_search)), '');
  items jsonb;
  total bigint;
  categories jsonb;
begin
  select * into store from app_private.show_store(p_slug);
  if not found then
    return null;
  end if;
  select * into org from public.organizations o where o.id = store.organization_id;
  kinds := app_private.show_visible_kinds(org.show_store_visible_kinds);
  with matching as (
    select m from public.show_machines m
     where m.organization_id = store.organization_id and m.published
       and m.access_mode = 'public' and m.product_kind = any (kinds)
       and (nullif(btrim(p_kind), '') is null or m.product_kind = btrim(p_kind))
       and (nullif(btrim(p_category), '') is null or m.category = btrim(p_category))
       and (q is null or strpos(lower(concat_ws(' ', m.name, m.sku, m.summary, m.description,
                                                m.category,
                                                case when m.show_part_number then m.model_number end)),
                                q) > 0)
  ), page as (
    select x.m from matching x order by (x.m).sort_order, (x.m).name, (x.m).id
     limit greatest(least(coalesce(p_limit, 60), 200), 1) offset greatest(coalesce(p_offset, 0), 0)
  )
  select coalesce((select jsonb_agg(app_private.show_card(p.m, org.show_store_show_pricing)
                                   order by (p.m).sort_order, (p.m).name, (p.m).id)
                     from page p), '[]'::jsonb),
         (select count(*) from matching)
    into items, total;
  select coalesce(jsonb_agg(c order by c), '[]'::jsonb) into categories
    from (select distinct btrim(m.category) c from public.show_machines m
           where m.organization_id = store.organization_id and m.published
             and m.access_mode = 'public' and m.product_kind = any (kinds)
             and nullif(btrim(m.category), '') is not null) cs;
  return jsonb_build_object(
    'organization_id', store.organization_id, 'organization_name', store.name,
    'slug', store.slug, 'headline', store.headline, 'welcome', store.welcome,
    'logo_url', store.logo_url, 'accent', store.accent,
    'show_pricing', org.show_store_show_pricing, 'require_contact', org.show_store_require_contact,
    'allow_feature_requests', org.show_store_allow_feature_requests,
    'allow_embed', org.show_store_allow_embed, 'contact_email', org.show_store_contact_email,
    'items', items, 'categories', categories, 'total', total, 'accepts_payment', false,
    'visible_kinds', to_jsonb(kinds));
end
$$;

create or replace function app_private.show_public_product(p_slug text, p_product_slug text)
returns table (store_org uuid, store_name text, store_slug text, store_accent text,
               machine public.show_machines)
language sql stable security definer set search_path = ''
as $$
  select s.organization_id, s.name, s.slug, s.accent, m
    from app_private.show_store(p_slug) s
    join public.organizations o on o.id = s.organization_id
    join public.show_machines m on m.organization_id = s.organization_id
   where m.slug = lower(btrim(p_product_slug)) and m.published and m.access_mode = 'public'
     and m.product_kind = any (app_private.show_visible_kinds(o.show_store_visible_kinds))
$$;

create or replace function public.resolve_show_product(p_slug text, p_product_slug text)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  found_row record;
  org public.organizations;
begin
  select * into found_row from app_private.show_public_product(p_slug, p_product_slug);
  if not found then
    return null;
  end if;
  select * into org from public.organizations o where o.id = found_row.store_org;
  return jsonb_build_object(
    'organization_id', found_row.store_org, 'organization_name', found_row.store_name,
    'slug', found_row.store_slug,
    'machine', app_private.show_card(found_row.machine, org.show_store_show_pricing),
    'availability', app_private.show_availability(found_row.machine),
    'options', coalesce((
      select jsonb_agg(jsonb_build_object(
               'id', o.id, 'name', o.name, 'option_group', o.option_group,
               'option_code', o.option_code, 'description', o.description,
               'price_cents', case when org.show_store_show_pricing then o.price_cents end,
               'image_url', o.image_url, 'highlight_view_ids', o.highlight_view_ids,
               'default_selected', o.default_selected, 'group_required', o.group_required,
               'lead_time_days', o.lead_time_days, 'sort_order', o.sort_order)
             order by o.sort_order, o.name)
        from public.show_machine_options o
       where o.machine_id = (found_row.machine).id and o.published), '[]'::jsonb),
    'option_groups', (found_row.machine).option_groups,
    'images', (found_row.machine).images,
    'views', (found_row.machine).views,
    'show_pricing', org.show_store_show_pricing, 'require_contact', org.show_store_require_contact,
    'allow_feature_requests', org.show_store_allow_feature_requests,
    'allow_embed', org.show_store_allow_embed, 'accepts_payment', false,
    'accent', found_row.store_accent);
end
$$;

-- The stock of one public product; null when the store or product is not public.
create or replace function public.record_show_part_lookup(p_slug text, p_product_slug text)
returns jsonb
language sql stable security definer set search_path = ''
as $$
  select app_private.show_availability(p.machine)
    from app_private.show_public_product(p_slug, p_product_slug) p
$$;

-- The server function "show-mrp-live": live availability from the finished part's stock.
create or replace function app_private.show_mrp_live(p_body jsonb) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object('availability',
           (select app_private.show_availability(p.machine)
              from app_private.show_public_product(p_body ->> 'slug', p_body ->> 'product_slug') p))
$$;

revoke all on function app_private.show_store(text) from public;
revoke all on function app_private.show_availability(public.show_machines) from public;
revoke all on function app_private.show_card(public.show_machines, boolean) from public;
revoke all on function app_private.show_public_product(text, text) from public;
revoke all on function app_private.show_mrp_live(jsonb) from public;
grant execute on function public.resolve_show_catalog(text, text, text, text, integer, integer)
  to anon, authenticated, service_role;
grant execute on function public.resolve_show_product(text, text) to anon, authenticated, service_role;
grant execute on function public.record_show_part_lookup(text, text)
  to anon, authenticated, service_role;

-- A decision on a feature request, by a member of its organization; notifies whoever the
-- organization's rules name for the outcome.
create or replace function public.decide_show_feature_request(
  p_request_id uuid, p_status text, p_notes text default null,
  p_estimated_hours double precision default null, p_estimated_cost_cents bigint default null)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
  r public.show_feature_requests;
  event_key text;
  payload jsonb;
  product_name text;
begin
  select * into r from public.show_feature_requests f where f.id = p_request_id for update;
  if not found or auth.uid() is null or not public.is_org_member(r.organization_id) then
    raise exception 'Feature request not found.' using errcode = '42501';
  end if;
  update public.show_feature_requests
     set status = p_status, decision_notes = p_notes, estimated_hours = p_estimated_hours,
         estimated_cost_cents = p_estimated_cost_cents, decided_at = now(), decided_by = auth.uid(),
         updated_at = now()
   where id = r.id;
  event_key := case p_status when 'approved' then 'show.feature_request_approved'
                             when 'rejected' then 'show.feature_request_rejected' end;
  if event_key is null then
    return;
  end if;
  select m.name into product_name from public.show_machines m where m.id = r.machine_id;
  payload := jsonb_build_object(
    'reference_code', r.reference_code, 'title', coalesce(r.title, 'Feature request'),
    'notes', coalesce(p_notes, ''), 'machine_name', coalesce(product_name, ''),
    'customer_name', coalesce(r.requester_name, r.requester_company, r.requester_email, ''),
    'estimated_hours', coalesce(p_estimated_hours::text, ''),
    'estimated_cost', coalesce(to_char(p_estimated_cost_cents / 100.0, 'FM999999999990.00'), ''),
    'feature_request_id', r.id);
  insert into public.notification_events (organization_id, event_key, payload, created_by)
  values (r.organization_id, event_key, payload, auth.uid());
  perform app_private.apply_notification_rules(r.organization_id, event_key, payload, null, null);
end
$$;
revoke all on function public.decide_show_feature_request(uuid, text, text, double precision, bigint)
  from public, anon;
grant execute on function public.decide_show_feature_request(uuid, text, text, double precision, bigint)
  to authenticated;
