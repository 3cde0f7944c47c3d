-- The text-message log as the "send-sms" function writes it: one outbound row per attempt, with
-- the message, its kind and the client it concerns. Members read their organization's log; only
-- the function (as the service) writes it, apart from the read mark of an inbound message.
alter table public.sms_messages
  add column if not exists direction text not null default 'outbound',
  add column if not exists from_phone text,
  add column if not exists body text not null default '',
  add column if not exists client_id bigint references public.clients (id) on delete set null,
  add column if not exists invoice_id bigint,
  add column if not exists estimate_id bigint,
  add column if not exists read_at timestamptz;
alter table public.sms_messages alter column created_at set default now();

drop policy if exists org_member_insert on public.sms_messages;
drop policy if exists org_member_delete on public.sms_messages;

select app_private.keep_references_in_organization();
