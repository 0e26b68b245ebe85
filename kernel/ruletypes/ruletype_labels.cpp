// Rule-type labels: the label of a chain's user rule type read from its
// definition, laid along the chain or turned into parallel copies.

#include "kernel/model/upper_calls.h"
#include "kernel/ruletypes/ruletype_labels.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_vars.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/core/zstate.h"

namespace {

// Puts the label of a user rule type on a chain of lines. The entry points for drawings and for
// output take their settings from the display format and share one routine, which reads the label
// text from the variables. A text such as "( 3 , 2 )" replaces the chain by parallel copies and
// gives no labels; other text is measured once as a template, then copied along the chain and
// exploded. Since the chain may be replaced or cut, callers must go on with the pointer they get
// back.
constexpr int16_t USER_CODE_FIRST = 41;
constexpr int16_t USER_CODE_LAST = 79;
constexpr int16_t JUST_MIDDLE_CENTRE = 4;
constexpr int16_t JUST_BOTTOM_CENTRE = 7;
constexpr float TURN_LOW = -1.5707964f;
// A little above half pi, so that a line straight up whose angle rounds slightly high still reads
// upwards instead of being turned by half a circle.
constexpr float TURN_HIGH = 1.5708064f;
constexpr float COPY_TOLERANCE = 0.005f;   // a parallel copy follows a curved chain this closely

float chain_total_length(const zitem* chain)
{
    float total = 0.0f;
    for (const zitem* it = chain; it != nullptr; it = it->link)
        total += item_length(it);
    return total;
}

// Display-format label settings: height, spacing and the three flags.
struct zlabelfmt {
    float height;
    float spacing;
    bool align;
    bool beside;
    bool labels_only;
};

zlabelfmt label_format()
{
    zlabelfmt f{5.08f, 12.7f, true, true, false};
    if (zdispfmt != nullptr) {
        f.height = zdispfmt->label_real;
        f.align = zdispfmt->label_flags[0] != 0;
        f.beside = zdispfmt->label_flags[1] != 0;
        f.labels_only = zdispfmt->label_flag != 0;
        f.spacing = zdispfmt->real2;
    }
    return f;
}

zitem* labels_or_copies(zdoc_tag* font_doc, zdoc_tag* var_doc, int mode, float height, float spacing,
                        const zlabelfmt& f, const zsize_tag* window, zitem** chain)
{
    std::string text;
    if (ruletype_label_get(mode, var_doc, *chain, &text) == 0)
        return nullptr;
    int n = 0;
    float d = 0.0f;
    if (label_parallel_form(text, &n, &d)) {
        *chain = chain_parallel_copies(*chain, n, d);
        return nullptr;
    }
    int16_t code = 20;
    zfontdata* font = font_current_data(font_doc, &code);
    zitem* labels = labels_along_chain(font_doc, *chain, text.c_str(), height, code, spacing, f.align, f.beside,
                                       f.labels_only, font);
    // The labels are clipped to the window before the chain is cut under them, so a label outside
    // the window leaves no hole in the lines.
    if (labels != nullptr && window != nullptr)
        output_calls.itemlist_clip_window(window, &labels);
    if (labels != nullptr && !f.beside)
        lines_clip_under_labels(labels, chain);
    return labels;
}

}  // namespace

int ruletype_label_get(int mode, zdoc_tag* doc, const zitem* chain, std::string* text)
{
    text->clear();
    if (mode == 0 || doc == nullptr || chain == nullptr || !item_is_curve(chain))
        return 0;
    const int16_t code = chain->type;
    if (code < USER_CODE_FIRST || code > USER_CODE_LAST)
        return 0;
    int index = 0;
    zvarindex* group = types_group_find(doc);
    // With the name left empty the definition is found by its code. A missing one is an ordinary
    // case, so the message code is cleared before the result is tested.
    const bool found = group != nullptr && ruletype_find_def(doc, group, "", &index, code);
    msgcode_clear();
    if (!found)
        return 0;
    // Read by its index: the texts are filled though no name was asked for.
    zruletypetexts texts{};
    ruletype_get_texts(doc, index, &texts);
    msgcode_clear();
    *text = texts.label;
    return static_cast<int>(text->size());
}

