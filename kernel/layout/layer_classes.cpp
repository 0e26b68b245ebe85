// Manufacturing layer classes and layer codes: one table of the 22 classes
// that every lookup reads, the class of a top-level section, the layer
// locks loaded from "STATE.OVSLK$", the key-8 filter criteria of plotted
// layers, and the destinations of imported layer codes (overlays of
// a design, tooling sections and user layers of a layout).

#include "kernel/layout/layer_classes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/model/item_attrs.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/overlays.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// One row of the class table. The section text is what gets compared with names in the item tree
// and with lock tokens, while the display text is read by mfg_layer_class_name alone.
struct zlayerclass {
    const char* section;
    const char* display;
};

// A row's position is its class number, and layer_locks uses the same number as its index, so
// moving or inserting a row renumbers the classes behind it. No section name here is the beginning
// of another, so a prefix comparison can hit one row at most.
constexpr zlayerclass layer_classes[MFG_LAYER_CLASSES] = {
    {"L1", "Designs"},
    {"SHEET", "Sheet"},
    {"DIE", "Dieboard"},
    {"STRIP", "Stripping rules"},
    {"MSTRIP", "Upper stripping board"},
    {"FSTRIP", "Lower stripping board"},
    {"GUILL", "Front waste separator"},
    {"VARNISH", "Coating blanket"},
    {"FINGERS", "Gripper fingers"},
    {"RUBBER", "Die rubber"},
    {"RLAYOUT", "Rubber sheet layouts"},
    {"RCOVER", "Rubber plastic cover"},
    {"BLANK", "Blanking"},
    {"RULEPATH", "Rule Path"},
    {"USER1", "User defined 1"},
    {"USER2", "User defined 2"},
    {"USER3", "User defined 3"},
    {"BLKFRAME", "Blanker frame"},
    {"BLKLTOOL", "Blanker lower board"},
    {"BLKUTOOL", "Blanker upper board"},
    {"BLKPUSHER", "Blanker pushers"},
    {"COUNTER", "Steel counter"},
};

// Destinations of the two-letter layer codes of a layout.
struct zlayercode {
    const char* code;
    const char* path;
};

// The paths stop short of the final "U1" part: layer_code_section_path appends it to each of them
// except the one for "RP". Two codes may share a path, as "DE" and "DM" do.
constexpr zlayercode layout_codes[] = {
    {"DE", "DIE:GEOM"},     {"DR", "DIE:RHOLE"},     {"BK", "DIE:BAL"},    {"SR", "STRIP"},
    {"DH", "DIE:HAN"},      {"DM", "DIE:GEOM"},      {"FS", "FSTRIP:GEOM"}, {"MS", "MSTRIP:GEOM"},
    {"WS", "GUILL:GEOM"},   {"SH", "SHEET"},         {"GR", "FINGERS"},    {"BL", "BLANK:GEOM"},
    {"RP", "RULEPATH:RULE"}, {"RU", "RUBBER:GEOM"},
};

// A design's locks are indexed by overlay number, 0 to 100.
constexpr int DESIGN_LOCKS = 101;
// The 22 classes take locks 0..21 and the 100 user layers 22..121, so this must grow with either
// constant.
constexpr int LAYOUT_LOCKS = 122;
constexpr int LOCK_TOKEN_MAX = 11;       // longer lock tokens are ignored
constexpr int SECTION_LINE_HIGH = 10100; // top-level layers lie at 100..10100
constexpr int UPPER_LABEL_LINE = 15000;  // the line of a new part "U1"

// A decimal number of at most 9 digits filling the whole text.
bool whole_number(const char* text, int* value)
{
    const char* p = text;
    if (*p == '-')
        ++p;
    int digits = 0;
    long v = 0;
    // Digits past the ninth are counted but no longer added, so v stays at 999999999 or less and
    // cannot overflow, while the count still lets the test below refuse a text such as
    // "1234567890".
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
        if (digits < 9)
            v = v * 10 + (*p - '0');
    if (digits == 0 || digits > 9 || *p != '\0')
        return false;
    *value = static_cast<int>(text[0] == '-' ? -v : v);
    return true;
}

