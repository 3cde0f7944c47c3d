-- Work the server runs on a clock, and the marketing pass it runs every hour: review requests
-- whose delay is over go out, and automated win-back campaigns reach the clients whose last visit
-- has newly passed the campaign's days. Outside services are out of reach, so texts and mails are
-- recorded in the outbox as the send functions record them.

create table app_private.scheduled_task_runs (
  name text primary key,
  last_run_at timestamptz not null
);

-- The mail service takes an address with something before one "@", a dot after it, and no blank
-- or control character (the send functions' own check).
create or replace function app_private.deliverable_address(p_email text) returns boolean
language sql immutable
as $$
  select p_email is not null and p_email !~ '[[:cntrl:] ]'
     and position('@' in p_email) > 1
     and position('.' in substr(p_email, position('@' in p_email))) > 0
$$;

create or replace function app_private.marketing_hourly_pass(p_now timestamptz, p_link_base text,
                                                             p_organization_id uuid default null)
returns jsonb language plpgsql
as $$
declare
  r record;
  cl record;
  c record;
  v_message text;
  v_text text;
  v_sms_id bigint;
  v_token text;
  v_subject text;
  v_sent bigint;
  v_failed bigint;
  v_reviews_sent bigint := 0;
  v_reviews_failed bigint := 0;
  v_winbacks bigint := 0;
begin
  for r in
    select q.id, q.organization_id, q.client_id, q.review_url,
           coalesce(nullif(btrim(o.review_request_message), ''),
                    'Thanks for choosing ' || coalesce(nullif(btrim(o.name), ''), 'us') ||
                    '! If you had a great experience, we would appreciate a quick review:')
             as message,
           coalesce(o.sms_enabled, false) as sms_on,
           btrim(coalesce(k.phone, '')) as phone, btrim(coalesce(k.email, '')) as email,
           coalesce(k.marketing_email_opt_out, false) as email_out,
           coalesce(k.sms_opt_out, false) as sms_out,
           coalesce(k.preferred_contact_method, 'any') as preference
      from public.review_requests q
      join public.organizations o on o.id = q.organization_id
      join public.clients k on k.id = q.client_id
     where q.status = 'pending' and q.send_after <= p_now
       and (p_organization_id is null or q.organization_id = p_organization_id)
     order by q.send_after, q.id
       for update of q skip locked
  loop
    v_text := r.message || ' ' || r.review_url;
    if r.preference = 'phone' then
      update public.review_requests set status = 'failed',
             error_message = 'Client prefers phone contact.' where id = r.id;
      v_reviews_failed := v_reviews_failed + 1;
    elsif r.sms_on and not r.sms_out and r.preference in ('any', 'sms')
          and length(regexp_replace(r.phone, '[^0-9]', '', 'g')) >= 7 then
      insert into public.sms_messages (organization_id, direction, to_phone, body, message_type,
                                       status, client_id, created_at)
      values (r.organization_id, 'outbound', r.phone, v_text, 'review_request', 'queued',
              r.client_id, p_now)
      returning id into v_sms_id;
      insert into public.function_outbox (function_name, body, caller_role)
      values ('send-sms', jsonb_build_object('organization_id', r.organization_id::text,
                'to_phone', r.phone, 'body', v_text, 'message_type', 'review_request',
                'client_id', r.client_id, 'sms_message_id', v_sms_id), 'service_role');
      update public.review_requests set status = 'sent', sent_via = 'sms', sent_at = p_now,
             error_message = null where id = r.id;
      v_reviews_sent := v_reviews_sent + 1;
    elsif r.preference in ('any', 'email') and not r.email_out
          and app_private.deliverable_address(r.email) then
      insert into public.function_outbox (function_name, body, caller_role)
      values ('send-review-request-email', jsonb_build_object(
                'organization_id', r.organization_id::text, 'kind', 'review_request',
                'review_request_id', r.id, 'to', r.email,
                'subject', 'Thank you for your business',
                'body', r.message || E'\n\n' || r.review_url), 'service_role');
      update public.review_requests set status = 'sent', sent_via = 'email', sent_at = p_now,
             error_message = null where id = r.id;
      v_reviews_sent := v_reviews_sent + 1;
    else
      update public.review_requests set status = 'failed',
             error_message = 'Could not reach client by SMS or email.' where id = r.id;
      v_reviews_failed := v_reviews_failed + 1;
    end if;
  end loop;

  for c in
    select m.id, m.organization_id, m.automation_trigger_days as days,
           coalesce(m.subject, '') as subject, coalesce(m.body_text, '') as body,
           coalesce(m.segment_filter, '{}'::jsonb) as filter
      from public.marketing_campaigns m
     where m.status = 'automated_active' and m.automation_trigger = 'days_since_last_job'
       and m.automation_trigger_days > 0 and coalesce(m.channel, 'email') = 'email'
       and (p_organization_id is null or m.organization_id = p_organization_id)
     order by m.id
       for update of m skip locked
  loop
    v_sent := 0;
    v_failed := 0;
    for cl in
      select a.client_id, btrim(coalesce(a.first_name, '')) as first_name,
             btrim(coalesce(a.email, '')) as email
        from marketing_engine.audience(
               c.organization_id,
               (case when jsonb_typeof(c.filter) = 'object' then c.filter else '{}'::jsonb end
                  - 'min_days_since_job' - 'max_days_since_job')
               || '{"require_email": true}'::jsonb) a
        cross join lateral (
          select max(coalesce(j.scheduled_date, j.created_at)) as at
            from public.jobs j
           where j.organization_id = c.organization_id and j.client_id = a.client_id
             and coalesce(lower(j.status), '') not in ('cancelled', 'canceled')) lv
       where lv.at is not null
         and lv.at <= p_now - make_interval(days => least(c.days, 100000)::int)
         -- Once per lapse: a client who came back and lapsed again is reached again.
         and not exists (select 1 from public.marketing_campaign_recipients x
                          where x.campaign_id = c.id and x.client_id = a.client_id
                            and x.created_at >= lv.at)
       order by a.client_id
    loop
      insert into public.marketing_campaign_recipients (organization_id, campaign_id, client_id,
                                                        email, status, created_at, updated_at)
      values (c.organization_id, c.id, cl.client_id, nullif(cl.email, ''),
              case when app_private.deliverable_address(cl.email) then 'sent' else 'failed' end,
              p_now, p_now)
      returning unsubscribe_token into v_token;
      if not app_private.deliverable_address(cl.email) then
        v_failed := v_failed + 1;
        continue;
      end if;
      v_subject := replace(regexp_replace(c.subject, '[[:cntrl:]]+', ' ', 'g'), '{{first_name}}',
                           regexp_replace(cl.first_name, '[[:cntrl:]]+', ' ', 'g'));
      insert into public.function_outbox (function_name, body, caller_role)
      values ('send-marketing-campaign', jsonb_build_object(
                'organization_id', c.organization_id::text, 'campaign_id', c.id,
                'kind', 'marketing_campaign', 'to', cl.email, 'subject', v_subject,
                'body', replace(c.body, '{{first_name}}', cl.first_name) ||
                        E'\n\nUnsubscribe: ' || p_link_base || v_token), 'service_role');
      v_sent := v_sent + 1;
    end loop;
    if v_sent + v_failed > 0 then
      update public.marketing_campaigns
         set sent_count = coalesce(sent_count, 0) + v_sent,
             failed_count = coalesce(failed_count, 0) + v_failed, updated_at = p_now
       where id = c.id;
      v_winbacks := v_winbacks + v_sent;
    end if;
  end loop;

  return jsonb_build_object('review_requests_sent', v_reviews_sent,
                            'review_requests_failed', v_reviews_failed,
                            'win_back_mails', v_winbacks);
end
$$;
revoke all on function app_private.marketing_hourly_pass(timestamptz, text, uuid) from public;
