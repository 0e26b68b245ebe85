// Score tuning: the record of an ASHL drawing import, its built-in values,
// the reader of "ScoreTuning.xml" (a Xerces-C parse through the XML module,
// without schema, namespaces, external DTDs or entities) and the look-ups the import makes:
// main model, skipped models and layers, foldup pairs, rule types of drawing
// lines, special rules, hatches and fonts.

#include "kernel/exchange/score_tuning.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>


#include "kernel/core/file_numbers.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/xml_tree.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"
#include "kernel/readers/ashl_queries.h"
#include "kernel/ruletypes/ruletype_vars.h"
#include "platform/utf8fs/utf8fs.h"

namespace {

// Used both to recognise a pointage of 1.5 and to match a line against a map entry, so changing it
// moves both. An entry of 2.0 takes 2.005 but not 2.01.
constexpr double POINTAGE_MATCH = 0.006;    // pointages this close are one
// Seven significant digits are kept, so 45 degrees comes out as about 0.785398.
constexpr double DEG_TO_RAD = 0.01745329;
constexpr int ENTITY_EXPANSION_LIMIT = 1000;   // the predefined entities do not count

// Copies src into a field of cap bytes, cut to cap - 1 characters.
void copy_cut(char* dst, size_t cap, const char* src)
{
    // A null source is treated as an empty text. cap must be at least 1, because the terminator is
    // written in every case.
    size_t n = src ? std::strlen(src) : 0;
    // A text of exactly cap characters is cut too, as the last byte is kept for the terminator:
    // with cap 80, a text of 80 characters keeps 79.
    if (n >= cap)
        n = cap - 1;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// A real given as a float field, held within the float range.
float to_float(double v)
{
    // NaN fails both range comparisons below, so it needs its own test; it becomes 0.
    if (std::isnan(v))
        return 0.0f;
    // Converting a double beyond the float range is undefined in C++, so the value is pinned just
    // inside the limit first.
    if (v > 3.4e38)
        return 3.4e38f;
    if (v < -3.4e38)
        return -3.4e38f;
    return static_cast<float>(v);
}

// Appends an owned element; false (the element freed) when memory runs out.
template <typename T>
bool list_append(zsclist<T>* list, T* element)
{
    // Callers pass the result of malloc straight in, so a null element is how their failed
    // allocation arrives here.
    if (!element)
        return false;
    if (list->count == list->capacity) {
        // Tested before doubling, so that the new capacity cannot overflow int32_t: at 1073741824
        // a doubling would give 2147483648, one more than the type holds.
        if (list->capacity > INT32_MAX / 2) {
            std::free(element);
            return false;
        }
        // A zeroed list has capacity 0, so the first append makes room for 8, and later ones grow
        // it to 16, 32 and so on.
        int32_t capacity = list->capacity ? list->capacity * 2 : 8;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // alive; the list then still owns its array and its elements.
        void* grown = std::realloc(list->item, sizeof(T*) * static_cast<size_t>(capacity));
        if (!grown) {
            std::free(element);
            return false;
        }
        list->item = static_cast<T**>(grown);
        list->capacity = capacity;
    }
    // From here the list owns the element, which must come from malloc or calloc because
    // scoretuning_release gives it to free.
    list->item[list->count++] = element;
    return true;
}

// Appends a heap copy of the caller's entry, which may therefore live on the stack. The entry
// types hold their texts in arrays and no pointers, so a byte copy is complete.
template <typename T>
bool list_append_copy(zsclist<T>* list, const T* entry)
{
    T* copy = static_cast<T*>(std::malloc(sizeof(T)));
    if (copy)
        std::memcpy(copy, entry, sizeof(T));
    // A failed allocation is passed on as null, which list_append turns into false.
    return list_append(list, copy);
}

// Exact, case-sensitive search. "*" has no special meaning here, unlike in the sheet, view and
// model searches: in a skip list it matches only a name that is itself "*".
bool list_has(const zsclist<char>& list, const char* name)
{
    if (!name)
        return false;
    for (int32_t i = 0; i < list.count; i++)
        if (list.item[i][0] != '\0' && std::strcmp(list.item[i], name) == 0)
            return true;
    return false;
}

// Makes an entry that matches any line and yields rule type 0 with no aux type or pointage.
// Callers then narrow it by setting single inputs, so an input they leave alone stays a wildcard.
void linetype_blank(zlinetypemap* e)
{
    std::memset(e, 0, sizeof *e);
    e->in_type = -1;
    e->in_rule_id = -1;
    e->in_aux_type = -1;
    e->in_pointage = -1.0;
    e->in_colour = -1;
    e->in_style = -1;
    e->in_width = -1;
    e->out_type = 0;
    e->out_aux_type = -1;
    e->out_pointage = -1.0;
}

// The hatch values used when no mapping is given: any name, 45 degrees, width 5, no cross angle,
// no type. Both the XML reader and scoretuning_hatch_params start from it, so the two agree.
void crosshatch_default(zcrosshatchmap* e)
{
    std::memset(e, 0, sizeof *e);
    copy_cut(e->name, sizeof e->name, "*");
    e->angle = 45.0f;
    e->width = 5.0f;
    e->type = -1;
    e->pointage = -1.0;
}

// The built-in line-type map: drawing line types, then line styles, then an
// entry that matches everything.
struct builtin_map {
    int16_t input;
    int16_t output;
};
constexpr builtin_map BUILTIN_TYPES[] = {
    {0, 0},     {10, 0},    {80, 34},   {101, 1},   {102, 2},   {103, 3},  {104, 4},  {105, 5},
    {106, 15},  {107, 9},   {108, 16},  {109, 13},  {110, 13},  {112, 93}, {113, 0},  {115, 0},
};
constexpr int16_t BUILTIN_STYLE_TYPES[32] = {
    1, 34, 1, 1, 2, 3, 4, 4, 3, 3, 3, 3, 93, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

// Appends to the lists without clearing them, so the record should be freshly initialised. After
// the first failed append the remaining ones are skipped through the ok chain, leaving a shorter
// but consistent record.
bool fill_builtin(zscoretuning* st)
{
    bool ok = scoretuning_add_name(&st->sheet_search, "Full-Current") &&
              scoretuning_add_name(&st->view_search, "*") &&
              scoretuning_add_name(&st->model_search, "Model 1") &&
              scoretuning_add_name(&st->model_search, "*") &&
              scoretuning_add_name(&st->main_layer_skip, "Foldup");
    zlinetypemap e;
    // The type entries come before the style entries, and the first match wins, so a known drawing
    // type decides whatever the style: type 112 gives 93 even for style 1, which alone would give
    // 34.
    for (const builtin_map& m : BUILTIN_TYPES) {
        linetype_blank(&e);
        e.in_type = m.input;
        e.out_type = m.output;
        ok = ok && scoretuning_add_line_type(st, &e);
    }
    // Reached by lines whose type is not in the table above. The array index is the style, so such
    // a line with style 12 gets rule type 93.
    for (int style = 0; style < 32; style++) {
        linetype_blank(&e);
        e.in_style = style;
        e.out_type = BUILTIN_STYLE_TYPES[style];
        ok = ok && scoretuning_add_line_type(st, &e);
    }
    // The catch-all has to be last: the look-up stops at the first match, so an entry placed after
    // it would never be reached. It gives rule type 0.
    linetype_blank(&e);
    return ok && scoretuning_add_line_type(st, &e);
}

// ---- XML helpers (the plain element tree of the XML module) ----

using xml_elem = const kvd_xml_node;

// The parsed file's root element, or null when the parser gave up
// (unreadable, not well-formed, out of memory) or its module is missing.
// Errors reported without stopping the parse are ignored.
kvd_xml_node* xml_parse_file(const char* file)
{
    char mapped[4096];
    utf8fs_map_path(file, mapped, sizeof mapped);
    // Only a regular file is handed to the parser: a folder passes its open
    // and fails its first read, inside the reader's set-up.
    stat32_utf8_rec info;
    // The mask 0xF000 selects the file-type bits of the mode, and 0x8000 among them denotes a
    // regular file. A failed stat ends here as well.
    if (stat32_utf8(mapped, &info) != 0 || (info.mode & 0xF000) != 0x8000)
        return nullptr;
    return xml_tree_load(mapped, ENTITY_EXPANSION_LIMIT);
}

// The first element of that name at or below node, depth first in document
// order; null when there is none.
xml_elem* xml_find_element(xml_elem* node, const char* name)
{
    return node ? xml_tree_find(node, name) : nullptr;
}

// The value of the element's attribute as a text in the process code page,
// cut to cap - 1 characters; false when the attribute is not there.
bool xml_attr_get(xml_elem* element, const char* name, char* out, size_t cap)
{
    const char* text = xml_tree_attr(element, name);
    if (!text)
        return false;
    // Set before the early return below, so that an attribute present but empty gives an empty
    // text and true, which differs from a missing one.
    out[0] = '\0';
    if (!text[0])
        return true;
    // The code-page form is never longer than the UTF-8 one.
    size_t length = std::strlen(text);
    // The conversion goes through a heap buffer sized by the text and is cut afterwards, so out
    // receives as much of the converted form as fits rather than depending on cap during
    // conversion.
    char* local = static_cast<char*>(std::malloc(length + 1));
    // The length test keeps length + 1 within an int. If the buffer cannot be had or the
    // conversion fails, the UTF-8 text is used unconverted instead of dropping the attribute.
    if (local && length < INT_MAX && UTF8ToLocalEncoding(text, local, static_cast<int>(length + 1)) >= 0)
        copy_cut(out, cap, local);
    else
        copy_cut(out, cap, text);
    std::free(local);
    return true;
}

// A text attribute into a field of cap bytes; the field is untouched when
// the attribute is missing.
bool xml_attr_text(xml_elem* element, const char* name, char* field, size_t cap)
{
    // Reading into a local buffer first is what leaves the field alone when the attribute is
    // missing, so defaults set beforehand survive.
    char value[4096];
    if (!xml_attr_get(element, name, value, sizeof value))
        return false;
    copy_cut(field, cap, value);
    return true;
}

// Gives false, with *out untouched, for a missing, empty or out-of-range value; callers rely on
// this to keep their defaults.
bool xml_attr_int(xml_elem* element, const char* name, int* out)
{
    char value[128];
    if (!xml_attr_get(element, name, value, sizeof value) || value[0] == '\0')
        return false;
    // A number out of the range of an int counts as missing, and is counted.
    const char* end = nullptr;
    int v = 0;
    // A false result with end moved past the start means that digits were read but did not fit.
    // With end still at the start there were no digits, which is let through as 0.
    if (!text_to_int(value, &end, &v) && end != value) {
        file_values_refused_note();
        return false;
    }
    *out = v;   // 0 for a value without digits, as a decimal conversion gives
    return true;
}

// Follows the same contract as xml_attr_int: false leaves *out untouched. A value without a number
// in it is read by strtod as 0.0 and accepted if that is in range.
bool xml_attr_real(xml_elem* element, const char* name, double* out)
{
    char value[128];
    if (!xml_attr_get(element, name, value, sizeof value) || value[0] == '\0')
        return false;
    // A number that is not finite or beyond any drawing counts as missing.
    const double v = std::strtod(value, nullptr);
    if (!real_in_file_range(v)) {
        file_values_refused_note();
        return false;
    }
    *out = v;
    return true;
}

// Calls item(element) for the first element named item_name in each child of
// the list element (the child itself, then its subtree); item also gets
// the child.
template <typename F>
void xml_each_item(xml_elem* list, const char* item_name, F item)
{
    if (!list)
        return;
    // At most one item is taken from each direct child, so a second item nested in the same child
    // is not seen. Children without an item of that name are passed over.
    for (xml_elem* child = list->first_child; child; child = child->next_sibling) {
        xml_elem* found = xml_find_element(child, item_name);
        if (found)
            item(found, child);
    }
}

// Appends the name attribute of each item to the list.
void read_name_list(xml_elem* within, const char* list_name, const char* item_name, zsclist<char>* list)
{
    xml_elem* l = xml_find_element(within, list_name);
    if (!l)
        return;
    xml_each_item(l, item_name, [list](xml_elem* e, xml_elem*) {
        char name[SCORETUNING_NAME_LEN];
        // An item without the attribute is skipped here, and an empty name is dropped by
        // scoretuning_add_name, so the list receives no empty texts.
        if (xml_attr_text(e, "name", name, sizeof name))
            scoretuning_add_name(list, name);
    });
}

// Any nonzero number becomes 1. When the element or its attribute is missing, the flag keeps the
// value from scoretuning_init, which is 1.
void read_flag(xml_elem* doc, const char* element, int32_t* flag)
{
    xml_elem* e = xml_find_element(doc, element);
    int v = 0;
    if (e && xml_attr_int(e, "use_value_from_file", &v))
        *flag = v != 0 ? 1 : 0;
}

void scoretuning_read_special_rules(zscoretuning* st, xml_elem* doc)
{
    xml_elem* l = xml_find_element(doc, "SPECIAL_RULE_LIST");
    if (!l)
        return;
    xml_each_item(l, "SPECIAL_RULE", [st](xml_elem* e, xml_elem*) {
        // The zeroed block leaves label and the three definition texts empty when the element does
        // not give them; only name and gentype are required.
        zspecialruledef* r = static_cast<zspecialruledef*>(std::calloc(1, sizeof(zspecialruledef)));
        if (!r)
            return;
        int gentype = 0;
        if (!xml_attr_text(e, "name", r->name, sizeof r->name) || !xml_attr_int(e, "gentype", &gentype)) {
            std::free(r);
            return;
        }
        r->gentype = gentype;
        xml_attr_text(e, "label", r->label, sizeof r->label);
        xml_attr_text(e, "defstring1", r->defstring1, sizeof r->defstring1);
        xml_attr_text(e, "defstring2", r->defstring2, sizeof r->defstring2);
        xml_attr_text(e, "defstring3", r->defstring3, sizeof r->defstring3);
        // Ownership of r passes to the list here, and list_append frees it on failure, so r must
        // not be touched afterwards.
        list_append(&st->special_rules, r);
    });
}

// Entries are appended in document order, and that order is their priority: a specific mapping has
// to stand before a general one in the file.
void scoretuning_read_line_types(zscoretuning* st, xml_elem* doc)
{
    xml_elem* l = xml_find_element(doc, "LINE_TYPE_MAPPING");
    if (!l)
        return;
    xml_each_item(l, "LINE_TYPE_MAP", [st](xml_elem*, xml_elem* child) {
        // The search starts at the child rather than at the LINE_TYPE_MAP element found in it, so
        // the two attribute elements may lie anywhere below that child. A mapping lacking either
        // one is dropped.
        xml_elem* in = xml_find_element(child, "IN_ATTS");
        xml_elem* out = xml_find_element(child, "OUT_ATTS");
        if (!in || !out)
            return;
        zlinetypemap e;
        linetype_blank(&e);
        int v;
        double r;
        // Each attribute overwrites its blank value only when it was read. An IN_ATTS with nothing
        // but style 3 therefore matches every line of style 3, whatever its other properties.
        if (xml_attr_int(in, "type", &v))
            e.in_type = v;
        if (xml_attr_int(in, "ruleid", &v))
            e.in_rule_id = v;
        if (xml_attr_int(in, "auxtype", &v))
            e.in_aux_type = v;
        if (xml_attr_real(in, "pointage", &r))
            e.in_pointage = r;
        if (xml_attr_int(in, "color", &v))
            e.in_colour = v;
        if (xml_attr_int(in, "style", &v))
            e.in_style = v;
        if (xml_attr_int(in, "width", &v))
            e.in_width = v;
        if (xml_attr_int(out, "type", &v))
            e.out_type = v;
        if (xml_attr_int(out, "auxtype", &v))
            e.out_aux_type = v;
        if (xml_attr_real(out, "pointage", &r))
            e.out_pointage = r;
        // The name is only stored here. The out_type read above stands until
        // scoretuning_set_special_type replaces it with the code of the defined rule.
        xml_attr_text(out, "spname", e.special_name, sizeof e.special_name);
        scoretuning_add_line_type(st, &e);
    });
}

void scoretuning_read_main_model(zscoretuning* st, xml_elem* doc)
{
    xml_elem* m = xml_find_element(doc, "MAIN_MODEL");
    if (!m)
        return;
    // The searches are limited to this element because OTHER_MODELS has a LAYER_SKIP_LIST of its
    // own; searching from the root could pick up the wrong one.
    read_name_list(m, "SHEET_SEARCH_LIST", "SHEET", &st->sheet_search);
    read_name_list(m, "VIEW_SEARCH_LIST", "VIEW", &st->view_search);
    read_name_list(m, "MODEL_SEARCH_LIST", "MODEL", &st->model_search);
    read_name_list(m, "LAYER_SKIP_LIST", "LAYER", &st->main_layer_skip);
    if (xml_elem* e = xml_find_element(m, "MAIN_DIMENSION_LAYER_NAME"))
        xml_attr_text(e, "name", st->dimension_layer, sizeof st->dimension_layer);
    if (xml_elem* e = xml_find_element(m, "MAIN_CONSTRUCTION_LAYER_NAME"))
        xml_attr_text(e, "name", st->construction_layer, sizeof st->construction_layer);
}

// The mere presence of the element switches the import of other models on, even when it has no
// skip lists. The built-in tuning leaves it off.
void scoretuning_read_other_models(zscoretuning* st, xml_elem* doc)
{
    xml_elem* m = xml_find_element(doc, "OTHER_MODELS");
    if (!m)
        return;
    st->other_models = 1;
    read_name_list(m, "MODEL_SKIP_LIST", "MODEL", &st->other_model_skip);
    read_name_list(m, "LAYER_SKIP_LIST", "LAYER", &st->other_layer_skip);
}

void scoretuning_read_foldup(zscoretuning* st, xml_elem* doc)
{
    xml_elem* f = xml_find_element(doc, "FOLDUP");
    if (!f)
        return;
    // Set by the element alone, so foldup can be 1 while scoretuning_foldup_count gives 0.
    st->foldup = 1;
    xml_each_item(f, "FOLDUP_SEARCH", [st](xml_elem* e, xml_elem*) {
        char model[SCORETUNING_NAME_LEN], layer[SCORETUNING_NAME_LEN];
        if (!xml_attr_text(e, "model", model, sizeof model) || !xml_attr_text(e, "layer", layer, sizeof layer))
            return;
        // scoretuning_add_name reports success for an empty name without appending it, so a
        // half-empty pair would shift the two lists against each other if it got through.
        if (model[0] == '\0' || layer[0] == '\0')
            return;
        // Both or neither, so that the pairs stay in step.
        if (scoretuning_add_name(&st->foldup_models, model) &&
            !scoretuning_add_name(&st->foldup_layers, layer)) {
            // Takes back the model just appended when its layer could not be stored. The lowered
            // count makes the next append reuse the slot.
            std::free(st->foldup_models.item[--st->foldup_models.count]);
        }
    });
}

// Values are written straight into the record, and a missing or refused attribute leaves the
// default there: size factor 1.5, x offset 0 and y offset 0.4.
void scoretuning_read_gdt(zscoretuning* st, xml_elem* doc)
{
    xml_elem* g = xml_find_element(doc, "GDT_OPTIONS");
    if (!g)
        return;
    xml_attr_text(g, "font", st->gdt_font, sizeof st->gdt_font);
    xml_attr_real(g, "sizefactor", &st->gdt_size_factor);
    xml_attr_real(g, "xoffsetsizefactor", &st->gdt_x_offset_factor);
    xml_attr_real(g, "yoffsetsizefactor", &st->gdt_y_offset_factor);
}

void scoretuning_read_cross_hatch(zscoretuning* st, xml_elem* doc)
{
    xml_elem* l = xml_find_element(doc, "CROSS_HATCH_MAPPING");
    // Only a missing element gets the default entry. A present but empty one leaves the list
    // empty, and scoretuning_hatch_params then falls back to the same values itself.
    if (!l) {
        zcrosshatchmap e;
        crosshatch_default(&e);
        scoretuning_add_cross_hatch(st, &e);
        return;
    }
    xml_each_item(l, "CROSS_HATCH_MAP", [st](xml_elem* n, xml_elem*) {
        zcrosshatchmap e;
        // An entry from the file starts from zeros, not from the default hatch: without an angle
        // attribute its angle is 0, not 45.
        std::memset(&e, 0, sizeof e);
        if (!xml_attr_text(n, "name", e.name, sizeof e.name))
            return;
        double r;
        int v;
        if (xml_attr_real(n, "angle", &r))
            e.angle = to_float(r);
        if (xml_attr_real(n, "width", &r))
            e.width = to_float(r);
        if (xml_attr_real(n, "crossangle", &r)) {
            // The flag separates a cross angle given as 0 from none given at all.
            e.has_cross_angle = 1;
            e.cross_angle = to_float(r);
        }
        e.type = xml_attr_int(n, "type", &v) ? v : -1;
        e.pointage = xml_attr_real(n, "pointage", &r) ? r : -1.0;
        scoretuning_add_cross_hatch(st, &e);
    });
}

void scoretuning_read_font_map(zscoretuning* st, xml_elem* doc)
{
    xml_elem* l = xml_find_element(doc, "FONT_MAPPING");
    if (!l)
        return;
    xml_each_item(l, "FONT_MAP", [st](xml_elem* n, xml_elem*) {
        ztunefontmap e;
        std::memset(&e, 0, sizeof e);
        // Both attributes must be present, though they may be empty; an empty newname maps the
        // font to an empty name.
        if (xml_attr_text(n, "name", e.name, sizeof e.name) &&
            xml_attr_text(n, "newname", e.new_name, sizeof e.new_name))
            scoretuning_add_font_map(st, &e);
    });
}

}  // namespace

// ---- the record ----

void scoretuning_init(zscoretuning* st)
{
    // Zeroing makes each list empty and turns other_models and foldup off. On a record in use it
    // would lose the list pointers without freeing them.
    std::memset(st, 0, sizeof *st);
    copy_cut(st->dimension_layer, sizeof st->dimension_layer, "Dimension");
    st->gdt_size_factor = 1.5;
    st->gdt_x_offset_factor = 0.0;
    st->gdt_y_offset_factor = 0.4;
    st->side_from_file = 1;
    st->grain_from_file = 1;
}

void scoretuning_free(zscoretuning* st)
{
    scoretuning_release_texts(&st->sheet_search);
    scoretuning_release_texts(&st->view_search);
    scoretuning_release_texts(&st->model_search);
    scoretuning_release_texts(&st->main_layer_skip);
    scoretuning_release_texts(&st->other_model_skip);
    scoretuning_release_texts(&st->other_layer_skip);
    scoretuning_release(&st->line_types);
    scoretuning_release_texts(&st->foldup_models);
    scoretuning_release_texts(&st->foldup_layers);
    scoretuning_release(&st->special_rules);
    scoretuning_release(&st->cross_hatch);
    scoretuning_release(&st->font_map);
    // Puts the defaults back, so the record can be loaded again or freed a second time without
    // harm.
    scoretuning_init(st);
}

bool scoretuning_add_name(zsclist<char>* list, const char* name)
{
    if (!name || name[0] == '\0')
        return true;
    // Each text gets the full 80 bytes whatever its length, which is the element size the list
    // type promises.
    char* text = static_cast<char*>(std::malloc(SCORETUNING_NAME_LEN));
    if (text)
        copy_cut(text, SCORETUNING_NAME_LEN, name);
    return list_append(list, text);
}

bool scoretuning_add_line_type(zscoretuning* st, const zlinetypemap* entry)
{
    return list_append_copy(&st->line_types, entry);
}

bool scoretuning_add_cross_hatch(zscoretuning* st, const zcrosshatchmap* entry)
{
    return list_append_copy(&st->cross_hatch, entry);
}

bool scoretuning_add_special_rule(zscoretuning* st, const zspecialruledef* rule)
{
    return list_append_copy(&st->special_rules, rule);
}

bool scoretuning_add_font_map(zscoretuning* st, const ztunefontmap* entry)
{
    return list_append_copy(&st->font_map, entry);
}

bool scoretuning_load(zscoretuning* st, const char* file)
{
    // The built-in tuning and a file are alternatives: nothing built in is merged into a file's
    // record apart from the default hatch entry and the values from scoretuning_init.
    if (!file || file[0] == '\0') {
        fill_builtin(st);
        return true;
    }
    return scoretuning_parse(st, file);
}

bool scoretuning_parse(zscoretuning* st, const char* file)
{
    if (!file)
        return false;
    // Parsing finishes before anything is written to the record, which is why a failure leaves it
    // unchanged.
    kvd_xml_node* doc = xml_parse_file(file);
    if (!doc)
        return false;
    // Each reader looks up its own element from the root, so the sections may stand in any order
    // in the file. The lists are appended to, so parsing twice into one record would add up the
    // entries.
    read_flag(doc, "DESIGN_SIDE", &st->side_from_file);
    read_flag(doc, "DESIGN_GRAIN", &st->grain_from_file);
    scoretuning_read_special_rules(st, doc);
    scoretuning_read_line_types(st, doc);
    scoretuning_read_main_model(st, doc);
    scoretuning_read_other_models(st, doc);
    scoretuning_read_foldup(st, doc);
    scoretuning_read_gdt(st, doc);
    scoretuning_read_cross_hatch(st, doc);
    scoretuning_read_font_map(st, doc);
    // The tree can go now because the readers copied every text into the record and kept no
    // pointer into it.
    xml_tree_free(doc);
    return true;
}

// ---- special rules ----

void scoretuning_set_special_type(zscoretuning* st, const char* name, int code)
{
    if (!name)
        return;
    for (int32_t i = 0; i < st->line_types.count; i++)
        if (std::strcmp(st->line_types.item[i]->special_name, name) == 0)
            st->line_types.item[i]->out_type = code;
}

// Must run after the tuning is loaded and before lines are looked up, because it writes the new
// codes into the line-type entries. Rules beyond the limit are ignored: of 45 rules the last 6 are
// not defined.
void scoretuning_define_special_rules(zscoretuning* st, zdoc_tag* doc)
{
    int n = st->special_rules.count < SCORETUNING_SPECIAL_RULES_MAX ? st->special_rules.count
                                                                    : SCORETUNING_SPECIAL_RULES_MAX;
    for (int i = 0; i < n; i++) {
        const zspecialruledef* r = st->special_rules.item[i];
        int code = ruletype_define(doc, r->name, "", r->gentype, r->defstring1, r->defstring2, r->defstring3,
                                   r->label, "", -1);
        // The message code is cleared so that one refused rule neither makes the next one look
        // refused nor reaches the caller. Line types naming that rule keep their out_type.
        if (!msgcode_ok()) {
            msgcode_clear();
            continue;
        }
        // A code of 40 or less is not handed on, so the entries naming the rule keep the out_type
        // they had.
        if (code > 40)
            scoretuning_set_special_type(st, r->name, code);
    }
}

// ---- main model ----

namespace {

// "*" gives the head of the sheet list, which is null for a drawing without sheets; the caller
// then goes on to its next search name.
const vtlSheet* sheet_named(const vtlDoc* drawing, const char* name)
{
    if (std::strcmp(name, "*") == 0)
        return drawing->sheets;
    for (const vtlSheet* s = drawing->sheets; s; s = s->next)
        if (s->name && std::strcmp(s->name, name) == 0)
            return s;
    return nullptr;
}

// Works like sheet_named but within one sheet, and gives null for "*" when the sheet has no views.
const vtlView* view_named(const vtlSheet* sheet, const char* name)
{
    if (std::strcmp(name, "*") == 0)
        return sheet->views;
    for (const vtlView* v = sheet->views; v; v = v->next)
        if (v->name && std::strcmp(v->name, name) == 0)
            return v;
    return nullptr;
}

}  // namespace

// Tries the model shown by a view of a matching sheet first, then the model names, then the first
// model. Within a search list the order is the preference, so "Model 1" before "*" means that name
// if present, otherwise the first model.
vtlModel* scoretuning_find_main_model(const zscoretuning* st, const vtlDoc* drawing)
{
    if (!drawing)
        return nullptr;
    for (int32_t i = 0; i < st->sheet_search.count; i++) {
        const char* sname = st->sheet_search.item[i];
        if (sname[0] == '\0')
            continue;
        const vtlSheet* sheet = sheet_named(drawing, sname);
        if (!sheet)
            continue;
        const vtlView* view = nullptr;
        // The loop ends at the first view found. Names that match nothing are no obstacle, as the
        // sheet's first view is taken afterwards.
        for (int32_t j = 0; j < st->view_search.count && !view; j++)
            if (st->view_search.item[j][0] != '\0')
                view = view_named(sheet, st->view_search.item[j]);
        if (!view)
            view = sheet->views;
        if (view) {
            if (vtlModel* m = vtlViewModel(drawing, view))
                return m;
        }
        // The first sheet that exists settles the sheet search. If it leads to no model, later
        // sheet names are not tried and the model names decide.
        break;
    }
    for (int32_t i = 0; i < st->model_search.count; i++) {
        const char* mname = st->model_search.item[i];
        if (mname[0] == '\0')
            continue;
        vtlModel* m = std::strcmp(mname, "*") == 0 ? drawing->models : vtlModelByName(drawing, mname);
        if (m)
            return m;
    }
    return drawing->models;
}

// ---- foldup pairs and skip lists ----

int scoretuning_foldup_count(const zscoretuning* st)
{
    // Taking the shorter length means an index below the count is valid in both lists, which the
    // two accessors below depend on.
    return st->foldup_models.count < st->foldup_layers.count ? st->foldup_models.count : st->foldup_layers.count;
}

const char* scoretuning_foldup_model(const zscoretuning* st, int i)
{
    return i >= 0 && i < scoretuning_foldup_count(st) ? st->foldup_models.item[i] : nullptr;
}

const char* scoretuning_foldup_layer(const zscoretuning* st, int i)
{
    return i >= 0 && i < scoretuning_foldup_count(st) ? st->foldup_layers.item[i] : nullptr;
}

bool scoretuning_skip_main_layer(const zscoretuning* st, const char* name)
{
    return list_has(st->main_layer_skip, name);
}

bool scoretuning_skip_other_model(const zscoretuning* st, const char* name)
{
    return list_has(st->other_model_skip, name);
}

bool scoretuning_skip_other_layer(const zscoretuning* st, const char* name)
{
    return list_has(st->other_layer_skip, name);
}

// ---- line types ----

int scoretuning_pointage_code(double pointage)
{
    // Tested before rounding, which would turn 1.5 into 2. So 1.504 gives 255, while 1.49 is
    // outside the tolerance and rounds to 1; 2.5 rounds up to 3.
    if (std::fabs(pointage - 1.5) <= POINTAGE_MATCH)
        return SCORETUNING_POINTAGE_HALF;
    double r = std::floor(pointage + 0.5);
    // Caught before the limits and the cast, since NaN passes both comparisons and converting it
    // to int is undefined.
    if (std::isnan(r))
        return 0;
    if (r > INT16_MAX)
        return INT16_MAX;
    if (r < INT16_MIN)
        return INT16_MIN;
    return static_cast<int>(r);
}

bool scoretuning_find_line_type(const zscoretuning* st, int type, int rule_id, int aux_type, double pointage,
                                int colour, int style, int width, int* out_type, int* out_aux_type,
                                double* out_pointage)
{
    // Entries are tried in list order and the scan stops at the first one whose seven inputs all
    // agree, so a wildcard entry hides whatever follows it.
    for (int32_t i = 0; i < st->line_types.count; i++) {
        const zlinetypemap* e = st->line_types.item[i];
        // A property the line lacks arrives as -1 for type, rule id, aux type and pointage. It
        // then satisfies only entries that leave that input open, as a given pointage of 0 or more
        // is at least 1 away from -1.
        if ((e->in_type == -1 || e->in_type == type) && (e->in_rule_id == -1 || e->in_rule_id == rule_id) &&
            (e->in_aux_type == -1 || e->in_aux_type == aux_type) &&
            (e->in_pointage < 0.0 || std::fabs(e->in_pointage - pointage) <= POINTAGE_MATCH) &&
            (e->in_colour < 0 || e->in_colour == colour) && (e->in_style < 0 || e->in_style == style) &&
            (e->in_width < 0 || e->in_width == width)) {
            *out_type = e->out_type;
            *out_aux_type = e->out_aux_type;
            *out_pointage = e->out_pointage;
            return true;
        }
    }
    *out_type = 0;
    *out_aux_type = -1;
    *out_pointage = -1.0;
    return false;
}

bool scoretuning_line_rule_type(const zscoretuning* st, const vtlObject* line, int* rule_type,
                                int* pointage_code, int* aux_type)
{
    // -1 marks an absent property, keeping it apart from a real value of 0. For the three
    // properties below, the dotted name is preferred and the longer name is read only when the
    // dotted one is absent.
    int type = vtlAttrHas(line, ".linetype") ? vtlAttrLinetype(line) : -1;
    int rule_id = vtlAttrHas(line, ".ruleid")     ? vtlAttrIntOr0(line, ".ruleid")
                  : vtlAttrHas(line, "RuleType") ? vtlAttrIntOr0(line, "RuleType")
                                                 : -1;
    int line_aux = vtlAttrHas(line, ".auxtype")           ? vtlAttrIntOr0(line, ".auxtype")
                   : vtlAttrHas(line, "AuxilaryLineType") ? vtlAttrIntOr0(line, "AuxilaryLineType")
                                                          : -1;
    double pointage = vtlAttrHas(line, ".pointage") ? vtlAttrReal(line, ".pointage")
                      : vtlAttrHas(line, "Pointage") ? vtlAttrReal(line, "Pointage")
                                                     : -1.0;
    int colour = line ? line->color : 0;
    int style = line ? line->style : 0;
    int width = line ? line->width : 0;
    int out_type, out_aux;
    double out_pointage;
    bool matched = scoretuning_find_line_type(st, type, rule_id, line_aux, pointage, colour, style, width,
                                              &out_type, &out_aux, &out_pointage);
    *rule_type = out_type;
    *aux_type = out_aux >= 0 ? out_aux : line_aux >= 0 ? line_aux : 0;
    // The map's pointage goes first, then the line's own, then 2.0. An entry without a pointage on
    // a line of 1.5 gives code 255; with neither known the code is 2.
    double p = out_pointage >= 0.0 ? out_pointage : pointage >= 0.0 ? pointage : 2.0;
    *pointage_code = scoretuning_pointage_code(p);
    return matched;
}

// ---- hatches and fonts ----

void scoretuning_hatch_params(const zscoretuning* st, const char* hatch, double* angle, double* width,
                              int* has_cross_angle, double* cross_angle, int* no_type, int* type,
                              int* pointage_code)
{
    // Starts from the default so that a hatch matched by no entry still gets usable values: about
    // 0.785 radians, width 5, no cross angle and no_type 1.
    zcrosshatchmap e;
    crosshatch_default(&e);
    e.pointage = 0.0;
    for (int32_t i = 0; i < st->cross_hatch.count; i++) {
        const zcrosshatchmap* c = st->cross_hatch.item[i];
        // A null hatch name can only match a "*" entry. Such an entry also hides the ones after
        // it, so it belongs at the end of the list.
        if (std::strcmp(c->name, "*") == 0 || (hatch && str_equal_nocase(c->name, hatch))) {
            e = *c;
            break;
        }
    }
    *angle = e.angle * DEG_TO_RAD;
    *width = e.width;
    *has_cross_angle = e.has_cross_angle ? 1 : 0;
    *cross_angle = e.has_cross_angle ? e.cross_angle * DEG_TO_RAD : 0.0;
    // A pointage counts only together with a type. With a type but a negative pointage, meaning
    // none, it becomes 0 before conversion, so the code is 0 and not -1.
    double pointage = e.pointage;
    if (e.type < 0) {
        *no_type = 1;
        *type = 0;
        pointage = 0.0;
    } else {
        *no_type = 0;
        *type = e.type;
        if (pointage < 0.0)
            pointage = 0.0;
    }
    *pointage_code = scoretuning_pointage_code(pointage);
}

// The result points either into the record or to the caller's own text, so it must not be freed. A
// null font with no "*" entry comes back as null.
const char* scoretuning_map_font(const zscoretuning* st, const char* font)
{
    for (int32_t i = 0; i < st->font_map.count; i++) {
        const ztunefontmap* f = st->font_map.item[i];
        if (std::strcmp(f->name, "*") == 0 || (font && str_equal_nocase(f->name, font)))
            return f->new_name;
    }
    return font;
}
