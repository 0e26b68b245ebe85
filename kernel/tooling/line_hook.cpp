// Hooks on the end of a line: the geometry of the four hook types (bent with
// a fillet, bent with a bridged fillet, cross bar, fork) and the HOOK command
// that reads a hook record and puts the hook on a picked line or bezier.
// The stripping grid builds its edge hooks through hook_build too.

#include "kernel/tooling/line_hook.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/fillet.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"

namespace {

constexpr int KW_GROUP = 128;
constexpr int KW_VARIABLE = 280;
constexpr int KW_NONE = 290;
constexpr float HOOK_ANGLE_MIN = 0.5235988f;   // 30 degrees
constexpr float HOOK_ANGLE_MAX = 2.0993953f;   // 120 degrees and the tolerance
constexpr float HOOK_ANGLE_TOL = 0.005f;
constexpr float HOOK_DEG_TO_RAD = 0.017453292f;
constexpr float HOOK_DEFAULT_DEGREES = 90.0f;
constexpr float HOOK_LEFTWARD_COS = -0.005f;
constexpr int HOOK_LINE_STEP = 10;
constexpr int GROUP_LINE_STEP = 100;
constexpr int16_t CLASS_GROUP = 1000;
constexpr uint8_t RELAYOUT_FILLET = 4;

// The end frame of a hook: the end point, the tangent's cosine and sine and
// the unit direction u of the bend.
struct zhookframe {
    zcoord_tag e;
    float c;
    float s;
    zcoord_tag u;
};

zhookframe hook_frame(zcoord_tag e, float tangent, int side, int type, float angle)
{
    zhookframe f{};
    f.e = e;
    f.c = std::cos(tangent);
    f.s = std::sin(tangent);
    // A line ending leftwards (or straight down) bends to the other side, so
    // the hook of a line and of its reverse lie on the same side.
    const float sigma = (f.c <= HOOK_LEFTWARD_COS || f.s <= -1.0f) ? 1.0f : -1.0f;
    const float psi = type > HOOK_BENT_BRIDGED ? static_cast<float>(M_PI / 2.0) : angle;
    const float k = sigma * static_cast<float>(side);
    f.u.x = f.c * std::cos(psi) - k * f.s * std::sin(psi);
    f.u.y = f.s * std::cos(psi) + k * f.c * std::sin(psi);
    return f;
}

zcoord_tag along(const zcoord_tag& p, float d, const zcoord_tag& dir)
{
    return zcoord_tag{p.x + d * dir.x, p.y + d * dir.y};
}

// Appends a straight line P-Q of rule type 1 unless it is shorter than the
// point tolerance.
void list_add_line(zitem** head, zitem*** tail, const zcoord_tag& p, const zcoord_tag& q)
{
    if (std::hypot(q.x - p.x, q.y - p.y) < geom_tol)
        return;
    zitem* it = item_new_line_typed(&p, &q, 1, 0);
    if (it == nullptr)
        return;
    **tail = it;
    *tail = &it->link;
    (void)head;
}

// The straight parts of types 3 and 4; for type 4 *set_back gets A.
zitem* hook_straight(const zhookframe& f, int side, int type, float radius, float length, zcoord_tag* set_back)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    const zcoord_tag h = along(f.e, length, f.u);
    const zcoord_tag d = along(f.e, -length, f.u);
    if (type == HOOK_CROSS) {
        list_add_line(&head, &tail, h, d);
    } else if (type == HOOK_FORK) {
        const zcoord_tag a{f.e.x - radius * f.c, f.e.y - radius * f.s};
        const zcoord_tag b = along(f.e, radius, f.u);
        const zcoord_tag k = along(f.e, -static_cast<float>(side) * radius, f.u);
        *set_back = a;
        list_add_line(&head, &tail, a, b);
        list_add_line(&head, &tail, a, k);
        list_add_line(&head, &tail, h, d);
    }
    return head;
}

bool hook_type_known(int type) { return type >= HOOK_BENT && type <= HOOK_FORK; }

}  // namespace

