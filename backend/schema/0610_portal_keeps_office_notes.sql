-- The page shows the customer their records without what the office keeps for itself: the crew's
-- job notes (older rows hold them in "notes" rather than "dispatcher_notes") and a quote's odds of
-- being won.
create or replace function app_private.portal_estimate_json(e public.estimates) returns jsonb
language sql stable set search_path = ''
as $$
  select to_jsonb(e) - array['dispatcher_notes', 'win_percent']
$$;

create or replace function app_private.portal_job_json(j public.jobs) returns jsonb
language sql stable set search_path = ''
as $$
  select to_jsonb(j) - array['dispatcher_notes', 'notes']
$$;

create or replace function app_private.portal_quote_answer(e public.estimates) returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object(
    'ok', true,
    'estimate', app_private.portal_estimate_json(e),
    'items', coalesce((select jsonb_agg((to_jsonb(i) - 'ordinality') || jsonb_build_object(
                                          'line_total', i.line_total::double precision)
                                        order by i.ordinality)
                         from app_private.portal_quote_items(e) with ordinality i), '[]'::jsonb),
    'totals', app_private.portal_quote_totals(e))
$$;

create or replace function public.resolve_client_portal(p_access_token text)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  who record := app_private.portal_client(p_access_token);
  session jsonb;
begin
  if who.refusal is not null then
    return who.refusal;
  end if;

  select jsonb_build_object(
           'client', coalesce((select to_jsonb(c) - array['notes', 'qbo_customer_id']
                                 from public.clients c
                                where c.id = who.client_id
                                  and c.organization_id = who.organization_id), '{}'::jsonb),
           'organization_name', o.name,
           'payment_link_url', nullif(btrim(o.payment_link_url), ''),
           'portal_white_label', coalesce(o.portal_white_label, false),
           'token_id', (select t.id::text from public.client_portal_tokens t
                         where t.access_token = p_access_token),
           'organization_id', o.id::text,
           'client_id', who.client_id)
    into session
    from public.organizations o
   where o.id = who.organization_id;

  return jsonb_build_object(
    'ok', true,
    'session', session,
    'invoices', coalesce((
      select jsonb_agg(to_jsonb(i) || jsonb_build_object(
                         'balance', (public.invoice_balance(i)).balance::double precision)
                       order by i.created_at desc nulls last, i.id desc)
        from public.invoices i
       where i.organization_id = who.organization_id and i.client_id = who.client_id
         and app_private.portal_shows_invoice(i.status)), '[]'::jsonb),
    'estimates', coalesce((
      select jsonb_agg(app_private.portal_estimate_json(e)
                       order by e.created_at desc nulls last, e.id desc)
        from public.estimates e
       where e.organization_id = who.organization_id and e.client_id = who.client_id
         and app_private.portal_shows_estimate(e.status)), '[]'::jsonb),
    'jobs', coalesce((
      select jsonb_agg(app_private.portal_job_json(j)
                       || jsonb_build_object('progress', app_private.portal_job_progress(j),
                                             'photos', app_private.portal_job_photos(j))
                       order by j.created_at desc nulls last, j.id desc)
        from public.jobs j
       where j.organization_id = who.organization_id and j.client_id = who.client_id
         and app_private.portal_shows_job(j.status)), '[]'::jsonb),
    'agreements_pending', coalesce((
      select jsonb_agg(to_jsonb(a) order by a.created_at desc, a.id desc)
        from public.service_agreements a
       where a.organization_id = who.organization_id and a.client_id = who.client_id
         and app_private.portal_status(a.status) = 'sent' and a.signed_at is null),
      '[]'::jsonb));
end
$$;
revoke all on function public.resolve_client_portal(text) from public;
grant execute on function public.resolve_client_portal(text) to anon, authenticated, service_role;
