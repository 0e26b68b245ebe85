// Character steps of the process code page, used by the front end's text
// routines: the tables come from the code-page layer, which keeps them at one
// address and fills them again when the page changes.

#include "kernel/core/code_chars.h"

const codepage_tables* cp_tables_held = nullptr;

const codepage_tables& cp_tables_load()
{
    cp_tables_held = codepage_char_tables();
    return *cp_tables_held;
}
