// DXF reader: the frame of a read (tuning line, input channel, HEADER and
// section loop), the hand-over of the drawing and its used blocks as
// designs, the paper-space step and the pruning of includes that name no
// design.

#include "kernel/readers/dxf_read.h"
#include "kernel/core/text_format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/geom/xform.h"
#include "kernel/readers/dxf_blocks.h"
#include "kernel/readers/dxf_entities.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// The code is six characters padded with blanks and has no terminator, hence memcmp and not
// strcmp. Blank means that no error has been recorded.
bool blank6(const char* code6)
{
    return std::memcmp(code6, "      ", 6) == 0;
}

void set_code(char* code6, const char* code)
{
    std::memcpy(code6, code, 6);
}

// Integers of a tuning line, at most max, each within 32 bits.
int scan_ints(const char* text, int32_t* out, int max)
{
    int n = 0;
    const char* at = text;
    while (n < max) {
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // end the scan too early.
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(at, &end, 10);
        if (end == at || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
            break;
        out[n++] = static_cast<int32_t>(v);
        at = end;
    }
    return n;
}

// Must run once all designs have their names, because an include may name a design that comes
// later in the array. Blocks that were not handed over, such as those without content, have no
// name here, so includes of them are removed.
void includes_prune(zdxfdesign* designs, int count)
{
    std::unordered_set<std::string> names;
    for (int i = 0; i < count; ++i)
        names.insert(designs[i].name);
    for (int i = 0; i < count; ++i) {
        // Points at the link that leads to the current item, so the first item is removed in the
        // same way as a later one. After a removal it stays put, as it already leads to the next
        // item.
        zitem** link = &designs[i].items;
        while (*link != nullptr) {
            zitem* it = *link;
            if (it->kind == TSECTION && item_as_section(it)->include != 0 &&
                names.count(item_as_section(it)->path) == 0) {
                *link = it->link;
                // The item is cut off from its successors before it is freed, so the free sees a
                // single item.
                it->link = nullptr;
                item_free(&it);
                continue;
            }
            link = &it->link;
        }
    }
}

// Reads what follows the ENTITIES section, so that a file without its end
// mark, or one whose read fails further on, is seen.
void input_drain(iostat* ch)
{
    zdxfpair p;
    while (dxf_pair_read(ch, &p) >= 0) {
    }
}

// How the input ended: a failed read is the read error of the drawing,
// whatever was made of it; an input that ended before the pair 0/EOF is
// noted as cut short for the import.
void input_outcome(char* code6)
{
    // A failed read also ends the input, so it is tested first; otherwise it would be noted as a
    // file cut short. Its code replaces whatever code6 holds.
    if (dxf_input.failure[0] != '\0') {
        import_read_error_note(dxf_input.failure);
        set_code(code6, "ERROR!");
    } else if (dxf_input.ended && !dxf_input.eof_mark) {
        import_cut_short_note();
    }
}

} // namespace

void dxf_driver_id(zdxfdriver* record)
{
    // Copies exactly four characters; id has no room for a terminator.
    std::memcpy(record->id, "DXFc", 4);
    record->word = 0;
}

void dxf_tuning_read(const char* name, char* code6, int32_t* hide, int32_t* tuning, int32_t* third)
{
    iostat* ch = nullptr;
    newiostat(&ch);
    setiodevicec(name, 1, ch, code6);
    if (blank6(code6))
        openioc(1, 0, 0, 0, ch, code6);
    if (!blank6(code6)) {
        deliostat(&ch);
        return;
    }
    char line[DXF_LINE_BUF];
    int n = dxf_file_line_read_raw(ch, line);
    // The close reports into a buffer of its own, so its result does not touch code6.
    char close_code[6];
    std::memset(close_code, ' ', 6);
    closeio(ch, close_code);
    deliostat(&ch);
    if (n <= 0) {
        set_code(code6, "ERROR!");
        return;
    }
    // The scan stops at eleven, so k == 11 also covers longer lines. Eleven integers set tuning
    // and third but leave hide at 0; with fewer than nine, tuning and third keep the caller's
    // values.
    int32_t v[11] = {};
    int k = scan_ints(line, v, 11);
    *hide = 0;
    if (k >= 9)
        *tuning = v[8];
    if (k == 10)
        *hide = v[9];
    if (k == 11)
        *third = v[10];
}

bool dxf_version_known(const char* version)
{
    static const char* const known[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009", "AC1012", "AC1014",
                                        "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"};
    for (const char* k : known)
        if (std::strcmp(version, k) == 0)
            return true;
    return false;
}

