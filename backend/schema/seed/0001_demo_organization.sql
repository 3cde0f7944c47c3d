-- A demo organization for a local backend started for demos.
insert into public.organizations (id, name)
values ('00000000-0000-4000-8000-00000000d001', 'Demo Workshop')
on conflict (id) do nothing;
