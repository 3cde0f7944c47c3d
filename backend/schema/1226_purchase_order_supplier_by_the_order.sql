-- The purchase order detail read its order, then the supplier the order names: two round trips
-- in series. The supplier is now read by the order's id, beside the order and its lines.

-- The supplier of the purchase order as its row, or null when the order names none (or the
-- caller may see neither). Row policies apply as to the two reads it replaces.
create or replace function public.purchase_order_supplier(p_purchase_order_id bigint)
returns jsonb
language sql stable security invoker set search_path = ''
as $$
  select pg_catalog.to_jsonb(s)
    from public.purchase_orders o
    join public.supplier s on s.id = o.supplier_id
   where o.id = p_purchase_order_id
   limit 1
$$;
revoke all on function public.purchase_order_supplier(bigint) from public, anon;
grant execute on function public.purchase_order_supplier(bigint) to authenticated, service_role;