bool label_parallel_form(const std::string& text, int* n, float* d)
{
    int count = 0;
    double distance = 0.0;
    char tail = 0;
    // The %c converts only when something other than blanks follows the bracket, which makes the
    // result 3: "( 2 , 2 ) and more" stays a text label. %lf also accepts "nan" and "inf", hence
    // the finite test below.
    if (std::sscanf(text.c_str(), " ( %d , %lf ) %c", &count, &distance, &tail) != 2)
        return false;
    if (count < 1 || count > LABELS_MAX || !std::isfinite(distance))
        return false;
    *n = count;
    *d = static_cast<float>(distance);
    return true;
}

zitem* chain_parallel_copies(zitem* chain, int n, float d)
{
    zitem* out = nullptr;
    zitem** tail = &out;
    auto append = [&tail](zitem* list) {
        if (list == nullptr)
            return;
        *tail = list;
        while (*tail != nullptr)
            tail = &(*tail)->link;
    };
    if (n % 2 == 1)
        append(itemlist_copy(chain));
    const int sides = n / 2;
    for (int i = 1; i <= sides; ++i) {
        // Odd n keeps one copy on the chain and steps by whole distances: n = 3, d = 2 gives 0, 2
        // and -2. Even n starts half a distance out: n = 2, d = 2 gives 1 and -1.
        const float at = n % 2 == 1 ? static_cast<float>(i) * d : (static_cast<float>(i) - 0.5f) * d;
        append(chain_offset_cur(current_doc_get(), chain, at, OFFSET_CORNER_ARC, COPY_TOLERANCE));
        msgcode_clear();
        append(chain_offset_cur(current_doc_get(), chain, -at, OFFSET_CORNER_ARC, COPY_TOLERANCE));
        msgcode_clear();
    }
    // Freed only now, as each offset above reads it. The caller's own pointer is stale afterwards
    // and must take the returned list.
    itemlist_free(&chain);
    return out;
}

zitem* label_text_new(const char* text, float height, int16_t font_code, bool beside, zfontdata* font)
{
    const zcoord_tag origin{0.0f, 0.0f};
    float size3[3] = {height, 0.0f, 0.0f};
    zitem* it = nullptr;
    draw_calls.item_new_text(font, 0.0f, 1.0f, text, static_cast<int>(std::strlen(text)), &origin, size3, font_code, &it);
    if (it == nullptr)
        return nullptr;
    it->line = 0;
    it->just = beside ? JUST_BOTTOM_CENTRE : JUST_MIDDLE_CENTRE;
    plottext_measure_font(font, item_as_text(it));
    return it;
}

