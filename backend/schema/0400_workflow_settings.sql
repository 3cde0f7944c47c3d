-- The organization's workflow settings (company Wi-Fi rule and the like), one JSON object.
alter table public.organizations
  add column if not exists workflow_settings jsonb not null default '{}'::jsonb;