// The section's name without trailing blanks.
void name_of(const zitemtree* node, char* out)
{
    field_get(out, LAYER_NAME_LEN, node->header->name, SECTION_NAME_LEN);
}

// The top-level section that holds the node (the node itself at the top);
// null for the root or a node without a section header.
const zitemtree* top_of(const zitemtree* node)
{
    if (node == nullptr || node->header == nullptr || node->header->parent == nullptr)
        return nullptr;
    // The climb ends at the node whose parent is the root, that is, a parent without a header or
    // without a parent of its own. The guard keeps a circular parent chain from looping forever;
    // the node reached by then is returned.
    for (int guard = 0; guard < 100000; ++guard) {
        const zitemtree* up = node->header->parent;
        if (up->header == nullptr || up->header->parent == nullptr)
            return node;
        node = up;
    }
    return node;
}

// The number after a prefix filling the rest of the name; -1 when none.
int number_after(const char* name, const char* prefix)
{
    size_t n = std::strlen(prefix);
    int value = 0;
    // whole_number accepts a minus sign, so one directly after the prefix is refused here;
    // otherwise "O-5" would give -5 and "O-1" would look like the answer for no number. "L1O12"
    // with the prefix "L1O" gives 12, and "OVER" with "O" gives -1.
    if (std::strncmp(name, prefix, n) != 0 || name[n] == '-' || !whole_number(name + n, &value))
        return -1;
    return value;
}

// Adds the last path part in place. The four bytes copied include the terminator, so a path of up
// to 59 characters is accepted; a longer one is left unchanged and false is returned.
bool append_u1(char* path)
{
    size_t len = std::strlen(path);
    if (len + 4 >= LAYER_PATH_LEN)
        return false;
    std::memcpy(path + len, ":U1", 4);
    return true;
}

// The number of overlays or user layers to look through, held to 0..100 so that loops and index
// checks can use it directly even when overlay_count reports a negative number.
int overlay_total(zdoc_tag* doc)
{
    int n = overlay_count(doc);
    return n < 0 ? 0 : (n > MFG_USER_LAYERS_MAX ? MFG_USER_LAYERS_MAX : n);
}

// The variable that holds a layer's name, n counting from 1: for layer 3 it is "O3N$" in a design
// and "OLAY.SHT1.O3.NAME$" in a layout. Readers and writers both build the name here, so they stay
// in step.
std::string layer_name_var(bool design, int n)
{
    return design ? "O" + std::to_string(n) + "N$" : "OLAY.SHT1.O" + std::to_string(n) + ".NAME$";
}

// Defines a variable and drops whatever message code that leaves, so the caller learns nothing of
// the outcome.
void define_quietly(zdoc_tag* doc, const std::string& name)
{
    var_define(doc, name.c_str());
    msgcode_clear();
}

} // namespace

// ---- The class table

void mfg_layer_class_name(zdoc_tag* doc, int cls, char* out)
{
    out[0] = '\0';
    if (doc != nullptr && cls >= 0 && cls < MFG_LAYER_CLASSES)
        std::snprintf(out, 32, "%s", layer_classes[cls].display);
}

// The range test lets callers pass any integer. The returned text belongs to the constant table
// and must not be freed.
const char* mfg_layer_section_name(int cls)
{
    return cls >= 0 && cls < MFG_LAYER_CLASSES ? layer_classes[cls].section : nullptr;
}

int mfg_layer_section_copy(zdoc_tag* doc, int cls, char* out)
{
    out[0] = '\0';
    const char* name = mfg_layer_section_name(cls);
    if (doc == nullptr || name == nullptr)
        return 0;
    std::snprintf(out, LAYER_NAME_LEN, "%s", name);
    return 1;
}

