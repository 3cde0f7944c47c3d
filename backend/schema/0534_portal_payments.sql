-- Money in the portal: the customer's payment history ("portal-data" list_payments) and the
-- check behind a card checkout of an invoice ("stripe-portal-checkout").

-- The client's invoice with that id if the portal shows it, or null.
create or replace function app_private.portal_invoice(p_organization_id uuid, p_client_id bigint,
                                                      p_invoice_id bigint)
returns public.invoices
language sql stable set search_path = ''
as $$
  select i.* from public.invoices i
   where i.id = p_invoice_id and i.organization_id = p_organization_id
     and i.client_id = p_client_id
     and app_private.portal_shows_invoice(i.status)
$$;

-- Money received on the client's invoices, latest first; legacy write-offs are not payments.
create or replace function app_private.portal_data_list_payments(p_token text, p_body jsonb)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  who record := app_private.portal_token_client(p_token);
begin
  return (
    with paid as (
      select p.id, p.invoice_id, i.invoice_number, p.amount, p.method, p.payment_date,
             p.created_at
        from public.payments p
        join public.invoices i on i.id = p.invoice_id
       where i.organization_id = who.organization_id and i.client_id = who.client_id
         and p.organization_id = who.organization_id
         and app_private.portal_shows_invoice(i.status)
         and lower(btrim(p.method, E' \t\r\n')) is distinct from 'write off')
    select jsonb_build_object(
             'ok', true,
             'payments', coalesce(jsonb_agg(to_jsonb(paid) order by paid.payment_date desc nulls last,
                                                                    paid.created_at desc, paid.id desc),
                                  '[]'::jsonb),
             'total_paid', coalesce(sum(paid.amount::numeric), 0)::double precision)
      from paid);
end
$$;
revoke all on function app_private.portal_data_list_payments(text, jsonb) from public;

-- Whether the token's client may pay that invoice by card now, and how much: the whole balance,
-- or p_amount from 1.00 up to the balance (half a cent over it is allowed for rounding), charged
-- in cents and never above the balance. {ok, amount, balance, invoice_number, organization_id,
-- client_id} or the refusal. A refused token raises.
create or replace function app_private.portal_checkout_invoice(p_token text, p_invoice_id bigint,
                                                               p_amount numeric)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  who record := app_private.portal_token_client(p_token);
  inv public.invoices := app_private.portal_invoice(who.organization_id, who.client_id,
                                                    p_invoice_id);
  owed numeric;
begin
  if inv.id is null then
    return app_private.portal_refusal('This invoice was not found.');
  end if;
  owed := (public.invoice_balance(inv)).balance;
  if owed <= 0 then
    return app_private.portal_refusal('This invoice has nothing left to pay.');
  end if;
  if p_amount is not null and p_amount < 1 then
    return app_private.portal_refusal('The amount must be at least $1.00.');
  end if;
  if p_amount is not null and p_amount > owed + 0.005 then
    return app_private.portal_refusal('The amount is more than the balance owing.');
  end if;
  return jsonb_build_object('ok', true,
                            'amount', least(round(coalesce(p_amount, owed), 2), owed),
                            'balance', owed, 'invoice_number', inv.invoice_number,
                            'organization_id', who.organization_id, 'client_id', who.client_id);
end
$$;
revoke all on function app_private.portal_checkout_invoice(text, bigint, numeric) from public;
