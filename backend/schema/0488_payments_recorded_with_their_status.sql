-- A payment is recorded together with the status its money gives the invoice, under the
-- invoice's lock: a failure leaves neither, so a payment the caller was told failed is not
-- recorded, and two payments at once each count the other. Answers {payment, status_before,
-- status_after}.
create or replace function public.record_payment(p_payment jsonb)
returns jsonb
language plpgsql
as $$
declare
  src public.payments;
  inv public.invoices;
  pay public.payments;
  was text;
  now_status text;
begin
  src := jsonb_populate_record(null::public.payments, p_payment);
  select * into inv from public.invoices i where i.id = src.invoice_id for update;
  if not found then
    raise exception 'Invoice not found.' using errcode = 'P0002';
  end if;
  was := inv.status;
  insert into public.payments (invoice_id, amount, payment_date, method, notes,
                               stripe_checkout_session_id, user_id, organization_id)
  values (src.invoice_id, src.amount, src.payment_date, src.method, src.notes,
          src.stripe_checkout_session_id, src.user_id, src.organization_id)
  returning * into pay;
  now_status := public.invoice_status_from_balance(inv);
  update public.invoices set status = now_status, updated_at = now() where id = inv.id;
  return jsonb_build_object('payment', to_jsonb(pay), 'status_before', was,
                            'status_after', now_status);
end
$$;
revoke execute on function public.record_payment(jsonb) from anon;