int mfg_layer_class_count()
{
    return MFG_LAYER_CLASSES;
}

// ---- User layers

int mfg_user_layer_name(zdoc_tag* doc, int index, char* out)
{
    out[0] = '\0';
    if (doc == nullptr || index < 0 || index >= overlay_total(doc))
        return 0;
    // The index counts from 0 but the layer variables from 1, so index 0 reads
    // "OLAY.SHT1.O1.NAME$".
    int ok = var_get_string(doc, layer_name_var(false, index + 1).c_str(), out);
    if (ok == 0)
        out[0] = '\0';
    // A layer without a name is an ordinary case here, so the code of the failed read is not left
    // for the caller; the return value tells the result.
    msgcode_clear();
    return ok;
}

int mfg_user_layer_path(zdoc_tag* doc, int index, char* out)
{
    out[0] = '\0';
    if (doc == nullptr || index < 0 || index >= overlay_total(doc))
        return 0;
    std::snprintf(out, LAYER_PATH_LEN, ":L1O%d", index + 1);
    return 1;
}

void layout_overlay_section_name(int n, char* name)
{
    char text[LAYER_NAME_LEN + 16];
    std::snprintf(text, sizeof text, "L1O%d", n);
    field_set(name, SECTION_NAME_LEN, text);
    name[SECTION_NAME_LEN] = '\0';
}

// ---- Classes of sections and locks

int section_layer_class(zdoc_tag* doc, const zitemtree* node)
{
    // A null document is treated like a design, so a node without a top-level section then gives 0
    // and not -1.
    const bool layout = doc != nullptr && doc->kind == DOC_LAYOUT;
    const zitemtree* top = top_of(node);
    if (top == nullptr)
        return layout ? -1 : 0;
    char name[LAYER_NAME_LEN];
    name_of(top, name);
    if (!layout) {
        // "O12" gives 12, and a name without such a number, "S" for example, falls back to 0.
        // There is no upper limit here, so a caller using the result as an index has to check it.
        int n = number_after(name, "O");
        return n >= 0 ? n : 0;
    }
    // The raw blank-padded name is compared, and the blank matters: "L1O3" also begins with "L1"
    // but is a user layer.
    if (std::memcmp(top->header->name, "L1 ", 3) == 0)
        return 0;
    int found = -1;
    // The scan starts at 1 because the prefix "L1" of class 0 would also match the user layers. A
    // longer name keeps the class of its beginning, so "DIE2" is class 2 like "DIE".
    for (int cls = 1; cls < MFG_LAYER_CLASSES; ++cls) {
        const char* s = layer_classes[cls].section;
        if (std::strncmp(name, s, std::strlen(s)) == 0)
            found = cls;
    }
    if (found >= 0)
        return found;
    int n = number_after(name, "L1O");
    // User layers follow directly after the table: "L1O3" gives 22 - 1 + 3 = 24, and "L1O100"
    // gives 121.
    return n >= 1 && n <= MFG_USER_LAYERS_MAX ? MFG_LAYER_CLASSES - 1 + n : -1;
}

