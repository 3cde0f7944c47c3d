-- Signed-in users record only their team's answers: an answer they write is "staff", and who gave
-- an answer already recorded stays as it was. The customer's own answers come through the
-- server's text and portal handling, which these rules do not hold.
create or replace function app_private.addon_request_status_rules() returns trigger
language plpgsql
as $$
begin
  if auth.uid() is null then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if new.status <> 'new' then
      raise exception 'A new request starts as new.' using errcode = '42501';
    end if;
    return new;
  end if;
  if new.decided_via is distinct from old.decided_via
     and not (new.decided_via = 'staff' and old.status = 'quoted'
              and new.status in ('approved', 'declined')) then
    raise exception 'Only your team''s answers are recorded here.' using errcode = '42501';
  end if;
  if new.status = old.status and new.status <> 'quoted' then
    return new;
  end if;
  if not ((old.status = 'new' and new.status in ('quoted', 'cancelled'))
          or (old.status = 'quoted' and new.status in ('quoted', 'approved', 'declined', 'cancelled'))
          or (old.status = 'approved' and new.status = 'invoiced' and new.invoice_id is not null)) then
    raise exception 'Request cannot move from "%" to "%".', old.status, new.status
      using errcode = '23514';
  end if;
  return new;
end
$$;

drop trigger job_addon_requests_status_rules on public.job_addon_requests;
create trigger job_addon_requests_status_rules
  before insert or update of status, decided_via on public.job_addon_requests
  for each row execute function app_private.addon_request_status_rules();