zitem* hook_build(zgeomline_tag* seg, int side, int type, float radius, float length, float angle)
{
    if (length == 0.0f || !hook_type_known(type))
        return nullptr;
    const zhookframe f = hook_frame(seg->end, seg_end_angle(seg), side, type, angle);
    if (type == HOOK_CROSS || type == HOOK_FORK) {
        zcoord_tag a = seg->end;
        zitem* list = hook_straight(f, side, type, radius, length, &a);
        if (type == HOOK_FORK && list != nullptr) {
            seg->end = a;
            seg_recompute(seg);
        }
        return list;
    }
    const zcoord_tag h = along(f.e, length, f.u);
    if (std::hypot(h.x - f.e.x, h.y - f.e.y) < geom_tol)
        return nullptr;
    zitem* line = item_new_line_typed(&f.e, &h, 1, 0);
    if (line == nullptr)
        return nullptr;
    if (radius <= 0.0f)
        return line;
    zgeomline_tag a = *seg;
    zgeomline_tag b = item_as_line(line)->seg;
    zgeomline_tag fillet{};
    if (seg_fillet(&a, &b, radius, &fillet) != 1)
        return line;
    *seg = a;
    item_as_line(line)->seg = b;
    zitem* first = nullptr;
    item_new(&first, TLINE);
    item_as_line(first)->seg = fillet;
    first->type = 1;
    if (type == HOOK_BENT_BRIDGED)
        first->relayout = RELAYOUT_FILLET;
    first->link = line;
    return first;
}

zitem* hook_build_dir(zcoord_tag end, float tangent, zcoord_tag* moved_end, int side, int type, float radius,
                      float length, float angle)
{
    *moved_end = end;
    if (length == 0.0f || !hook_type_known(type))
        return nullptr;
    const zhookframe f = hook_frame(end, tangent, side, type, angle);
    if (type == HOOK_CROSS || type == HOOK_FORK)
        return hook_straight(f, side, type, radius, length, moved_end);
    zitem* head = nullptr;
    zitem** tail = &head;
    list_add_line(&head, &tail, f.e, along(f.e, length, f.u));
    return head;
}

namespace {

// The members of a hook record, checked.
struct zhookspec {
    int side = 0;
    int type = 0;
    float radius = 0.0f;
    float length = 0.0f;
    float angle = 0.0f;
};

// A real member as a 16-bit integer (truncated, or rounded); false for a
// value that is not finite or does not fit.
bool short_of(float v, bool round, int* out)
{
    if (!std::isfinite(v))
        return false;
    const double d = round ? std::floor(static_cast<double>(v) + 0.5) : std::trunc(static_cast<double>(v));
    if (d < INT16_MIN || d > INT16_MAX)
        return false;
    *out = static_cast<int>(d);
    return true;
}

// Reads the hook record; a failed read keeps its code, a value out of range
// gives "UIDINV".
bool hook_spec_read(zdoc_tag* doc, zvarindex* index, zhookspec* spec)
{
    float lta = 0.0f, typ = 0.0f;
    record_get_real(doc, index, "LTA", &lta);
    if (msgcode_ok())
        record_get_real(doc, index, "HKTYP", &typ);
    if (msgcode_ok())
        record_get_length(doc, index, "HKRAD", &spec->radius);
    if (msgcode_ok())
        record_get_length(doc, index, "HKLEN", &spec->length);
    if (!msgcode_ok())
        return false;
    float degrees = HOOK_DEFAULT_DEGREES;
    if (!record_get_real_opt(doc, index, "HKANG", &degrees))
        degrees = HOOK_DEFAULT_DEGREES;
    spec->angle = degrees * HOOK_DEG_TO_RAD;
    const bool ok = short_of(lta, false, &spec->side) && short_of(typ, true, &spec->type) &&
                    std::isfinite(spec->radius) && spec->radius >= 0.0f && std::isfinite(spec->length) &&
                    spec->length >= 0.0f && std::isfinite(spec->angle) &&
                    spec->angle + HOOK_ANGLE_TOL >= HOOK_ANGLE_MIN && spec->angle <= HOOK_ANGLE_MAX;
    if (!ok)
        msgcode_set("UIDINV");
    return ok;
}

// The member index of the VARiable record; "UIDMIS" without the option.
bool hook_record(zdoc_tag* doc, zvarindex** index)
{
    if (!opt_given(KW_VARIABLE) || zstate->stmt_name_count < 1) {
        msgcode_set("UIDMIS");
        return false;
    }
    zvarlookup place{};
    var_lookup_place(doc, &zstate->stmt_names[1], false, &place);
    if (!msgcode_ok())
        return false;
    if (place.slot == 0 || zstate->stmt_names[1].kind != VARKIND_RECORD) {
        msgcode_set("UIVTYP");
        return false;
    }
    *index = var_slot_get(doc, place.slot).index;
    return true;
}

// The picked entry: the section of the first text (from the view's position,
// a relative path retried from the parent) and the line of the first value.
zitemtree* hook_picked(zitemref* ref, int* line)
{
    const int t = opt_first_text(KW_NONE);
    const int v = opt_first_value(KW_NONE);
    if (!opt_given(KW_NONE) || t <= 0 || v <= 0) {
        msgcode_set("UIDMIS");
        return nullptr;
    }
    *line = optval_get_line(v);
    if (!msgcode_ok())
        return nullptr;
    opt_section_by_path_up(t, ref);
    if (!msgcode_ok())
        return nullptr;
    zitemtree* node = ref->section ? section_find_line(ref->section, *line) : nullptr;
    if (node == nullptr) {
        msgcode_set("UILNEX");
        return nullptr;
    }
    if (node->kind != TREE_LEAF || node->item == nullptr ||
        (node->item->kind != TLINE && node->item->kind != TBEZIER)) {
        msgcode_set("UILDAT");
        return nullptr;
    }
    if (!section_check_writable(ref))
        return nullptr;
    return node;
}

// The hook of the spec on a copy of the picked item (changed where the hook
// trims or sets back its end).
zitem* hook_of_item(zitem* work, const zhookspec& spec)
{
    if (work->kind == TLINE)
        return hook_build(&item_as_line(work)->seg, spec.side, spec.type, spec.radius, spec.length, spec.angle);
    zbezier* b = item_as_bezier(work);
    zcoord_tag moved{};
    zitem* list = hook_build_dir(b->end, item_end_dir_angle(work), &moved, spec.side, spec.type, spec.radius,
                                 spec.length, spec.angle);
    if (list != nullptr && spec.type == HOOK_FORK) {
        const float dx = moved.x - b->end.x, dy = moved.y - b->end.y;
        b->end = moved;
        b->control2.x += dx;
        b->control2.y += dy;
    }
    return list;
}

// GROUP: the picked entry goes; its item and the hook become the section
// "S<line>" of class 1000 at the same line.
void hook_group(zdoc_tag* doc, zitemtree* section, int line, zitem* picked, zitem* hooks)
{
    change_note_old_section_line(doc, section, line);
    zitemtree* old = section_take_line(section, line);
    if (old != nullptr)
        itemtree_node_free(&old);
    char name[16];
    std::snprintf(name, sizeof name, "S%d", line);
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name, line, section);
    node->header->sclass = CLASS_GROUP;
    picked->link = hooks;
    int16_t l = GROUP_LINE_STEP;
    for (zitem* it = picked; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        it->line = l;
        l = static_cast<int16_t>(l + GROUP_LINE_STEP);
        itemtree_insert_item(doc, &it, node);
        it = next;
    }
    change_note_new_node(doc, node);
}

