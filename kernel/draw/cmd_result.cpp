// Insertion of a command's single result item at the command's position,
// noted as a changed line unless a rubber update notes the change itself.

#include "kernel/draw/cmd_result.h"

#include "kernel/draw/section_delete_lines.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

bool (*cmd_result_rubber_pending)() = nullptr;

namespace {

constexpr int KW_ITEMREF = 140;
constexpr int ITEMREF_TEXT_MAX = 256;

// True while the copies of an ejection-rubber piece under edit wait for
// their update, so that an editing command leaves the change notes to the
// rubber update.
bool rubber_edit_active()
{
    return cmd_result_rubber_pending != nullptr && cmd_result_rubber_pending();
}

}  // namespace

void cmd_result_insert(zitem* item)
{
    if (!item)
        return;
    zdoc_tag* doc = current_doc_get();
    if (opt_given(KW_ITEMREF) && opt_text_count(KW_ITEMREF) > 0) {
        int len = 0;
        optstr_ptr(opt_first_text(KW_ITEMREF), &len);
        if (len > ITEMREF_TEXT_MAX) {
            msgcode_set("UITBUF");
            item_free(&item);
            return;
        }
    }
    zitemtree* section = line_insert(nullptr, false, item, 0, false);
    if (!section || !doc)
        return;
    // The item now belongs to the section. A pending rubber update notes
    // the change itself.
    if (!rubber_edit_active())
        change_note_new_item_host(doc, section, item);
}

void itemrefs_replace_by_item(zitem* item)
{
    zdoc_tag* doc = current_doc_get();
    if (doc && opt_given(KW_ITEMREF) && opt_text_count(KW_ITEMREF) > 0) {
        int len = 0;
        const char* path = optstr_ptr(opt_first_text(KW_ITEMREF), &len);
        zitemref at{};
        section_path_find(path, len, &doc->pos, &at);
        int16_t line = msgcode_ok() ? optval_get_line(opt_first_value(KW_ITEMREF)) : 0;
        if (msgcode_ok() && at.section && line_find_from(at.section, line) == line)
            section_delete_lines(&at, line, line);
        if (!msgcode_ok()) {
            item_free(&item);
            return;
        }
    }
    cmd_result_insert(item);
}
