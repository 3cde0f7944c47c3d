-- The migration engine: how a batch's columns are recognised, what each row would become and
-- what stops it, and the three procedures that preview, apply in steps and undo a batch. They run
-- with the caller's rights, so row-level security and the tables' own rules hold for every write.

-- The engine's helpers live in a schema of their own that members may use: each runs with the
-- caller's rights, so nothing in it reads or writes past row-level security.
create schema import_engine;
grant usage on schema import_engine to authenticated;

-- A column name as it is compared: lower case, every run outside a-z and 0-9 one "_", no "_" at
-- the ends ("Customer ID" is customer_id).
create or replace function import_engine.name(p_text text) returns text
language sql immutable
as $$
  select trim(both '_' from regexp_replace(lower(coalesce(p_text, '')), '[^a-z0-9]+', '_', 'g'))
$$;

-- The target fields of each record kind, in the order the preview lists them: how a value reads,
-- the column it fills (none: it only helps to find or name the record), the kind of record an
-- old id refers to, and the column names that mean the same.
create table import_engine.field_specs (
  entity text not null,
  ord integer not null,
  field text not null,
  kind text not null,
  target text,
  refers_to text,
  synonyms text[] not null,
  primary key (entity, ord)
);
insert into import_engine.field_specs (entity, ord, field, kind, target, refers_to, synonyms) values
      ('clients', 1, 'external_id', 'text', null, null,
       array['id', 'customer_id', 'client_id', 'customer_number', 'account_number', 'display_id']),
      ('clients', 2, 'company_name', 'text', 'company_name', null,
       array['company', 'business_name', 'customer', 'customer_name', 'display_name', 'organization']),
      ('clients', 3, 'first_name', 'text', 'first_name', null, array['first', 'given_name', 'firstname']),
      ('clients', 4, 'last_name', 'text', 'last_name', null,
       array['last', 'surname', 'family_name', 'lastname']),
      ('clients', 5, 'full_name', 'text', null, null, array['name', 'contact_name', 'contact']),
      ('clients', 6, 'email', 'text', 'email', null, array['email_address', 'e_mail', 'primary_email']),
      ('clients', 7, 'phone', 'text', 'phone', null,
       array['phone_number', 'mobile', 'mobile_phone', 'primary_phone', 'cell', 'telephone']),
      ('clients', 8, 'street', 'text', 'street', null,
       array['address', 'address_1', 'street_address', 'billing_address', 'billing_street',
             'address_line_1', 'service_address']),
      ('clients', 9, 'city', 'text', 'city', null, array['billing_city', 'town']),
      ('clients', 10, 'state', 'text', 'state', null, array['province', 'region', 'billing_state']),
      ('clients', 11, 'zip', 'text', 'zip', null,
       array['postal_code', 'zip_code', 'postcode', 'billing_zip', 'postal']),
      ('clients', 12, 'notes', 'text', 'notes', null, array['note', 'memo', 'comments']),

      ('technicians', 1, 'external_id', 'text', null, null,
       array['id', 'employee_id', 'technician_id', 'user_id']),
      ('technicians', 2, 'full_name', 'text', 'full_name', null,
       array['name', 'employee', 'employee_name', 'technician', 'technician_name']),
      ('technicians', 3, 'first_name', 'text', null, null, array['first', 'given_name']),
      ('technicians', 4, 'last_name', 'text', null, null, array['last', 'surname']),
      ('technicians', 5, 'hourly_rate', 'number', 'hourly_rate', null,
       array['rate', 'pay_rate', 'wage', 'hourly_wage']),
      ('technicians', 6, 'is_active', 'boolean', 'is_active', null, array['active', 'enabled']),

      ('parts', 1, 'external_id', 'text', null, null, array['id', 'item_id', 'product_id']),
      ('parts', 2, 'part_number', 'text', 'part_number', null,
       array['sku', 'item', 'item_number', 'part', 'part_no', 'product_code']),
      ('parts', 3, 'mfg_part_number', 'text', 'mfg_part_number', null,
       array['manufacturer_part_number', 'mpn', 'vendor_part_number']),
      ('parts', 4, 'description', 'text', 'description', null,
       array['name', 'item_name', 'product_name', 'item_description']),
      ('parts', 5, 'part_type', 'text', 'part_type', null, array['type', 'category']),
      ('parts', 6, 'barcode', 'text', 'barcode', null, array['upc', 'ean']),
      ('parts', 7, 'cost', 'number', 'cost', null, array['unit_cost', 'purchase_cost']),
      ('parts', 8, 'price', 'number', 'price', null,
       array['sell_price', 'sales_price', 'unit_price']),
      ('parts', 9, 'quantity', 'number', 'quantity', null,
       array['qty', 'on_hand', 'quantity_on_hand']),
      ('parts', 10, 'unit', 'text', 'unit', null, array['uom', 'unit_of_measure']),

      ('jobs', 1, 'external_id', 'text', null, null, array['id', 'job_id', 'work_order_id']),
      ('jobs', 2, 'client_external_id', 'ref', 'client_id', 'clients',
       array['customer_id', 'client_id', 'customer_number', 'account_number']),
      ('jobs', 3, 'client_name', 'text', null, null, array['customer', 'customer_name', 'client']),
      ('jobs', 4, 'job_number', 'text', 'job_id', null,
       array['job_no', 'work_order', 'work_order_number', 'job']),
      ('jobs', 5, 'title', 'text', 'title', null, array['job_title', 'name', 'summary', 'subject']),
      ('jobs', 6, 'description', 'text', 'description', null, array['details', 'job_description']),
      ('jobs', 7, 'status', 'text', 'status', null, array['job_status']),
      ('jobs', 8, 'job_type', 'text', 'job_type', null, array['type', 'category', 'service_type']),
      ('jobs', 9, 'scheduled_date', 'date', 'scheduled_date', null,
       array['date', 'start', 'start_date', 'scheduled', 'appointment', 'scheduled_start']),
      ('jobs', 10, 'estimated_hours', 'number', 'estimated_hours', null, array['hours', 'duration']),
      ('jobs', 11, 'notes', 'text', 'notes', null, array['note', 'memo']),

      ('estimates', 1, 'external_id', 'text', null, null, array['id', 'quote_id', 'estimate_id']),
      ('estimates', 2, 'client_external_id', 'ref', 'client_id', 'clients',
       array['customer_id', 'client_id', 'customer_number', 'account_number']),
      ('estimates', 3, 'client_name', 'text', null, null, array['customer', 'customer_name', 'client']),
      ('estimates', 4, 'estimate_number', 'text', 'estimate_number', null,
       array['quote_number', 'quote', 'number', 'estimate']),
      ('estimates', 5, 'title', 'text', 'title', null, array['quote_title', 'name', 'subject']),
      ('estimates', 6, 'description', 'text', 'description', null, array['details']),
      ('estimates', 7, 'amount', 'number', 'amount', null,
       array['total', 'quote_total', 'estimate_total']),
      ('estimates', 8, 'status', 'text', 'status', null, array['quote_status']),
      ('estimates', 9, 'valid_until', 'date', 'valid_until', null,
       array['expires', 'expiry_date', 'expiration_date']),
      ('estimates', 10, 'notes', 'text', 'notes', null, array['note', 'memo']),

      ('estimate_items', 1, 'external_id', 'text', null, null, array['id', 'line_id']),
      ('estimate_items', 2, 'estimate_external_id', 'ref', 'estimate_id', 'estimates',
       array['quote_id', 'estimate_id', 'quote_number', 'estimate_number']),
      ('estimate_items', 3, 'description', 'text', 'description', null,
       array['item', 'name', 'line_item', 'product_service']),
      ('estimate_items', 4, 'quantity', 'number', 'quantity', null, array['qty']),
      ('estimate_items', 5, 'unit_price', 'number', 'unit_price', null,
       array['price', 'rate', 'unit_cost']),
      ('estimate_items', 6, 'sort_order', 'integer', 'sort_order', null,
       array['line', 'line_number', 'position']),

      ('invoices', 1, 'external_id', 'text', null, null, array['id', 'invoice_id']),
      ('invoices', 2, 'client_external_id', 'ref', 'client_id', 'clients',
       array['customer_id', 'client_id', 'customer_number', 'account_number']),
      ('invoices', 3, 'client_name', 'text', null, null, array['customer', 'customer_name', 'client']),
      ('invoices', 4, 'job_external_id', 'ref', 'job_id', 'jobs', array['job_id', 'work_order_id']),
      ('invoices', 5, 'invoice_number', 'text', 'invoice_number', null,
       array['invoice', 'number', 'invoice_no']),
      ('invoices', 6, 'amount', 'number', 'amount', null, array['total', 'invoice_total']),
      ('invoices', 7, 'tax_amount', 'number', 'tax_amount', null, array['tax', 'sales_tax']),
      ('invoices', 8, 'status', 'text', 'status', null, array['invoice_status']),
      ('invoices', 9, 'issued_date', 'date', 'created_at', null,
       array['date', 'invoice_date', 'issue_date', 'created']),
      ('invoices', 10, 'due_date', 'date', 'due_date', null, array['due']),
      ('invoices', 11, 'notes', 'text', 'notes', null, array['note', 'memo']),

      ('invoice_items', 1, 'external_id', 'text', null, null, array['id', 'line_id']),
      ('invoice_items', 2, 'invoice_external_id', 'ref', 'invoice_id', 'invoices',
       array['invoice_id', 'invoice_number', 'invoice']),
      ('invoice_items', 3, 'description', 'text', 'description', null,
       array['item', 'name', 'line_item', 'product_service']),
      ('invoice_items', 4, 'quantity', 'number', 'quantity', null, array['qty']),
      ('invoice_items', 5, 'unit_price', 'number', 'unit_price', null,
       array['price', 'rate', 'unit_cost']),
      ('invoice_items', 6, 'unit', 'text', 'unit', null, array['uom']),
      ('invoice_items', 7, 'sort_order', 'integer', 'sort_order', null,
       array['line', 'line_number', 'position']),

      ('payments', 1, 'external_id', 'text', null, null, array['id', 'payment_id', 'transaction_id']),
      ('payments', 2, 'invoice_external_id', 'ref', 'invoice_id', 'invoices',
       array['invoice_id', 'invoice_number', 'invoice']),
      ('payments', 3, 'amount', 'number', 'amount', null, array['total', 'payment_amount', 'paid']),
      ('payments', 4, 'method', 'text', 'method', null, array['payment_method', 'type']),
      ('payments', 5, 'payment_date', 'date', 'payment_date', null,
       array['date', 'paid_on', 'paid_date']),
      ('payments', 6, 'notes', 'text', 'notes', null, array['note', 'memo']);