void layer_locks_load(zdoc_tag* doc, bool layout)
{
    if (doc == nullptr)
        return;
    const int count = layout ? LAYOUT_LOCKS : DESIGN_LOCKS;
    // The locks are cleared before the variable is read, so a document without "STATE.OVSLK$" ends
    // with these locks open rather than with those of an earlier load.
    for (int i = 0; i < count; ++i)
        doc->layer_locks[static_cast<size_t>(i)] = 0;
    char text[4097];
    if (var_get_string(doc, "STATE.OVSLK$", text) == 0) {
        msgcode_clear();
        return;
    }
    const char* p = text;
    const char* start = nullptr;
    for (int token_len; (token_len = text_token_next(&p, &start)) > 0;) {
        const size_t len = static_cast<size_t>(token_len);
        // The token is copied into a buffer of LOCK_TOKEN_MAX + 1 bytes, so this test must come
        // before the copy.
        if (len > LOCK_TOKEN_MAX)
            continue;
        char token[LOCK_TOKEN_MAX + 1];
        std::memcpy(token, start, len);
        token[len] = '\0';
        int index = -1;
        int n = 0;
        if (!layout) {
            if (whole_number(token, &n))
                index = n;
        } else {
            // Lock tokens must equal a section name in full, unlike the prefix match of
            // section_layer_class: "DIE" sets lock 2, but "DIE2" sets none.
            for (int cls = 0; cls < MFG_LAYER_CLASSES && index < 0; ++cls)
                if (std::strcmp(token, layer_classes[cls].section) == 0)
                    index = cls;
            // A number in a layout means a user layer and not a class, so "3" sets lock 24. "0"
            // names no user layer and is ignored.
            if (index < 0 && whole_number(token, &n) && n >= 1 && n <= MFG_USER_LAYERS_MAX)
                index = MFG_LAYER_CLASSES - 1 + n;
        }
        // This is the range check for design numbers, which arrive here untested: "100" sets the
        // last lock, while "101" and "-1" are dropped.
        if (index >= 0 && index < count)
            doc->layer_locks[static_cast<size_t>(index)] = 1;
    }
}

// ---- Filters of plotted layers

namespace {

// The line of the section at a path, resolved in the current document and not in one passed by the
// caller, so the right document must be current first. A null or empty path, or one that does not
// resolve, gives -1.
int16_t path_line_of(const char* path)
{
    zitemref ref;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || path == nullptr || path[0] == '\0' || !doc_path_resolve(doc, path, &ref) ||
        ref.section == nullptr)
        return -1;
    return ref.section->first;
}

} // namespace

// A filter without a line criterion plots every section, as
// filter_sections_text lists them all: each path is then plotted.
void filter_sections_plotted(const zseldata* filter, const char* const* paths, uint8_t* flags, int count)
{
    for (int i = 0; i < count; ++i) {
        int16_t line = path_line_of(paths[i]);
        flags[i] = filter_has_line(filter, line) ? 1 : 0;
    }
    // Paths that do not resolve are answered by their flag, so the codes they may leave are
    // cleared once after the loop.
    msgcode_clear();
}

void filter_sections_select(zseldata* filter, const char* const* paths, const uint8_t* flags, int count)
{
    // The old line ranges go first, so the new criterion depends on the flags and paths alone.
    filter_remove_key(CK_LINES, filter);
    zcriterion* head = nullptr;
    zcriterion* tail = nullptr;
    for (int i = 0; i < count; ++i) {
        if (!flags[i])
            continue;
        int16_t line = path_line_of(paths[i]);
        if (line <= 0)
            continue;
        // Each section gets a range of exactly one line. The ranges are linked through next_range
        // in the order of the paths and handed to the filter as one chain.
        zcriterion* c = criterion_range_new(CK_LINES, line, line);
        if (tail == nullptr)
            head = c;
        else
            tail->next_range = c;
        tail = c;
    }
    filter_ranges_put_first(filter, head);
    msgcode_clear();
}

