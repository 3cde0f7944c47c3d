-- Change orders: who asked and who approved, one number per job, and the status steps. A member
-- may create and submit one; only owners and admins approve or decline; an approved one becomes
-- "invoiced" only together with its invoice (create_invoice below).
alter table public.change_orders
  add column if not exists user_id uuid,
  add column if not exists requested_by uuid,
  add column if not exists approved_by uuid;

alter table public.change_orders
  add constraint change_orders_job_id_change_number_key unique (job_id, change_number);

-- Requests of signed-in users only; the server's own maintenance is not held to the steps.
create or replace function app_private.change_order_status_rules() returns trigger
language plpgsql
as $$
declare
  was text;
begin
  if auth.uid() is null then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if coalesce(new.status, 'draft') <> 'draft' then
      raise exception 'A new change order starts as a draft.' using errcode = '42501';
    end if;
    return new;
  end if;
  if new.status is not distinct from old.status then
    return new;
  end if;
  if new.status in ('approved', 'declined')
     and not public.has_org_role(new.organization_id, array['owner', 'admin']) then
    raise exception 'Only owners and admins can approve or decline change orders.'
      using errcode = '42501';
  end if;
  was := coalesce(old.status, 'draft');
  if not ((was = 'draft' and new.status = 'pending_approval')
          or (was = 'pending_approval' and new.status in ('approved', 'declined'))
          or (was = 'approved' and new.status = 'invoiced')) then
    raise exception 'Change order cannot move from "%" to "%".', was, new.status
      using errcode = '23514';
  end if;
  if new.status = 'approved' then
    new.approved_by := auth.uid();
  end if;
  return new;
end
$$;

create trigger change_orders_status_rules before insert or update on public.change_orders
  for each row execute function app_private.change_order_status_rules();

-- Invoice numbers are unique within an organization: a number made twice is refused and made
-- again by the client.
alter table public.invoices
  add column if not exists user_id uuid,
  alter column created_at set default now();
alter table public.invoices
  add constraint invoices_organization_id_invoice_number_key unique (organization_id, invoice_number);
alter table public.invoices
  add constraint invoices_status_check check (status in
    ('draft', 'sent', 'partial', 'paid', 'overdue', 'void', 'cancelled', 'canceled', 'pending'));
alter table public.invoice_items
  add column if not exists service_item_id bigint;

-- One invoice with its items, the linked job flagged invoiced and, when a change order is billed,
-- that change order marked "invoiced": all of it or nothing. The change order is locked first, so
-- two calls at once cannot bill it twice. Runs as the caller: row-level security keeps every row
-- in the caller's organization.
create or replace function public.create_invoice(p_invoice jsonb, p_items jsonb default '[]',
                                                 p_change_order_id bigint default null)
returns jsonb
language plpgsql
as $$
declare
  co public.change_orders;
  inv public.invoices;
  src public.invoices;
  item jsonb;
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
  insert into public.invoices (client_id, job_id, invoice_number, amount, tax_rate, tax_amount,
                               tax_profile_id, tax_breakdown, tax_location_basis,
                               organization_location_id, status, due_date, notes, payment_terms,
                               user_id, organization_id, created_at)
  values (src.client_id, src.job_id, src.invoice_number, src.amount, src.tax_rate, src.tax_amount,
          src.tax_profile_id, coalesce(src.tax_breakdown, '[]'::jsonb), src.tax_location_basis,
          src.organization_location_id, src.status, src.due_date, src.notes, src.payment_terms,
          src.user_id, src.organization_id, now())
  returning * into inv;

  for item in select value from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) loop
    insert into public.invoice_items (organization_id, invoice_id, description, quantity,
                                      unit_price, list_price, discount_percent, service_item_id,
                                      part_id, unit)
    values (inv.organization_id, inv.id, item ->> 'description',
            (item ->> 'quantity')::double precision, (item ->> 'unit_price')::double precision,
            (item ->> 'list_price')::double precision,
            (item ->> 'discount_percent')::double precision,
            (item ->> 'service_item_id')::bigint, (item ->> 'part_id')::bigint, item ->> 'unit');
  end loop;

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