grant select on import_engine.field_specs to authenticated;

create or replace function import_engine.fields(p_entity text)
returns table (field text, kind text, target text, refers_to text, synonyms text[])
language sql stable
as $$
  select f.field, f.kind, f.target, f.refers_to, f.synonyms
    from import_engine.field_specs f
   where f.entity = p_entity
   order by f.ord
$$;

-- The field map in force: the saved choice where it names a column of the file, else the first
-- column (in name order) called like the field, else one called by a synonym.
create or replace function import_engine.effective_map(p_entity text, p_saved jsonb,
                                                            p_columns text[])
returns jsonb
language sql stable
as $$
  select coalesce(jsonb_object_agg(f.field, m.col), '{}')
    from import_engine.fields(p_entity) f
    cross join lateral (
      select coalesce(
        (select p_saved ->> f.field where (p_saved ->> f.field) = any (p_columns)),
        (select c from unnest(p_columns) c where import_engine.name(c) = f.field
          order by c limit 1),
        (select c from unnest(p_columns) c where import_engine.name(c) = any (f.synonyms)
          order by array_position(f.synonyms, import_engine.name(c)), c limit 1)) as col
    ) m
   where m.col is not null
$$;

-- A row's cells under the fields they feed; a missing cell is empty text.
create or replace function import_engine.mapped(p_raw jsonb, p_map jsonb) returns jsonb
language sql immutable
as $$
  select coalesce(jsonb_object_agg(m.key, coalesce(p_raw ->> m.value, '')), '{}')
    from jsonb_each_text(p_map) m
