-- What the client portal shows a customer and what the customer's answers are kept in: the
-- chosen add-ons and package of a quote, job photos the customer may see, agreement signatures,
-- and the one call that loads a portal page.

alter table public.estimate_items
  add column if not exists is_selected boolean not null default true;
alter table public.estimates
  add column if not exists selected_tier text
    constraint estimates_selected_tier_check check (selected_tier in ('good', 'better', 'best'));

alter table public.service_agreements
  add column if not exists signature_data text;

-- A white-label organization's portal names no product.
alter table public.organizations
  add column if not exists portal_white_label boolean not null default false;

alter table public.job_images
  add column if not exists job_id bigint references public.jobs (id) on delete cascade,
  add column if not exists file_url text,
  add column if not exists file_name text,
  add column if not exists caption text,
  add column if not exists uploaded_at timestamptz not null default now();
create index if not exists job_images_job_uploaded_idx
  on public.job_images (job_id, uploaded_at desc);
select app_private.keep_reference_in_organization('public.job_images', 'job_id');

create index if not exists job_tasks_job_idx on public.job_tasks (organization_id, local_job_id);
create index if not exists invoices_client_id_idx on public.invoices (client_id);
create index if not exists jobs_client_id_idx on public.jobs (client_id);

-- A portal refusal as the page reads it.
create or replace function app_private.portal_refusal(p_error text) returns jsonb
language sql immutable set search_path = ''
as $$
  select jsonb_build_object('ok', false, 'error', p_error)
$$;

-- A stored status as the portal compares it: trimmed, lower case, '' when none.
create or replace function app_private.portal_status(p_status text) returns text
language sql immutable set search_path = ''
as $$
  select lower(btrim(coalesce(p_status, '')))
$$;

-- What the customer sees: no drafts, no voided or cancelled invoices (nothing to pay), no
-- cancelled jobs, and not the jobs that only hold a quote's photos until it is accepted.
create or replace function app_private.portal_shows_invoice(p_status text) returns boolean
language sql immutable set search_path = ''
as $$
  select app_private.portal_status(p_status) not in ('draft', 'void', 'cancelled', 'canceled')
$$;
create or replace function app_private.portal_shows_estimate(p_status text) returns boolean
language sql immutable set search_path = ''
as $$
  select app_private.portal_status(p_status) not in ('', 'draft')
$$;
create or replace function app_private.portal_shows_job(p_status text) returns boolean
language sql immutable set search_path = ''
as $$
  select app_private.portal_status(p_status) not in ('estimate', 'quote', 'cancelled', 'canceled')
$$;

-- The token's organization and client for the procedures the page calls directly, which answer
-- a refused token like any other refusal: then `refusal` is set and the ids are null.
create or replace function app_private.portal_client(p_token text, out organization_id uuid,
                                                     out client_id bigint, out refusal jsonb)
language plpgsql stable set search_path = ''
as $$
begin
  select c.organization_id, c.client_id into organization_id, client_id
    from app_private.portal_token_client(p_token) c;
exception when sqlstate '28000' then
  refusal := app_private.portal_refusal(sqlerrm);
end
$$;

-- How far a job has come, from its checklist steps: {percent, phase, tasks_total, tasks_done}.
-- Finished work is 100 %; otherwise the share of steps done, rounded down.
create or replace function app_private.portal_job_progress(j public.jobs) returns jsonb
language sql stable set search_path = ''
as $$
  with steps as (
    select count(*)::integer as total, (count(*) filter (where t.is_done))::integer as done
      from public.job_tasks t
     where t.organization_id = j.organization_id and t.local_job_id = j.job_id),
  state as (
    select s.total, s.done,
           j.completion_signed_at is not null as signed,
           app_private.portal_status(j.status) in ('complete', 'completed') as finished,
           app_private.portal_status(j.status) in ('in_progress', 'in progress', 'in-progress',
                                                      'started', 'active') as started
      from steps s)
  select jsonb_build_object(
           'percent', case when signed or finished then 100
                           when total > 0 then (done * 100) / total
                           else 0 end,
           'phase', case when signed then 'Signed off'
                         when finished then 'Complete'
                         when started or done > 0 then 'In progress'
                         else 'Scheduled' end,
           'tasks_total', total,
           'tasks_done', done)
    from state
$$;

-- The job's photos that have a file, newest first.
create or replace function app_private.portal_job_photos(j public.jobs) returns jsonb
language sql stable set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object('id', p.id, 'file_url', p.file_url,
                                               'file_name', p.file_name, 'caption', p.caption,
                                               'uploaded_at', p.uploaded_at)
                            order by p.uploaded_at desc, p.id desc), '[]'::jsonb)
    from public.job_images p
   where p.job_id = j.id and p.organization_id = j.organization_id
     and nullif(btrim(p.file_url), '') is not null
$$;

-- Everything a portal page shows, for its token alone. Lists are newest first (created_at, then
-- id); the notes meant for staff only are left out.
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
      select jsonb_agg(to_jsonb(e) - 'dispatcher_notes' order by e.created_at desc nulls last, e.id desc)
        from public.estimates e
       where e.organization_id = who.organization_id and e.client_id = who.client_id
         and app_private.portal_shows_estimate(e.status)), '[]'::jsonb),
    'jobs', coalesce((
      select jsonb_agg((to_jsonb(j) - 'dispatcher_notes')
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
