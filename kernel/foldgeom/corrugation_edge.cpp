// Corrugation edge profile. Layers are stacked from y = 0 upwards: liner k,
// the extra liner under the second medium, then medium k's band with its
// wave; the top liner sits under the caliper line. The flute heights are
// scaled so that paper and flutes fill the caliper. A wave is built from a
// quarter wave (an arc when flat, else a bezier) by a point reflection and a
// mirror, repeated over the profile's length, widened to the medium's paper
// thickness and clipped to the medium's band.

#include "kernel/foldgeom/corrugation_edge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region.h"
#include "kernel/core/item.h"
#include "kernel/fold/board.h"
#include "kernel/fold3d/board_flutes.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float thin_layer = 0.005f;         // a layer this thin or thinner is drawn ...
constexpr float thin_layer_drawn = 0.2f;     // ... this thick
constexpr float drawn_factor = 1.6f;         // drawn thickness to stored thickness
constexpr float liner_paper_share = 0.37f;   // share of the caliper the liners take
constexpr float medium_paper_factor = 1.25f;
constexpr float pitch_per_height = 2.5f;
constexpr float short_profile = 0.01f;       // shorter profiles repeat over 1
constexpr int16_t section_stroke = 10;
constexpr int16_t wave_rule = 14;
constexpr int order_step = 100;
constexpr int extra_liner_medium = 1;        // the second medium carries the extra liner
constexpr int extra_liner_slot = BOARD_MEDIUMS - 1;

int mediums_of(const zboard& b)
{
    return std::clamp<int>(b.nmediums, 0, BOARD_FLUTES);
}

int liners_of(const zboard& b)
{
    return std::clamp<int>(b.nliners, 0, BOARD_LINERS);
}

zitem* rectangle(float x0, float y0, float x1, float y1)
{
    const zcoord_tag a{x0, y0}, b{x1, y0}, c{x1, y1}, d{x0, y1};
    return itemlist_new_quad(&a, &b, &c, &d);
}

// Adds the items as the named section at the line of the profile tree.
void section_add(zdoc_tag* doc, zitemtree* root, const char* name, int line, zitem* items)
{
    zitemtree* node = nullptr;
    if (items)
        section_build(doc, items, 0, &node);
    if (!node)
        node = itemtree_node_new();
    section_name_insert(node, name, line, root);
    node->header->sclass = corrugation_section_class;
    node->header->stroke = section_stroke;
}

// One piece of a wave: an arc from p[0] to p[1] (radius r, positive turning
// left) or a bezier through p[0] .. p[3].
struct zwavepiece {
    bool arc;
    zcoord_tag p[4];
    float r;
};

zwavepiece piece_reversed(const zwavepiece& w)
{
    zwavepiece out = w;
    if (w.arc) {
        out.p[0] = w.p[1];
        out.p[1] = w.p[0];
        out.r = -w.r;
    } else {
        for (int i = 0; i < 4; i++)
            out.p[i] = w.p[3 - i];
    }
    return out;
}

// The piece turned half round about c: the sense of an arc is kept.
zwavepiece piece_point_reflected(const zwavepiece& w, const zcoord_tag& c)
{
    zwavepiece out = w;
    for (zcoord_tag& q : out.p)
        q = {2.0f * c.x - q.x, 2.0f * c.y - q.y};
    return out;
}

// The piece mirrored about the vertical line x: an arc turns the other way.
zwavepiece piece_mirrored(const zwavepiece& w, float x)
{
    zwavepiece out = w;
    for (zcoord_tag& q : out.p)
        q.x = 2.0f * x - q.x;
    out.r = -w.r;
    return out;
}

zitem* piece_item(const zwavepiece& w, float dx)
{
    if (w.arc) {
        zitem* it = item_new_arc_radius(w.p[0].x + dx, w.p[0].y, w.p[1].x + dx, w.p[1].y, w.r);
        it->type = wave_rule;
        return it;
    }
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->type = wave_rule;
    zbezier* b = item_as_bezier(it);
    b->start = {w.p[0].x + dx, w.p[0].y};
    b->control1 = {w.p[1].x + dx, w.p[1].y};
    b->control2 = {w.p[2].x + dx, w.p[2].y};
    b->end = {w.p[3].x + dx, w.p[3].y};
    return it;
}

}  // namespace