$$;

-- Numbers as exports write them: "$1,200.50" and " 3 " read; "ten" does not.
create or replace function import_engine.number(p_text text) returns numeric
language sql immutable
as $$
  select case when t ~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' then t::numeric end
    from (select regexp_replace(coalesce(p_text, ''), '[$,\s]', '', 'g') as t) x
$$;

create or replace function import_engine.date(p_text text) returns timestamptz
language plpgsql stable
as $$
begin
  if p_text !~ '[0-9]' then
    return null;
  end if;
  return p_text::timestamptz;
exception when others then
  return null;
end
$$;

create or replace function import_engine.boolean(p_text text) returns boolean
language sql immutable
as $$
  select case when lower(trim(p_text)) in ('true', 'yes', 'y', '1', 't', 'active', 'enabled') then true
              when lower(trim(p_text)) in ('false', 'no', 'n', '0', 'f', 'inactive', 'disabled') then false
         end
$$;

-- The record an old id of that kind became, while it is still there.
create or replace function import_engine.linked_record(p_org uuid, p_entity text, p_external text)
returns bigint
language plpgsql stable
as $$
begin
  -- plpgsql keeps the plan of this lookup; a SQL function would be planned on every row.
  return (select l.record_id from public.import_links l
           where l.organization_id = p_org and l.entity_type = p_entity
             and l.external_id = p_external);
