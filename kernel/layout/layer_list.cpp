// Layer list and OVERLAYRD. The design files' layers are read from their
// variable parts alone; every count taken from a file or a variable is
// bounded before it sizes anything.

#include "kernel/layout/layer_list.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/layout/layer_selection.h"
#include "kernel/draw/refset.h"
#include "kernel/files/block_access.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/core/zstate.h"

namespace {

// Tolerance that refs_extent hands to each scan it starts.
constexpr float EXTENT_TOL = 0.005f;
// These limits count characters without the terminator, so a buffer filled up to one of them needs
// at least one byte more.
constexpr int NAME_MAX_TEXT = 131;
constexpr int FILE_MAX_TEXT = 259;
constexpr int VAR_TEXT_MAX = 4095;
constexpr const char* SINGLE_KNIFE_TEXT = "Oneup single knife";

// The row order is the order of the die entries in the list and in the record OVERLAYRD writes.
// Both loops over this table run to LAYER_DIE_COUNT, so a new row needs that count raised with it.
const struct {
    const char* description;
    const char* path;
} die_layers[LAYER_DIE_COUNT] = {
    {"Die edge", ":DIE:FIXED"},
    {"Balance knives", ":DIE:BAL"},
    {"Stripping rules", ":STRIP"},
    {"Die hand holes", ":DIE:HAN"},
    {"Die miscellaneous", ":DIE:GEOM"},
    {"Female stripping board", ":FSTRIP:GEOM"},
    {"Male stripping board", ":MSTRIP:GEOM"},
    {"Chase registration", ":DIE:RHOLE"},
};

// Copies at most LAYER_TEXT - 1 characters.
template <size_t N>
void text_put(std::array<char, N>& dst, const char* src)
{
    // The precision N - 1 bounds the copy and leaves room for the terminator. Passing src as an
    // argument keeps a percent sign in a layer name from being taken as a format.
    std::snprintf(dst.data(), N, "%.*s", static_cast<int>(N - 1), src);
}

// "a: b" cut to the field.
template <size_t N>
void text_pair(std::array<char, N>& dst, const char* a, const char* b)
{
    // The cut falls at the end of the joined text, so a long first part can push out some or all
    // of the second.
    std::string s = std::string(a) + ": " + b;
    text_put(dst, s.c_str());
}

// Returns 1 when the path resolves to a section whose extent has an xmin below 1e10, else 0. The
// message code is cleared, so a layer the layout does not have counts as not shown instead of
// failing the list.
uint8_t section_shown(zdoc_tag* doc, const char* path)
{
    zitemref ref{};
    bool found = doc_path_resolve(doc, path, &ref) && ref.section != nullptr;
    msgcode_clear();
    return found && ref.section->extent.xmin < 1e10f ? 1 : 0;
}

// The number n of a name "O<n>N$" with n a positive number, else 0.
int overlay_name_number(const char* name, int len)
{
    // The shortest match has four characters, as in "O1N$". For "O12N$" the loop reads the
    // characters between the "O" and the "N$" and gives 12; "O0N$" gives 0, the same answer as no
    // match.
    if (len < 4 || name[0] != 'O' || name[len - 2] != 'N' || name[len - 1] != '$')
        return 0;
    int n = 0;
    for (int i = 1; i < len - 2; ++i) {
        // The size is tested before the next digit is added, so n can reach 1000009 at most and
        // the multiplication cannot overflow.
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || n > 100000)
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Member name "part" of the record (packed); false when it does not pack.
bool member(const zvarname* record, const char* part, zvarname* out)
{
    return varname_with_part(record, part, out);
}

// A member name that does not pack is skipped without a report. The same holds for the text
// version below.
void member_set_real(zdoc_tag* doc, const zvarname* record, const char* part, float value)
{
    zvarname m{};
    if (member(record, part, &m))
        var_set_real_packed(doc, &m, true, value);
}

void member_set_text(zdoc_tag* doc, const zvarname* record, const char* part, const char* text)
{
    zvarname m{};
    if (member(record, part, &m))
        var_set_string_packed(doc, &m, true, text, static_cast<int>(std::strlen(text)));
}

// Record "O<k>." of R with its "NAME$" member, defined.
bool overlayrd_entry_new(zdoc_tag* doc, const zvarname* r, int k, zvarname* out)
{
    // The result is false only when the record name does not pack. Codes left by the two
    // definitions are cleared, so the caller does not learn of a failure there.
    char part[16];
    std::snprintf(part, sizeof part, "O%d.", k);
    if (!member(r, part, out))
        return false;
    var_define_packed(doc, out);
    msgcode_clear();
    zvarname name{};
    if (member(out, "NAME$", &name))
        var_define_packed(doc, &name);
    msgcode_clear();
    return true;
}

void entry_write(zdoc_tag* doc, const zvarname* r, int k, const char* name, const char* sec, const char* oneup,
                 float on)
{
    zvarname e{};
    if (!overlayrd_entry_new(doc, r, k, &e))
        return;
    member_set_text(doc, &e, "NAME$", name);
    member_set_text(doc, &e, "SEC$", sec);
    member_set_text(doc, &e, "ONEUP$", oneup);
    member_set_real(doc, &e, "ON", on);
}

// The member's text cut to limit characters into out (limit + 1 bytes);
// empty when it is missing.
void member_text(zdoc_tag* doc, const zvarname* record, const char* part, char* out, int limit)
{
    // Terminated first, so that each early return below leaves an empty text.
    out[0] = '\0';
    zvarname m{};
    if (!member(record, part, &m))
        return;
    // The buffer is static and shared by all calls, so the text has to be copied to out before the
    // next read overwrites it.
    static char text[VAR_TEXT_MAX + 2];
    int len = 0;
    var_get_string_packed(doc, &m, text, &len);
    if (!msgcode_ok()) {
        msgcode_clear();
        return;
    }
    if (len > limit)
        len = limit;
    std::memcpy(out, text, static_cast<size_t>(len));
    out[len] = '\0';
}

// The value starts at 0 and the message code is cleared, so a name that does not pack reads as 0
// with no error left behind.
float member_real(zdoc_tag* doc, const zvarname* record, const char* part)
{
    zvarname m{};
    float v = 0.0f;
    if (member(record, part, &m))
        var_get_real_packed(doc, &m, &v);
    msgcode_clear();
    return v;
}

}  // namespace

// Clears every entry and fills entry 0 before the file is opened, so the main design is listed
// even when the opening fails. For the name "BOX" that entry reads "BOX: Main design" with section
// "S".
void design_file_overlay_names(zlayerfile* file, const char* name)
{
    file->count = 0;
    for (zlayerentry& e : file->entries) {
        e.name[0] = '\0';
        e.section[0] = '\0';
    }
    text_pair(file->entries[0].name, name, "Main design");
    text_put(file->entries[0].section, "S");
    // The file is opened as the layout names it: a bare name through the
    // search directories of designs, a name with a folder as it stands (as
    // LINCLUDE placed it).
    zwsfile* ws = nullptr;
    wsfile_open(name, true, nullptr, nullptr, &ws, 0);
    if (msgcode_ok() && ws != nullptr)
        file_overlay_names_read(ws, name, file);
    if (ws != nullptr) {
        // The code is kept across the close, so that a failure to open or read still reaches
        // layer_list_build, which tests it after this call.
        const zmsgcode code = zstate->msgcode;
        wsfile_close(&ws);
        zstate->msgcode = code;
    }
}

// Walks the variable records once, in file order, and uses only those at the top level: overlay
// names fill the entries and ZNOL gives the count. Members of records are read to move past them.
// The caller must have cleared the entries, since an overlay without a name leaves its entry
// untouched.
void file_overlay_names_read(zwsfile* ws, const char* name, zlayerfile* file)
{
    if (wsfile_begin(ws, nullptr) == 0 || !msgcode_ok() || wsfile_seek_section(ws, nullptr) == 0)
        return;
    // Members still to come at each depth. Depth 0 holds -1, which is neither counted down nor
    // closed, because the number of top-level variables is not known beforehand.
    int left[VARNAME_PARTS + 1] = {-1};
    int depth = 0;
    uint32_t text_key = 0;
    int text_len = 0;
    int text_entry = 0;   // the entry the text being read fills, 0 for none
    static char text[VAR_TEXT_MAX + 1];
    int next_entry = 1;
    while (msgcode_ok()) {
        uint32_t key = 0;
        if (wsfile_next_record(&key, ws) == 0)
            break;
        // A key above INT32_MAX would not survive the cast and the negation below, so the file is
        // refused as damaged.
        if (key > static_cast<uint32_t>(INT32_MAX)) {
            msgcode_set("UIFWSP");
            break;
        }
        const int32_t kind = varname_part_kind(static_cast<int32_t>(key));
        if (kind == VARKIND_STRING && key == text_key && depth == 0) {
            // A long text goes on in the next record of the same name.
            char part[256];
            int n = 0;
            wsfile_read_text(ws, part, &n);
            if (!msgcode_ok())
                break;
            // Keeps the terminator inside the buffer: with 4000 characters held and 200 more read,
            // n becomes 95 and the text ends at 4095.
            if (text_len + n > VAR_TEXT_MAX)
                n = VAR_TEXT_MAX - text_len;
            std::memcpy(text + text_len, part, static_cast<size_t>(n));
            text_len += n;
            text[text_len] = '\0';
            // The entry is built again from the whole text so far, as the first record gave it
            // only the beginning.
            if (text_entry > 0)
                text_pair(file->entries[static_cast<size_t>(text_entry)].name, name, text);
            continue;
        }
        // Any other record ends the text being read, so a later string cannot be joined to it by
        // mistake.
        text_key = 0;
        text_entry = 0;
        char vname[64];
        int end = 0;
        varname_part_format(-static_cast<int32_t>(key), 1, &end, vname);
        vname[end] = '\0';
        if (kind == VARKIND_STRING) {
            int n = 0;
            char part[256];
            wsfile_read_text(ws, part, &n);
            if (!msgcode_ok())
                break;
            if (depth == 0) {
                std::memcpy(text, part, static_cast<size_t>(n));
                text_len = n;
                text[n] = '\0';
                text_key = key;
                // The digits only decide whether the name matches. The entry number comes from the
                // order in the file: the first match takes entry 1 with section "O1". Matches past
                // LAYER_FILE_OVERLAYS_MAX are ignored, which keeps the index inside the array.
                if (overlay_name_number(vname, end) > 0 && next_entry <= LAYER_FILE_OVERLAYS_MAX) {
                    text_entry = next_entry++;
                    zlayerentry& e = file->entries[static_cast<size_t>(text_entry)];
                    text_pair(e.name, name, text);
                    char sec[16];
                    std::snprintf(sec, sizeof sec, "O%d", text_entry);
                    text_put(e.section, sec);
                }
            }
        } else if (kind == VARKIND_RECORD) {
            int16_t members = 0;
            wsfile_read_short(ws, &members);
            if (!msgcode_ok())
                break;
            // Read as unsigned, so a count above 32767 is not taken for a negative one. An empty
            // record opens no level and is counted below like a plain member.
            if (static_cast<uint16_t>(members) > 0) {
                // The array has VARNAME_PARTS + 1 places, so VARNAME_PARTS is the deepest level it
                // can hold.
                if (depth >= VARNAME_PARTS) {
                    msgcode_set("UIFWSP");
                    break;
                }
                // The record is itself one member of its parent, so it is counted there before its
                // own level opens.
                if (left[depth] > 0)
                    --left[depth];
                left[++depth] = static_cast<uint16_t>(members);
                continue;
            }
        } else {
            int32_t bits = 0;
            wsfile_read_long(ws, &bits);
            if (!msgcode_ok())
                break;
            if (depth == 0 && std::strcmp(vname, "ZNOL") == 0) {
                float v = 0.0f;
                // The four bytes were read as an integer but hold a float, so the bits are copied,
                // not converted.
                std::memcpy(&v, &bits, 4);
                // The range is tested before the cast, as casting a float too large for an int is
                // undefined. Negative values, NaN and values from 1e6 up give 0.
                const int n = v > 0.0f && v < 1e6f ? static_cast<int>(v) : 0;
                file->count = static_cast<int16_t>(n > LAYER_FILE_OVERLAYS_MAX ? LAYER_FILE_OVERLAYS_MAX : n);
            }
        }
        if (left[depth] > 0)
            --left[depth];
        // The last member of an inner record may also complete its parent, so several levels can
        // close at once. With two members, left goes 2, 1, 0 and the depth drops by one.
        while (depth > 0 && left[depth] == 0)
            --depth;
    }
}

// Fills the list from the current document in four steps: user layers, die layers, single knives,
// design files. Without a document all counts are 0. On return the message code is clear unless a
// design file failed.
void layer_list_build(zlayerlist* list)
{
    zdoc_tag* doc = current_doc_get();
    list->user_count = 0;
    list->knife_count = 0;
    list->file_count = 0;
    list->die_count = LAYER_DIE_COUNT;
    if (doc == nullptr || doc->root == nullptr) {
        list->die_count = 0;
        return;
    }
    // User layers.
    float n = 0.0f;
    if (var_get_real(doc, "OLAY.SHT1.N", &n) && n > 0.0f) {
        const int count = n > LAYER_USER_MAX ? LAYER_USER_MAX : static_cast<int>(n);
        for (int i = 1; i <= count; ++i) {
            char var[40];
            static char text[VAR_TEXT_MAX + 2];
            std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", i);
            // The first missing name ends the user layers, so user[i - 1] always belongs to
            // ":L1O<i>".
            if (!var_get_string(doc, var, text))
                break;
            zshownlayer& u = list->user[static_cast<size_t>(list->user_count++)];
            text_put(u.name, text);
            char path[16];
            std::snprintf(path, sizeof path, ":L1O%d", i);
            text_put(u.path, path);
            u.shown = section_shown(doc, path);
        }
    }
    msgcode_clear();
    // Die layers.
    for (int i = 0; i < LAYER_DIE_COUNT; ++i) {
        zshownlayer& d = list->die[static_cast<size_t>(i)];
        text_put(d.name, die_layers[i].description);
        text_put(d.path, die_layers[i].path);
        d.shown = section_shown(doc, die_layers[i].path);
    }
    // Single knives: an empty "L1" has none.
    zitemtree* l1 = l1_section(doc);
    msgcode_clear();
    // Stays 0 when no entry is visited, which guards the division below.
    int first = 0;
    section_entries_each(l1, [&](zitemtree* e) {
        first = e->first;
        return false;
    });
    if (first > 0) {
        // The first entry's line serves as the step between groups: with a first line of 100 and a
        // last line of 350 there are 3 groups, and KNIFE1 to KNIFE3 are looked up. A missing knife
        // in between is passed over.
        const int groups = section_last_line(l1) / first;
        for (int b = 1; b <= groups && b <= LAYOUT_ONEUPS_MAX; ++b) {
            char name[16];
            std::snprintf(name, sizeof name, "KNIFE%d", b);
            if (section_find_child_cur(l1, name) != nullptr)
                ++list->knife_count;
        }
    }
    msgcode_clear();
    // Design files. A file that cannot be opened or read still has its
    // entry (its main design) and the files after it are read as well; the
    // code of the first such failure stands when the list is built, so the
    // caller reports it rather than answering as if every file were read.
    zmsgcode file_failure{};
    bool file_failed = false;
    if (var_get_real(doc, "LAY.N1UPS", &n) && n > 0.0f) {
        const int count = n > LAYER_FILES_MAX ? LAYER_FILES_MAX : static_cast<int>(n);
        for (int i = 1; i <= count; ++i) {
            char var[40];
            static char text[VAR_TEXT_MAX + 2];
            std::snprintf(var, sizeof var, "LAY.FIL%d.NAME$", i);
            // A missing name becomes an empty text and the file still gets its entry, so files[i -
            // 1] stays the file of LAY.FIL<i>.
            if (!var_get_string(doc, var, text))
                text[0] = '\0';
            msgcode_clear();
            text[NAME_MAX_TEXT] = '\0';
            zlayerfile& f = list->files[static_cast<size_t>(list->file_count++)];
            text_put(f.name, text);
            design_file_overlay_names(&f, f.name.data());
            if (!msgcode_ok() && !file_failed) {
                file_failure = zstate->msgcode;
                file_failed = true;
            }
            // The reading of the next file tests the message code as it goes, so a code left here
            // would stop it at once.
            msgcode_clear();
        }
    }
    msgcode_clear();
    if (file_failed)
        zstate->msgcode = file_failure;
}

// Copies the entries whose ON is exactly 1 and returns how many, or -1 with UILSPA when there are
// more than LAYER_CHOICES_MAX. The caller's array must have room for that many.
int overlayrd_selection_read(zdoc_tag* doc, const zvarname* record, zlayerchoice* choices)
{
    const float nover = member_real(doc, record, "NOVER");
    const int entries = nover > 0.0f && nover < 1e6f ? static_cast<int>(nover) : 0;
    int count = 0;
    for (int k = 1; k <= entries; ++k) {
        char part[16];
        std::snprintf(part, sizeof part, "O%d.", k);
        zvarname e{};
        if (!member(record, part, &e)) {
            msgcode_clear();
            break;
        }
        if (member_real(doc, &e, "ON") != 1.0f)
            continue;
        if (count >= LAYER_CHOICES_MAX) {
            msgcode_set("UILSPA");
            return -1;
        }
        zlayerchoice& c = choices[count++];
        member_text(doc, &e, "ONEUP$", c.file.data(), FILE_MAX_TEXT);
        member_text(doc, &e, "SEC$", c.section.data(), NAME_MAX_TEXT);
    }
    return count;
}

// Joins the extents of the items in each line range of each reference. With no reference, the box
// stays as extent_init leaves it.
void refs_extent(const zrefset* refs, zsize_tag* box)
{
    extent_init(box);
    for (const zrefset* set = refs; set != nullptr; set = set->next) {
        for (const zlinerange* r = set->ranges; r != nullptr; r = r->next) {
            // Started from the identity: the scan applies the reference's own
            // placement, so a layer of a one-up is measured where it lies.
            zscandata* scan = nullptr;
            scan_start(&set->ref, nullptr, EXTENT_TOL, nullptr, 0, xform_identity, 1, &scan);
            if (scan == nullptr) {
                msgcode_clear();
                break;
            }
            // Limits the scan to this one range, and so must be set before the first scan_next.
            scan->line_count = 1;
            scan->line_lo[0] = r->first;
            scan->line_hi[0] = r->last;
            zitem* it = nullptr;
            // scan_next gets the address of the pointer and may change it, so scan is tested here
            // and again before scan_end.
            while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
                if (it == nullptr)
                    continue;
                // Items of these kinds add nothing to the box but are still freed below.
                if (it->kind != TNULL && it->kind != TSECTION && it->kind != 9 && it->kind != 10) {
                    zsize_tag b;
                    item_extent(it, &b);
                    extent_union(&b, box);
                }
                item_free(&it);
            }
            if (scan != nullptr)
                scan_end(&scan);
        }
    }
}

