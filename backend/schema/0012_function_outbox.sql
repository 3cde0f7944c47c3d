-- Server functions that stand in for an outside service (e-mail, SMS, payments, accounting, issue
-- tracker) record each request here instead of calling out; tests read this table.
create table public.function_outbox (
  id bigserial primary key,
  function_name text not null,
  body jsonb not null,
  caller uuid,
  caller_role text not null,
  created_at timestamptz not null default now()
);
create index on public.function_outbox (function_name, id);
alter table public.function_outbox enable row level security;
revoke all on public.function_outbox from anon, authenticated;
grant all on public.function_outbox to service_role;
grant all on sequence public.function_outbox_id_seq to service_role;
