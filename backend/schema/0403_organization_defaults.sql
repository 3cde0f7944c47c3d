-- Defaults the whole organization shares: parts markup and invoice reminders.
alter table public.organizations
  add column if not exists default_markup_percent double precision,
  add column if not exists reminder_days_before_due integer,
  add column if not exists auto_send_invoice_reminders boolean;