end
$$;

create or replace function import_engine.blank(p_text text) returns boolean
language sql immutable
as $$ select coalesce(btrim(p_text, E' \t\r\n\u00a0'), '') = '' $$;

-- What stops a row as it stands: a required field empty, an old id that no imported record has,
-- a number or date that does not read.
create or replace function import_engine.row_problems(p_org uuid, p_entity text, p_mapped jsonb)
returns jsonb
language plpgsql stable
as $$
declare
  f record;
  v text;
  problems text[] := '{}';
  blank_name boolean;
begin
  if p_entity = 'clients' then
    if coalesce(btrim(p_mapped ->> 'company_name', E' \t\r\n\u00a0'), '') = '' and coalesce(btrim(p_mapped ->> 'first_name', E' \t\r\n\u00a0'), '') = ''
       and coalesce(btrim(p_mapped ->> 'last_name', E' \t\r\n\u00a0'), '') = '' and coalesce(btrim(p_mapped ->> 'full_name', E' \t\r\n\u00a0'), '') = '' then
      problems := problems || 'No name: needs a company, first or last name.'::text;
    end if;
  elsif p_entity = 'technicians' then
    if import_engine.blank(p_mapped ->> 'full_name') and import_engine.blank(p_mapped ->> 'first_name')
       and import_engine.blank(p_mapped ->> 'last_name') then
      problems := problems || 'No name.'::text;
    end if;
  elsif p_entity = 'parts' then
    if import_engine.blank(p_mapped ->> 'part_number') and import_engine.blank(p_mapped ->> 'mfg_part_number')
       and import_engine.blank(p_mapped ->> 'description') then
      problems := problems || 'No part number or description.'::text;
    end if;
  elsif p_entity = 'jobs' then
    blank_name := import_engine.blank(p_mapped ->> 'title');
    if blank_name then
      problems := problems || 'No title.'::text;
    end if;
  elsif p_entity in ('estimate_items', 'invoice_items') then
    if import_engine.blank(p_mapped ->> 'description') then
      problems := problems || 'No description.'::text;
    end if;
  elsif p_entity = 'payments' then
    if import_engine.blank(p_mapped ->> 'amount') then
      problems := problems || 'No amount.'::text;
    end if;
  end if;

  -- Text needs no reading; only numbers, dates, yes/no values and old ids are checked.
  for f in select * from import_engine.fields(p_entity) where kind <> 'text' loop
    v := btrim(coalesce(p_mapped ->> f.field, ''), E' \t\r\n\u00a0');
    if v = '' then
      if f.kind = 'ref' and p_entity in ('estimate_items', 'invoice_items', 'payments') then
        problems := problems || format('No %s to belong to.',
          case f.refers_to when 'estimates' then 'quote' else 'invoice' end);
      end if;
      continue;
    end if;
    if f.kind = 'number' and import_engine.number(v) is null then
      problems := problems || format('"%s" is not a number (%s).', v, replace(f.field, '_', ' '));
    elsif f.kind = 'integer' and (import_engine.number(v) is null
                                  or abs(import_engine.number(v)) > 2147483647) then
      problems := problems || format('"%s" is not a whole number (%s).', v, replace(f.field, '_', ' '));
    elsif f.kind = 'date' and import_engine.date(v) is null then
      problems := problems || format('"%s" is not a date (%s).', v, replace(f.field, '_', ' '));
    elsif f.kind = 'boolean' and import_engine.boolean(v) is null then
      problems := problems || format('"%s" is neither yes nor no (%s).', v, replace(f.field, '_', ' '));
    elsif f.kind = 'ref' and import_engine.linked_record(p_org, f.refers_to, v) is null then
      problems := problems || format('No %s with the old ID "%s" has been imported yet.',
        case f.refers_to when 'clients' then 'customer' when 'jobs' then 'job'
                         when 'estimates' then 'quote' else 'invoice' end, v);
    end if;
  end loop;
  return to_jsonb(problems);
end
$$;

-- The record's columns for a row without problems, typed as the table takes them.
create or replace function import_engine.record_values(p_org uuid, p_entity text,
                                                            p_mapped jsonb)
returns jsonb
language plpgsql stable
as $$
declare
  f record;
  v text;
  out jsonb := jsonb_build_object('organization_id', p_org);
  full_name text;
