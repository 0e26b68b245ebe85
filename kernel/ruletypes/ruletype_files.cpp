// The hook record through which fonts and rule types read workspace files,
// and the two small calls through it that tolerate an unset record.

#include "kernel/ruletypes/ruletype_files.h"

zruletypefilehooks ruletype_file_hooks{};

bool ruletype_workspace_busy()
{
    return ruletype_file_hooks.workspace_busy != nullptr && ruletype_file_hooks.workspace_busy();
}

zitem* ruletype_drawing_items_read(const char* name, int mode)
{
    if (ruletype_file_hooks.drawing_items_read == nullptr)
        return nullptr;
    return ruletype_file_hooks.drawing_items_read(name, mode);
}