void filter_sections_text(zdoc_tag* doc, const zseldata* filter, char* names, char* numbers)
{
    names[0] = '\0';
    numbers[0] = '\0';
    if (doc == nullptr || doc->root == nullptr)
        return;
    // No filter at all, or one without a line criterion, lists each section found.
    const bool all = filter == nullptr || filter_find_key(filter, CK_LINES) == nullptr;
    zitemtree* sections[TOP_SECTIONS_MAX];
    const int n = top_sections_list(doc->root, 100, SECTION_LINE_HIGH, sections, TOP_SECTIONS_MAX);
    size_t names_len = 0, numbers_len = 0;
    for (int i = 0; i < n; ++i) {
        if (!all && !filter_has_int_range(filter, CK_LINES, sections[i]->first))
            continue;
        char name[LAYER_NAME_LEN];
        int k = 0;
        // Blanks inside the name are dropped along with the padding, because a blank separates the
        // entries of the list: "A B" is written as "AB".
        for (int c = 0; c < SECTION_NAME_LEN; ++c)
            if (sections[i]->header->name[c] != ' ')
                name[k++] = sections[i]->header->name[c];
        name[k] = '\0';
        char number[16];
        std::snprintf(number, sizeof number, "%d", sections[i]->first / 100);
        const bool first = names_len == 0 && numbers_len == 0;
        // The 2 covers a separator and the terminator. Both texts are tested before either is
        // written, so they keep the same number of entries and the n-th name belongs to the n-th
        // number.
        if (names_len + std::strlen(name) + 2 > LAYER_TEXT_LEN || numbers_len + std::strlen(number) + 2 > LAYER_TEXT_LEN)
            break;
        names_len += static_cast<size_t>(std::snprintf(names + names_len, LAYER_TEXT_LEN - names_len, "%s%s",
                                                       first ? "" : " ", name));
        numbers_len += static_cast<size_t>(std::snprintf(numbers + numbers_len, LAYER_TEXT_LEN - numbers_len,
                                                         "%s%s", first ? "" : ",", number));
    }
}

void overlay_lines_map(zdoc_tag* doc, int16_t* lines)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    zitemtree* sections[TOP_SECTIONS_MAX];
    const int n = top_sections_list(doc->root, LINE_FIRST, SECTION_LINE_HIGH, sections, TOP_SECTIONS_MAX);
    for (int i = 0; i < n; ++i) {
        const char* raw = sections[i]->header->name;
        int len = SECTION_NAME_LEN;
        // A name may be stored with a leading colon; it is skipped and the field length shortened,
        // so that reading stays within the ten characters.
        if (raw[0] == ':') {
            ++raw;
            --len;
        }
        // "S" must stand alone or be followed by a blank or a colon, so that a name such as
        // "SHEET" is not taken for it.
        if (raw[0] == 'S' && (len == 1 || raw[1] == ' ' || raw[1] == ':')) {
            lines[0] = sections[i]->first;
            continue;
        }
        char name[LAYER_NAME_LEN];
        field_get(name, sizeof name, raw, static_cast<size_t>(len));
        const int k = number_after(name, "O");
        // The upper bound protects the caller's array of OVERLAY_LINES_LEN entries. "O0" shares
        // entry 0 with "S", and the later of the two in the list wins.
        if (k >= 0 && k < OVERLAY_LINES_LEN)
            lines[k] = sections[i]->first;
    }
}

// ---- Layer codes

int overlay_section_create(bool layout, zdoc_tag* doc, zitemtree* node, int line, int cls, int* number, char* name)
{
    *number = 0;
    name[0] = '\0';
    if (doc == nullptr || node == nullptr || line < LINE_FIRST || line > LINE_LAST)
        return 0;
    float znol = 0.0f;
    // "ZNOL" holds the last number given out: 4 makes the new section "O5" or "L1O5", and a
    // missing variable starts the numbering at 1.
    int n = var_get_real(doc, "ZNOL", &znol) != 0 ? static_cast<int>(znol) + 1 : 1;
    msgcode_clear();
    if (n > OVERLAY_NUMBER_MAX || n < 1)
        return 0;
    char text[LAYER_NAME_LEN];
    std::snprintf(text, sizeof text, layout ? "L1O%d" : "O%d", n);
    zitemtree* section = itemtree_node_new();
    section_name_insert(section, text, line, node);
    section->header->sclass = static_cast<int16_t>(cls);
    // The counter moves on after the section is in the tree, so a refused call uses up no number.
    var_set_real(doc, "ZNOL", static_cast<float>(n));
    msgcode_clear();
    *number = n;
    std::snprintf(name, LAYER_NAME_LEN, "%s", text);
    return 1;
}

