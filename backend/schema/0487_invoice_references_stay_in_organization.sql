-- An invoice names only its own organization's client, job, parts and pricebook items. Its
-- columns carry no foreign keys, and the procedures run as the caller, whose row policies see
-- only their own rows but let any id through; so a create or an edit is refused, before anything
-- is written, when one of them is another organization's or none at all. A reference the stored
-- invoice already holds stays allowed, so an older invoice whose part was deleted can still be
-- edited.
create or replace function public.refuse_foreign_invoice_references(
    p_org uuid, p_invoice public.invoices, p_items jsonb, p_stored public.invoices default null)
returns void
language plpgsql stable
as $$
declare
  bad record;
  stored_parts bigint[] := '{}';
  stored_items bigint[] := '{}';
begin
  if p_stored.id is not null then
    select coalesce(array_agg(i.part_id) filter (where i.part_id is not null), '{}'),
           coalesce(array_agg(i.service_item_id) filter (where i.service_item_id is not null), '{}')
      into stored_parts, stored_items
      from public.invoice_items i
     where i.invoice_id = p_stored.id;
  end if;

  if p_invoice.client_id is not null and p_invoice.client_id is distinct from p_stored.client_id
     and not exists (select 1 from public.clients c
                      where c.id = p_invoice.client_id and c.organization_id = p_org) then
    raise exception 'Cannot save invoice: client % is not one of this organization''s clients.',
      p_invoice.client_id using errcode = 'P0001';
  end if;
  if coalesce(p_invoice.job_id, 0) > 0 and p_invoice.job_id is distinct from p_stored.job_id
     and not exists (select 1 from public.jobs j
                      where j.id = p_invoice.job_id and j.organization_id = p_org) then
    raise exception 'Cannot save invoice: job % is not one of this organization''s jobs.',
      p_invoice.job_id using errcode = 'P0001';
  end if;

  select l.n, l.part_id, l.service_item_id, l.part_bad
    into bad
    from (select e.n, r.part_id, r.service_item_id,
                 r.part_id is not null and r.part_id <> all (stored_parts)
                   and not exists (select 1 from public.parts p
                                    where p.id = r.part_id and p.organization_id = p_org) as part_bad,
                 r.service_item_id is not null and r.service_item_id <> all (stored_items)
                   and not exists (select 1 from public.service_items s
                                    where s.id = r.service_item_id and s.organization_id = p_org)
                   as item_bad
            from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) with ordinality as e(value, n),
                 lateral (select (e.value ->> 'part_id')::bigint as part_id,
                                 (e.value ->> 'service_item_id')::bigint as service_item_id) r) l
   where l.part_bad or l.item_bad
   order by l.n
   limit 1;
  if found then
    if bad.part_bad then
      raise exception 'Cannot save invoice: line % names part %, which is not in this organization''s catalog.',
        bad.n, bad.part_id using errcode = 'P0001';
    end if;
    raise exception 'Cannot save invoice: line % names pricebook item %, which is not in this organization''s pricebook.',
      bad.n, bad.service_item_id using errcode = 'P0001';
  end if;
end
$$;
revoke execute on function public.refuse_foreign_invoice_references(uuid, public.invoices, jsonb,
                                                                    public.invoices) from anon;

-- As before, with the references checked first.
create or replace function public.create_invoice(p_invoice jsonb, p_items jsonb default '[]',
                                                 p_change_order_id bigint default null)
returns jsonb
language plpgsql
as $$
declare
  co public.change_orders;
  inv public.invoices;
  src public.invoices;
begin
  if p_change_order_id is not null then
    select * into co from public.change_orders where id = p_change_order_id for update;
    if not found then
      raise exception 'Change order not found.' using errcode = 'P0002';
    end if;
    if co.status is distinct from 'approved' then
      raise exception 'Change order must be approved first.' using errcode = 'P0001';
    end if;
    if coalesce(co.cost_impact, 0) <= 0 then
      raise exception 'No cost impact to invoice.' using errcode = 'P0001';
    end if;
  end if;

  src := jsonb_populate_record(null::public.invoices, p_invoice);
  if p_change_order_id is not null and co.organization_id is distinct from src.organization_id then
    raise exception 'Change order not found.' using errcode = 'P0002';
  end if;
  perform public.refuse_foreign_invoice_references(src.organization_id, src, p_items);
  insert into public.invoices (client_id, job_id, invoice_number, amount, tax_rate, tax_amount,
                               tax_profile_id, tax_breakdown, tax_location_basis,
                               organization_location_id, status, due_date, notes, payment_terms,
                               user_id, organization_id, created_at)
  values (src.client_id, src.job_id, src.invoice_number, src.amount, src.tax_rate, src.tax_amount,
          src.tax_profile_id, coalesce(src.tax_breakdown, '[]'::jsonb), src.tax_location_basis,
          src.organization_location_id, src.status, src.due_date, src.notes, src.payment_terms,
          src.user_id, src.organization_id, now())
  returning * into inv;

  perform public.insert_invoice_items(inv, p_items);

  if coalesce(inv.job_id, 0) > 0 then
    update public.jobs set is_invoiced = true
     where id = inv.job_id and organization_id = inv.organization_id;
  end if;

  if p_change_order_id is not null then
    update public.change_orders set status = 'invoiced', updated_at = now()
     where id = p_change_order_id;
  end if;
  return to_jsonb(inv);
end
$$;
revoke execute on function public.create_invoice(jsonb, jsonb, bigint) from anon;

-- As before, with the references checked under the invoice's lock before anything is written.
create or replace function public.update_invoice(p_invoice_id bigint, p_invoice jsonb,
                                                 p_items jsonb default '[]')
returns jsonb
language plpgsql
as $$
declare
  src public.invoices;
  inv public.invoices;
  was text;
  now_status text;
begin
  select * into inv from public.invoices i where i.id = p_invoice_id for update;
  if not found then
    raise exception 'Invoice % not found.', p_invoice_id using errcode = 'P0002';
  end if;
  was := inv.status;
  src := jsonb_populate_record(null::public.invoices, p_invoice);
  perform public.refuse_foreign_invoice_references(inv.organization_id, src, p_items, inv);
  update public.invoices
     set client_id = src.client_id, job_id = coalesce(src.job_id, job_id), amount = src.amount,
         tax_rate = src.tax_rate, tax_amount = src.tax_amount, tax_profile_id = src.tax_profile_id,
         tax_breakdown = src.tax_breakdown, tax_location_basis = src.tax_location_basis,
         organization_location_id = src.organization_location_id, due_date = src.due_date,
         notes = src.notes, payment_terms = src.payment_terms, updated_at = now()
   where id = p_invoice_id
  returning * into inv;

  delete from public.invoice_items where invoice_id = p_invoice_id;
  perform public.insert_invoice_items(inv, p_items);

  now_status := public.invoice_status_from_balance(inv);
  update public.invoices set status = now_status where id = p_invoice_id returning * into inv;

  if coalesce(inv.job_id, 0) > 0 then
    update public.jobs set is_invoiced = true
     where id = inv.job_id and organization_id = inv.organization_id;
  end if;
  return jsonb_build_object('invoice', to_jsonb(inv), 'status_before', was,
                            'status_after', now_status);
end
$$;
revoke execute on function public.update_invoice(bigint, jsonb, jsonb) from anon;
