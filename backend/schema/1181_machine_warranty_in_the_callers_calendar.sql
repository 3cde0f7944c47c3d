-- The warranty runs to a date of the caller's own calendar: the day the machine shipped there plus
-- its warranty months, compared with the caller's today. A caller that names no zone, or one the
-- database does not know, reads the ship date in UTC as before.
drop function if exists public.machine_warranty_status(text, date);

create function public.machine_warranty_status(p_machine_id text, p_on_date date,
                                               p_time_zone text default null)
returns table (covered boolean, expires_at date, days_left integer)
language sql stable security invoker set search_path = ''
as $$
  with shipped as (
    select ((m.shipped_at at time zone coalesce(
               (select z.name from pg_catalog.pg_timezone_names z where z.name = p_time_zone),
               'UTC'))::date + make_interval(months => m.warranty_months))::date as expires
      from public.machines m
     where m.id = p_machine_id)
  select s.expires is not null and p_on_date <= s.expires, s.expires,
         case when s.expires is null then null else greatest(s.expires - p_on_date, 0) end
    from shipped s;
$$;
revoke all on function public.machine_warranty_status(text, date, text) from public, anon;
grant execute on function public.machine_warranty_status(text, date, text) to authenticated;