// Works on the record named in the statement, in one of two ways. With UPDATE at 1 it reads the
// chosen entries back and writes their references and extent into the record. Otherwise it builds
// the layer list and writes the record anew.
void overlayrd_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    zstate_rec* z = zstate;
    if (z->stmt_name_count < 1 || z->stmt_names[1].kind != VARKIND_RECORD) {
        msgcode_set("NOCREC");
        return;
    }
    // Taken as a copy, so the name stays the same whatever the calls below do to the statement
    // state.
    const zvarname r = z->stmt_names[1];
    if (member_real(doc, &r, "UPDATE") == 1.0f) {
        std::vector<zlayerchoice> choices(LAYER_CHOICES_MAX);
        const int count = overlayrd_selection_read(doc, &r, choices.data());
        if (count < 0)
            return;
        zrefset* refs = nullptr;
        static char text[ITEMREF_PATH_MAX];
        layer_selection_refs(choices.data(), count, &refs, text);
        if (!msgcode_ok())
            return;
        zsize_tag box;
        refs_extent(refs, &box);
        itemref_set_free(&refs);
        // The extent is divided by the document's unit, with 1 in place of a unit that is not
        // positive. With a unit of 25.4, an xmin of 254 is written as MINX 10.
        const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
        member_set_text(doc, &r, "IREFS$", text);
        member_set_real(doc, &r, "MINX", box.xmin / unit);
        member_set_real(doc, &r, "MINY", box.ymin / unit);
        member_set_real(doc, &r, "MAXX", box.xmax / unit);
        member_set_real(doc, &r, "MAXY", box.ymax / unit);
        return;
    }
    auto list = std::make_unique<zlayerlist>();
    layer_list_build(list.get());
    // A design file that could not be read leaves its code: the entries are
    // written all the same and the command ends with that code.
    const zmsgcode list_code = zstate->msgcode;
    msgcode_clear();
    // Deleting the record first removes entries of an earlier, longer list, along with the members
    // of an earlier update.
    var_delete_packed(doc, &r);
    msgcode_clear();
    var_define_packed(doc, &r);
    if (!msgcode_ok())
        return;
    member_set_real(doc, &r, "NOVER", 0.0f);
    int k = 0;
    for (int f = 0; f < list->file_count; ++f) {
        const zlayerfile& file = list->files[static_cast<size_t>(f)];
        // Runs up to and including count, because entry 0 is the main design: a file with 2
        // overlays gives 3 entries.
        for (int e = 0; e <= file.count; ++e) {
            const zlayerentry& entry = file.entries[static_cast<size_t>(e)];
            // ONEUP$ carries the file name here and is empty for the layout's own layers below,
            // which tells the two apart when the selection is read back.
            entry_write(doc, &r, ++k, entry.name.data(), entry.section.data(), file.name.data(), 1.0f);
        }
    }
    for (int i = 0; i < list->die_count; ++i) {
        const zshownlayer& d = list->die[static_cast<size_t>(i)];
        entry_write(doc, &r, ++k, d.name.data(), d.path.data(), "", d.shown);
    }
    for (int i = 0; i < list->user_count; ++i) {
        const zshownlayer& u = list->user[static_cast<size_t>(i)];
        entry_write(doc, &r, ++k, u.name.data(), u.path.data(), "", u.shown);
    }
    // Written even when there is no single knife, with ON at 0, so it is always the last entry.
    entry_write(doc, &r, ++k, SINGLE_KNIFE_TEXT, LAYER_SINGLE_KNIFE, "", list->knife_count > 0 ? 1.0f : 0.0f);
    // The true count replaces the 0 once the entries stand, and it is the bound
    // overlayrd_selection_read uses.
    member_set_real(doc, &r, "NOVER", static_cast<float>(k));
    msgcode_clear();
    zstate->msgcode = list_code;
}
