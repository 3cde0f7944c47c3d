-- Suppliers keep their postal code as typed; a purchase order and its lines are written in one
-- transaction under a number unique in the organization; receiving posts an order's stock once.
alter table public.supplier
  add column if not exists supplier_id bigint,
  add column if not exists user_id uuid default auth.uid(),
  -- A number loses leading zeros ("02134") and refuses "12345-6789".
  alter column supplier_zip type text using supplier_zip::text;

alter table public.purchase_orders
  add column if not exists user_id uuid default auth.uid(),
  add column if not exists received_at timestamptz,
  -- The day alone, so that no time zone moves it.
  alter column expected_delivery type date using (expected_delivery at time zone 'UTC')::date,
  alter column status set default 'draft',
  add constraint purchase_orders_organization_id_po_number_key unique (organization_id, po_number);

alter table public.purchase_order_items
  add column if not exists qty_received numeric,
  add column if not exists uom_factor numeric;
create index if not exists purchase_order_items_purchase_order_id_idx
  on public.purchase_order_items (purchase_order_id);
-- A line names a part of its own organization; a deleted part leaves the line free-form.
update public.purchase_order_items i set part_id = null
 where part_id is not null and not exists (
   select 1 from public.parts p where p.id = i.part_id and p.organization_id = i.organization_id);
alter table public.purchase_order_items
  add constraint purchase_order_items_part_id_fkey foreign key (part_id)
    references public.parts (id) on delete set null;
select app_private.keep_reference_in_organization('public.purchase_order_items', 'part_id');

-- Writes an order as a draft with its lines, all or nothing, and answers the new order row. The
-- number is "PO-" and the last eight digits of the clock's milliseconds; when the organization
-- already has that number the next free one is taken. Numbering of one organization queues, so
-- two orders at once get two numbers.
create or replace function public.create_purchase_order(
  p_organization_id uuid, p_supplier_id bigint, p_items jsonb default '[]',
  p_notes text default null, p_expected_delivery date default null)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
declare
  candidate bigint;
  tries integer := 0;
  total double precision;
  po public.purchase_orders;
begin
  if auth.uid() is null or p_organization_id is null
     or not public.is_org_member(p_organization_id) then
    raise exception 'Organization not found. Sign out and back in, then try again.'
      using errcode = '42501';
  end if;
  if p_supplier_id is not null and not exists (
      select 1 from public.supplier
       where id = p_supplier_id and organization_id = p_organization_id) then
    raise exception 'Supplier not found.' using errcode = '23503';
  end if;
  select coalesce(sum((e ->> 'quantity')::double precision
                      * (e ->> 'unit_price')::double precision), 0)
    into total
    from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) e;

  perform pg_advisory_xact_lock(hashtextextended('po_number:' || p_organization_id, 0));
  candidate := (floor(extract(epoch from clock_timestamp()) * 1000)::bigint) % 100000000;
  while exists (select 1 from public.purchase_orders
                 where organization_id = p_organization_id
                   and po_number = 'PO-' || lpad(candidate::text, 8, '0')) loop
    candidate := (candidate + 1) % 100000000;
    tries := tries + 1;
    if tries >= 100000000 then
      raise exception 'No purchase order number is free.';
    end if;
  end loop;

  insert into public.purchase_orders (organization_id, po_number, supplier_id, status,
                                      total_amount, expected_delivery, notes, user_id)
  values (p_organization_id, 'PO-' || lpad(candidate::text, 8, '0'), p_supplier_id, 'draft',
          total, p_expected_delivery, p_notes, auth.uid())
  returning * into po;

  insert into public.purchase_order_items (organization_id, purchase_order_id, description,
                                           quantity, unit_price, part_id)
  select p_organization_id, po.id, e.value ->> 'description',
         (e.value ->> 'quantity')::double precision, (e.value ->> 'unit_price')::double precision,
         (e.value ->> 'part_id')::bigint
    from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) with ordinality as e(value, n)
   order by e.n;
  return to_jsonb(po);