int overlay_find_by_code(zdoc_tag* doc, zitemtree* node, bool design, int cls, const char* name, char* path)
{
    path[0] = '\0';
    if (doc == nullptr || node == nullptr)
        return 0;
    const int total = overlay_total(doc);
    for (int n = 1; n <= total; ++n) {
        char section_name[32];
        std::snprintf(section_name, sizeof section_name, design ? "O%d" : "L1O%d", n);
        // Numbers up to the total may have no section under this node; such gaps are skipped and
        // do not end the search.
        zitemtree* section = top_section_named(node, section_name);
        if (section == nullptr)
            continue;
        bool match;
        // A given name decides alone, compared exactly and with case, and cls is then ignored.
        // Callers pass an empty name to search by class.
        if (name != nullptr && name[0] != '\0') {
            char text[4097];
            match = var_get_string(doc, layer_name_var(design, n).c_str(), text) != 0 && std::strcmp(text, name) == 0;
            msgcode_clear();
        } else {
            match = section->header->sclass == cls;
        }
        if (match) {
            std::snprintf(path, LAYER_PATH_LEN, "%s", section_name);
            return 1;
        }
    }
    return 0;
}

int overlay_for_code(zdoc_tag* doc, zitemtree* node, const char* code, const char* layer_name, char* path)
{
    path[0] = '\0';
    if (doc == nullptr || node == nullptr || code == nullptr)
        return 0;
    // Only the exact text "0" means the main design. "00" also reads as zero, but fails the test
    // for a non-zero number below and is refused.
    if (std::strcmp(code, "0") == 0) {
        std::snprintf(path, LAYER_PATH_LEN, "S:U");
        return 1;
    }
    const char* name = layer_name != nullptr ? layer_name : "";
    int v = 0;
    int cls;
    bool by_name;
    if (std::strcmp(code, "NL") == 0) {
        by_name = true;
        cls = 1;
    } else if (whole_number(code, &v) && v != 0) {
        // The sign chooses the kind of search and the magnitude is the class of a new overlay: "7"
        // looks for class 7, while "-7" looks for the layer name and uses class 7 only when it has
        // to create one.
        by_name = v < 0;
        cls = v < 0 ? -v : v;
    } else {
        return 0;
    }
    // With a missing or empty layer name a search by name turns into one by class, so "NL" without
    // a name finds the first overlay of class 1.
    if (overlay_find_by_code(doc, node, true, cls, by_name ? name : "", path))
        return 1;
    int n = 0;
    char section_name[LAYER_NAME_LEN];
    // The line comes from the tree the overlay goes into: an import builds
    // a new root while the document still holds the file's own tree.
    const int line = line_find_before(node, OVERLAY_LINE_LIMIT) + 100;
    if (!overlay_section_create(false, doc, node, line, cls, &n, section_name))
        return 0;
    // The new overlay is named after the layer or, for a positive number, after the code itself. A
    // later "NL" with the same layer name then finds this overlay instead of making another.
    var_set_string(doc, layer_name_var(true, n).c_str(), by_name ? name : code);
    msgcode_clear();
    std::snprintf(path, LAYER_PATH_LEN, "%s", section_name);
    return 1;
}

