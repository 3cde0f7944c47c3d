-- E-mail campaigns: what the composer writes beside the message, each recipient's delivery and
-- unsubscribe token, and the audience a campaign's filter selects.

alter table public.marketing_campaigns
  add column if not exists body_html text,
  add column if not exists template_key text,
  add column if not exists service_id bigint references public.services (id) on delete set null,
  add column if not exists created_by uuid default auth.uid();
select app_private.keep_reference_in_organization('public.marketing_campaigns', 'service_id');

alter table public.marketing_campaign_recipients
  add column if not exists status text,
  add column if not exists email text,
  -- 128 random bits: the unsubscribe link is the only thing a recipient holds.
  add column if not exists unsubscribe_token text not null
    default encode(public.gen_random_bytes(16), 'hex'),
  add column if not exists unsubscribed_at timestamptz;
create unique index marketing_campaign_recipients_token_key
  on public.marketing_campaign_recipients (unsubscribe_token);
create index marketing_campaign_recipients_campaign_idx
  on public.marketing_campaign_recipients (campaign_id, status);
create index if not exists jobs_organization_client_idx on public.jobs (organization_id, client_id);

-- The filter's whole number under key, held to 0..100000 days; none when absent or no number.
create or replace function marketing_engine.filter_days(p_filter jsonb, p_key text)
returns integer language sql immutable
as $$
  select case when jsonb_typeof(p_filter -> p_key) = 'number'
              then least(greatest(floor((p_filter ->> p_key)::numeric), 0), 100000)::integer end
$$;

-- The filter's id list under key; elements that are no whole number are left out.
create or replace function marketing_engine.filter_ids(p_filter jsonb, p_key text)
returns bigint[] language sql immutable
as $$
  select coalesce(array_agg(btrim(e)::bigint), '{}')
    from jsonb_array_elements_text(case when jsonb_typeof(p_filter -> p_key) = 'array'
                                        then p_filter -> p_key else '[]'::jsonb end) e
   where btrim(e) ~ '^[0-9]{1,18}$'
$$;

-- The filter's text under key, trimmed and lower-cased; none when absent or blank.
create or replace function marketing_engine.filter_text(p_filter jsonb, p_key text)
returns text language sql immutable
as $$
  select nullif(lower(btrim(case when jsonb_typeof(p_filter -> p_key) = 'string'
                                 then p_filter ->> p_key end)), '')
$$;
grant execute on function marketing_engine.filter_days(jsonb, text),
  marketing_engine.filter_ids(jsonb, text), marketing_engine.filter_text(jsonb, text)
  to authenticated, service_role;

