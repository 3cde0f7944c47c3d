-- The home screen's outstanding balance and this month's income were summed on the device from
-- every open invoice with its payments and every payment of the month. They are summed where the
-- rows are now, under the caller's row policies, to the same figures: each amount as the device
-- read it (a double through its shortest text, at nine decimals rounded half away from zero; not a
-- number counts as zero), a payment a write-off when its method is "write off" after trimming
-- blanks and lower-casing ASCII letters, and an invoice's balance its amount less what was paid
-- and written off, to the cent, never below zero.

-- The open invoices' balances summed, as text. Write-offs and payments both lower a balance, so
-- one sum of every payment serves.
create or replace function public.outstanding_invoice_balance(p_organization_id uuid)
returns text
language sql stable security invoker
set search_path = '' set extra_float_digits = 1
as $$
  with open_invoices as (
    select i.id, i.amount
      from public.invoices i
     where i.organization_id = p_organization_id
       and i.status in ('sent', 'overdue', 'draft', 'partial')
  ), paid as (
    select p.invoice_id,
           sum(case when p.amount is null or p.amount in ('NaN', 'Infinity', '-Infinity') then 0
                    else pg_catalog.round(p.amount::text::numeric, 9) end) as paid
      from public.payments p
     where p.invoice_id in (select o.id from open_invoices o)
     group by p.invoice_id
  )
  select coalesce(sum(greatest(pg_catalog.round(
           case when o.amount is null or o.amount in ('NaN', 'Infinity', '-Infinity') then 0
                else pg_catalog.round(o.amount::text::numeric, 9) end
           - coalesce(s.paid, 0), 2), 0)), 0)::text
    from open_invoices o left join paid s on s.invoice_id = o.id
$$;

-- The payments since p_since that are not write-offs, summed, as text.
create or replace function public.income_since(p_organization_id uuid, p_since timestamptz)
returns text
language sql stable security invoker
set search_path = '' set extra_float_digits = 1
as $$
  select coalesce(sum(case when p.amount is null or p.amount in ('NaN', 'Infinity', '-Infinity')
                           then 0 else pg_catalog.round(p.amount::text::numeric, 9) end), 0)::text
    from public.payments p
   where p.organization_id = p_organization_id
     and p.payment_date >= p_since
     and pg_catalog.translate(pg_catalog.btrim(coalesce(p.method, ''), E' \t\r\n'),
                              'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')
         <> 'write off'
$$;

grant execute on function public.outstanding_invoice_balance(uuid) to authenticated;
grant execute on function public.income_since(uuid, timestamptz) to authenticated;
