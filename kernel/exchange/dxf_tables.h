// DXF tables of the export: the allocation of the entries of the export
// layer table that DXFOUTDEF fills.

#pragma once

struct zdxfoutdef;

// A zeroed export layer-table entry, or null with the code "ERROR!" set into
// code6 (six characters) when none can be allocated.
zdxfoutdef* dxfoutdef_new(char* code6);