begin
  for f in select * from import_engine.fields(p_entity) where target is not null loop
    v := btrim(coalesce(p_mapped ->> f.field, ''), E' \t\r\n\u00a0');
    continue when v = '';
    if f.kind = 'text' then
      out := out || jsonb_build_object(f.target, v);
    else
      out := out || jsonb_build_object(f.target, case f.kind
        when 'number' then to_jsonb(import_engine.number(v))
        when 'integer' then to_jsonb(round(import_engine.number(v))::integer)
        when 'date' then to_jsonb(import_engine.date(v))
        when 'boolean' then to_jsonb(import_engine.boolean(v))
        else to_jsonb(import_engine.linked_record(p_org, f.refers_to, v)) end);
    end if;
  end loop;
  if p_entity = 'clients' and not (out ? 'company_name' or out ? 'first_name' or out ? 'last_name') then
    -- A single name column: its first word is the first name, the rest the last.
    full_name := btrim(p_mapped ->> 'full_name');
    out := out || jsonb_build_object('first_name', split_part(full_name, ' ', 1));
    if position(' ' in full_name) > 0 then
      out := out || jsonb_build_object('last_name', btrim(substr(full_name, position(' ' in full_name) + 1)));
    end if;
  elsif p_entity = 'technicians' and not out ? 'full_name' then
    out := out || jsonb_build_object('full_name',
      btrim(coalesce(p_mapped ->> 'first_name', '') || ' ' || coalesce(p_mapped ->> 'last_name', '')));
  end if;
  return out;
end
$$;

-- Columns a new record needs that no file gives: business keys and the tables' required values.
create or replace function import_engine.new_record_defaults(p_entity text, p_values jsonb)
returns jsonb
language sql volatile
as $$
  select p_values || case p_entity
    when 'clients' then jsonb_build_object(
      'client_id', 'CL-' || left(replace(gen_random_uuid()::text, '-', ''), 8))
    when 'parts' then jsonb_build_object(
      'part_id', 'PN-' || (extract(epoch from clock_timestamp()) * 1000)::bigint || '-'
                 || left(replace(gen_random_uuid()::text, '-', ''), 4),
      'status', 'active', 'sourcing', 'buy', 'is_active', true,
      'quantity', coalesce(p_values -> 'quantity', '0'::jsonb))
    when 'jobs' then jsonb_build_object(
      'job_id', coalesce(p_values ->> 'job_id', 'J-' || left(replace(gen_random_uuid()::text, '-', ''), 8)),
      'created_at', coalesce(p_values -> 'created_at', to_jsonb(now())))
    when 'estimates' then jsonb_build_object(
      'estimate_number', coalesce(p_values ->> 'estimate_number',
                                  'Q-' || left(replace(gen_random_uuid()::text, '-', ''), 8)),
      'amount', coalesce(p_values -> 'amount', '0'::jsonb),
      'created_at', coalesce(p_values -> 'created_at', to_jsonb(now())))
    when 'estimate_items' then jsonb_build_object(
      'unit_price', coalesce(p_values -> 'unit_price', '0'::jsonb))
    when 'invoices' then jsonb_build_object(
      'created_at', coalesce(p_values -> 'created_at', to_jsonb(now())))
    else '{}'::jsonb end
$$;

create or replace function import_engine.table(p_entity text) returns text
language sql immutable
as $$
  select case when p_entity in ('clients', 'technicians', 'parts', 'jobs', 'estimates',
                                'estimate_items', 'invoices', 'invoice_items', 'payments')
              then p_entity end
$$;

-- The batch as the caller may see it, locked for the rest of the transaction; none for a batch of
-- another organization.
create or replace function import_engine.batch_for(p_batch uuid, p_lock boolean)
returns public.import_batches
language plpgsql
as $$
declare
  b public.import_batches;
begin
  if p_lock then
    select * into b from public.import_batches where id = p_batch for update;
  else
    select * into b from public.import_batches where id = p_batch;
  end if;
  if b.id is null or not public.is_org_member(b.organization_id) then
    return null;
  end if;
  return b;
end
$$;

create or replace function import_engine.columns(p_batch uuid) returns text[]
language sql stable
as $$
  select coalesce(array(select k from jsonb_object_keys(
           (select r.raw from public.import_rows r where r.batch_id = p_batch
             order by r.row_number limit 1)) k order by k), '{}')
$$;

create or replace function public.import_batch_preview(p_batch uuid, p_limit integer default 25)
returns jsonb
language plpgsql
as $$
declare
  b public.import_batches;
  cols text[];
  map jsonb;
  problem_count integer;
  preview_rows jsonb;
