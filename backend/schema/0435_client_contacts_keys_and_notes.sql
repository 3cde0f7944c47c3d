-- A client's contacts carry a key made by the device that adds them (so a retried insert can be
-- recognised), a free note (the add-contact screen keeps the contact's address there) and the user
-- who added them. Rows already there get a key of their own.
alter table public.client_contacts
  add column if not exists contact_id uuid,
  add column if not exists notes text,
  add column if not exists user_id uuid;

update public.client_contacts set contact_id = gen_random_uuid() where contact_id is null;

alter table public.client_contacts
  add constraint client_contacts_contact_id_key unique (contact_id);

create index if not exists client_contacts_client_id_idx on public.client_contacts (client_id);
