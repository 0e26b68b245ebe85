// The font table of a document: entries read from and written to the record
// variables TYPES.F<n>., bound to the process-wide loaded fonts on lookup,
// found or added by name, the default font of the display format, and the
// font that a command's FONt, TYPe and FSTYLE options choose.

#include "kernel/ruletypes/font_table.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/types_group.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int KW_FONT = 114;
constexpr int KW_FSTYLE = 120;
constexpr int KW_TYPE = 275;
constexpr int FONT_OPTION_TEXT_MAX = 131;
constexpr int TABLE_POSITIONS_MAX = 9999;
constexpr int VAR_TEXT_BUFFER = 4097;

int32_t part_key(const char* text)
{
    int32_t key = 0;
    varname_part_pack_text(text, static_cast<int>(std::strlen(text)), &key);
    return key;
}

// The record part "F<n>." of position n (the number taken modulo 1000).
void position_part(int n, char* out8)
{
    // The remainder keeps the part within the 8 bytes of the buffer: "F999." needs six with its
    // terminator. Position 1001 gives "F1." again, the same part as position 1.
    std::snprintf(out8, 8, "F%d.", n % 1000);
}

// TYPES.F<n>. (member null) or TYPES.F<n>.<member>.
zvarname entry_name(int n, const char* member)
{
    zvarname name{};
    char part[8];
    position_part(n, part);
    name.keys[0] = part_key("TYPES.");
    name.keys[1] = part_key(part);
    name.count = 2;
    name.kind = VARKIND_RECORD;
    if (member != nullptr) {
        // The member's own key decides the kind, so the same routine names the number TCODE and
        // the strings NAME$ and WNAME$.
        name.keys[2] = part_key(member);
        name.count = 3;
        name.kind = varname_part_kind(name.keys[2]);
    }
    return name;
}

// The slot of a key in a member index; 0 when absent.
zvarslot member_slot(zvarindex* index, int32_t key)
{
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot slot = 0;
    varindex_search(key, index, &block, &pos, &slot);
    return slot;
}

// Copies a string member into a field of cap bytes (cut to fit).
void member_string(zdoc_tag* doc, zvarindex* record, const char* member, char* out, size_t cap)
{
    // A member that is absent leaves an empty string, never the former contents of the field.
    out[0] = '\0';
    zvarslot slot = member_slot(record, part_key(member));
    if (slot == 0)
        return;
    // The static buffer is overwritten by the next call, so the text is copied out before
    // returning; this also makes the function unfit for concurrent use.
    static char text[VAR_TEXT_BUFFER];
    int len = 0;
    var_slot_get_string(doc, slot, text, &len);
    std::snprintf(out, cap, "%s", text);
}

// Reads TCODE as a whole number, halves rounded away from zero: 2.5 becomes 3 and -2.5 becomes -3.
// An absent member gives 0, and values outside the 16-bit range are held at its ends.
int16_t member_code(zdoc_tag* doc, zvarindex* record)
{
    zvarslot slot = member_slot(record, part_key("TCODE"));
    if (slot == 0)
        return 0;
    double r = static_cast<double>(var_slot_get(doc, slot).real);
    r = r >= 0.0 ? r + 0.5 : r - 0.5;
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // ends here instead of reaching the integer cast, where it would be undefined.
    if (!(r < 32767.0))
        return 32767;
    if (!(r > -32768.0))
        return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(r));
}

bool starts_ttf(const char* name)
{
    return std::strncmp(name, "TTF", 3) == 0;
}

// Takes the font from the process-wide list, loading it if needed, and records the outcome in the
// entry. A failed load leaves data null and is tried again at the next binding.
void bind(zfontentry* e)
{
    e->data = font_data_load(e->file_name.data(), e->face_name.data());
    e->load_state = e->data != nullptr ? FONT_LOADED : FONT_LOAD_FAILED;
}

}  // namespace