// Without GROUP: the picked entry takes the changed item, the hook lines
// follow the section's last line ("UILSPA", nothing changed, past 30000).
void hook_append(zdoc_tag* doc, zitemtree* section, zitemtree* leaf, zitem* picked, zitem* hooks)
{
    int count = 0;
    for (const zitem* it = hooks; it; it = it->link)
        ++count;
    const int last = itemtree_last_line(section);
    if (last + count * HOOK_LINE_STEP > LINE_LAST) {
        msgcode_set("UILSPA");
        item_free(&picked);
        itemlist_free(&hooks);
        return;
    }
    change_note_old_section_line(doc, section, leaf->item->line);
    zitem* old = leaf->item;
    leaf->item = picked;
    item_free(&old);
    section_leaves_refresh(section, {leaf});
    int l = last;
    while (hooks) {
        zitem* it = hooks;
        hooks = it->link;
        it->link = nullptr;
        l += HOOK_LINE_STEP;
        it->line = static_cast<int16_t>(l);
        zitemtree* added = itemtree_insert_item(doc, &it, section);
        if (added != nullptr && added->item != nullptr)
            change_note_new_item_host(doc, section, added->item);
    }
}

}  // namespace

void hook_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    zvarindex* index = nullptr;
    zhookspec spec{};
    if (!hook_record(doc, &index) || !hook_spec_read(doc, index, &spec))
        return;
    zitemref ref{};
    int line = 0;
    zitemtree* leaf = hook_picked(&ref, &line);
    if (leaf == nullptr)
        return;
    zitem* work = item_copy(leaf->item);
    work->link = nullptr;
    zitem* hooks = hook_of_item(work, spec);
    for (zitem* it = hooks; it; it = it->link) {
        it->type = work->type;
        it->pointage = work->pointage;
    }
    if (opt_given(KW_GROUP)) {
        hook_group(doc, ref.section, line, work, hooks);
    } else if (hooks == nullptr) {
        item_free(&work);
    } else {
        hook_append(doc, ref.section, leaf, work, hooks);
    }
}