zitem* corrugation_wave(float h, float b, float a, int n)
{
    const float d = 0.25f * a;
    zwavepiece quarter{};
    if (b / d <= 0.8f) {
        const float r = (d * d / b + b) * 0.5f;
        quarter = {true, {{0.0f, h - b}, {d, h}, {}, {}}, r};
    } else {
        quarter = {false,
                   {{0.0f, h - b}, {0.5423f * d, h - b}, {0.877f * d, h - b + 0.3498f * b}, {d, h}},
                   0.0f};
    }
    const zwavepiece second = piece_reversed(piece_point_reflected(quarter, {d, h}));
    const zwavepiece pieces[4] = {quarter, second, piece_reversed(piece_mirrored(second, 2.0f * d)),
                                  piece_reversed(piece_mirrored(quarter, 2.0f * d))};
    zitem* chain = nullptr;
    for (int k = 0; k < n; k++)
        for (const zwavepiece& w : pieces)
            itemlist_append(&chain, piece_item(w, static_cast<float>(k) * a));
    return chain;
}

namespace {

// The wave widened to the paper thickness t and clipped to the band; the
// largest loop left, or null.
zitem* wave_in_band(zitem* wave, float t, zitem* band)
{
    chain_offset_band(0.5f * t, &wave);
    if (!wave)
        return nullptr;
    zitemtree* band_tree = loop_tree_build(band);
    zitemtree* wave_tree = loop_tree_build(wave);
    zloop* loops = nullptr;
    region_combine(band, band_tree, wave, wave_tree, REGION_AND, &loops);
    itemtree_free_nodes(&band_tree);
    return looplist_take_largest(&loops);
}

float drawn(float stored)
{
    return drawn_factor * stored;
}

}  // namespace

void board_layers_default(zfolddesign* design)
{
    if (!design)
        return;
    zboard& b = design->board;
    // Counts a stored model may carry past what the build-up holds make it
    // unusable, as does a flute without height or pitch.
    bool unusable = b.nmediums > BOARD_FLUTES || b.nliners > BOARD_LINERS;
    for (int k = 0; k < mediums_of(b); k++)
        unusable = unusable || b.flutes[k].height < thin_layer || b.flutes[k].pitch < thin_layer;
    if (!unusable && ((b.nliners > 0 && b.repeat_length[0] > thin_layer) || design->flute[0] == '\0'))
        return;
    const float caliper = design->caliper;
    int m = mediums_of(b);
    if (m == 0 || unusable) {
        const bool two = std::strlen(design->flute) == 2 || b.nmediums >= 2;
        m = two ? 2 : 1;
        if (two) {
            b.flutes[0].height = 0.4f * caliper;
            b.flutes[1].height = 0.6f * caliper;
        } else {
            b.flutes[0].height = caliper;
        }
    }
    const float liner = caliper * liner_paper_share / static_cast<float>(2 * m + 1) / drawn_factor;
    const float paper = liner * medium_paper_factor / drawn_factor;
    const int32_t colour = static_cast<int32_t>(design->inside_colour.colour);
    b.nmediums = static_cast<int16_t>(m);
    b.nliners = static_cast<int16_t>(m + 1);
    design->nmediums = b.nmediums;
    design->nliners = b.nliners;
    for (int k = 0; k < m; k++) {
        b.mediums[k].caliper = paper;
        b.mediums[k].colour = colour;
        b.flutes[k].pitch = pitch_per_height * b.flutes[k].height;
    }
    for (int k = 0; k <= m; k++) {
        b.liners[k].caliper = liner;
        b.liners[k].colour = colour;
    }
    b.repeat_length[0] = b.flutes[0].pitch * (m == 2 ? 3.0f : 1.0f);
}