// Reads TYPES.F1., TYPES.F2. and so on into a new list that the caller owns. The entries are not
// bound to fonts here; that waits until font_get_by_code asks for one of them. A null document or
// a missing TYPES. gives an empty list.
zfontentry* font_table_build(zdoc_tag* doc)
{
    zfontentry* head = nullptr;
    // Points at the link to fill next, so that entries are appended in position order without
    // walking the list.
    zfontentry** at = &head;
    // TYPES. straight from the document's index: measuring looks fonts up
    // in the middle of commands, whose text a lookup by name would overwrite.
    zvarindex* types = nullptr;
    if (doc != nullptr) {
        zvarslot slot = member_slot(doc->vars.root, part_key("TYPES."));
        if (slot != 0)
            types = var_slot_get(doc, slot).index;
    }
    for (int n = 1; types != nullptr && n <= TABLE_POSITIONS_MAX; ++n) {
        char part[8];
        position_part(n, part);
        zvarslot slot = member_slot(types, part_key(part));
        // The first missing position ends the table: with F1, F2 and F4 defined, only two entries
        // are read.
        if (slot == 0)
            break;
        zvarindex* record = var_slot_get(doc, slot).index;
        zfontentry* e = font_entry_new();
        member_string(doc, record, "NAME$", e->face_name.data(), e->face_name.size());
        member_string(doc, record, "WNAME$", e->file_name.data(), e->file_name.size());
        e->code = member_code(doc, record);
        *at = e;
        at = &e->next;
    }
    // Also drops a message code that stood before the call, so a caller that cares about its own
    // code must test it before looking up a font.
    msgcode_clear();
    return head;
}

// Works on the process-wide list, so the numbers are reset for the fonts of every document at
// once.
void font_numbers_clear()
{
    for (zfontdata* f = font_data_list_head(); f != nullptr; f = f->next)
        f->export_number = 0;
}

// Builds the table on first use; an empty table stays null and is therefore read again at the next
// lookup. When a code occurs twice the first entry wins. The result is null both for an unknown
// code and for a font that cannot be loaded.
zfontdata* font_get_by_code(zdoc_tag* doc, int16_t code)
{
    if (doc == nullptr)
        return nullptr;
    if (doc->font_table == nullptr)
        doc->font_table = font_table_build(doc);
    for (zfontentry* e = doc->font_table; e != nullptr; e = e->next) {
        if (e->code == code) {
            // Bound anew at every lookup, so the pointer comes from the current list of loaded
            // fonts and not from an earlier one that may have been released.
            bind(e);
            return e->data;
        }
    }
    return nullptr;
}

// Frees the entries and reads them again from the variables. Pointers to entries of the old table
// are invalid afterwards.
void font_table_reload(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    doc->font_table = font_list_free(doc->font_table);
    // Called only for its side effect: with the table pointer null, the lookup builds the table.
    // Its result is not needed.
    font_get_by_code(doc, FONT_CODE_REBUILD);
    msgcode_clear();
}

// Writes the record first and then its members, stopping at the first failure with the message
// code left for the caller. Members written before the failure stay. The table in memory is not
// touched, so a reload must follow for the entry to be seen.
void font_entry_write(zdoc_tag* doc, int n, const zfontentry* entry)
{
    zvarname record = entry_name(n, nullptr);
    var_define_packed(doc, &record);
    // This one code is let pass, and the members are then set in the record; any other code ends
    // the write.
    if (msgcode_is("UIVDEF"))
        msgcode_clear();
    if (!msgcode_ok())
        return;
    zvarname name = entry_name(n, "TCODE");
    var_set_real_packed(doc, &name, true, static_cast<float>(entry->code));
    if (!msgcode_ok())
        return;
    name = entry_name(n, "NAME$");
    var_set_string_packed(doc, &name, true, entry->face_name.data(),
                          static_cast<int>(std::strlen(entry->face_name.data())));
    if (!msgcode_ok())
        return;
    // For a TrueType face the name is a style word such as "TTF B" and is stored unchanged; only
    // real file names go through strfilename.
    char file[io_path_max];
    if (starts_ttf(entry->file_name.data()))
        std::snprintf(file, sizeof file, "%s", entry->file_name.data());
    else
        strfilename(entry->file_name.data(), 0, file);
    name = entry_name(n, "WNAME$");
    var_set_string_packed(doc, &name, true, file, static_cast<int>(std::strlen(file)));
}