end
$$;
revoke execute on function public.create_purchase_order(uuid, bigint, jsonb, text, date) from anon;
grant execute on function public.create_purchase_order(uuid, bigint, jsonb, text, date)
  to authenticated;

-- "sent" comes only from a draft (a missing status reads as one), so sending the document of a
-- received or paid order again leaves its status. Answers whether the status changed.
create or replace function public.set_purchase_order_status(p_purchase_order_id bigint,
                                                            p_status text)
returns boolean
language plpgsql security invoker set search_path = ''
as $$
declare
  changed bigint;
begin
  if p_status = 'received' then
    raise exception 'Receive the order to mark it received.' using errcode = '22023';
  end if;
  update public.purchase_orders
     set status = p_status, updated_at = now()
   where id = p_purchase_order_id
     and (p_status <> 'sent' or coalesce(status, 'draft') = 'draft')
  returning id into changed;
  return changed is not null;
end
$$;
revoke execute on function public.set_purchase_order_status(bigint, text) from anon;
grant execute on function public.set_purchase_order_status(bigint, text) to authenticated;

-- Marks the order received and posts every catalog line with a positive quantity into the
-- receiving location, all in one transaction and only once: an order that has a received_at
-- posts nothing again. The location is the first active warehouse by name descending, else the
-- first active location. Lines that the stock refuses (lot or serial parts need a number a
-- purchase order does not carry) are named in not_posted and the rest still post. Answers
-- {"error": text or null, "not_posted": [descriptions], "posted": count}.
create or replace function public.receive_purchase_order(p_purchase_order_id bigint)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
declare
  po public.purchase_orders;
  location_id bigint;
  line record;
  refusal text;
  not_posted jsonb := '[]'::jsonb;
  posted integer := 0;
begin
  select * into po from public.purchase_orders where id = p_purchase_order_id for update;
  if not found then
    return jsonb_build_object('error', 'Purchase order not found.', 'not_posted', not_posted,
                              'posted', 0);
  end if;
  if po.received_at is not null then
    update public.purchase_orders set status = 'received', updated_at = now()
     where id = po.id and status is distinct from 'received' and status is distinct from 'paid';
    return jsonb_build_object('error', null, 'not_posted', not_posted, 'posted', 0);
  end if;

  select id into location_id from public.storage_locations
   where organization_id = po.organization_id and is_active
   order by (location_type = 'warehouse') desc nulls last, name desc nulls last, id
   limit 1;
  if location_id is null then
    return jsonb_build_object('error', 'No storage location available to receive stock.',
                              'not_posted', not_posted, 'posted', 0);
  end if;

  update public.purchase_orders
     set status = 'received', received_at = now(), updated_at = now()
   where id = po.id;

  for line in
    select i.id, i.part_id, i.description, coalesce(i.quantity, 1) as quantity,
           coalesce(i.unit_price, 0) as unit_price
      from public.purchase_order_items i
     where i.purchase_order_id = po.id and i.part_id is not null
       and coalesce(i.quantity, 1) > 0
     order by i.id desc
  loop
    refusal := public.receive_inventory(
      p_organization_id => po.organization_id, p_location_id => location_id,
      p_part_id => line.part_id, p_quantity => line.quantity::numeric,
      p_unit_cost => line.unit_price::numeric,
      p_source_type => 'po_receive', p_purchase_order_id => po.id,
      p_purchase_order_item_id => line.id, p_supplier_id => po.supplier_id,
      p_notes => 'PO #' || po.id || ' received');
    if refusal is null then
      posted := posted + 1;
    else
      not_posted := not_posted || to_jsonb(line.description);
    end if;
  end loop;
  return jsonb_build_object('error', null, 'not_posted', not_posted, 'posted', posted);
end
$$;
revoke execute on function public.receive_purchase_order(bigint) from anon;
grant execute on function public.receive_purchase_order(bigint) to authenticated;
