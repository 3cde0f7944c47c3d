-- A change order's cut-in finds each changed line within its own BOM by part number or part id.
-- The organization-wide indexes made every such lookup walk the lines of all the organization's
-- BOMs that hold the part, so a cut-in slowed with every BOM that shares its parts.
create index if not exists assembly_bom_lines_bom_part_number_idx
  on public.assembly_bom_lines (bom_id, part_number);
create index if not exists assembly_bom_lines_bom_part_idx
  on public.assembly_bom_lines (bom_id, part_id);
