-- The date an agreement's rhythm counts from, so that a visit moved to a short month's last day
-- comes back to its own day afterwards (31 January, 28 February, 31 March). A next date on the
-- same day of the month (or that month's last day, when shorter) keeps it; any other next date,
-- as when staff move the visit, starts the rhythm afresh there.
alter table public.service_agreements add column if not exists first_service_date date;

-- Agreements already moved to a month's last day from a later day of the month count from that
-- last visit; the others from their next date.
update public.service_agreements
   set first_service_date = case
         when last_service_date is not null
              and extract(day from last_service_date) > extract(day from next_service_date)
              and next_service_date = (date_trunc('month', next_service_date::timestamp)
                                       + interval '1 month - 1 day')::date
           then last_service_date
         else next_service_date end
 where next_service_date is not null and first_service_date is null;

create or replace function app_private.service_agreement_keeps_first_date() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if new.next_service_date is null then
    return new;
  end if;
  if new.first_service_date is null
     or extract(day from new.next_service_date)
        <> least(extract(day from new.first_service_date),
                 extract(day from (date_trunc('month', new.next_service_date::timestamp)
                                   + interval '1 month - 1 day'))) then
    new.first_service_date := new.next_service_date;
  end if;
  return new;
end
$$;

create trigger service_agreements_first_date
  before insert or update of next_service_date, first_service_date on public.service_agreements
  for each row execute function app_private.service_agreement_keeps_first_date();
