// SPLINEARC: the plain values give the bezier's points (the start is the
// view's cursor when only six are given); the lines and arcs that stand for
// it within the tolerance take the document's rule type and pointage and are
// numbered on from the view's current line.

#include "kernel/commands/spline_arc.h"

#include <vector>

#include "kernel/geom/curve_convert.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {
constexpr int KW_GAP = 121;
constexpr float DEFAULT_TOLERANCE = 0.254f;
constexpr int LINE_MAX_NUMBER = 30000;
}  // namespace

void splinearc_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* v = current_view_get();
    if (doc == nullptr || v == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    int n = opt_value_count(OPTARG_POSITIONAL);
    if (n < 6) {
        msgcode_set("UIDMIS");
        return;
    }
    if (n == 7 || n > 8) {
        msgcode_set("UIDSUR");
        return;
    }
    float tol = opt_given(KW_GAP) ? opt_get_length(KW_GAP, doc->unit) : DEFAULT_TOLERANCE;
    if (!msgcode_ok())
        return;
    int first = opt_first_value(OPTARG_POSITIONAL);
    float val[8] = {};
    for (int i = 0; i < n && msgcode_ok(); ++i)
        val[i] = optval_get_length(first + i, doc->unit);
    if (!msgcode_ok())
        return;
    zcoord_tag p[4];
    int k = 0;
    if (n == 6) {
        p[0] = v->cur_point;
    } else {
        p[0] = {val[0], val[1]};
        k = 2;
    }
    for (int i = 1; i < 4; ++i, k += 2)
        p[i] = {val[k], val[k + 1]};
    zitem* list = bezier_to_arcs(doc, tol, 0, doc->line_pointage, doc->line_type, 0, &p[0], &p[1], &p[2], &p[3]);
    int line = v->cur_line;
    int step = v->line_step > 0 ? v->line_step : 100;
    for (zitem* it = list; it != nullptr; it = it->link) {
        if (line > LINE_MAX_NUMBER) {
            itemlist_free(&list);
            msgcode_set("UILSPA");
            return;
        }
        it->line = static_cast<int16_t>(line);
        line += step;
    }
    // The new lines one by one: undo takes back these and no line between.
    std::vector<int> lines;
    for (const zitem* it = list; it != nullptr; it = it->link)
        lines.push_back(it->line);
    section_add_items(v->cur.section, list);
    for (int l : lines)
        change_note_new_node_range(doc, v->cur.section, l, l);
    if (msgcode_ok() && line <= LINE_MAX_NUMBER)
        v->cur_line = static_cast<int16_t>(line);
}
