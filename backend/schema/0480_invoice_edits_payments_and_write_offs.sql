-- Invoice edits and write-offs, each in one transaction; who recorded a payment and which
-- checkout paid it; lines kept in the order they were entered.
alter table public.payments
  add column if not exists stripe_checkout_session_id text,
  add column if not exists user_id uuid;
create index if not exists payments_invoice_id_idx on public.payments (invoice_id);
create index if not exists invoice_items_invoice_id_idx on public.invoice_items (invoice_id);

-- Lines are read by sort_order; rows written before it existed (null) come first, by id, which is
-- the order they were entered in.
alter table public.invoice_items add column if not exists sort_order integer;
update public.invoice_items i set sort_order = n.pos
  from (select id, (row_number() over (partition by invoice_id order by id) - 1)::integer as pos
          from public.invoice_items) n
 where n.id = i.id and i.sort_order is null;

-- Inserts p_items as lines of the invoice, numbered from p_first in the order given.
create or replace function public.insert_invoice_items(inv public.invoices, p_items jsonb,
                                                           p_first integer default 0)
returns void
language sql
as $$
  insert into public.invoice_items (organization_id, invoice_id, description, quantity, unit_price,
                                    list_price, discount_percent, service_item_id, part_id, unit,
                                    sort_order)
  select inv.organization_id, inv.id, e.value ->> 'description',
         (e.value ->> 'quantity')::double precision, (e.value ->> 'unit_price')::double precision,
         (e.value ->> 'list_price')::double precision,
         (e.value ->> 'discount_percent')::double precision,
         (e.value ->> 'service_item_id')::bigint, (e.value ->> 'part_id')::bigint,
         e.value ->> 'unit', (p_first + e.n - 1)::integer
    from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) with ordinality as e(value, n)
   order by e.n
$$;
revoke execute on function public.insert_invoice_items(public.invoices, jsonb, integer) from anon;

-- What was received and what legacy write-off payments ("write off" in any case) took off, and
-- the balance left in cents: never below zero, halves away from zero.
create or replace function public.invoice_balance(inv public.invoices, out paid numeric,
                                                       out balance numeric)
language sql stable
as $$
  with sums as (
    select coalesce(sum(p.amount::numeric) filter (
                      where lower(btrim(p.method, E' \t\r\n')) is distinct from 'write off'), 0)
             as paid,
           coalesce(sum(p.amount::numeric) filter (
                      where lower(btrim(p.method, E' \t\r\n')) = 'write off'), 0) as written_off
      from public.payments p
     where p.invoice_id = inv.id)
  select s.paid,
         greatest(round((coalesce(inv.amount::numeric, 0) - s.paid - s.written_off) * 100) / 100, 0)
    from sums s
$$;
revoke execute on function public.invoice_balance(public.invoices) from anon;

-- The status an invoice's money gives it: nothing owed is paid, something received is partial,
-- otherwise the stored status stays (none counts as sent).
create or replace function public.invoice_status_from_balance(inv public.invoices)
returns text
language sql stable
as $$
  select case when b.balance <= 0 then 'paid'
              when b.paid > 0 then 'partial'
              else coalesce(inv.status, 'sent') end
    from public.invoice_balance(inv) b
$$;
revoke execute on function public.invoice_status_from_balance(public.invoices) from anon;

-- New invoices number their lines.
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

-- Stores the edited invoice with exactly the lines given, in their order, and the status its
-- money now gives it; a job already linked stays linked when none is given, and is flagged
-- invoiced. All of it or nothing, under the invoice's lock. Answers {invoice, status_before,
-- status_after}.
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

-- Writes off part of what an invoice still owes, checked against the balance of the locked row:
-- an invoice without lines first gets one line of its subtotal (its notes, else "Services") so
-- the lines keep adding up, then the negative line "Write-off: <reason>" of the amount in cents;
-- the invoice's amount is lowered by that same figure, so lines and amount agree to the cent, and
-- the status follows the money. All of it or nothing. Answers {invoice,
-- status_before, status_after}.
create or replace function public.write_off_invoice(p_invoice_id bigint, p_amount numeric,
                                                    p_reason text default null)
returns jsonb
language plpgsql
as $$
declare
  inv public.invoices;
  was text;
  now_status text;
  left_owing numeric;
  subtotal numeric;
  next_line integer;
begin
  select * into inv from public.invoices i where i.id = p_invoice_id for update;
  if not found then
    raise exception 'Invoice not found.' using errcode = 'P0002';
  end if;
  was := inv.status;
  left_owing := (public.invoice_balance(inv)).balance;
  if p_amount is null or p_amount <= 0 then
    raise exception 'Write-off amount must be positive.' using errcode = '22023';
  end if;
  if p_amount > left_owing + 0.01 then
    raise exception 'Write-off ($%) exceeds remaining balance ($%).',
      to_char(round(p_amount, 2), 'FM999999999999990.00'),
      to_char(left_owing, 'FM999999999999990.00') using errcode = '22023';
  end if;

  select coalesce(max(sort_order), -1) + 1 into next_line
    from public.invoice_items where invoice_id = p_invoice_id;
  subtotal := case when coalesce(inv.tax_amount, 0) > 0
                   then coalesce(inv.amount::numeric, 0) - inv.tax_amount::numeric
                   else coalesce(inv.amount::numeric, 0) end;
  if not exists (select 1 from public.invoice_items where invoice_id = p_invoice_id)
     and subtotal > 0 then
    perform public.insert_invoice_items(inv, jsonb_build_array(jsonb_build_object(
      'description', coalesce(nullif(btrim(inv.notes), ''), 'Services'), 'quantity', 1,
      'unit_price', subtotal, 'unit', 'ea')), next_line);
    next_line := next_line + 1;
  end if;
  perform public.insert_invoice_items(inv, jsonb_build_array(jsonb_build_object(
    'description', 'Write-off: ' || coalesce(nullif(btrim(p_reason), ''), 'Written off'),
    'quantity', 1, 'unit_price', -round(p_amount, 2), 'unit', 'ea')), next_line);

  update public.invoices
     set amount = greatest(coalesce(amount::numeric, 0) - round(p_amount, 2), 0),
         updated_at = now()
   where id = p_invoice_id
  returning * into inv;
  now_status := public.invoice_status_from_balance(inv);
  update public.invoices set status = now_status where id = p_invoice_id returning * into inv;
  return jsonb_build_object('invoice', to_jsonb(inv), 'status_before', was,
                            'status_after', now_status);
end
$$;
revoke execute on function public.write_off_invoice(bigint, numeric, text) from anon;
