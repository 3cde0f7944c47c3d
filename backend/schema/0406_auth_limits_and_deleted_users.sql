-- A deleted user's memberships go with the account: they alone gave its tokens an organization's
-- rows. Memberships of users already gone are dropped first.
delete from public.organization_members m
where not exists (select 1 from auth.users u where u.id = m.user_id);
alter table public.organization_members
  add constraint organization_members_user_id_fkey
  foreign key (user_id) references auth.users (id) on delete cascade;

-- Attempts per flow and per address or account in the current window, shared by every worker and
-- server on the database. `key` names the flow and a digest of the address or account; windows
-- start at multiples of their length, so servers with different windows keep separate rows.
create table auth.rate_limits (
  key text not null,
  window_start bigint not null,
  expires_at timestamptz not null,
  hits int not null default 1,
  primary key (key, window_start)
);
create index rate_limits_expires_at_idx on auth.rate_limits (expires_at);
grant all on auth.rate_limits to service_role;