// Names are compared as the entries hold them, cut to their fields, so that
// a name longer than its field finds the entry made for it.
bool font_find_or_add(zdoc_tag* doc, const char* file_name, const char* face_name, zfontentry** out)
{
    *out = nullptr;
    // Nothing is searched or added in these cases, and *out stays null.
    if (doc == nullptr || file_name == nullptr || std::strcmp(file_name, "NONE") == 0)
        return false;
    char file[FONT_ENTRY_FILE_LEN + 1];
    char face[FONT_ENTRY_FACE_LEN + 1];
    std::snprintf(file, sizeof file, "%s", file_name);
    std::snprintf(face, sizeof face, "%s", face_name != nullptr ? face_name : "");

    types_group_define(doc);
    // The search must see the variables as they are now, not the table as it was last built.
    font_table_reload(doc);
    zfontentry* found = nullptr;
    int count = 0;
    // The walk goes on after a match, but count matters only without one; it then equals the
    // number of entries.
    for (zfontentry* e = doc->font_table; e != nullptr; e = e->next, ++count) {
        if (found != nullptr)
            continue;
        bool same_file = std::strcmp(e->file_name.data(), file) == 0;
        bool same_face = std::strcmp(e->face_name.data(), face) == 0;
        // A stroke font is identified by its file alone, whatever the face. TrueType entries share
        // a few style names, so "TTF R" with Arial and "TTF R" with Courier New are two entries.
        // An empty file name is matched by the face, or by an entry whose file name is empty too.
        if ((file[0] == '\0' && same_face) || (same_file && !starts_ttf(file)) ||
            (same_file && starts_ttf(file) && same_face))
            found = e;
    }
    bool added = false;
    int16_t code = 0;
    if (found != nullptr) {
        code = found->code;
    } else {
        // Code and position advance together: with two entries the new code is FONT_CODE_FIRST +
        // 2, and the write below goes to position 3, the first free one, where font_table_build
        // will find it.
        code = static_cast<int16_t>(FONT_CODE_FIRST + count);
        zfontentry* e = font_entry_new();
        e->code = code;
        std::memcpy(e->file_name.data(), file, sizeof file);
        std::memcpy(e->face_name.data(), face, sizeof face);
        font_entry_write(doc, code - (FONT_CODE_FIRST - 1), e);
        font_list_free(e);
        font_table_reload(doc);
        msgcode_clear();
        // The reload replaced the whole list and e is already freed, so the new entry is looked up
        // by its code.
        for (zfontentry* t = doc->font_table; t != nullptr; t = t->next)
            if (t->code == code)
                found = t;
        if (found == nullptr)
            return false;   // the variables could not be written
        added = true;
    }
    // The table exists by now, so this lookup does not rebuild it and found stays valid. With
    // repeated codes it may bind another entry, hence the data is stored in found as well.
    zfontdata* data = font_get_by_code(doc, code);
    found->data = data;
    found->load_state = data != nullptr ? FONT_LOADED : FONT_LOAD_FAILED;
    *out = found;
    // True only when an entry was added. An existing entry gives false with *out set, and in
    // either case its data may be null because the font did not load.
    return added;
}

// An empty face name is not looked up at all. The code is also noted in the loaded font, which
// documents share, so it reflects the latest such lookup only.
zfontdata* font_data_by_name(zdoc_tag* doc, const char* file_name, const char* face_name, int16_t* code)
{
    zfontdata* data = nullptr;
    if (face_name != nullptr && face_name[0] != '\0') {
        zfontentry* e = nullptr;
        font_find_or_add(doc, file_name, face_name, &e);
        if (e != nullptr && e->data != nullptr) {
            data = e->data;
            data->code = e->code;
        }
    }
    if (code != nullptr)
        *code = data != nullptr ? data->code : FONT_CODE_MISSING;
    return data;
}

namespace {

// Looking up the default font can add an entry to the document's table. If the entry exists but
// its font fails to load, the result is null while *code still holds the entry's code.
zfontdata* default_font(zdoc_tag* doc, bool italic, int16_t* code)
{
    const char* face = zdispfmt != nullptr ? zdispfmt->default_font.data() : "";
    const char* file = zdispfmt != nullptr ? zdispfmt->default_font_file.data() : "";
    // Only the regular TrueType style has its italic chosen here; a bold default or a stroke font
    // is used as it is.
    if (italic && std::strcmp(file, "TTF R") == 0)
        file = "TTF I";
    zfontentry* e = nullptr;
    font_find_or_add(doc, file, face, &e);
    if (code != nullptr)
        *code = e != nullptr ? e->code : FONT_CODE_MISSING;
    return e != nullptr ? e->data : nullptr;
}

}  // namespace

zfontdata* font_current_data(zdoc_tag* doc, int16_t* code)
{
    return default_font(doc, false, code);
}

zfontdata* font_current_italic_data(zdoc_tag* doc, int16_t* code)
{
    return default_font(doc, true, code);
}

