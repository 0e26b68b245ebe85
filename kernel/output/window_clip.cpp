// Item lists cut to a window box; filled sections pass whole.

#include "kernel/output/window_clip.h"

#include <vector>

#include "kernel/contour/clip_box.h"
#include "kernel/core/item.h"

namespace {

// Takes the caller's list apart and rebuilds it in order; a stack of flags, pushed at section
// items and popped at null items, decides whether an item between them is relinked untouched or
// replaced by its clipped pieces.
constexpr int FILLED_CLASS_ABOVE = 999;
constexpr int FILLED_STROKE_ABOVE = 9;

bool section_is_filled(const zitem* it)
{
    // Both limits are exclusive: class 1000 with stroke 10 counts as filled, class 1001 with
    // stroke 9 does not.
    return it->sclass > FILLED_CLASS_ABOVE && item_as_section(it)->stroke > FILLED_STROKE_ABOVE;
}

}  // namespace

void itemlist_clip_window(const zsize_tag* box, zitem** list)
{
    if (box == nullptr || list == nullptr)
        return;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    // One entry per open section: whether its content passes whole.
    std::vector<bool> whole;
    zitem* next = nullptr;
    for (zitem* it = *list; it != nullptr; it = next) {
        next = it->link;
        it->link = nullptr;
        if (it->kind == TSECTION) {
            // The flag is inherited, so a class 5 section inside a filled one passes whole too.
            whole.push_back((!whole.empty() && whole.back()) || section_is_filled(it));
            itemlist_append_tail(it, &head, &tail);
        } else if (it->kind == TNULL) {
            // A null item with no open section pops nothing but is still kept.
            if (!whole.empty())
                whole.pop_back();
            itemlist_append_tail(it, &head, &tail);
        } else if (!whole.empty() && whole.back()) {
            itemlist_append_tail(it, &head, &tail);
        } else {
            zitem* pieces = nullptr;
            item_clip_to_box(it, box, &pieces);
            while (pieces != nullptr) {
                zitem* p = pieces;
                pieces = pieces->link;
                p->link = nullptr;
                itemlist_append_tail(p, &head, &tail);
            }
        }
    }
    *list = head;
}
