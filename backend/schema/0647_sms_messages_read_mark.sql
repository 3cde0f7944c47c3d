-- Members see their organization's text log and mark received messages read, nothing more: the
-- log itself is written by the send and inbound functions as the service.
revoke update on public.sms_messages from authenticated, anon;
grant update (read_at) on public.sms_messages to authenticated;

-- The inbox and the thread page read an organization's newest messages.
create index if not exists sms_messages_organization_created_idx
  on public.sms_messages (organization_id, created_at desc, id desc);