void dxf_header_read(iostat* ch, zdxfheader* header, char* code6, float* unit)
{
    header->measurement = -1.0f;
    zdxfpair p;
    int r = dxf_pair_read(ch, &p);
    // Each turn starts on a variable's name pair. Code 0, the section's end mark, leaves the loop
    // normally, while -1 leaves it as an error.
    while (r > 0) {
        const char* var = p.text;
        int which = -1;
        static const char* const names[] = {"$DIMSCALE", "$DIMTXT",      "$DIMASZ",  "$DIMTIH",
                                            "$DIMLFAC",  "$MEASUREMENT", "$ACADVER", "$DWGCODEPAGE"};
        for (int i = 0; i < 8; ++i)
            if (std::strcmp(var, names[i]) == 0)
                which = i;
        if (which >= 0) {
            r = dxf_pair_read(ch, &p);
            if (r < 0)
                break;
            switch (which) {
            case 0: header->dimscale = p.real; break;
            case 1:
            // $DIMTXT and $DIMASZ share one field, so the later of the two in the file decides.
            case 2: header->dimtxt = p.real * dxfrs.unit; break;
            case 3: header->aligned = p.integer == 0 ? 1.0f : 0.0f; break;
            case 4: header->lfac = p.real; break;
            case 5: header->measurement = static_cast<float>(p.integer); break;
            case 6:
                if (!dxf_version_known(p.text)) {
                    // Returns at once, so unit keeps the caller's value.
                    set_code(code6, "DXFVER");
                    return;
                }
                // R2007 (AC1021) and later write their texts in UTF-8.
                if (std::strcmp(p.text, "AC1021") >= 0)
                    dxf_input.codepage = DXF_CP_UTF8;
                break;
            default:
                // "ANSI_1252" and the like; an older drawing's texts are in
                // that page. UTF-8 drawings name a page that does not count.
                if (dxf_input.codepage != DXF_CP_UTF8 && std::strncmp(p.text, "ANSI_", 5) == 0) {
                    // "ANSI_" without digits gives 0 and is ignored. The upper bound keeps this
                    // variable from selecting UTF-8, which only the version does; the result is
                    // therefore the same whichever variable comes first.
                    const long cp = std::strtol(p.text + 5, nullptr, 10);
                    if (cp > 0 && cp < 65000)
                        dxf_input.codepage = static_cast<unsigned int>(cp);
                }
                break;
            }
            if (!blank6(code6))
                return;
        }
        // Passes over what is left of the variable, such as the further coordinates of a point, up
        // to the next name (code 9) or the end of the section.
        do
            r = dxf_pair_read(ch, &p);
        while (r > 0 && r != 9);
    }
    // Multiplied only after the loop because $DIMSCALE may stand before or after the text size. A
    // size of 0.5 read in inches is stored as 12.7, and a scale of 10 then makes it 127.
    header->dimtxt *= header->dimscale;
    *unit = header->measurement == 1.0f ? 1.0f : (header->measurement == 0.0f ? 25.4f : -1.0f);
    if (r < 0)
        set_code(code6, "ERROR!");
}

