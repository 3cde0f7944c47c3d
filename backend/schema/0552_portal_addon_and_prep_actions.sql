-- The portal's add-on and visit-prep actions of "portal-data". Each checks the token first; a
-- request or visit that is not the token's client's is refused exactly like one that does not
-- exist.

-- A JSON number that is a whole bigint; anything else (text, a fraction, too large) is none.
create or replace function app_private.jsonb_whole_number(p_value jsonb) returns bigint
language plpgsql immutable set search_path = ''
as $$
declare
  n numeric;
begin
  if p_value is null or jsonb_typeof(p_value) <> 'number' then
    return null;
  end if;
  n := p_value::text::numeric;
  if n <> trunc(n) or n < -9223372036854775808 or n > 9223372036854775807 then
    return null;
  end if;
  return n::bigint;
end
$$;
revoke all on function app_private.jsonb_whole_number(jsonb) from public;

-- The client's requests, newest first, as the portal shows them; dismissed ones are the office's.
create or replace function app_private.portal_data_list_addon_requests(p_token text, p_body jsonb)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  c record;
begin
  c := app_private.portal_token_client(p_token);
  return jsonb_build_object('ok', true, 'requests', coalesce((
    select jsonb_agg(jsonb_build_object(
             'id', r.id, 'request_text', r.request_text, 'status', r.status, 'price', r.price,
             'price_note', r.price_note,
             'jobs', case when j.id is not null
                          then jsonb_build_object('title', j.title,
                                                  'scheduled_date', j.scheduled_date) end)
           order by r.created_at desc, r.id desc)
      from (select * from public.job_addon_requests r
             where r.organization_id = c.organization_id and r.client_id = c.client_id
               and r.status <> 'cancelled'
             order by r.created_at desc, r.id desc
             limit 200) r
      left join public.jobs j on j.id = r.job_id and j.organization_id = r.organization_id),
    '[]'::jsonb));
end
$$;

-- The customer's answer to a quoted request.
create or replace function app_private.portal_data_respond_addon_request(p_token text,
                                                                         p_body jsonb)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  c record;
  wanted bigint := app_private.jsonb_whole_number(p_body -> 'request_id');
  approved jsonb := p_body -> 'approved';
begin
  c := app_private.portal_token_client(p_token);
  -- Locked here, so the request cannot change hands before the answer is recorded.
  perform 1 from public.job_addon_requests r
    where r.id = wanted and r.organization_id = c.organization_id and r.client_id = c.client_id
      for update;
  if wanted is null or not found then
    return jsonb_build_object('ok', false, 'error', 'That request no longer exists.');
  end if;
  if approved is null or jsonb_typeof(approved) <> 'boolean' then
    return jsonb_build_object('ok', false, 'error', 'Choose whether it is approved.');
  end if;
  return app_private.decide_addon(wanted, approved::text::boolean, 'portal', null);
end
$$;

-- The client's next upcoming visit that waits for them to confirm the site is ready.
create or replace function app_private.portal_prep_visit(p_organization_id uuid, p_client_id bigint)
returns public.jobs
language sql stable set search_path = ''
as $$
  select j.* from public.jobs j
   where j.organization_id = p_organization_id and j.client_id = p_client_id
     and j.prep_status = 'awaiting'
     and (j.scheduled_date is null or j.scheduled_date >= now())
   order by j.scheduled_date nulls last, j.id
   limit 1
$$;

create or replace function app_private.portal_data_get_prep_request(p_token text, p_body jsonb)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  c record;
  visit public.jobs;
  instructions text;
begin
  c := app_private.portal_token_client(p_token);
  visit := app_private.portal_prep_visit(c.organization_id, c.client_id);
  if visit.id is null then
    return jsonb_build_object('ok', true, 'visit', null);
  end if;
  select nullif(btrim(r.prep_instructions), '') into instructions
    from public.job_recurrences r
   where r.id = visit.recurrence_id and r.organization_id = visit.organization_id;
  return jsonb_build_object('ok', true, 'visit', jsonb_build_object(
    'job_id', visit.id, 'title', visit.title, 'scheduled_date', visit.scheduled_date,
    'instructions', instructions, 'deadline', visit.prep_deadline));
end
$$;

-- The customer confirms the site will be ready (or says it will not, which leaves the visit for
-- the office to sort out). The visit is the one get_prep_request gives, or the one the body
-- names when it still waits for this client's answer.
create or replace function app_private.portal_data_confirm_prep(p_token text, p_body jsonb)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  c record;
  confirmed jsonb := p_body -> 'confirmed';
  job bigint;
begin
  c := app_private.portal_token_client(p_token);
  if confirmed is null or jsonb_typeof(confirmed) <> 'boolean' then
    return jsonb_build_object('ok', false, 'error', 'Could not save your answer.');
  end if;
  if p_body ? 'job_id' and jsonb_typeof(p_body -> 'job_id') <> 'null' then
    job := app_private.jsonb_whole_number(p_body -> 'job_id');
  else
    job := (app_private.portal_prep_visit(c.organization_id, c.client_id)).id;
  end if;
  update public.jobs j
     set prep_status = case when confirmed::text::boolean then 'confirmed' else 'blocked' end,
         prep_confirmed_at = case when confirmed::text::boolean then now() end,
         prep_confirmed_via = 'portal',
         updated_at = now()
   where j.id = job and j.organization_id = c.organization_id and j.client_id = c.client_id
     and j.prep_status = 'awaiting';
  if not found then
    return jsonb_build_object('ok', false, 'error', 'This visit no longer needs your answer.');
  end if;
  return jsonb_build_object('ok', true);
end
$$;

revoke all on function app_private.portal_data_list_addon_requests(text, jsonb) from public;
revoke all on function app_private.portal_data_respond_addon_request(text, jsonb) from public;
revoke all on function app_private.portal_prep_visit(uuid, bigint) from public;
revoke all on function app_private.portal_data_get_prep_request(text, jsonb) from public;
revoke all on function app_private.portal_data_confirm_prep(text, jsonb) from public;
