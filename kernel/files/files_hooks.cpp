// The install of the hooks kernel/files provides: rule types and fonts read
// their workspace files through the routines of this folder, and the
// interpreter opens workspace files through them.

#include "kernel/files/files_hooks.h"

#include "kernel/files/font_file.h"
#include "kernel/files/load_refs.h"
#include "kernel/files/open_file.h"
#include "kernel/ruletypes/ruletype_files.h"

void files_hooks_install()
{
    ruletype_file_hooks.workspace_busy = font_file_busy;
    ruletype_file_hooks.font_variables_read = font_file_variables_read;
    ruletype_file_hooks.font_section_read = font_file_section_read;
    ruletype_file_hooks.drawing_items_read = file_read_item_list;
    open_file_hooks_install();
}
