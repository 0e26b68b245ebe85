// Fuzz target of the export and font tables: the input is written to a file
// that "DXFOUTDEF", "TBLFONT" and "TBLSTYDF" all name, and each table is read
// from it and freed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "kernel/exchange/export_tables.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    char path[] = "/tmp/kvd_fuzz_tablesXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    for (const char* name : {"DXFOUTDEF", "TBLFONT", "TBLSTYDF"})
        setenv(name, path, 1);
    zdxfoutdef* outdef = dxfoutdef_read_named("DXFOUTDEF");
    dxfoutdef_free(&outdef);
    zfontentry* fonts = tblfont_read();
    tblfont_free(&fonts);
    zcolourentry* colours = nullptr;
    int first = 0, last = 0;
    tblstydf_read(&colours, &first, &last);
    colour_list_free(&colours);
    for (const char* name : {"DXFOUTDEF", "TBLFONT", "TBLSTYDF"})
        unsetenv(name);
    std::remove(path);
    msgcode_clear();
    return 0;
}
