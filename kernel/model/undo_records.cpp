// Undo journal records: the initial state of a document's journal and the
// release of the program lines that hang on it.

#include "kernel/model/undo_records.h"

void undojournal_init(zundojournal* journal)
{
    *journal = zundojournal{};
    journal->size_limit = 4000000;
    journal->step_limit = 10000;
    journal->enabled = 1;
}

void journal_program_lines_free(zundojournal* journal)
{
    zprogline* p = static_cast<zprogline*>(journal->program_lines);
    while (p != nullptr) {
        zprogline* next = p->next;
        textblk_free(&p->text);
        delete p;
        p = next;
    }
    journal->program_lines = nullptr;
}