begin
  b := import_engine.batch_for(p_batch, false);
  if b.id is null then
    return jsonb_build_object('ok', false, 'error', 'That import was not found.');
  end if;
  cols := import_engine.columns(b.id);
  map := import_engine.effective_map(b.entity_type, b.field_map, cols);

  select count(*) into problem_count
    from public.import_rows r
   where r.batch_id = b.id
     and (r.status = 'failed'
          or (r.status = 'pending' and jsonb_array_length(import_engine.row_problems(
                b.organization_id, b.entity_type, import_engine.mapped(r.raw, map))) > 0));

  select coalesce(jsonb_agg(jsonb_build_object(
           'row_number', x.row_number, 'mapped', x.mapped, 'external_id', x.external_id,
           'status', x.status, 'problems', x.problems) order by x.row_number), '[]')
    into preview_rows
    from (select r.row_number, r.status, m.mapped,
                 coalesce(r.external_id, nullif(btrim(m.mapped ->> 'external_id'), '')) as external_id,
                 case when r.status = 'pending'
                      then import_engine.row_problems(b.organization_id, b.entity_type, m.mapped)
                      else r.problems end as problems
            from public.import_rows r
           cross join lateral (select import_engine.mapped(r.raw, map) as mapped) m
           where r.batch_id = b.id
           order by r.row_number
           limit greatest(1, least(coalesce(p_limit, 25), 500))) x;

  return jsonb_build_object(
    'ok', true, 'batch_id', b.id, 'entity_type', b.entity_type, 'source', b.source,
    'total_rows', b.total_rows, 'problem_rows', problem_count, 'columns', to_jsonb(cols),
    'fields', (select coalesce(jsonb_agg(f.field), '[]') from import_engine.fields(b.entity_type) f),
    'rows', preview_rows, 'field_map', map);
end
$$;

-- One row written on its own in a savepoint, so that a row the database refuses fails alone:
-- the record its old id already became is updated, else a record is made (with the id given, when
-- one was taken for it). Gives whether the row was applied.
create or replace function import_engine.apply_row(p_batch public.import_batches, p_row bigint,
                                                   p_vals jsonb, p_ext text, p_existing bigint)
returns boolean
language plpgsql
as $$
declare
  tbl text := import_engine.table(p_batch.entity_type);
  vals jsonb := p_vals;
  cols text;
  made bigint;
begin
  if p_existing is not null then
    select string_agg(quote_ident(k), ', ') into cols
      from jsonb_object_keys(vals - 'organization_id' - 'id') k;
    if cols is null then
      made := p_existing;
    else
      execute format('update public.%I t set (%s) = (select %s from jsonb_populate_record(null::public.%I, $1)) '
                     'where t.id = $2 and t.organization_id = $3 returning t.id',
                     tbl, cols, cols, tbl)
         into made using vals, p_existing, p_batch.organization_id;
    end if;
  end if;
  if made is null then
    vals := import_engine.new_record_defaults(p_batch.entity_type, vals);
    select string_agg(quote_ident(k), ', ') into cols from jsonb_object_keys(vals) k;
    execute format('insert into public.%I (%s) select %s from jsonb_populate_record(null::public.%I, $1) '
                   'returning id', tbl, cols, cols, tbl)
       into made using vals;
    p_existing := null;
  end if;
  if p_ext is not null then
    insert into public.import_links (organization_id, entity_type, external_id, record_id, batch_id)
    values (p_batch.organization_id, p_batch.entity_type, p_ext, made, p_batch.id)
    on conflict (organization_id, entity_type, external_id)
    do update set record_id = excluded.record_id, batch_id = excluded.batch_id, updated_at = now();
  end if;
  update public.import_rows
     set status = 'applied', problems = '[]', external_id = p_ext, record_id = made,
         created_record = p_existing is null
   where id = p_row;
  return true;
exception when others then
  update public.import_rows set status = 'failed', problems = jsonb_build_array(sqlerrm),
                                external_id = p_ext
   where id = p_row;
  return false;
end
$$;

-- One step of an apply: up to p_limit pending rows, in row order. Rows that make new records are
-- written together, each with an id taken for it beforehand so that its row and link can name it;
-- when the database refuses that write, each of them is written on its own, so that only the
-- refused ones fail. The batch is locked for the step, so two applies of one batch never take the
-- same row.
create or replace function public.apply_import_batch(p_batch uuid, p_limit integer default 250)
returns jsonb
language plpgsql
as $$
declare
  b public.import_batches;
  map jsonb;
  tbl text;
  seq text;
  r record;
  mapped jsonb;
  row_problems jsonb;
  vals jsonb;
  cols text;
  ext text;
  existing bigint;
  applied_count integer := 0;
  failed_count integer := 0;
  remaining integer;
  failed_ids bigint[] := '{}';
  failed_exts text[] := '{}';
  failed_problems jsonb := '[]';
  new_rows bigint[] := '{}';
  new_ids bigint[] := '{}';
  new_exts text[] := '{}';
  new_vals jsonb := '[]';
  i integer;