void dxf_read(const char* file, const iofnptrs* callback, const char* tuning, zdxfdesign* designs, int32_t* count,
              zitem** layers, zitem** attrs, zitem** fonts, char* code6, float* unit)
{
    std::memset(code6, ' ', 6);
    *count = 0;
    *layers = nullptr;
    *attrs = nullptr;
    *fonts = nullptr;
    // Has to precede the tuning steps, which write into the same state.
    dxf_state_reset();
    const char* tname = tuning != nullptr ? tuning : "";
    // The marker is skipped and the rest is the tuning file's name, so the marker alone selects
    // inches without a tuning file.
    if (tname[0] == '\x02') {
        dxfrs.unit = 25.4f;
        ++tname;
    }
    dxfrs.tuning = 0;
    if (tname[0] != '\0') {
        int32_t third = 0;
        dxf_tuning_read(tname, code6, &dxfrs.hide_off, &dxfrs.tuning, &third);
        if (!blank6(code6))
            return;
    }
    zdxfheader header{-1.0f, 4.572f, 1.0f, 0.0f, 1.0f};
    // Done after the tuning file, which is read through the same line reader, so that the outcome
    // judged later is that of the drawing alone.
    dxf_input_reset();
    iostat* ch = nullptr;
    newiostat(&ch);
    if (callback != nullptr)
        setiofnptrs(ch, callback, 1, code6);
    else
        setiodevicec(file, 1, ch, code6);
    if (blank6(code6))
        openioc(1, 0, 0, 0, ch, code6);
    if (!blank6(code6)) {
        deliostat(&ch);
        return;
    }
    dxf_font_list_init(fonts);
    zdxftables tables{};
    zdxfblock* blocks = nullptr;
    // Holds pointers to locals of this call and to the caller's lists, so it must not outlive the
    // call. The section readers report through the shared code6, which ends the loop below.
    zdxfcontext cx{};
    cx.fonts = fonts;
    cx.code6 = code6;
    cx.tables = &tables;
    cx.blocks = &blocks;
    cx.attrs = attrs;
    cx.header = &header;
    cx.tuning = dxfrs.tuning;
    cx.count_skips = true;

    char name[DXF_LINE_BUF];
    bool entities = false;
    // Sections with other names are passed over by the next search. Tables and blocks count only
    // when they stand before ENTITIES, since the loop ends there.
    while (blank6(code6) && dxf_next_section(ch, name)) {
        if (std::strcmp(name, "ENTITIES") == 0) {
            entities = true;
            break;
        }
        if (std::strcmp(name, "HEADER") == 0) {
            dxf_header_read(ch, &header, code6, unit);
        } else if (std::strcmp(name, "TABLES") == 0) {
            dxf_tables_read(ch, code6, &tables);
            dxf_style_fonts_map(fonts, &tables);
        } else if (std::strcmp(name, "BLOCKS") == 0) {
            dxf_blocks_read(ch, &cx);
        }
    }
    char close_code[6];
    if (!entities || !blank6(code6)) {
        dxf_tables_free(&tables, &blocks);
        std::memset(close_code, ' ', 6);
        closeio(ch, close_code);
        deliostat(&ch);
        // The item limit and an unknown version keep their own codes; every
        // other failure here means that the drawing has no readable entities.
        if (std::memcmp(code6, "UILSPA", 6) != 0 && std::memcmp(code6, "DXFVER", 6) != 0)
            set_code(code6, "UIMISF");
        input_outcome(code6);
        // On this path the caller gets neither list; once the entities have been read, both stay
        // with the caller even if the read fails.
        itemlist_free(attrs);
        itemlist_free(fonts);
        return;
    }
    zitem* main = nullptr;
    dxf_entities_read(ch, &main, &cx);
    dxf_block_skips_flush();
    if (blank6(code6))
        input_drain(ch);
    std::memset(close_code, ' ', 6);
    closeio(ch, close_code);
    deliostat(&ch);
    // A close error is taken over only when nothing went wrong before, so the first error is the
    // one reported.
    if (blank6(code6) && !blank6(close_code))
        std::memcpy(code6, close_code, 6);
    // Comes before the test of code6 below, so that a read failure found while draining also
    // discards the items.
    input_outcome(code6);
    if (blank6(code6))
        designs[0].items = main;
    else
        itemlist_free(&main);

    const ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    // The comparison is of bytes, so an identity transform skips the walk. After a failure items
    // is null in the caller's zeroed entry and the loop does nothing.
    if (std::memcmp(&dxfrs.paper, &identity, sizeof identity) != 0)
        for (zitem* it = designs[0].items; it != nullptr; it = it->link)
            if (it->line == 1) {
                // Clearing the mark along with the transform keeps the item from being moved a
                // second time.
                it->line = 0;
                xform_apply_item(&dxfrs.paper, it);
            }

    // A drawing read through callbacks may have no file name and then gets an empty one.
    std::snprintf(designs[0].name, DXF_DESIGN_NAME, "%s", file != nullptr ? file : "");
    int n = 1;
    for (zdxfblock* b = blocks; b != nullptr && blank6(code6); b = b->next) {
        if (b->use <= 0 || !dxf_items_have_content(b->items))
            continue;
        // Entry 0 is the drawing, so blocks fill 1 to 10,000 and the next used block sets the
        // code. The entries filled so far remain counted and handed over.
        if (n >= DXF_DESIGNS) {
            set_code(code6, "UIDTMB");
            break;
        }
        char clean[DXF_NAME_BUF];
        dxf_name_clean(b->name, clean);
        text_format(designs[n].name, DXF_DESIGN_NAME, "%s", clean);
        designs[n].items = b->items;
        // The items now belong to the design; clearing both pointers keeps dxf_tables_free below
        // from releasing them with the block.
        b->items = nullptr;
        b->tail = nullptr;
        ++n;
    }
    *count = n;
    includes_prune(designs, n);
    dxf_tables_free(&tables, &blocks);
}
