-- A part links each supplier once and has at most one preferred supplier. Saves made as separate
-- requests could race into a second link of one supplier or a second preferred link; of those
-- the most recently changed one stays.
delete from public.part_suppliers l
 using public.part_suppliers n
 where n.part_id = l.part_id and n.supplier_id = l.supplier_id
   and (n.updated_at, n.id) > (l.updated_at, l.id);
update public.part_suppliers l
   set preferred = false
 where l.preferred
   and exists (select 1 from public.part_suppliers n
                where n.part_id = l.part_id and n.preferred
                  and (n.updated_at, n.id) > (l.updated_at, l.id));
alter table public.part_suppliers
  add constraint part_suppliers_part_id_supplier_id_key unique (part_id, supplier_id);
create unique index part_suppliers_one_preferred_idx
  on public.part_suppliers (part_id) where preferred;

-- Saves the link of a part and a supplier and answers it. A preferred link clears the part's
-- other links' mark (they stay, confirmed) in the same transaction, and saves of one part queue
-- behind each other (as remember_part_supplier does), so two at once still leave one preferred
-- link. Runs as the caller: a part or a supplier the caller's policies do not show, or a
-- supplier of another organization than the part's, is refused before anything is written.
create or replace function public.save_part_supplier_link(
  p_part_id bigint, p_supplier_id bigint, p_supplier_part_number text, p_lead_time_days bigint,
  p_min_order_qty bigint, p_preferred boolean)
returns public.part_suppliers
language plpgsql security invoker set search_path = ''
as $$
declare
  org uuid;
  supplier_org uuid;
  saved public.part_suppliers;
  mark boolean := coalesce(p_preferred, false);
begin
  select organization_id into org from public.parts where id = p_part_id;
  if org is null then
    raise exception 'Part not found.' using errcode = '42501';
  end if;
  select organization_id into supplier_org from public.supplier where id = p_supplier_id;
  if supplier_org is distinct from org then
    raise exception 'Supplier not found.' using errcode = '42501';
  end if;
  perform pg_advisory_xact_lock(hashtextextended('part_suppliers:' || p_part_id, 0));
  if mark then
    update public.part_suppliers
       set preferred = false, price_source = 'confirmed'
     where part_id = p_part_id and supplier_id <> p_supplier_id;
  end if;
  insert into public.part_suppliers
    (organization_id, part_id, supplier_id, supplier_part_number, lead_time_days, min_order_qty,
     preferred, price_source, user_id, created_at, updated_at)
  values
    (org, p_part_id, p_supplier_id, p_supplier_part_number, p_lead_time_days, p_min_order_qty,
     mark, 'confirmed', auth.uid(), now(), now())
  on conflict (part_id, supplier_id) do update
    set supplier_part_number = excluded.supplier_part_number,
        lead_time_days = excluded.lead_time_days,
        min_order_qty = excluded.min_order_qty,
        preferred = excluded.preferred,
        price_source = excluded.price_source,
        user_id = excluded.user_id,
        updated_at = excluded.updated_at
  returning * into saved;
  return saved;
end
$$;
revoke execute on function public.save_part_supplier_link(bigint, bigint, text, bigint, bigint,
                                                          boolean) from anon;
grant execute on function public.save_part_supplier_link(bigint, bigint, text, bigint, bigint,
                                                         boolean) to authenticated;
