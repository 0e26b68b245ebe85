// "removedoublelines": contours of a contour-database object go through
// temporary design documents of the kernel library in batches of about
// "MAX_CKR_LINES" segments; each batch is cleaned by the double-line deletion
// or by an output section built with sample options, then scanned back into
// contours of one result container. Every kernel object is made and deleted
// within the call.

#include "modules/pellarckrbltin/remove_double_lines.h"

#include <cmath>

#include "KVDLib/kvdlib.h"
#include "modules/pellarckrbltin/ckr_values.h"
#include "platform/utf8fs/utf8fs.h"

using namespace KVDLib;

namespace {

// Lines of this rule type never come back from a batch.
constexpr int16_t skipped_rule_type = 134;
// Scanned items further apart than this in x or in y start a new contour;
// a contour whose ends are closer in both is closed.
constexpr float chain_gap = 0.01f;
// Layer class of a design's main section ":S" (overlay 0).
constexpr int main_design_class = 0;
// Tolerance of the double-line deletion.
constexpr float delete_tolerance = 0.25f;

// Writes the contours of one contour object; returns the segments written.
int write_object(CCreateKvd& writer, PLAX_obj* object)
{
    int count = 0;
    PLAX_iter contours;
    OBJ_all_components(&contours, object);
    PLAX_contour* contour = nullptr;
    while (OBJ_next(&contours, &contour)) {
        bool started = false;
        double cx = 0, cy = 0, fx = 0, fy = 0;   // current and first point
        PLAX_iter segments;
        CNT_all_fsegments_no_false_anchors(&segments, contour);
        PLAX_fsegment* s = nullptr;
        while (CNT_next_fsegment(&segments, &s)) {
            if (!started) {
                cx = fx = s->start[0];
                cy = fy = s->start[1];
                started = true;
            }
            switch (s->kind & fsgm_kind_mask) {
            case FSGM_LINE:
                writer.OutputLine(static_cast<float>(cx), static_cast<float>(cy), s->end[0], s->end[1]);
                cx = s->end[0];
                cy = s->end[1];
                ++count;
                break;
            case FSGM_CUBIC: {
                // The cubic's own start is not used: it runs on from the current point.
                PLAX_cbezier b{};
                FSGM_get_cbezier(s, &b);
                writer.OutputBezier(static_cast<float>(cx), static_cast<float>(cy), b.points[3][0], b.points[3][1],
                                    b.points[1][0], b.points[1][1], b.points[2][0], b.points[2][1]);
                cx = b.points[3][0];
                cy = b.points[3][1];
                ++count;
                break;
            }
            default:
                // Other kinds are left out; the next segment starts at the current point.
                break;
            }
        }
        if (started && CNT_is_closed(contour) && (cx != fx || cy != fy)) {
            writer.OutputLine(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(fx),
                              static_cast<float>(fy));
            ++count;
        }
    }
    return count;
}

// Builds the output section of the batch with sample-making options. The
// batch's lines are all in its main design, which the layer selection names:
// an empty selection would leave the build to what a new design's view
// shows, and that leaves the main design out.
void build_output(CCadDoc* doc, bool large_gap)
{
    CWkspLayerSel layers(doc);
    layers.AddDesignLayersByClass(main_design_class);
    COutputsOptions* options = new COutputsOptions(doc, CADOUTPUT_PLOT);
    options->SetOutputType(CADOUTPUT_SAMPLE);
    short on = 0;
    double value = 0;
    options->GetSampleSequenceAllCuts(&on, &value);
    const double gap = ckr_gap(getenv_utf8("PELLAR_CKR_GAPTOLERANCE"), value, large_gap);
    options->SetSampleSequenceAllCuts(1, gap);
    options->SetOneupSequencing(1, 1);
    doc->MakeOutputSection(&layers, 0, options);
    delete options;
}

// A word as a flag: true for an integer above 0 and for any object.
bool flag_of(zvlobj w) { return (w & ~static_cast<zvlobj>(1)) > 0; }

}  // namespace

