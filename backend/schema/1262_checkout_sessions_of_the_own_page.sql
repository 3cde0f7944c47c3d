-- Card checkouts taken on the server's own checkout page, where no outside payment provider is
-- configured. A session is kept from its opening until it is paid or cancelled, once: paying it
-- records the payment as the provider's confirmation would, with the invoice's new status.
create table app_private.checkout_sessions (
  session_id text primary key,
  organization_id uuid not null references public.organizations (id) on delete cascade,
  invoice_id bigint not null references public.invoices (id) on delete cascade,
  invoice_number text,
  amount numeric not null check (amount > 0),
  success_url text not null,
  cancel_url text not null,
  created_at timestamptz not null default now(),
  outcome text check (outcome in ('paid', 'cancelled')),
  finished_at timestamptz
);
create index on app_private.checkout_sessions (invoice_id);
revoke all on app_private.checkout_sessions from public, anon, authenticated;

-- Pays (p_pay) or cancels an open session; answers {url} to send the customer to, or null when
-- the session is unknown or already finished. Two presses at once: the second waits for the
-- first and then finds the session finished.
create function app_private.finish_checkout_session(p_session text, p_pay boolean)
returns jsonb
language plpgsql
as $$
declare
  s app_private.checkout_sessions;
begin
  select * into s from app_private.checkout_sessions where session_id = p_session for update;
  if not found or s.outcome is not null then
    return null;
  end if;
  if p_pay then
    perform public.record_payment(jsonb_build_object(
      'invoice_id', s.invoice_id, 'organization_id', s.organization_id, 'amount', s.amount,
      'payment_date', now(), 'method', 'Stripe', 'stripe_checkout_session_id', s.session_id));
  end if;
  update app_private.checkout_sessions
     set outcome = case when p_pay then 'paid' else 'cancelled' end, finished_at = now()
   where session_id = p_session;
  return jsonb_build_object('url', case when p_pay then s.success_url else s.cancel_url end);
end
$$;
revoke all on function app_private.finish_checkout_session(text, boolean) from public;
