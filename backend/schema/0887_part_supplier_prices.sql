-- A supplier's price for a part, where it came from ("confirmed" when a purchase chose it), the
-- day it was quoted and who wrote it; remembering the chosen vendor is one transaction.
alter table public.part_suppliers
  add column if not exists unit_price numeric,
  add column if not exists price_source text,
  add column if not exists price_quoted_at date,
  add column if not exists user_id uuid default auth.uid();

-- The chosen supplier becomes the part's only preferred one at that confirmed price, dated
-- today (UTC); the part's other suppliers lose the mark but stay confirmed. Answers false for a
-- price not above 0 or a part the caller cannot see.
create or replace function public.remember_part_supplier(
  p_part_id bigint, p_supplier_id bigint, p_unit_price numeric)
returns boolean
language plpgsql security invoker set search_path = ''
as $$
declare
  org uuid;
  link_id bigint;
begin
  if p_unit_price is null or p_unit_price <= 0 or p_supplier_id is null then
    return false;
  end if;
  select organization_id into org from public.parts where id = p_part_id;
  if org is null then
    return false;
  end if;
  perform pg_advisory_xact_lock(hashtextextended('part_suppliers:' || p_part_id, 0));
  update public.part_suppliers set preferred = false, price_source = 'confirmed'
   where part_id = p_part_id and supplier_id <> p_supplier_id;
  select id into link_id from public.part_suppliers
   where part_id = p_part_id and supplier_id = p_supplier_id
   order by id
   limit 1;
  if link_id is not null then
    update public.part_suppliers
       set preferred = true, unit_price = p_unit_price,
           price_quoted_at = (now() at time zone 'UTC')::date, price_source = 'confirmed',
           updated_at = now(), user_id = auth.uid()
     where id = link_id;
  else
    insert into public.part_suppliers (organization_id, part_id, supplier_id, preferred,
                                       unit_price, price_quoted_at, price_source, updated_at,
                                       created_at, user_id)
    values (org, p_part_id, p_supplier_id, true, p_unit_price,
            (now() at time zone 'UTC')::date, 'confirmed', now(), now(), auth.uid());
  end if;
  return true;
end
$$;
revoke execute on function public.remember_part_supplier(bigint, bigint, numeric) from anon;
grant execute on function public.remember_part_supplier(bigint, bigint, numeric) to authenticated;
