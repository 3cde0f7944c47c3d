-- The business report reads an organization's invoices, jobs and payments from a date on, and
-- invoices by their job.
create index if not exists invoices_organization_created_idx
  on public.invoices (organization_id, created_at);
create index if not exists jobs_organization_created_idx on public.jobs (organization_id, created_at);
create index if not exists payments_organization_date_idx
  on public.payments (organization_id, payment_date);
create index if not exists invoices_organization_job_idx on public.invoices (organization_id, job_id);