begin
  b := import_engine.batch_for(p_batch, true);
  if b.id is null then
    return jsonb_build_object('ok', false, 'error', 'That import was not found.');
  end if;
  tbl := import_engine.table(b.entity_type);
  seq := pg_get_serial_sequence('public.' || tbl, 'id');
  map := import_engine.effective_map(b.entity_type, b.field_map, import_engine.columns(b.id));

  for r in select ir.id, ir.raw from public.import_rows ir
            where ir.batch_id = b.id and ir.status = 'pending'
            order by ir.row_number
            limit greatest(1, least(coalesce(p_limit, 250), 1000)) loop
    mapped := import_engine.mapped(r.raw, map);
    ext := nullif(btrim(mapped ->> 'external_id'), '');
    row_problems := import_engine.row_problems(b.organization_id, b.entity_type, mapped);
    if jsonb_array_length(row_problems) > 0 then
      failed_ids := failed_ids || r.id;
      failed_exts := failed_exts || ext;
      failed_problems := failed_problems || jsonb_build_array(row_problems);
      continue;
    end if;
    -- An old id seen earlier in this step: its record is written first; this row waits for the
    -- next step, which updates it.
    exit when ext is not null and ext = any (new_exts);
    vals := import_engine.record_values(b.organization_id, b.entity_type, mapped);
    existing := case when ext is null then null
                     else import_engine.linked_record(b.organization_id, b.entity_type, ext) end;
    if existing is not null then
      if import_engine.apply_row(b, r.id, vals, ext, existing) then
        applied_count := applied_count + 1;
      else
        failed_count := failed_count + 1;
      end if;
      continue;
    end if;
    new_rows := new_rows || r.id;
    new_ids := new_ids || nextval(seq);
    new_exts := new_exts || ext;
    new_vals := new_vals || jsonb_build_array(import_engine.new_record_defaults(b.entity_type, vals)
                                              || jsonb_build_object('id', new_ids[cardinality(new_ids)]));
  end loop;

  if cardinality(failed_ids) > 0 then
    update public.import_rows ir
       set status = 'failed', problems = p.v, external_id = u.e
      from unnest(failed_ids, failed_exts) with ordinality as u (id, e, n)
      join jsonb_array_elements(failed_problems) with ordinality as p (v, n) using (n)
     where ir.id = u.id;
    failed_count := failed_count + cardinality(failed_ids);
  end if;

  if cardinality(new_rows) > 0 then
    begin
      select string_agg(quote_ident(k), ', ') into cols
        from (select distinct jsonb_object_keys(v) as k from jsonb_array_elements(new_vals) v) x;
      execute format('insert into public.%I (%s) select %s from jsonb_populate_recordset(null::public.%I, $1)',
                     tbl, cols, cols, tbl)
        using new_vals;
      insert into public.import_links (organization_id, entity_type, external_id, record_id, batch_id)
      select b.organization_id, b.entity_type, u.e, u.id, b.id
        from unnest(new_exts, new_ids) as u (e, id)
       where u.e is not null
      on conflict (organization_id, entity_type, external_id)
      do update set record_id = excluded.record_id, batch_id = excluded.batch_id, updated_at = now();
      update public.import_rows ir
         set status = 'applied', problems = '[]', external_id = u.e, record_id = u.id,
             created_record = true
        from unnest(new_rows, new_exts, new_ids) as u (row_id, e, id)
       where ir.id = u.row_id;
      applied_count := applied_count + cardinality(new_rows);
    exception when others then
      for i in 1 .. cardinality(new_rows) loop
        if import_engine.apply_row(b, new_rows[i], new_vals -> (i - 1), new_exts[i], null) then
          applied_count := applied_count + 1;
        else
          failed_count := failed_count + 1;
        end if;
      end loop;
    end;
  end if;

  select count(*) into remaining from public.import_rows
   where batch_id = b.id and status = 'pending';
  update public.import_batches
     set applied_rows = applied_rows + applied_count, failed_rows = failed_rows + failed_count,
         status = case when remaining = 0 then 'applied' else 'applying' end,
         applied_at = case when remaining = 0 then now() else applied_at end
   where id = b.id;
  return jsonb_build_object('ok', true, 'applied', applied_count, 'failed', failed_count,
                            'remaining', remaining, 'error', null);
end
$$;

