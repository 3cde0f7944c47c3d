-- The business report read its window's invoices, jobs and payments in key ranges after their
-- bounds, then what those name by their ids, then the older invoices' payments: three rounds and
-- more across a slow network. The same rows now come back from one call, each set in id order;
-- the device sums them as before.

-- The report's rows for the organization from p_since on. Answers {"invoices", "jobs", "income",
-- "earlier_payments", "write_off_lines", "assignments", "linked_invoices", "clients",
-- "older_payments"}, each an array of rows with the columns the report reads.
create or replace function public.business_report_rows(p_organization_id uuid,
                                                       p_since timestamptz)
returns jsonb
language plpgsql stable security invoker
set search_path = ''
as $$
declare
  result jsonb;
begin
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;

  with inv as (
    -- Not drafts; a status not set counts.
    select i.id, i.amount, i.status, i.client_id
      from public.invoices i
     where i.organization_id = p_organization_id and i.created_at >= p_since
       and (i.status is null or i.status <> 'draft')
  ), job as (
    select j.id, j.job_id, j.status
      from public.jobs j
     where j.organization_id = p_organization_id and j.created_at >= p_since
  ), assigned as (
    select a.id, a.job_id, a.technician_id,
           (select pg_catalog.jsonb_build_object('id', t.id, 'full_name', t.full_name)
              from public.technicians t where t.id = a.technician_id) as technicians
      from public.job_technicians a
     where a.organization_id = p_organization_id and a.job_id in (select id from job)
  ), linked as (
    select l.id, l.job_id
      from public.invoices l
     where l.organization_id = p_organization_id and l.job_id in (select id from job)
  )
  select pg_catalog.jsonb_build_object(
    'invoices', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(r) order by r.id), '[]')
                   from inv r),
    'jobs', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(r) order by r.id), '[]')
               from job r),
    'income', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(r) order by r.id), '[]')
                 from (select p.id, p.invoice_id, p.amount, p.method, p.payment_date
                         from public.payments p
                        where p.organization_id = p_organization_id
                          and p.payment_date >= p_since) r),
    -- The window invoices' payments the window's own do not hold.
    'earlier_payments',
      (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(r) order by r.id), '[]')
         from (select p.id, p.invoice_id, p.amount, p.method
                 from public.payments p
                where p.organization_id = p_organization_id
                  and p.invoice_id in (select id from inv)
                  and (p.payment_date < p_since or p.payment_date is null)) r),
    -- Only lines that may be write-offs; the exact test is made on each.
    'write_off_lines',
      (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(r) order by r.id), '[]')
         from (select l.id, l.invoice_id, l.description, l.quantity, l.unit_price
                 from public.invoice_items l
                where l.organization_id = p_organization_id
                  and l.invoice_id in (select id from inv)
                  and l.description ilike '%write-off%') r),
    'assignments', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(r) order by r.id),
                                    '[]')
                      from assigned r),
    'linked_invoices', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(r)
                                                             order by r.id), '[]')
                          from linked r),
    'clients', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(r) order by r.id), '[]')
                  from (select c.id, c.first_name, c.last_name, c.company_name
                          from public.clients c
                         where c.organization_id = p_organization_id
                           and c.id in (select client_id from inv)) r),
    -- Every payment of the invoices of assigned jobs made before the window.
    'older_payments',
      (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(r) order by r.id), '[]')
         from (select p.id, p.invoice_id, p.amount, p.method
                 from public.payments p
                where p.organization_id = p_organization_id
                  and p.invoice_id in (select l.id from linked l
                                        where l.job_id in (select a.job_id from assigned a)
                                          and l.id not in (select id from inv))) r))
    into result;
  return result;
end
$$;

revoke all on function public.business_report_rows(uuid, timestamptz) from public, anon;
grant execute on function public.business_report_rows(uuid, timestamptz) to authenticated;
