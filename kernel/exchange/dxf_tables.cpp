// DXF tables: allocation of the export layer-table entries.

#include "kernel/exchange/dxf_tables.h"

#include <cstring>
#include <new>

#include "kernel/exchange/export_tables.h"

zdxfoutdef* dxfoutdef_new(char* code6)
{
    zdxfoutdef* e = new (std::nothrow) zdxfoutdef;
    if (e == nullptr) {
        std::memcpy(code6, "ERROR!", 6);
        return nullptr;
    }
    std::memset(e, 0, sizeof *e);
    return e;
}
