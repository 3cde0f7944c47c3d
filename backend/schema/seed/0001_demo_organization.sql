-- A demo organization for a local backend started for demos, with a letterhead for its documents.
insert into public.organizations (id, name, company_phone, company_email, company_street,
                                  company_city, company_state, company_zip)
values ('00000000-0000-4000-8000-00000000d001', 'Demo Workshop', '(555) 010-0142',
        'demo@baltrune.local', '12 Harbor Road', 'Springfield', 'OR', '97477')
on conflict (id) do nothing;
