-- An upload's rows come with their organization: the key on (batch_id, organization_id) already
-- holds each to its batch's organization, so the batch need not be looked up once a row. Rows
-- that arrive with their batch only still take its organization from it.
drop trigger import_rows_take_batch_organization on public.import_rows;
create trigger import_rows_take_batch_organization before insert on public.import_rows
  for each row when (new.organization_id is null)
  execute function app_private.import_row_takes_batch_organization();