int user_layer_for_code(zdoc_tag* doc, zitemtree* node, const char* code, const char* layer_name, char* path)
{
    path[0] = '\0';
    if (doc == nullptr || node == nullptr || code == nullptr)
        return 0;
    const char* name = layer_name != nullptr ? layer_name : "";
    const bool named = std::strcmp(code, "NL") == 0;
    int v = 0;
    int cls = 0;
    if (named) {
        // With an empty name this searches for class 0, so an unnamed "NL" reuses the first user
        // layer of that class.
        if (overlay_find_by_code(doc, node, false, 0, name, path))
            return 1;
    } else if (!whole_number(code, &v) || v < 0 || (v == 0 && std::strcmp(code, "0") != 0)) {
        return 0;
    } else if (v >= 1) {
        // Just the codes of 1 or more are searched by class. "0" reaches the creation below
        // without a search, so each "0" makes another layer.
        cls = v;
        if (overlay_find_by_code(doc, node, false, cls, "", path))
            return 1;
    }
    int n = 0;
    char section_name[LAYER_NAME_LEN];
    if (!overlay_section_create(true, doc, node, line_last(node) + 100, cls, &n, section_name))
        return 0;
    // The variables are defined from the outer group inwards, each before the members below it and
    // before a value is set.
    define_quietly(doc, "OLAY.");
    define_quietly(doc, "OLAY.SHT1.");
    define_quietly(doc, "OLAY.SHT1.N");
    var_set_real(doc, "OLAY.SHT1.N", static_cast<float>(n));
    msgcode_clear();
    define_quietly(doc, "OLAY.SHT1.O" + std::to_string(n) + ".");
    define_quietly(doc, layer_name_var(false, n));
    var_set_string(doc, layer_name_var(false, n).c_str(), named ? name : code);
    msgcode_clear();
    std::snprintf(path, LAYER_PATH_LEN, "%s", section_name);
    return 1;
}

int layer_code_section_path(zdoc_tag* doc, zitemtree* node, int file_format, bool layout, const char* code,
                            const char* layer_name, bool no_default, bool no_number, char* path, bool* not_placed)
{
    path[0] = '\0';
    if (doc == nullptr || code == nullptr || code[0] == '\0')
        return 0;
    int found = 0;
    bool rule_path = false;
    // Only the beginning is tested here. A code such as "12X" counts as numeric, and in a design
    // overlay_for_code then refuses it, which sets not_placed.
    const bool numeric = std::isdigit(static_cast<unsigned char>(code[0])) ||
                         (code[0] == '-' && std::isdigit(static_cast<unsigned char>(code[1])));
    if (numeric) {
        if (!layout) {
            found = overlay_for_code(doc, node, code, layer_name, path);
            // The flag is set here but not reset anywhere in this function, so the caller must
            // start it at false and can collect it over many codes.
            if (!found)
                *not_placed = true;
        } else if (no_number) {
            return 0;
        } else if (std::strcmp(code, "5") == 0) {
            found = user_layer_for_code(doc, node, code, layer_name, path);
        } else {
            // In a layout numbers other than "5", negative ones included, share one destination,
            // which becomes "DIE:GEOM:U1" at the end.
            std::snprintf(path, LAYER_PATH_LEN, "DIE:GEOM");
            found = 1;
        }
    } else if (file_format == 11 && code[0] == 'D' && std::isdigit(static_cast<unsigned char>(code[1]))) {
        // Exactly one digit may follow the "D": "D12" is refused outright and does not fall
        // through to the default code or the table.
        if (code[2] != '\0')
            return 0;
        const int d = code[1] - '0';
        char name[32];
        if (d == 0)
            std::snprintf(name, sizeof name, "DDES3 00-99");
        else
            std::snprintf(name, sizeof name, "DDES3 %d00-%d99", d, d);
        // The hundred range becomes a layer name and is looked up as "NL", so "D3" goes to the
        // layer "DDES3 300-399" and repeated codes share it.
        found = layout ? user_layer_for_code(doc, node, "NL", name, path) : overlay_for_code(doc, node, "NL", name, path);
        if (!found && !layout)
            *not_placed = true;
    } else if (!layout) {
        if (std::strcmp(code, "NL") == 0) {
            found = overlay_for_code(doc, node, "NL", layer_name, path);
            if (!found)
                *not_placed = true;
        } else if (no_default) {
            return 0;
        } else {
            // A refused 100th overlay leaves the default code unplaced too.
            found = overlay_for_code(doc, node, "1", layer_name, path);
            if (!found)
                *not_placed = true;
        }
    } else if (std::strcmp(code, "NL") == 0 || std::strcmp(code, "NM") == 0) {
        // Both codes are handled as "NL" from here on, but no_number refuses "NL" alone; "NM"
        // still gets its layer.
        if (code[1] == 'L' && no_number)
            return 0;
        found = user_layer_for_code(doc, node, "NL", layer_name, path);
    } else if (code[0] == ':') {
        std::snprintf(path, LAYER_PATH_LEN, "%s", code);
        // The copy cuts off a path that is too long, so the length of the code decides whether the
        // path is used.
        found = std::strlen(code) < LAYER_PATH_LEN ? 1 : 0;
    } else {
        for (const zlayercode& c : layout_codes)
            if (std::strcmp(code, c.code) == 0) {
                std::snprintf(path, LAYER_PATH_LEN, "%s", c.path);
                rule_path = std::strcmp(c.code, "RP") == 0;
                found = 1;
            }
    }
    if (!found) {
        path[0] = '\0';
        return 0;
    }
    // "DR" ends as "DIE:RHOLE:U1" and main-design code "0" as "S:U:U1", while "RP" stays
    // "RULEPATH:RULE". A path without room for the extra part counts as having no destination.
    if (!rule_path && !append_u1(path)) {
        path[0] = '\0';
        return 0;
    }
    return 1;
}

