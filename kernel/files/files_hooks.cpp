// The install of the hooks kernel/files provides: rule types and fonts read
// their workspace files through the routines of this folder, and the
// interpreter opens workspace files through them.

#include "kernel/model/upper_calls.h"
#include "kernel/files/restore.h"
#include "kernel/files/cmd_store.h"
#include "kernel/files/files_hooks.h"

#include "kernel/files/font_file.h"
#include "kernel/files/load_refs.h"
#include "kernel/files/open_file.h"
#include "kernel/ruletypes/ruletype_files.h"

void files_calls_install()
{
    files_calls.cmdpart_begin = cmdpart_begin;
    files_calls.cmdline_write = cmdline_write;
    files_calls.cmdpart_end = cmdpart_end;
    files_calls.cmdline_kind_adjust = cmdline_kind_adjust;
    files_calls.cmdpart_seek = cmdpart_seek;
    files_calls.cmdline_read = cmdline_read;
    files_calls.usepart_begin = usepart_begin;
    files_calls.useline_write = useline_write;
    files_calls.usepart_end = usepart_end;
    files_calls.usepart_seek = usepart_seek;
    files_calls.useline_read = useline_read;
    files_calls.variables_read = workspace_file_variables_read;
}

void files_hooks_install()
{
    files_calls_install();
    ruletype_file_hooks.workspace_busy = font_file_busy;
    ruletype_file_hooks.font_variables_read = font_file_variables_read;
    ruletype_file_hooks.font_section_read = font_file_section_read;
    ruletype_file_hooks.drawing_items_read = file_read_item_list;
    open_file_hooks_install();
}