-- A record's name for the undo's report.
create or replace function import_engine.record_name(p_record jsonb) returns text
language sql immutable
as $$
  select coalesce(
    (select v from unnest(array[p_record ->> 'company_name', p_record ->> 'full_name',
                               p_record ->> 'title', p_record ->> 'invoice_number',
                               p_record ->> 'estimate_number', p_record ->> 'part_number',
                               p_record ->> 'description']) v
      where not import_engine.blank(v) limit 1),
    nullif(btrim(coalesce(p_record ->> 'first_name', '') || ' ' || coalesce(p_record ->> 'last_name', '')), ''),
    '#' || (p_record ->> 'id'))
$$;

-- Undo: removes the records the batch made that nothing refers to since, and names the others.
-- Records a row only updated were there before and stay.
create or replace function public.revert_import_batch(p_batch uuid) returns jsonb
language plpgsql
as $$
declare
  b public.import_batches;
  tbl text;
  ref_column text;
  ref record;
  candidates bigint[];
  referenced bigint[] := '{}';
  found_ids bigint[];
  rec record;
  removed integer := 0;
  removed_ids bigint[] := '{}';
  kept jsonb := '[]';
  record_row jsonb;
begin
  b := import_engine.batch_for(p_batch, true);
  if b.id is null then
    return jsonb_build_object('ok', false, 'reverted', 0, 'error', 'That import was not found.');
  end if;
  tbl := import_engine.table(b.entity_type);
  ref_column := case b.entity_type when 'clients' then 'client_id' when 'technicians' then 'technician_id'
    when 'parts' then 'part_id' when 'jobs' then 'job_id' when 'estimates' then 'estimate_id'
    when 'estimate_items' then 'estimate_item_id' when 'invoices' then 'invoice_id'
    when 'invoice_items' then 'invoice_item_id' else 'payment_id' end;
  select coalesce(array_agg(record_id), '{}') into candidates from public.import_rows
   where batch_id = b.id and status = 'applied' and created_record and record_id is not null;

  -- Every numeric column of that name in another table refers to these records.
  for ref in select c.table_name from information_schema.columns c
               join information_schema.tables t
                 on t.table_schema = c.table_schema and t.table_name = c.table_name
              where c.table_schema = 'public' and c.column_name = ref_column
                and c.data_type in ('bigint', 'integer') and t.table_type = 'BASE TABLE'
                and c.table_name <> tbl and c.table_name not like 'import\_%' loop
    execute format('select array_agg(distinct %I) from public.%I where %I = any ($1)',
                   ref_column, ref.table_name, ref_column)
       into found_ids using candidates;
    referenced := referenced || coalesce(found_ids, '{}');
  end loop;

  for rec in select distinct x.id from unnest(candidates) x (id) loop
    if rec.id = any (referenced) then
      execute format('select to_jsonb(t) from public.%I t where t.id = $1', tbl)
         into record_row using rec.id;
      if record_row is not null then
        kept := kept || jsonb_build_object('id', rec.id, 'name', import_engine.record_name(record_row));
      end if;
      continue;
    end if;
    begin
      execute format('delete from public.%I where id = $1 and organization_id = $2', tbl)
        using rec.id, b.organization_id;
      removed := removed + 1;
      removed_ids := removed_ids || rec.id;
    exception when others then
      execute format('select to_jsonb(t) from public.%I t where t.id = $1', tbl)
         into record_row using rec.id;
      kept := kept || jsonb_build_object('id', rec.id,
        'name', coalesce(import_engine.record_name(record_row), '#' || rec.id));
    end;
  end loop;

  -- The rows and old ids of what went, in one write each.
  update public.import_rows set status = 'reverted'
   where batch_id = b.id and record_id = any (removed_ids);
  delete from public.import_links
   where organization_id = b.organization_id and entity_type = b.entity_type
     and record_id = any (removed_ids);
  update public.import_batches
     set applied_rows = greatest(0, applied_rows - removed),
         status = case when applied_rows - removed <= 0 then 'reverted' else status end,
         reverted_at = now()
   where id = b.id;
  return jsonb_build_object('ok', true, 'reverted', removed, 'kept', kept, 'error', null);
end
$$;

revoke execute on function public.import_batch_preview(uuid, integer) from public, anon;
revoke execute on function public.apply_import_batch(uuid, integer) from public, anon;
revoke execute on function public.revert_import_batch(uuid) from public, anon;
grant execute on function public.import_batch_preview(uuid, integer) to authenticated;
grant execute on function public.apply_import_batch(uuid, integer) to authenticated;
grant execute on function public.revert_import_batch(uuid) to authenticated;
grant execute on all functions in schema import_engine to authenticated;
