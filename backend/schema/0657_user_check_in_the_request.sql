-- The server's check that a token's user still exists and, for a token below "aal2", has no
-- verified second factor. It raises instead of answering, so that the server can send it in the
-- same round trip as the request's own statement: a refused user's statement is then skipped.
create or replace function app_private.require_live_user(p_user uuid, p_check_factor boolean)
returns void
language plpgsql stable set search_path = ''
as $$
begin
  if not exists (select 1 from auth.users where id = p_user) then
    raise exception 'user missing' using errcode = 'OSK01';
  end if;
  if p_check_factor and exists (select 1 from auth.mfa_factors where user_id = p_user
                                and status = 'verified') then
    raise exception 'second factor required' using errcode = 'OSK02';
  end if;
end
$$;
revoke all on function app_private.require_live_user(uuid, boolean) from public;
