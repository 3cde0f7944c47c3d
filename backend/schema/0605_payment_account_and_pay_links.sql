-- The organization's card-payment account and invoice pay links. The payment provider is out of
-- reach: its connected accounts are stood in for by app_private.stripe_stand_in_accounts, whose
-- flags the provider would report (tests set them here).

-- A token names one invoice. The app hands out a stored token without the white space around it,
-- so that is the form kept unique and looked up.
create unique index if not exists invoices_stripe_pay_token_key
  on public.invoices ((btrim(stripe_pay_token, E' \t\r\n\f\x0b')))
  where btrim(stripe_pay_token, E' \t\r\n\f\x0b') <> '';

create table if not exists app_private.stripe_stand_in_accounts (
  account_id text primary key,
  organization_id uuid not null unique references public.organizations (id) on delete cascade,
  charges_enabled boolean not null default false,
  details_submitted boolean not null default false,
  -- When set, the provider refuses to report the account and answers this text.
  status_error text,
  created_at timestamptz not null default now()
);
revoke all on app_private.stripe_stand_in_accounts from public, anon, authenticated;

-- What a card payment of the invoice needs: {invoice_id, organization_id, invoice_number,
-- client_id, balance, closed, ready}: closed for a void or cancelled invoice, ready when its
-- organization's account takes cards; null when the organization holds no such invoice.
create or replace function app_private.invoice_payment_facts(p_organization_id uuid,
                                                             p_invoice_id bigint)
returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object(
           'invoice_id', i.id, 'organization_id', i.organization_id,
           'invoice_number', i.invoice_number, 'client_id', i.client_id,
           'balance', (public.invoice_balance(i)).balance,
           'closed', lower(coalesce(i.status, '')) in ('void', 'cancelled', 'canceled'),
           'ready', o.stripe_connect_account_id is not null
                    and coalesce(o.stripe_connect_charges_enabled, false)
                    and coalesce(o.stripe_connect_onboarding_complete, false))
    from public.invoices i
    join public.organizations o on o.id = i.organization_id
   where i.id = p_invoice_id and i.organization_id = p_organization_id
$$;
revoke all on function app_private.invoice_payment_facts(uuid, bigint) from public;

-- The same for the invoice a pay token names; null for an unknown or empty token.
create or replace function app_private.invoice_for_pay_token(p_token text)
returns jsonb
language sql stable set search_path = ''
as $$
  select app_private.invoice_payment_facts(i.organization_id, i.id)
    from public.invoices i
   where p_token is not null and p_token <> ''
     and btrim(i.stripe_pay_token, E' \t\r\n\f\x0b') = p_token
$$;
revoke all on function app_private.invoice_for_pay_token(text) from public;
