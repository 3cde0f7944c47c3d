-- A new purchase order's number is found in one statement: a block of taken numbers after the
-- clock's used to cost a statement per taken number, and thousands of them ran past the
-- statement timeout. Same numbers as before.

create or replace function public.create_purchase_order(
  p_organization_id uuid, p_supplier_id bigint, p_items jsonb default '[]',
  p_notes text default null, p_expected_delivery date default null)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
declare
  candidate bigint;
  start bigint;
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
  start := (floor(extract(epoch from clock_timestamp()) * 1000)::bigint) % 100000000;
  -- The first number from the clock's on that no order of the organization has, in one look
  -- at the taken ones however long the run of them; past the last number it starts at 0.
  foreach start in array array[start, 0] loop
    with taken as materialized (
      select substr(po_number, 4)::bigint as n from public.purchase_orders
       where organization_id = p_organization_id and po_number ~ '^PO-[0-9]{8}$'
         and po_number >= 'PO-' || lpad(start::text, 8, '0'))
    select case when not exists (select 1 from taken where n = start) then start
                else (select min(z.n + 1)
                        from (select n, lead(n) over (order by n) as next from taken) z
                       where z.n < 99999999 and z.next is distinct from z.n + 1) end
      into candidate;
    exit when candidate is not null;
  end loop;
  if candidate is null then
    raise exception 'No purchase order number is free.';
  end if;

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