zitemtree* corrugation_edge_profile(zdoc_tag* doc, zfolddesign* design)
{
    zitemtree* root = itemtree_node_new();
    if (!design)
        return root;
    board_layers_default(design);
    zboard& b = design->board;
    const int nm = mediums_of(b);
    const int nl = liners_of(b);
    // The extra liner is drawn under the second medium only, so its thickness
    // counts in the paper sum only when there is a second medium: counted for
    // a single-wall board whose flag is set, it would lower the flutes by its
    // thickness and leave that gap under the top liner.
    const bool extra = b.has_lin3b != 0 && nm > extra_liner_medium;
    for (int k = 0; k < nl; k++)
        if (b.liners[k].caliper <= thin_layer)
            b.liners[k].caliper = thin_layer_drawn;
    for (int k = 0; k < nm; k++)
        if (b.mediums[k].caliper <= thin_layer)
            b.mediums[k].caliper = thin_layer_drawn;
    if (b.has_lin3b && b.mediums[extra_liner_slot].caliper <= thin_layer)
        b.mediums[extra_liner_slot].caliper = thin_layer_drawn;

    float paper = 0.0f, heights = 0.0f;
    for (int k = 0; k < nl; k++)
        paper += drawn(b.liners[k].caliper);
    for (int k = 0; k < nm; k++) {
        paper += drawn(b.mediums[k].caliper);
        heights += b.flutes[k].height;
    }
    if (extra)
        paper += drawn(b.mediums[extra_liner_slot].caliper);
    const float scale = heights > 0.0f ? (design->caliper - paper) / heights : 0.0f;
    float length = flute_common_length(design);
    if (!(length >= short_profile))
        length = 1.0f;

    char name[16];
    int running = 0;
    float y = 0.0f;
    for (int j = 0; j < nm; j++) {
        const float lt = j < nl ? drawn(b.liners[j].caliper) : 0.0f;
        zitem* liner = j < nl ? rectangle(0.0f, y, length, y + lt) : nullptr;
        y += lt;
        zitem* extra_liner = nullptr;
        if (extra && j == extra_liner_medium) {
            const float et = drawn(b.mediums[extra_liner_slot].caliper);
            extra_liner = rectangle(0.0f, y, length, y + et);
            y += et;
        }
        const float mt = drawn(b.mediums[j].caliper);
        const float height = scale * b.flutes[j].height;
        const float yb = y, yn = y + height + mt;
        const float centre = 0.5f * (yb + yn);
        const float next_liner = j + 1 < nl ? drawn(b.liners[j + 1].caliper) : lt;
        const float amplitude = 0.33f * std::min({next_liner, lt, mt}) + 0.5f * height;
        const float pitch = b.flutes[j].pitch;
        // The flute count is the length over the pitch rounded; a pitch longer
        // than twice the length would round to no flute and divide the length
        // by 0, so a medium always draws at least one flute.
        const int flutes = pitch > 0.0f ? std::max(1, static_cast<int>(std::floor(length / pitch + 0.5f))) : 1;

        std::snprintf(name, sizeof name, "MR%d", j);
        int order = running + order_step;
        section_add(doc, root, name, order, rectangle(0.0f, yb, length, yn));
        if (amplitude > 0.0f && mt > 0.0f) {
            zitem* band = rectangle(0.0f, yb, length, yn);
            zitem* wave = wave_in_band(corrugation_wave(centre, amplitude, length / static_cast<float>(flutes), flutes),
                                       mt, band);
            itemlist_free(&band);
            if (wave) {
                std::snprintf(name, sizeof name, "MW%d", j);
                order += order_step;
                section_add(doc, root, name, order, wave);
            }
        }
        const int medium_last = order;
        if (liner) {
            std::snprintf(name, sizeof name, "L%d", j);
            order += order_step;
            section_add(doc, root, name, order, liner);
        }
        if (extra_liner) {
            order = medium_last + 2 * order_step;
            section_add(doc, root, "LA", order, extra_liner);
        }
        running = order;
        y = yn;
    }
    if (nl > nm) {
        const float lt = drawn(b.liners[nm].caliper);
        std::snprintf(name, sizeof name, "L%d", nm);
        section_add(doc, root, name, running + order_step,
                    rectangle(0.0f, design->caliper - lt, length, design->caliper));
    }
    b.repeat_length[0] = b.repeat_length[1] = length;
    return root;
}