// With the knife flag a missing part that is not a knife section (the "L1"
// of ":L1:KNIFE<k>" in a layout without one-ups) would be made at line 0,
// which lies outside the numbered lines of a section; it is made as without
// the flag, 100 above the section's last line, so the knife section still
// finds a parent.
bool section_path_create(zdoc_tag* doc, zitemtree* node, const char* path, bool knife, int knife_line, int line,
                         zitemref* out)
{
    zitemtree* current = node;
    bool ok = current != nullptr;
    const char* p = path != nullptr ? path : "";
    while (ok && *p != '\0') {
        // Leading and repeated colons are skipped, so ":L1::U1" walks the same way as "L1:U1".
        while (*p == ':')
            ++p;
        const char* end = p;
        while (*end != '\0' && *end != ':')
            ++end;
        const size_t len = static_cast<size_t>(end - p);
        if (len == 0)
            break;
        char part[LAYER_NAME_LEN];
        // A part longer than the ten characters of a section name is refused rather than
        // shortened, since a shortened name could match a different section.
        if (len > SECTION_NAME_LEN) {
            ok = false;
            break;
        }
        std::memcpy(part, p, len);
        part[len] = '\0';
        p = end;
        zitemtree* next = top_section_named(current, part);
        if (next == nullptr) {
            int at;
            if (knife && std::strstr(part, "KNIFE") != nullptr)
                at = knife_line;
            else if (line >= 1)
                at = line;
            else if (std::strcmp(part, "U1") == 0)
                at = UPPER_LABEL_LINE;
            else
                at = line_last(current) + 100;
            // A failure here does not undo the walk: sections made for earlier parts stay in the
            // tree.
            if (at < LINE_FIRST || at > LINE_LAST) {
                ok = false;
                break;
            }
            next = itemtree_node_new();
            section_name_insert(next, part, at, current);
            change_note_new_node(doc, next);
        }
        current = next;
    }
    // The reference is filled on failure as well, so callers must go by the return value. A null
    // or empty path succeeds and gives the starting node itself.
    itemref_init(doc, current, out);
    msgcode_clear();
    return ok;
}

// Returns null when some part could not be made, even if the walk reached or created earlier ones.
zitemtree* section_path_create_at(zdoc_tag* doc, zitemtree* node, const char* path, int line)
{
    zitemref ref;
    return section_path_create(doc, node, path, false, 0, line, &ref) ? ref.section : nullptr;
}

zitemtree* layer_code_destination(zdoc_tag* doc, zitemtree* node, int file_format, bool layout, const char* code,
                                  const char* layer_name, bool no_default, bool no_number, bool* not_placed)
{
    char path[LAYER_PATH_LEN];
    if (!layer_code_section_path(doc, node, file_format, layout, code, layer_name, no_default, no_number, path,
                                 not_placed))
        return nullptr;
    return section_path_create_at(doc, node, path, 0);
}
