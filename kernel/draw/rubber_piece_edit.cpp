// Editing commands on an ejection-rubber piece: the scope of one edit.

#include "kernel/draw/rubber_piece_edit.h"

#include "kernel/core/zstate.h"
#include "kernel/draw/cmd_result.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"

zrubbereditcalls rubber_piece_edit_calls = {nullptr, nullptr, nullptr};

zrubberpieceedit::zrubberpieceedit(zdoc_tag* d, std::initializer_list<const char*> words) : doc(d)
{
    if (doc == nullptr || rubber_piece_edit_calls.piece_of_command == nullptr)
        return;
    for (const char* word : words) {
        if (rubber_piece_edit_calls.piece_of_command(doc, word, path, RUBBER_EDIT_PATH_SIZE) != nullptr) {
            found = true;
            return;
        }
    }
}

zrubberpieceedit::~zrubberpieceedit()
{
    if (found && doc != nullptr && doc->root != nullptr && rubber_piece_edit_calls.piece_update != nullptr &&
        msgcode_ok_or_warning()) {
        // The piece is found again by its path: the edit may have moved its
        // node. The command's warning outlives the rebuild.
        const zmsgcode code = zstate->msgcode;
        zitemtree* piece = section_find_child(doc, doc->root, path);
        msgcode_clear();
        if (piece != nullptr)
            rubber_piece_edit_calls.piece_update(doc, piece);
        zstate->msgcode = code;
    }
    if (rubber_piece_edit_calls.copies_clear != nullptr)
        rubber_piece_edit_calls.copies_clear();
}

bool rubber_piece_edit_pending()
{
    return cmd_result_rubber_pending != nullptr && cmd_result_rubber_pending();
}
