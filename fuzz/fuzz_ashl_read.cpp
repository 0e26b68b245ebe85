// Fuzz target of the ASHL reader: the input is a drawing read from a
// stream in memory, then walked with the queries the import asks (arc
// sweeps, Bezier segments, attributes, layers, document variables), then
// freed.

#include <cstdint>
#include <cstdio>

#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"
#include "kernel/readers/ashl_queries.h"
#include "platform/win/msgbox.h"

namespace {

// Visits siblings in the loop and nested lists by recursion, so only nesting uses up stack. The
// query results are dropped, because the calls themselves are what is being exercised.
void walk(const vtlDoc* doc, const vtlObject* o, int depth)
{
    // Bounds the recursion on deeply nested input: lists at depths 0 to 79 are visited, and one at
    // depth 80 ends at once.
    for (; o && depth < 80; o = o->next) {
        char text[128];
        vtlAttrText(o, ".bridge", text, sizeof text);
        vtlAttrReal(o, "PanelLevel");
        vtlLayerAt(doc, vtlObjectLayer(o));
        // The type tag decides which struct the object is cast to, so a case may only be added
        // with its matching struct.
        switch (o->type) {
        case VTL_ARC: case VTL_ARCTAN: case VTL_ARCCTR: case VTL_ARC3PT:
            vtlArcSweep(static_cast<const vtlArc*>(o));
            break;
        case VTL_SPLINE:
            vtlSplineToBeziers(static_cast<const vtlSpline*>(o));
            break;
        case VTL_CLUMP: case VTL_PANEL:
            walk(doc, static_cast<const vtlGroup*>(o)->members, depth + 1);
            break;
        case VTL_FILL:
            walk(doc, static_cast<const vtlFill*>(o)->boundary, depth + 1);
            break;
        case VTL_HATCH:
            walk(doc, static_cast<const vtlHatch*>(o)->boundary, depth + 1);
            break;
        case VTL_PATH:
            walk(doc, static_cast<const vtlPath*>(o)->first, depth + 1);
            break;
        default:
            break;
        }
    }
}

// Message sink that discards what it is given, so a malformed drawing does not stop the run with a
// message.
void quiet(void*, const char*, const char*, UINT) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An input of exactly 262144 bytes still runs; one byte more is skipped.
    if (size == 0 || size > 256 * 1024)
        return 0;
    msgbox_sink_set(quiet, nullptr);
    // The cast only satisfies the signature of fmemopen: mode "rb" never writes to the input.
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    vtlDoc* doc = vtlReadStream(file, "fuzz.ashl");
    if (doc) {
        for (const vtlModel* m = doc->models; m; m = m->next)
            walk(doc, m->objects, 0);
        for (const vtlSheet* s = doc->sheets; s; s = s->next)
            for (const vtlView* v = s->views; v; v = v->next)
                vtlViewModel(doc, v);
        vtlDesignView(doc, -1);
        vtlCorrugationDirection(doc, -1);
        vtlDocValue value;
        vtlDrawingInfoText(doc, "designview", &value);
        // Freed after the last query, since the walks and queries above all read through doc.
        vtlFreeDoc(doc);
    }
    std::fclose(file);
    msgbox_sink_set(nullptr, nullptr);
    return 0;
}
