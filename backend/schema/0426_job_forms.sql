-- Job forms: questionnaires an organization defines once (templates) and the filled form of one
-- template on one job (a submission). Members read and edit the templates; a submission is
-- written only through save_job_form, which checks it, so members may only read those rows.
create table public.job_form_templates (
  id text primary key default gen_random_uuid()::text,
  organization_id uuid not null references public.organizations (id) on delete cascade,
  name text not null default 'Form',
  description text,
  job_types jsonb not null default '[]'::jsonb,
  fields jsonb not null default '[]'::jsonb,
  visible_to_customer boolean not null default false,
  require_signature boolean not null default false,
  active boolean not null default true,
  sort_order integer not null default 0,
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz
);
create index job_form_templates_organization_id_idx
  on public.job_form_templates (organization_id, sort_order);
select app_private.enable_org_rls('public.job_form_templates'::regclass);

-- A template removed later leaves its filled forms in place, so template_id is no foreign key.
create table public.job_form_submissions (
  id text primary key default gen_random_uuid()::text,
  organization_id uuid not null references public.organizations (id) on delete cascade,
  job_id bigint not null references public.jobs (id) on delete cascade,
  template_id text not null,
  responses jsonb not null default '{}'::jsonb,
  status text not null default 'draft' check (status in ('draft', 'submitted')),
  signature_name text,
  signature_data text,
  submitted_at timestamptz,
  submitted_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint job_form_submissions_job_id_template_id_key unique (job_id, template_id)
);
create index job_form_submissions_organization_id_idx
  on public.job_form_submissions (organization_id, job_id);
alter table public.job_form_submissions enable row level security;
create policy org_member_select on public.job_form_submissions
  for select using (public.is_org_member(organization_id));
select app_private.keep_references_in_organization();

-- An answer counts when it is there: not null, not blank text, not an empty list, and for a
-- checkbox only a tick.
create or replace function app_private.job_form_answered(field jsonb, answer jsonb)
returns boolean
language sql immutable set search_path = ''
as $$
  select case
    when answer is null or jsonb_typeof(answer) = 'null' then false
    when field ->> 'type' = 'checkbox' then answer = 'true'::jsonb
    when jsonb_typeof(answer) = 'string' then btrim(answer #>> '{}') <> ''
    when jsonb_typeof(answer) = 'array' then jsonb_array_length(answer) > 0
    else true
  end
$$;

-- Stores the caller's answers as the job's form of that template, one row per job and template.
-- The job and the template must belong to one organization of the caller. A draft is stored as
-- it is; a submission is stored only when every required field is answered and, where the
-- template asks for one, the signature is there. Answers {ok, error, problems}.
create or replace function public.save_job_form(p_job_id bigint, p_template_id text,
                                                p_responses jsonb, p_status text,
                                                p_signature_name text default null,
                                                p_signature_data text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  job_org uuid;
  tmpl public.job_form_templates%rowtype;
  field jsonb;
  problems text[] := '{}';
  responses jsonb := coalesce(p_responses, '{}'::jsonb);
  signer text := nullif(btrim(coalesce(p_signature_name, '')), '');
  signature text := nullif(btrim(coalesce(p_signature_data, '')), '');
  submitting boolean;
begin
  if auth.uid() is null then
    return jsonb_build_object('ok', false, 'error', 'Sign in first.', 'problems', '[]'::jsonb);
  end if;
  if p_status is null or p_status not in ('draft', 'submitted') then
    return jsonb_build_object('ok', false, 'error', 'Unknown form status.',
                              'problems', '[]'::jsonb);
  end if;
  submitting := p_status = 'submitted';
  if jsonb_typeof(responses) <> 'object' then
    return jsonb_build_object('ok', false, 'error', 'The answers could not be read.',
                              'problems', '[]'::jsonb);
  end if;

  select j.organization_id into job_org from public.jobs j where j.id = p_job_id;
  if job_org is null or not public.is_org_member(job_org) then
    return jsonb_build_object('ok', false, 'error', 'This job was not found.',
                              'problems', '[]'::jsonb);
  end if;
  select * into tmpl from public.job_form_templates t
   where t.id = p_template_id and t.organization_id = job_org;
  if not found then
    return jsonb_build_object('ok', false, 'error', 'This form was not found.',
                              'problems', '[]'::jsonb);
  end if;

  if submitting then
    for field in select f from jsonb_array_elements(
                   case when jsonb_typeof(tmpl.fields) = 'array' then tmpl.fields
                        else '[]'::jsonb end) f
    loop
      continue when jsonb_typeof(field) <> 'object'
                    or coalesce(field -> 'required', 'false'::jsonb) <> 'true'::jsonb;
      -- Photos are filed with the job itself; a signature travels beside the answers.
      continue when field ->> 'type' = 'photo';
      if field ->> 'type' = 'signature' then
        if signature is null then
          problems := problems || (coalesce(nullif(field ->> 'label', ''), 'Signature')
                                   || ' needs a signature.');
        end if;
        continue;
      end if;
      if not app_private.job_form_answered(field, responses -> (field ->> 'key')) then
        problems := problems || (coalesce(nullif(field ->> 'label', ''), field ->> 'key')
                                 || ' is required.');
      end if;
    end loop;
    if tmpl.require_signature then
      if signer is null then
        problems := problems || 'Enter the name of the person signing.'::text;
      end if;
      if signature is null then
        problems := problems || 'A signature is required.'::text;
      end if;
    end if;
    if cardinality(problems) > 0 then
      return jsonb_build_object('ok', false, 'error', null, 'problems', to_jsonb(problems));
    end if;
  end if;

  insert into public.job_form_submissions as s
         (organization_id, job_id, template_id, responses, status, signature_name,
          signature_data, submitted_at, submitted_by, updated_at)
  values (job_org, p_job_id, tmpl.id, responses, p_status, signer, signature,
          case when submitting then now() end, case when submitting then auth.uid() end, now())
  on conflict (job_id, template_id) do update
     set responses = excluded.responses,
         status = excluded.status,
         signature_name = excluded.signature_name,
         signature_data = excluded.signature_data,
         submitted_at = excluded.submitted_at,
         submitted_by = excluded.submitted_by,
         updated_at = excluded.updated_at;
  return jsonb_build_object('ok', true, 'error', null, 'problems', '[]'::jsonb);
end
$$;
revoke execute on function public.save_job_form(bigint, text, jsonb, text, text, text) from anon;
