-- A call is billed once. The calls are locked before the invoice is made, and every one must be
-- of the invoice's organization and not billed yet: a retry, a double tap or a second device
-- billing the same calls is refused, and the refusal takes the new invoice with it.
create or replace function public.bill_call_logs(p_invoice jsonb, p_items jsonb,
                                                 p_call_log_ids jsonb)
returns jsonb
language plpgsql
as $$
declare
  inv jsonb;
  wanted bigint[];
  billable_count integer;
begin
  select coalesce(array_agg(distinct value::bigint), '{}') into wanted
    from jsonb_array_elements_text(coalesce(p_call_log_ids, '[]'::jsonb));
  perform 1 from public.call_logs where id = any(wanted) order by id for update;
  inv := public.create_invoice(p_invoice, p_items, null);
  select count(*) into billable_count
    from public.call_logs
   where id = any(wanted)
     and organization_id = (inv ->> 'organization_id')::uuid
     and not billed;
  if billable_count <> cardinality(wanted) then
    raise exception 'These calls are already billed or were not found.' using errcode = 'P0001';
  end if;
  update public.call_logs
     set invoice_id = (inv ->> 'id')::bigint, billed = true, updated_at = now()
   where id = any(wanted);
  return inv;
end
$$;
revoke execute on function public.bill_call_logs(jsonb, jsonb, jsonb) from anon;

-- A deleted invoice gives its calls back, to be billed again.
create or replace function app_private.call_logs_unbill() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  update public.call_logs set billed = false, invoice_id = null, updated_at = now()
   where invoice_id = old.id;
  return old;
end
$$;
create trigger invoices_unbill_call_logs before delete on public.invoices
  for each row execute function app_private.call_logs_unbill();