void ckr_scan_back(CCadDoc* doc, WkspScanType type, PLAX_obj* result)
{
    CWkspScan scan(doc);
    scan.InitializeScan(type, WKSPSCAN_DIMTEXT_3, WKSPSCAN_SPECIAL_EXPAND, nullptr);
    bool fresh = true;
    float lx = 0, ly = 0;   // last point
    float fx = 0, fy = 0;   // first point of the open contour
    PLAX_contour* open = nullptr;
    auto close_if_ends_meet = [&]() {
        if (open != nullptr && std::fabs(lx - fx) < chain_gap && std::fabs(ly - fy) < chain_gap)
            CNT_make_closed(open);
    };
    for (zitem* item = scan.GetNextScanItem(); item != nullptr; item = scan.GetNextScanItem()) {
        if ((item->kind != TLINE && item->kind != TBEZIER) || item->type == skipped_rule_type)
            continue;
        const zlineitem* line = item->kind == TLINE ? static_cast<const zlineitem*>(item) : nullptr;
        const zbezier* bezier = item->kind == TBEZIER ? static_cast<const zbezier*>(item) : nullptr;
        const zcoord_tag start = line != nullptr ? line->seg.start : bezier->start;
        const float dx = start.x - lx;
        const float dy = start.y - ly;
        if (fresh || std::fabs(dx) > chain_gap || std::fabs(dy) > chain_gap) {
            close_if_ends_meet();
            fx = start.x;
            fy = start.y;
            fresh = false;
            open = CNT_create();
            OBJ_insert_last(result, open);
            CNT_moveto(open, start.x, start.y);
        }
        zcoord_tag end;
        if (line != nullptr) {
            end = line->seg.end;
            if (line->seg.radius > 0)
                CNT_arcto(open, line->seg.centre.x, line->seg.centre.y, end.x, end.y, line->seg.sweep >= 0 ? 1 : 0);
            else
                CNT_lineto(open, end.x, end.y);
        } else {
            end = bezier->end;
            CNT_curveto(open, bezier->control1.x, bezier->control1.y, bezier->control2.x, bezier->control2.y, end.x,
                        end.y);
        }
        lx = end.x;
        ly = end.y;
    }
    close_if_ends_meet();
}

extern "C" int ckr_accept_any(PLAX_obj*) { return 1; }

PLAX_obj* ckr_remove_double_lines(PLAX_obj* object, bool output_pass, bool large_gap)
{
    const int limit = ckr_batch_limit(getenv_utf8("MAX_CKR_LINES"));
    CCadApp* app = new CCadApp;
    PLAX_obj* result = CNO_create();
    PLAX_iter subs;
    OBJ_all_sub_components_ext(&subs, object, 0, 0);
    const WkspScanType scan_type = output_pass ? WKSPSCAN_OUTPUT : WKSPSCAN_DOCUMENT;
    for (bool exhausted = false; !exhausted;) {
        CCadDoc* doc = app->CreateNewDocument(nullptr, CADDOC_DESIGN);
        if (doc == nullptr)
            break;
        auto* design = static_cast<CCadDesDoc*>(doc);
        CCreateKvd* writer = new CCreateKvd(design, false);
        writer->SetTypePointage(1, 0);
        int count = 0;
        for (;;) {
            PLAX_obj* sub = nullptr;
            if (!OBJ_next_sub(&subs, ckr_accept_any, &sub)) {
                exhausted = true;
                break;
            }
            if (OBJ_is_contour_object(sub))
                count += write_object(*writer, sub);
            if (count > limit)
                break;   // the object just written stays in this batch
        }
        if (output_pass)
            build_output(doc, large_gap);
        else
            design->DeleteDoubleLines(delete_tolerance);
        ckr_scan_back(doc, scan_type, result);
        delete writer;
        delete doc;
    }
    delete app;
    return result;
}

zvlobj ckr_removedoublelines(std::int32_t argc, zvlobj* argp)
{
    if (argc < 1)
        return zbltin_bad_args;
    const zvlobj object = zvl_arg(argp, 1);
    if (zvl_is_int(object) || zvl_type(object) != ZVL_HANDLE)
        return zbltin_bad_args;
    PLAX_obj* handle = PLAX_get_handle(object);
    if (handle == nullptr)
        return zbltin_bad_args;
    const bool output_pass = argc < 2 || flag_of(zvl_arg(argp, 2));
    const bool large_gap = argc >= 3 && flag_of(zvl_arg(argp, 3));
    return OBJ_make_zvl(ckr_remove_double_lines(handle, output_pass, large_gap));
}
