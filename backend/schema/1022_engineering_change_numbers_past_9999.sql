-- Change numbers grow past four digits: lpad cut "10000" to "1000", so the 10,000th change order
-- or request of an organization took the number of the 1,000th and failed on its unique key.
create or replace function app_private.next_engineering_change_number(p_org uuid, p_kind text)
returns text
language plpgsql security definer set search_path = ''
as $$
declare
  n bigint;
begin
  insert into app_private.engineering_change_counters as c (organization_id, kind, last_number)
  values (p_org, p_kind, 1)
  on conflict (organization_id, kind) do update set last_number = c.last_number + 1
  returning c.last_number into n;
  return p_kind || '-' || lpad(n::text, greatest(4, length(n::text)), '0');
end
$$;
