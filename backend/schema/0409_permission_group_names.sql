-- A group is picked by its name on every screen that lists groups, so a blank one is refused.
update public.permission_groups set name = 'Group' where btrim(name) = '';
alter table public.permission_groups
  add constraint permission_groups_name_not_blank check (btrim(name) <> '');
