// DXF tables: the records of the DXF tables that this reader and the DXF
// export share; so far the entries of the export layer table.

#pragma once

struct zdxfoutdef;

// A zeroed export layer-table entry, or null with the code "ERROR!" set into
// code6 (six characters) when none can be allocated.
zdxfoutdef* dxfoutdef_new(char* code6);