zitem* labels_along_chain(zdoc_tag* doc, zitem* chain, const char* text, float height, int16_t font_code,
                          float spacing, bool align, bool beside, bool labels_only, zfontdata* font)
{
    const float length = chain_total_length(chain);
    zitem* templ = label_text_new(text, height, font_code, beside, font);
    if (templ == nullptr)
        return nullptr;
    const float w = item_as_text(templ)->width;
    if (length <= w) {
        item_free(&templ);
        if (labels_only)
            itemchain_set_gen_type(doc, chain);
        return nullptr;
    }
    float c = spacing;
    // Each label takes its width and one spacing, and one more spacing closes the row: length 50,
    // width 10 and spacing 5 give int(45 / 15) = 3. A chain with room for a label but not for its
    // spacings gives 0, raised to 1.
    int k = static_cast<int>((length - c) / (w + c));
    if (k < 1)
        k = 1;
    if (k > LABELS_MAX) {
        k = LABELS_MAX;
        // The spacing is widened so that the capped row still fills the chain: length 1000 and
        // width 1 give 8.90, a step of 9.90.
        c = length / (LABELS_MAX + 1) - w;
    }
    const float m = w + c;
    // Centre of the first label: half of what the row leaves over, one spacing and half a label,
    // here (50 - 50) / 2 + 5 + 5 = 10. With a single label the terms reduce to half the length,
    // even where the left-over is negative.
    const float o = (length - (static_cast<float>(k) * m + c)) / 2 + c + w / 2;
    zitem* out = nullptr;
    zitem** tail = &out;
    for (int i = 0; i < k; ++i) {
        const float at = o + static_cast<float>(i) * m;
        zcoord_tag p{};
        zcoord_tag ahead{};
        chain_point_at(chain, at, &p);
        chain_point_at(chain, at + 0.01f, &ahead);
        zitem* label = item_copy(templ);
        zplottext* t = item_as_text(label);
        t->pos = p;
        if (align) {
            zcoord_tag back{};
            chain_point_at(chain, at - 0.01f, &back);
            float a = std::atan2(ahead.y - back.y, ahead.x - back.x);
            // Labels that would read upside down are turned by half a circle. Right to left gives
            // pi, then 2 pi, which the next step brings back to 0; straight down, -pi/2, becomes
            // pi/2.
            if (a <= TURN_LOW || a > TURN_HIGH)
                a += static_cast<float>(M_PI);
            if (a > static_cast<float>(M_PI))
                a -= static_cast<float>(2 * M_PI);
            t->angle = a;
        }
        zitem* pieces = nullptr;
        draw_calls.item_explode(doc, false, label, &pieces);
        *tail = pieces;
        while (*tail != nullptr)
            tail = &(*tail)->link;
    }
    item_free(&templ);
    if (labels_only)
        itemchain_set_gen_type(doc, chain);
    return out;
}

void lines_clip_under_labels(const zitem* labels, zitem** chain)
{
    for (const zitem* it = labels; it != nullptr && *chain != nullptr; it = it->link) {
        if (it->kind != TPLOTTEXT)
            continue;
        const zplottext* t = item_as_text(it);
        const float w = t->width;
        const float h = t->height;
        // The justification is a column plus three times a row. 4 starts the box at -w/2 and -h/2,
        // centred on the position; 7 starts it at -w/2 and 0, standing on it.
        const float along = -static_cast<float>(t->just % 3) * w / 2;
        const float across = (static_cast<float>(t->just / 3) / 2 - 1) * h;
        const float ca = std::cos(t->angle);
        const float sa = std::sin(t->angle);
        auto corner = [&](float x, float y) {
            return zcoord_tag{t->pos.x + x * ca - y * sa, t->pos.y + x * sa + y * ca};
        };
        const zcoord_tag q1 = corner(along, across), q2 = corner(along + w, across),
                         q3 = corner(along + w, across + h), q4 = corner(along, across + h);
        zitem* box = itemlist_new_quad(&q1, &q2, &q3, &q4);
        items_clip_by_region(box, nullptr, 1, 0, 0, chain);
        itemlist_free(&box);
        msgcode_clear();
    }
}

zitem* ruletype_labels_make(int mode, zdoc_tag* doc, const zscandata* scan, zitem** chain)
{
    const zlabelfmt f = label_format();
    const zsize_tag* window = scan != nullptr && scan->clip_mode == CLIP_BOX ? &scan->window : nullptr;
    return labels_or_copies(doc, doc, mode, f.height, f.spacing, f, window, chain);
}

zitem* ruletype_labels_for_output(zdoc_tag* font_doc, zdoc_tag* var_doc, float height, zitem** chain)
{
    const zlabelfmt f = label_format();
    // Done before the label is looked up, so the chain gets its generation codes even when its
    // rule type has no label.
    if (f.labels_only && chain != nullptr && *chain != nullptr)
        itemchain_set_gen_type(var_doc, *chain);
    // Keeps the spacing in proportion to the text: 2.5 in the format becomes 5 when the output
    // height is twice the format's. A format height of 0 cannot be divided by, so the spacing then
    // stays as it is.
    const float spacing = f.height > 0.0f ? f.spacing * height / f.height : f.spacing;
    return labels_or_copies(font_doc, var_doc, 1, height, spacing, f, nullptr, chain);
}
