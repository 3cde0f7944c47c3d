-- A draw of a house is billed by one invoice at most: the invoice carries its draw, written in the
-- same insert, and a second invoice of the same draw is refused by the unique key, so two presses
-- (or a retry after a lost answer) cannot bill the homeowner twice.
alter table public.invoices add column house_draw_id uuid
  references public.house_draws (id) on delete set null;
create unique index invoices_house_draw_id_key on public.invoices (house_draw_id)
  where house_draw_id is not null;
select app_private.keep_reference_in_organization('public.invoices', 'house_draw_id');

create or replace function public.create_invoice(p_invoice jsonb, p_items jsonb default '[]',
                                      p_change_order_id bigint default null,
                                      p_addon_request_id bigint default null)
returns jsonb
language plpgsql
as $$
declare
  co public.change_orders;
  req public.job_addon_requests;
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

  if p_addon_request_id is not null then
    select * into req from public.job_addon_requests r where r.id = p_addon_request_id for update;
    if not found or req.organization_id is distinct from src.organization_id then
      raise exception 'That request no longer exists.' using errcode = 'P0002';
    end if;
    if req.status is distinct from 'approved' then
      raise exception 'The customer has not approved this yet.' using errcode = 'P0001';
    end if;
    if coalesce(req.price, 0) <= 0 then
      raise exception 'There is no amount to bill.' using errcode = 'P0001';
    end if;
    if req.client_id is distinct from src.client_id then
      raise exception 'That request is another customer''s.' using errcode = 'P0001';
    end if;
  end if;

  perform public.refuse_foreign_invoice_references(src.organization_id, src, p_items);
  insert into public.invoices (client_id, job_id, invoice_number, amount, tax_rate, tax_amount,
                               tax_profile_id, tax_breakdown, tax_location_basis,
                               organization_location_id, status, due_date, notes, payment_terms,
                               user_id, organization_id, house_draw_id, created_at)
  values (src.client_id, src.job_id, src.invoice_number, src.amount, src.tax_rate, src.tax_amount,
          src.tax_profile_id, coalesce(src.tax_breakdown, '[]'::jsonb), src.tax_location_basis,
          src.organization_location_id, src.status, src.due_date, src.notes, src.payment_terms,
          src.user_id, src.organization_id, src.house_draw_id, now())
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
  if p_addon_request_id is not null then
    update public.job_addon_requests
       set status = 'invoiced', invoice_id = inv.id, updated_at = now()
     where id = p_addon_request_id;
  end if;
  return to_jsonb(inv);
end
$$;