-- The organization's clients a campaign filter selects. Cancelled jobs are no visit; a client is
-- "on" a service with two or more jobs of it, the last within 400 days (as service_uptake
-- counts). Clients who opted out of marketing e-mail and deleted clients are always left out;
-- city and state compare as text, ignoring case and surrounding blanks.
create or replace function marketing_engine.audience(p_organization_id uuid, p_filter jsonb)
returns table (client_id bigint, company_name text, first_name text, last_name text, email text)
language sql stable
as $$
  with f as (
    select marketing_engine.filter_days(p_filter, 'min_days_since_job') as min_days,
           marketing_engine.filter_days(p_filter, 'max_days_since_job') as max_days,
           marketing_engine.filter_text(p_filter, 'city') as city,
           marketing_engine.filter_text(p_filter, 'state') as state,
           coalesce(case when jsonb_typeof(p_filter -> 'require_email') = 'boolean'
                         then (p_filter ->> 'require_email')::boolean end, true) as require_email,
           marketing_engine.filter_ids(p_filter, 'subscribed_service_ids') as subscribed,
           marketing_engine.filter_ids(p_filter, 'has_service_ids') as has,
           marketing_engine.filter_ids(p_filter, 'not_service_ids') as not_on,
           marketing_engine.filter_ids(p_filter, 'client_ids') as picked,
           marketing_engine.filter_ids(p_filter, 'exclude_client_ids') as excluded
  ),
  -- Each client's last visit, read in one pass over the organization's jobs.
  last_visit as (
    select j.client_id, max(coalesce(j.scheduled_date, j.created_at)) as at
      from public.jobs j
     where j.organization_id = p_organization_id and j.client_id is not null
       and coalesce(lower(j.status), '') not in ('cancelled', 'canceled')
     group by j.client_id
  ),
  -- Service use is looked up per client, and only when a service list is given.
  service_use as not materialized (
    select j.client_id, j.service_id, count(*) as jobs,
           max(coalesce(j.scheduled_date, j.created_at)) as last_at
      from public.jobs j
     where j.organization_id = p_organization_id and j.service_id is not null
       and coalesce(lower(j.status), '') not in ('cancelled', 'canceled')
     group by j.client_id, j.service_id
  )
  select c.id, c.company_name, c.first_name, c.last_name, c.email
    from public.clients c
    cross join f
    left join last_visit lv on lv.client_id = c.id
   where c.organization_id = p_organization_id
     and not coalesce(c.marketing_email_opt_out, false)
     and coalesce(btrim(c.deleted_at), '') = ''
     and (not f.require_email or coalesce(btrim(c.email), '') <> '')
     and (f.min_days is null or lv.at <= now() - make_interval(days => f.min_days))
     and (f.max_days is null or lv.at >= now() - make_interval(days => f.max_days))
     and (f.city is null or lower(btrim(c.city)) = f.city)
     and (f.state is null or lower(btrim(c.state)) = f.state)
     and (cardinality(f.picked) = 0 or c.id = any (f.picked))
     and not (c.id = any (f.excluded))
     and (cardinality(f.has) = 0 or exists (
           select 1 from service_use u where u.client_id = c.id and u.service_id = any (f.has)))
     and (cardinality(f.subscribed) = 0 or exists (
           select 1 from service_use u where u.client_id = c.id and u.service_id = any (f.subscribed)
              and u.jobs >= 2 and u.last_at >= now() - interval '400 days'))
     and (cardinality(f.not_on) = 0 or not exists (
           select 1 from service_use u where u.client_id = c.id and u.service_id = any (f.not_on)
              and u.jobs >= 2 and u.last_at >= now() - interval '400 days'))
$$;
grant execute on function marketing_engine.audience(uuid, jsonb) to authenticated, service_role;

create or replace function public.count_campaign_audience(p_organization_id uuid, p_filter jsonb)
returns bigint language plpgsql stable security invoker set search_path = ''
as $$
begin
  perform marketing_engine.require_member(p_organization_id);
  return (select count(*) from marketing_engine.audience(p_organization_id,
                                                          coalesce(p_filter, '{}'::jsonb)));
end
$$;

create or replace function public.resolve_campaign_audience(p_organization_id uuid,
                                                            p_filter jsonb)
returns jsonb language plpgsql stable security invoker set search_path = ''
as $$
begin
  perform marketing_engine.require_member(p_organization_id);
  return coalesce((
    select jsonb_agg(jsonb_build_object('client_id', a.client_id, 'company_name', a.company_name,
                                        'first_name', a.first_name, 'last_name', a.last_name,
                                        'email', a.email) order by a.client_id)
      from marketing_engine.audience(p_organization_id, coalesce(p_filter, '{}'::jsonb)) a),
    '[]'::jsonb);
end
$$;

-- Per sent campaign of the organization, how many of the clients it reached opened a job after
-- the send ({"<campaign id>": count}); campaigns not sent are left out.
create or replace function public.campaign_clients_booked(p_organization_id uuid,
                                                          p_campaign_ids bigint[])
returns jsonb language plpgsql stable security invoker set search_path = ''
as $$
begin
  perform marketing_engine.require_member(p_organization_id);
  return coalesce((
    select jsonb_object_agg(c.id::text, (
             select count(distinct r.client_id)
               from public.marketing_campaign_recipients r
              where r.campaign_id = c.id and r.status = 'sent'
                and exists (select 1 from public.jobs j
                             where j.organization_id = c.organization_id
                               and j.client_id = r.client_id and j.created_at > c.sent_at)))
      from public.marketing_campaigns c
     where c.organization_id = p_organization_id and c.id = any (p_campaign_ids)
       and c.sent_at is not null), '{}'::jsonb);
end
$$;
