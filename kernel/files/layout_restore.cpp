// Restoring die files as layouts: what the layout readers share once a
// foreign reader has given the one-up list, the placements and the attribute
// records: the one-up names, the side and grain of mirrored one-ups, the
// layout and attribute variables and the placement sections under "L1".

#include "kernel/files/layout_restore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/core/code_chars.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/files/doc_skeleton.h"
#include "kernel/files/new_design.h"
#include "kernel/files/open_file.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/line_queries.h"
#include "kernel/geom/extent.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/upper_calls.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_groups.h"
#include "kernel/runtime/option_access.h"

zlayout_reader_hooks layout_reader_hooks = {};

struct zplacementindex {
    std::unordered_map<std::string, const zoneupentry*> first;
};

namespace {

constexpr float UNIT_TOLERANCE = 0.005f;

void define(zdoc_tag* doc, const char* name)
{
    var_define(doc, name);
    msgcode_clear();
}

void put_real(zdoc_tag* doc, const char* name, float v)
{
    var_set_real(doc, name, v);
    msgcode_clear();
}

void put_text(zdoc_tag* doc, const char* name, const char* text)
{
    var_set_string(doc, name, text);
    msgcode_clear();
}

// A name used as a bare file name inside the folder: no separator, not "." or "..".
bool name_stays_in_folder(const char* name)
{
    if (std::strpbrk(name, "/\\:") != nullptr)
        return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// A section name blank-padded to its field, without a terminator.
void name_pad(char* field, const char* text)
{
    std::memset(field, ' ', SECTION_NAME_LEN);
    size_t n = std::strlen(text);
    std::memcpy(field, text, n < static_cast<size_t>(SECTION_NAME_LEN) ? n : SECTION_NAME_LEN);
}

int oneups_used(int count)
{
    return count < 0 ? 0 : count > LAYOUT_ONEUPS_MAX ? LAYOUT_ONEUPS_MAX : count;
}

const zoneupentry* placement_find(const char* name, const zoneuplist* placements, const zplacementindex* index)
{
    if (index != nullptr) {
        auto it = index->first.find(name);
        return it == index->first.end() ? nullptr : it->second;
    }
    for (const zoneupentry* e = placements != nullptr ? placements->first : nullptr; e != nullptr; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

bool option_given(const char* name)
{
    int k = keyword_find_cstr(name);
    return k >= 0 && opt_given(k);
}

// The first value of a signed option, 0 without one.
int16_t option_signed(const char* name)
{
    int k = keyword_find_cstr(name);
    if (k < 0 || !opt_given(k) || opt_value_count(k) < 1)
        return 0;
    float v = optval(opt_first_value(k));
    if (!(v > -30000.0f && v < 30000.0f))
        return 0;
    return static_cast<int16_t>(v);
}

// The design named by ONEUP, else the given one-up name when it starts above
// a blank, else empty; out holds ONEUP_NAME_LEN bytes.
void single_design_name(const char* oneup, char* out)
{
    out[0] = '\0';
    int k = keyword_find_cstr("ONEUP");
    if (k >= 0 && opt_given(k) && opt_text_count(k) > 0) {
        int len = 0;
        const char* text = optstr_ptr(opt_first_text(k), &len);
        if (text != nullptr && len > 0) {
            size_t n = std::min(static_cast<size_t>(len), static_cast<size_t>(ONEUP_NAME_LEN - 1));
            std::memcpy(out, text, n);
            out[n] = '\0';
            return;
        }
    }
    if (oneup != nullptr && static_cast<unsigned char>(oneup[0]) > ' ')
        std::snprintf(out, ONEUP_NAME_LEN, "%s", oneup);
}

// The text of the option (at most ONEUP_NAME_LEN - 1 characters) when it is
// given with one, else the fallback.
std::string option_text_or(const char* option, const char* fallback)
{
    int k = keyword_find_cstr(option);
    if (k >= 0 && opt_given(k) && opt_text_count(k) > 0) {
        int len = 0;
        const char* text = optstr_ptr(opt_first_text(k), &len);
        if (text != nullptr && len > 0)
            return std::string(text, std::min(static_cast<size_t>(len), static_cast<size_t>(ONEUP_NAME_LEN - 1)));
        return std::string();
    }
    return fallback != nullptr ? fallback : "";
}

// Reads the one-ups of a layout into designs of the document's chain; reads
// each with read(i, entry) and stops at the first code. side and grain of
// each come from WSIDE and WGRAIN, turned by a mirrored placement when
// placements are given.
// The side and grain are taken afresh for every one-up (for DDES as for
// DDES3), not carried from one one-up to the next: turned in place, a
// mirrored one-up would turn every one-up after it as well (a second
// mirrored one-up would get back the unmirrored side), and the layout's own
// "SIDE" and "GRAIN" would be those the last one-up left. The layout keeps
// the values of the command.
template <typename Read>
void oneups_into_chain(zdoc_tag* doc, const zoneuplist* oneups, const zoneuplist* places, char** names,
                       int count, Read read)
{
    zplacementindex* index = places != nullptr ? placement_index_build(places) : nullptr;
    const zoneupentry* e = oneups->first;
    for (int i = 0; i < count && e != nullptr; ++i, e = e->next) {
        read(e);
        if (!msgcode_ok())
            break;
        int16_t side = option_signed("WSIDE");
        int16_t grain = option_signed("WGRAIN");
        if (places != nullptr)
            oneup_side_grain_adjust(e->name, places, &side, &grain, index);
        design_new_in_chain(doc, names[i], side, grain);
        if (!msgcode_ok())
            break;
    }
    placement_index_free(&index);
}

void attr_vars_from_reader(zdoc_tag* doc, bool cff2)
{
    zlayoutattrlist attrs{};
    layout_reader_hooks.attrs_get(cff2, &attrs);
    layout_attr_vars_set(doc, &attrs);
}

// A design of the chain that nothing filled gets the skeleton of a design.
void chain_minimal_designs(zdoc_tag* doc)
{
    for (zdoc_tag* d = doc; d != nullptr; d = d->next) {
        if (d->root != nullptr)
            continue;
        zitemtree* root = itemtree_node_new();
        section_make_blank(root);
        d->root = root;
        section_add_axis_conlines(d, root);
        document_sections_init(d, root, 0);
        itemref_init(d, root, &d->pos);
        itemref_init(d, root, &d->pos2);
        d->in_use = 1;
        msgcode_clear();
    }
}

// The key under which a document name matches another: without its folder,
// single-byte characters upper-cased (as the chain's own name search does).
std::string doc_name_key(const char* name)
{
    char stripped[DOC_NAME_LEN];
    std::snprintf(stripped, sizeof stripped, "%s", name);
    path_strip_dir(stripped);
    std::string key;
    const int len = static_cast<int>(std::strlen(stripped));
    for (int p = 0; p < len;) {
        const int w = std::max(1, cp_char_len(stripped + p, len - p));
        if (w == 1)
            key.push_back(cp_upper(stripped[p]));
        else
            key.append(stripped + p, static_cast<size_t>(std::min(w, len - p)));
        p += w;
    }
    return key;
}

// The documents of the chain by name, looked up once each instead of a walk
// of the chain for every one-up; a name not in the chain gets a new document
// at the chain's end, named without its folder (as doc_open_named does).
class chain_docs {
public:
    explicit chain_docs(zdoc_tag* doc) : head_(doc_chain_head(doc)), tail_(head_)
    {
        for (zdoc_tag* d = head_; d != nullptr; d = d->next) {
            by_name_.emplace(doc_name_key(d->name), d);   // the first of a name stays
            tail_ = d;
        }
    }
    zdoc_tag* open(const char* name)
    {
        std::string key = doc_name_key(name);
        auto it = by_name_.find(key);
        if (it != by_name_.end())
            return it->second;
        zdoc_tag* d = doc_new();
        std::snprintf(d->name, DOC_NAME_LEN, "%s", name);
        path_strip_dir(d->name);
        d->head = head_;
        tail_->next = d;
        tail_ = d;
        by_name_.emplace(std::move(key), d);
        return d;
    }

private:
    zdoc_tag* head_;
    zdoc_tag* tail_;
    std::unordered_map<std::string, zdoc_tag*> by_name_;
};

// The nodes below n that place a design, outermost only.
void placing_nodes_collect(zitemtree* n, std::vector<zitemtree*>* out)
{
    if (n == nullptr || n->kind == TREE_LEAF)
        return;
    if (n->header != nullptr && n->header->placement != nullptr) {
        out->push_back(n);
        return;
    }
    placing_nodes_collect(n->left, out);
    placing_nodes_collect(n->right, out);
}

}  // namespace

zplacementindex* placement_index_build(const zoneuplist* placements)
{
    auto* index = new zplacementindex;
    for (const zoneupentry* e = placements != nullptr ? placements->first : nullptr; e != nullptr; e = e->next)
        index->first.emplace(e->name, e);   // the first entry of a name stays
    return index;
}

void placement_index_free(zplacementindex** index)
{
    delete *index;
    *index = nullptr;
}

char** oneup_names_from(int count, const zoneuplist* list, const char* const* texts, int text_count)
{
    count = oneups_used(count);
    char** names = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    const zoneupentry* e = list != nullptr ? list->first : nullptr;
    for (int i = 0; i < count; ++i) {
        names[i] = static_cast<char*>(std::calloc(ONEUP_NAME_LEN, 1));
        if (i < text_count && texts[i] != nullptr) {
            std::strncpy(names[i], texts[i], LAYOUT_INCLUDE_NAME_MAX);
        } else if (e != nullptr) {
            std::memcpy(names[i], e->name, ONEUP_NAME_LEN - 1);
        }
        if (e != nullptr)
            e = e->next;
        if (!name_stays_in_folder(names[i])) {
            oneup_names_free(&names, count);
            msgcode_set("UFANAM");
            return nullptr;
        }
    }
    return names;
}

char** oneup_names_make(int count, const zoneuplist* list)
{
    std::vector<std::string> texts;
    // INClude is two keywords of one spelling; REStore takes the second.
    int k = opt_given(kwno::K_INCLUDE2) ? kwno::K_INCLUDE2 : kwno::K_INCLUDE;
    if (opt_given(k)) {
        int first = opt_first_text(k);
        int n = opt_text_count(k);
        for (int t = 0; t < n; ++t) {
            int len = 0;
            const char* text = optstr_ptr(first + t, &len);
            texts.emplace_back(text != nullptr ? text : "", text != nullptr && len > 0 ? static_cast<size_t>(len) : 0);
        }
    }
    std::vector<const char*> ptrs;
    for (const std::string& t : texts)
        ptrs.push_back(t.c_str());
    return oneup_names_from(count, list, ptrs.data(), static_cast<int>(ptrs.size()));
}

void oneup_names_free(char*** names, int count)
{
    if (*names == nullptr)
        return;
    count = oneups_used(count);
    for (int i = 0; i < count; ++i)
        std::free((*names)[i]);
    std::free(*names);
    *names = nullptr;
}

void oneup_side_grain_adjust(const char* name, const zoneuplist* placements, int16_t* side, int16_t* grain,
                             const zplacementindex* index)
{
    const zoneupentry* e = placement_find(name, placements, index);
    if (e == nullptr)
        return;
    const ztransform_tag& t = e->placement;
    if (static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c >= 0.0)
        return;
    *side = static_cast<int16_t>(-*side);
    if (*grain == 1)
        *grain = 2;
    else if (*grain == 2)
        *grain = 1;
}

void layout_vars_set(zdoc_tag* doc, int count, char* const* names, int side, int grain, bool skip_underscore)
{
    count = oneups_used(count);
    define(doc, "LAY.");
    define(doc, "TYPES.");
    // Without the site's file the groups stay as defined here.
    var_group_load_file(doc, "BLKLYOUT", "LAY.", "LAY.");
    var_group_load_file(doc, "BLKLYOUT", "TYPES.", "TYPES.");
    put_real(doc, "SIDE", static_cast<float>(side));
    put_real(doc, "GRAIN", static_cast<float>(grain));
    put_text(doc, "LAY.UNIT$", std::fabs(doc->unit - 1.0f) <= UNIT_TOLERANCE ? "M" : "I");
    int counted = count;
    if (skip_underscore && count > 0 && names[0][0] == '_')
        --counted;
    put_real(doc, "LAY.N1UPS", static_cast<float>(counted));
    put_real(doc, "CSHT", 1.0f);
    static constexpr const char* fields[] = {"AREA", "FLIP", "NG1", "NG2", "NG3",
                                             "NS1",  "NS2",  "NS3", "ORD", "YLD"};
    char var[64];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(var, sizeof var, "LAY.FIL%d.", i);
        define(doc, var);
        for (const char* f : fields) {
            std::snprintf(var, sizeof var, "LAY.FIL%d.%s", i, f);
            put_real(doc, var, 0.0f);
        }
        if (layout_calls.file_vars_write != nullptr)
            layout_calls.file_vars_write(doc, i, names[i - 1], names[i - 1]);
        msgcode_clear();
    }
}

void layout_attr_vars_set(zdoc_tag* doc, const zlayoutattrlist* attrs)
{
    const char* group = nullptr;
    switch (doc->format_code) {
    case DOCFMT_DDES:
    case DOCFMT_TOSKEL: group = "DDES."; break;
    case DOCFMT_DDES3: group = "DDES3."; break;
    case DOCFMT_CFF2: group = "CFF2."; break;
    default: return;
    }
    // A document that the restore has not yet marked in use takes new
    // variables only while it is marked; without these a tuning finds no
    // attribute of the file and imports nothing.
    const uint8_t in_use = doc->in_use;
    doc->in_use = 1;
    define(doc, group);
    int count = attrs != nullptr && attrs->count > 0 ? attrs->count : 0;
    char var[64];
    char text[128];
    for (int i = 1; i <= count; ++i) {
        const int32_t* v = attrs->attrs[i - 1].value;
        if (doc->format_code == DOCFMT_DDES3) {
            // An index outside its table names nothing, as a negative one does.
            const char* n1 = v[2] >= 0 && v[2] < attrs->names1_count ? attrs->names1[v[2]] : "";
            const char* n2 = v[3] >= 0 && v[3] < attrs->names2_count ? attrs->names2[v[3]] : "";
            std::snprintf(text, sizeof text, "%-10d%-10d%20.20s%20.20s", v[0], v[1], n1, n2);
        } else if (doc->format_code == DOCFMT_CFF2) {
            std::snprintf(text, sizeof text, "%-10d%-10d%-10d", v[0], v[1], v[2]);
        } else {
            std::snprintf(text, sizeof text, "%-10d%-10d", v[0], v[1]);
        }
        std::snprintf(var, sizeof var, "%sL%d$", group, i);
        put_text(doc, var, text);
    }
    std::snprintf(var, sizeof var, "%sNATTR", group);
    put_real(doc, var, static_cast<float>(count));
    doc->in_use = in_use;
}

void layout_sections_build(zdoc_tag* doc, const zoneuplist* placements, int count, const zoneuplist* oneups,
                           char* const* names)
{
    count = oneups_used(count);
    int places = 0;
    for (const zoneupentry* p = placements != nullptr ? placements->first : nullptr; p != nullptr; p = p->next) {
        if (!name_stays_in_folder(p->name)) {
            msgcode_set("UFANAM");
            return;
        }
        ++places;
    }
    int16_t step = 0;
    line_step_choose(LAYOUT_FIRST_LINE, LAYOUT_LAST_LINE, places, view_line_step(), &step);
    if (!msgcode_ok())
        return;
    if (step <= 0 || static_cast<long>(step) * places > LAYOUT_LAST_LINE) {
        msgcode_set("UILSPA");
        return;
    }
    // Each one-up name stands for its first one-up.
    std::unordered_map<std::string, int> oneup_of;
    {
        int j = 0;
        for (const zoneupentry* e = oneups != nullptr ? oneups->first : nullptr; e != nullptr && j < count;
             e = e->next, ++j)
            oneup_of.emplace(e->name, j);
    }

    zitemtree* root = section_node_new("");
    zitem* item = item_new_section();
    zsectitem* s = item_as_section(item);
    name_pad(s->name, "L1");
    s->line = LAYOUT_FIRST_LINE;
    s->sclass = 0;
    s->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    zitemtree* l1 = itemtree_insert_item(doc, &item, root);
    if (l1 != nullptr && l1->header != nullptr)
        l1->header->parent = root;

    std::vector<int> placed(static_cast<size_t>(count), 0);
    std::vector<zdoc_tag*> designs(static_cast<size_t>(count), nullptr);
    chain_docs chain(doc);
    int added = 0;
    int line = 0;
    char name[16];
    // One section item describes each placement in turn: the tree takes
    // what it needs of it.
    zitem* sec = item_new_section();
    sec->sclass = 1;
    zsectitem* ps = item_as_section(sec);
    ps->sclass = 1;
    ps->include = 1;
    for (const zoneupentry* p = placements != nullptr ? placements->first : nullptr; p != nullptr; p = p->next) {
        line += step;
        auto it = oneup_of.find(p->name);
        if (it == oneup_of.end())
            continue;
        sec->line = static_cast<int16_t>(line);
        std::snprintf(name, sizeof name, "N%d", ++added);
        name_pad(ps->name, name);
        ps->line = static_cast<int16_t>(line);
        std::snprintf(ps->path, section_path_len, "%s", names[it->second]);
        ps->placement = p->placement;
        // Each one-up's design is found (or chained) once, not once a placement.
        zdoc_tag*& design = designs[static_cast<size_t>(it->second)];
        if (design == nullptr)
            design = chain.open(names[it->second]);
        design->use_count++;
        section_place_doc(sec, l1, design);
        ++placed[static_cast<size_t>(it->second)];
    }
    item_free(&sec);
    doc->flag1 = 0;

    char var[64];
    for (int j = 0; j < count; ++j) {
        if (placed[static_cast<size_t>(j)] == 0)
            continue;
        float ng1 = 0.0f;
        std::snprintf(var, sizeof var, "LAY.FIL%d.NG1", j + 1);
        if (!var_get_real(doc, var, &ng1))
            ng1 = 0.0f;
        msgcode_clear();
        ng1 += static_cast<float>(placed[static_cast<size_t>(j)]);
        put_real(doc, var, ng1);
        std::snprintf(var, sizeof var, "LAY.FIL%d.NS1", j + 1);
        put_real(doc, var, ng1);
    }
    zitemtree* old = doc->root;
    doc->root = root;
    itemtree_free(&old);
}

void layout_absorb_own_design(zdoc_tag* doc)
{
    if (doc == nullptr || doc->next == nullptr || doc->root == nullptr)
        return;
    std::vector<zitemtree*> places;
    placing_nodes_collect(doc->root, &places);
    zdoc_tag* saved = current_doc_get();
    current_doc_set(doc);
    // Every copy is made before a placement lets go of its design, which may
    // free a design loaded only to be placed.
    std::vector<std::pair<zitemtree*, zitemtree*>> copies;
    for (zitemtree* node : places) {
        zdoc_tag* placed = node->header->placement->doc;
        if (placed == nullptr || placed->name[0] != '_')
            continue;
        zitemtree* copy = placed->root != nullptr ? doc_tree_copy_transformed(placed, node->header->placement->xform)
                                                  : nullptr;
        msgcode_clear();
        copies.emplace_back(node, copy);
    }
    for (auto& [node, copy] : copies) {
        zplacement* p = node->header->placement;
        node->header->placement = nullptr;
        placement_release(p);
        node->kind = TREE_SECTIONS;
        node->header->sclass = 1000;
        node->left = node->right = nullptr;
        extent_init(&node->extent);
        if (copy != nullptr && copy->left != nullptr) {
            zsize_tag box = copy->extent;
            uint8_t none = copy->noextent;
            itemtree_move_content(copy, node);
            node->extent = box;
            node->noextent = none;
        } else if (copy != nullptr) {
            itemtree_free(&copy);
        }
        itemtree_update_up(node);
    }
    current_doc_set(saved);
    // The first chain document is freed only when it is the layout's own
    // design ("_" name), not in every case: any other first design is a
    // one-up that the sections under "L1" still place, and freeing it would
    // leave them reading a freed document.
    zdoc_tag* first = doc->next;
    if (first != nullptr && first->name[0] == '_')
        doc_free(first);
}

void layout_restore_ddes(zdoc_tag* doc, const iofnptrs* fns, bool mode2, const char* tuning, const char* oneup,
                         bool arrange)
{
    (void)mode2;   // the design is read alike in every mode
    const zlayout_reader_hooks& h = layout_reader_hooks;
    if (h.ddes_lists == nullptr) {
        msgcode_set("NODRIV");
        return;
    }
    if (doc->format_code != DOCFMT_DDES && doc->format_code != DOCFMT_TOSKEL)
        doc->format_code = DOCFMT_DDES;
    const std::string tune = option_text_or("TUNE", tuning);
    h.attrs_reset();
    if (!arrange) {
        char name[ONEUP_NAME_LEN];
        single_design_name(oneup, name);
        h.ddes_design_read(doc, fns, tune.c_str(), name, false);
        // The codes of the design's groups name these records.
        if (msgcode_ok())
            attr_vars_from_reader(doc, false);
        return;
    }
    if (option_given("LPFLAT")) {
        h.ddes_flat_read(doc, fns, tune.c_str());
        return;
    }
    zoneuplist* oneups = nullptr;
    zoneuplist* places = nullptr;
    h.ddes_lists(doc, fns, &oneups, &places);
    if (!msgcode_ok() || oneups == nullptr)
        return;
    const int count = oneups_used(oneups->count);
    char** names = oneup_names_make(count, oneups);
    if (names == nullptr)
        return;
    oneups_into_chain(doc, oneups, places, names, count,
                      [&](const zoneupentry* e) { h.ddes_design_read(doc, fns, tune.c_str(), e->name, true); });
    if (msgcode_ok()) {
        doc->in_use = 1;
        layout_vars_set(doc, count, names, option_signed("WSIDE"), option_signed("WGRAIN"), false);
        attr_vars_from_reader(doc, false);
        layout_sections_build(doc, places, count, oneups, names);
    }
    oneup_names_free(&names, count);
}

void layout_restore_cff2(zdoc_tag* doc, const iofnptrs* fns, bool mode2, const char* tuning, const char* oneup,
                         bool arrange)
{
    (void)mode2;   // the file is read alike in every mode
    const zlayout_reader_hooks& h = layout_reader_hooks;
    if (h.cff2_oneups == nullptr) {
        msgcode_set("NODRIV");
        return;
    }
    doc->format_code = DOCFMT_CFF2;
    // A TUNE option names the parameter file even when its text is empty.
    const bool parflag = option_given("TUNE");
    const std::string parname = option_text_or("TUNE", tuning);
    h.attrs_reset();
    if (!arrange || option_given("LPFLAT")) {
        // Read flat, as one drawing. Not arranging, the design that ONEUP
        // (or the one-up name given to the restore) names is the one read,
        // as for the other layout kinds; without a name the whole file.
        char name[ONEUP_NAME_LEN];
        single_design_name(oneup, name);
        if (!arrange && name[0] != '\0') {
            h.cff2_block_read(doc, fns, parname.c_str(), parflag, name, false, true);
        } else {
            zitem* items = nullptr;
            h.cff2_main_read(doc, fns, parname.c_str(), parflag, true, &items);
        }
        if (msgcode_ok())
            attr_vars_from_reader(doc, true);
        return;
    }
    const bool called_only = option_given("LPONEUP");
    zoneuplist* oneups = h.cff2_oneups(doc, fns, called_only);
    if (!msgcode_ok() || oneups == nullptr)
        return;
    zitem* items = nullptr;
    h.cff2_main_read(doc, fns, parname.c_str(), parflag, false, &items);
    if (!msgcode_ok()) {
        itemlist_free(&items);
        return;
    }
    const int count = oneups_used(oneups->count);
    char** names = oneup_names_make(count, oneups);
    if (names == nullptr) {
        itemlist_free(&items);
        return;
    }
    oneups_into_chain(doc, oneups, nullptr, names, count, [&](const zoneupentry* e) {
        h.cff2_block_read(doc, fns, parname.c_str(), parflag, e->name, true, called_only);
    });
    if (msgcode_ok()) {
        doc->in_use = 1;
        layout_vars_set(doc, count, names, option_signed("WSIDE"), option_signed("WGRAIN"), false);
        h.cff2_layout_build(doc, items, count, oneups, names);
        items = nullptr;
        if (msgcode_ok()) {
            attr_vars_from_reader(doc, true);
            chain_minimal_designs(doc);
        }
    }
    itemlist_free(&items);
    oneup_names_free(&names, count);
}

void layout_restore_ddes3(zdoc_tag* doc, const iofnptrs* fns, const char* oneup)
{
    if (layout_reader_hooks.ddes3_load == nullptr) {
        msgcode_set("NODRIV");
        return;
    }
    doc->format_code = DOCFMT_DDES3;
    zoneuplist* oneups = nullptr;
    zoneuplist* places = nullptr;
    zlayoutattrlist attrs{};
    const int layout = layout_reader_hooks.ddes3_load(doc, fns, &oneups, &places, &attrs);
    if (!msgcode_ok())
        return;
    if (layout == 1 && !option_given("LPFLAT")) {
        const int count = oneups_used(oneups != nullptr ? oneups->count : 0);
        char** names = oneup_names_make(count, oneups);
        if (names == nullptr)
            return;
        oneups_into_chain(doc, oneups, places, names, count,
                          [&](const zoneupentry* e) { layout_reader_hooks.ddes3_design_read(doc, fns, e->name, true); });
        if (msgcode_ok()) {
            doc->in_use = 1;
            layout_vars_set(doc, count, names, option_signed("WSIDE"), option_signed("WGRAIN"), true);
            layout_sections_build(doc, places, count, oneups, names);
        }
        oneup_names_free(&names, count);
        if (!msgcode_ok())
            return;
        layout_reader_hooks.layout_flatten(doc, 1);
        layout_absorb_own_design(doc);
        doc_chain_refresh_boxes(doc);
    } else {
        char name[ONEUP_NAME_LEN];
        single_design_name(oneup, name);
        layout_reader_hooks.ddes3_design_read(doc, fns, name, false);
        if (!msgcode_ok())
            return;
        layout_reader_hooks.layout_flatten(doc, 0);
    }
    if (msgcode_ok())
        layout_attr_vars_set(doc, &attrs);
}