// face_name must have room for FONT_FACE_NAME_LEN bytes and style_name for at least 7, the length
// of "TTF BI" with its terminator. The style stays empty for stroke fonts and for the built-in
// font, which a null pointer stands for.
void font_names_get(const zfontdata* font, char* face_name, char* style_name)
{
    style_name[0] = '\0';
    if (font == nullptr) {
        std::strcpy(face_name, "Tessoran");
        return;
    }
    std::snprintf(face_name, FONT_FACE_NAME_LEN, "%s", font->face_name.data());
    if (!font->truetype)
        return;
    // "TTF BI" before "TTF B", which it contains.
    for (const char* style : {"TTF R", "TTF BI", "TTF B", "TTF I"}) {
        if (std::strstr(font->file_name.data(), style) != nullptr) {
            std::strcpy(style_name, style);
            return;
        }
    }
}

// FONt takes precedence, and TYPe and FSTYLE are then not looked at. Otherwise *code is input as
// well as output: it must hold the current font's code on entry, which is used when TYPe is
// absent.
zfontdata* font_style_from_options(zdoc_tag* doc, int16_t* code)
{
    if (opt_given(KW_FONT)) {
        char file[OPT_PATH_LEN];
        opt_get_filename(KW_FONT, file);
        char face[FONT_OPTION_TEXT_MAX + 1] = {};
        if (msgcode_ok() && opt_text_count(KW_FONT) >= 2) {
            static char text[VAR_TEXT_BUFFER];
            int len = 0;
            optstr_get(opt_first_text(KW_FONT) + 1, text, &len);
            // The zeroed buffer has one byte more than the limit, so 131 characters still end with
            // a terminator; 132 are refused.
            if (len > FONT_OPTION_TEXT_MAX)
                msgcode_set("UITBUF");
            else
                std::memcpy(face, text, static_cast<size_t>(len));
        }
        // On a fault in the option *code keeps the value it came with.
        if (!msgcode_ok())
            return nullptr;
        zfontentry* e = nullptr;
        font_find_or_add(doc, file, face, &e);
        *code = e != nullptr ? e->code : FONT_CODE_MISSING;
        return e != nullptr ? e->data : nullptr;
    }

    // The style word is read before any lookup touches the variables.
    // Its fault is reported only where the style is used.
    bool styled = opt_given(KW_FSTYLE);
    char style[OPT_TEXT132_MAX + 1] = {};
    int style_len = 0;
    bool style_bad = false;
    if (styled && msgcode_ok()) {
        opt_get_text132(KW_FSTYLE, style, &style_len);
        style_bad = !msgcode_ok() || style_len > FONT_OPTION_TEXT_MAX;
        // The fault is remembered in style_bad and the code cleared, since it would otherwise make
        // the check after TYPe fail.
        if (style_bad)
            msgcode_clear();
    }
    if (opt_given(KW_TYPE)) {
        int16_t value = opt_get_signed_int(KW_TYPE, 1.0f);
        if (!msgcode_ok())
            return nullptr;
        *code = value;
    }
    zfontdata* data = font_get_by_code(doc, *code);
    // Stroke fonts have no styles, so FSTYLE has no effect on them, not even a message for a
    // faulty word.
    if (!styled || data == nullptr || !starts_ttf(data->file_name.data()))
        return data;

    if (style_bad) {
        msgcode_set("UITBUF");
        return data;
    }
    // Lets the word be given in either case: "Bold" becomes "BOLD" and selects "TTF B". Words must
    // match in full, and an unknown one leaves the font unchanged.
    for (int i = 0; i < style_len; ++i)
        style[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(style[i])));
    const char* wanted = nullptr;
    if (std::strcmp(style, "BOLD") == 0) wanted = "TTF B";
    else if (std::strcmp(style, "REGULAR") == 0) wanted = "TTF R";
    else if (std::strcmp(style, "ITALIC") == 0) wanted = "TTF I";
    else if (std::strcmp(style, "BOLDITALIC") == 0) wanted = "TTF BI";
    if (wanted == nullptr || std::strcmp(wanted, data->file_name.data()) == 0)
        return data;
    char face[FONT_FACE_NAME_LEN];
    std::snprintf(face, sizeof face, "%s", data->face_name.data());
    zfontentry* e = nullptr;
    // Keeps the face and changes the style: "TTF R" with Arial and BOLD leads to the entry "TTF B"
    // with Arial, added if the table has none, and *code moves to that entry.
    font_find_or_add(doc, wanted, face, &e);
    *code = e != nullptr ? e->code : FONT_CODE_MISSING;
    return e != nullptr ? e->data : nullptr;
}
