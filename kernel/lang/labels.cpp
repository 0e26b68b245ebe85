// Label tables: unit and class labels and the names of the rule-type codes.
// The unit labels never change; a rule-type name that label_set replaces is
// held as a copy, the others are read from the constant table.

#include "kernel/lang/labels.h"

#include <array>
#include <bitset>
#include <cstring>
#include <memory>
#include <utility>

#include "kernel/core/const_table.h"

namespace {

// The diameter sign of slot 20 is byte 0xD8 of the ANSI code page.
constexpr const char* UILABEL_TEXTS[UILABEL_COUNT] = {
    "mm", "\"", "{R}", "{o}", " DIA", "Print item", "Design", "3D", "Manufacturing", "Symbol",
    "horizontal", "vertical", "inside", "outside", "unprinted", "printed", "millimeters", "inches",
    "in", "pointage", "{\xD8}", "Adjacent Designs", "BOM Table", "Die Knife Side", "Die Back Side",
    nullptr,
};

// The code is the slot number, not the row's position: there are gaps, such as 21 and 22, so a row
// can be added without shifting the others.
struct rule_label {
    int code;
    const char* text;
};

// Every code must stay below RULE_LABEL_COUNT, since label_table_pack uses it as an array index; a
// larger one stops the compile-time evaluation.
constexpr rule_label RULE_LABEL_TEXTS[] = {
    {0, "Annotation"},
    {1, "Cut"},
    {2, "Crease"},
    {3, "Generic perf"},
    {4, "Partial cut"},
    {5, "Generic cut and crease"},
    {6, "Generic perf in channel"},
    {7, "Glue assist"},
    {8, "Reverse crease"},
    {9, "Reverse partial cut"},
    {10, "Print registration"},
    {11, "Outside bleed"},
    {12, "Unknifed diecut"},
    {13, "Generic special rule"},
    {14, "Print images"},
    {15, "Partial cut and crease"},
    {16, "Half crease"},
    {17, "Nick"},
    {18, "Die etch"},
    {19, "Side bevel"},
    {20, "Dimensions and text"},
    {23, "Form lines 1"},
    {24, "Form lines 2"},
    {31, "Axes"},
    {32, "Construction line 3"},
    {33, "Construction line 2"},
    {34, "Construction line 1"},
    {84, "Glue-to"},
    {85, "Outside coating"},
    {92, "Upper stripping board"},
    {93, "Stripping rule"},
    {94, "Carrier rule"},
    {95, "Lower stripping board"},
    {96, "Scrap knife"},
    {97, "Usable limit of sheet"},
    {98, "Edge of sheet"},
    {100, "With grain crease"},
    {101, "Cross grain crease"},
    {102, "Crease end tool"},
    {103, "Periphery tool"},
    {104, "Chamfer tool"},
    {105, "With grain slot tool"},
    {106, "Cross grain slot tool"},
    {107, "Name tool"},
    {108, "Positioning hole tool"},
    {109, "Milling tool"},
    {110, "Counter mill outline"},
    {111, "Position holes tool 2"},
    {112, "Counter slot"},
    {113, "Reverse chamfer"},
    {120, "Sample knife"},
    {121, "Sample partial cut knife"},
    {122, "Sample crease with grain"},
    {123, "Sample crease cross grain"},
    {124, "Sample pen 1"},
    {125, "Sample pen 2"},
    {126, "Sample pen 3"},
    {127, "Sample pen 4"},
    {128, "Sample reverse partial cut"},
    {129, "Sample reverse crease"},
    {130, "Sample reverse crease cross grain"},
    {131, "Sample counter knife"},
    {132, "Sample counter router with grain"},
    {133, "Sample counter router cross grain"},
    {134, "Sample counter pen"},
    {135, "Sample V-notch crease"},
    {136, "Sample V-notch cut"},
    {137, "Sample drill hole"},
    {140, "Tool 1"},
    {141, "Tool 2"},
    {142, "Tool 3"},
    {143, "Tool 4"},
    {144, "Tool 5"},
    {145, "Tool 6"},
    {146, "Tool 7"},
    {147, "Tool 8"},
    {148, "Tool 9"},
    {149, "Tool 10"},
    {150, "Tool 11"},
    {151, "Tool 12"},
    {152, "Tool 13"},
    {153, "Tool 14"},
    {154, "Tool 15"},
    {155, "Tool 16"},
    {156, "Tool 17"},
    {157, "Tool 18"},
    {158, "Tool 19"},
    {159, "Tool 20"},
    {160, "Tool 21"},
    {161, "Tool 22"},
    {162, "Tool 23"},
    {163, "Tool 24"},
    {164, "Tool 25"},
    {165, "Tool 26"},
    {166, "Tool 27"},
    {167, "Tool 28"},
    {168, "Tool 29"},
    {169, "Tool 30"},
    {170, "Die board edge"},
    {171, "Die registration hole"},
    {172, "Lead hole"},
    {173, "Unknifed lead in"},
    {174, "Die split"},
    {175, "Lower board edge"},
    {176, "Lower stripping hole"},
    {177, "Lower registration hole"},
    {178, "Lower etch"},
    {179, "Unknifed lower"},
    {180, "Hole inside modifier"},
    {181, "Hole outside modifier"},
    {182, "Hole interference"},
    {183, "Upper board edge"},
    {184, "Stripping block"},
    {185, "Block pin"},
    {186, "Upper stripping rule"},
    {187, "Pusher base"},
    {188, "Pusher active part"},
    {189, "Pusher shoulder"},
    {190, "Pusher clearance"},
    {191, "Upper air hole"},
    {192, "Upper registration hole"},
    {193, "Upper etch"},
    {194, "Unknifed upper"},
    {195, "Front waste edge"},
    {196, "Front waste registration hole"},
    {197, "Front waste etch"},
    {198, "Blanker board edge"},
    {199, "Blanker pusher"},
    {200, "Blanker registration hole"},
    {201, "Blanker etch"},
    {202, "Unknifed blanker"},
    {203, "Stripping component alignment"},
    {204, "Stripping component carrier alignment"},
    {205, "Tear"},
    {206, "Bend"},
    {207, "Annotation2"},
    {208, "Annotation3"},
    {209, "Annotation4"},
    {210, "Annotation5"},
    {211, "Glue"},
    {212, "Inside bleed"},
    {213, "Inside coating"},
    {214, "Delete under"},
    {215, "Size only"},
    {216, "Laser position holes"},
    {217, "Die bolt holes"},
    {218, "Balance knife"},
    {219, "Gripper fingers"},
    {220, "Rubber inside edge"},
    {221, "Rubber outline"},
    {222, "Rubber name"},
    {223, "Second height crease"},
    {224, "Matrix crease"},
    {225, "Sample 2nd height crease with grain"},
    {226, "Sample 2nd height crease cross grain"},
    {227, "Blanker lower board edge"},
    {228, "Blank hole"},
    {229, "Blanker lower registration hole"},
    {230, "Blanker lower etch"},
    {231, "Blanker upper board edge"},
    {232, "Blanker upper air hole"},
    {233, "Blanker upper registration hole"},
    {234, "Blanker upper etch"},
    {235, "Blanker pusher edge"},
    {236, "Blanker pusher air hole"},
    {237, "Blanker pusher registration hole"},
    {238, "Blanker pusher etch"},
    {239, "Blanker frame"},
    {240, "Blanker non-stop sword"},
    {241, "Blanker photocell"},
    {242, "Blanker grid"},
    {243, "Blanker support bar"},
    {244, "Component active part"},
    {245, "Component edge"},
    {246, "Component clearance"},
    {247, "Component annotation"},
    {251, "Partial cut perf"},
    {252, "Reverse partial cut perf"},
    {253, "Partial cut perf in channel"},
    {254, "Second height cut crease"},
    {255, "Second height partial cut crease"},
    {260, "Tear tape"},
    {261, "Edge band"},
    {262, "Print area"},
    {263, "Ink free area"},
    {264, "Place holder"},
};

// The tables as the library keeps them: every text in one pool, each slot its
// offset (0, the empty text, for an empty slot), so the loader patches none.
constexpr size_t label_text_size()
{
    // This sum sizes the pool, so it has to count each text that label_table_pack adds, from both
    // tables.
    size_t n = text_pool_size(RULE_LABEL_TEXTS, &rule_label::text);
    // A null entry is an empty slot and takes no room in the pool.
    for (const char* text : UILABEL_TEXTS)
        n += text != nullptr ? text_pool_need(text) : 0;
    return n;
}

// Offsets are 16 bits wide, so the pool has to stay within 65536 bytes for each text to be
// reachable.
struct label_table {
    text_pool<label_text_size()> text;
    std::array<uint16_t, UILABEL_COUNT> uilabels;
    std::array<uint16_t, RULE_LABEL_COUNT> rule_labels;  // the start-up names
};

// Runs at compile time: it copies each text into the pool and notes the offset under the label's
// number, so reading a label later is one index and one addition.
constexpr label_table label_table_pack()
{
    // Zeroed first, so that codes without a row, such as 21, keep offset 0 and read as the empty
    // text.
    label_table t{};
    for (size_t i = 0; i < t.uilabels.size(); ++i)
        t.uilabels[i] = UILABEL_TEXTS[i] != nullptr ? t.text.add(UILABEL_TEXTS[i]) : 0;
    for (const rule_label& l : RULE_LABEL_TEXTS)
        t.rule_labels[static_cast<size_t>(l.code)] = t.text.add(l.text);
    return t;
}

constexpr label_table LABELS = label_table_pack();

// The rule-type names that label_set replaced (an empty replacement holds no
// text); the others are still their start-up names.
struct {
    // Tells a name replaced by an empty text (bit set, no copy) from one never replaced (bit
    // clear, no copy); the pointer alone could not.
    std::bitset<RULE_LABEL_COUNT> replaced;
    // Owns the copies; a slot holds one only while its bit in replaced is set.
    std::unique_ptr<char[]> text[RULE_LABEL_COUNT];
} rule_names;

} // namespace

// The pointer leads into the constant pool and stays valid for the whole run. Slot 25 has no text
// and gives the empty one, as do -1 and 26.
const char* uilabel_get(int n)
{
    if (n < 0 || n >= UILABEL_COUNT)
        return "";
    return LABELS.text.at(LABELS.uilabels[static_cast<size_t>(n)]);
}

// A start-up name stays valid for good, but a replaced one points at the copy owned by the slot,
// which the next label_set on that slot or a labels_init frees. Callers that keep the name longer
// must copy it.
const char* label_get(int n)
{
    if (n < 0 || n >= RULE_LABEL_COUNT)
        return "";
    // The bit is tested before the pointer, because an unreplaced slot has no copy either and
    // would otherwise read as empty.
    if (!rule_names.replaced.test(static_cast<size_t>(n)))
        return LABELS.text.at(LABELS.rule_labels[static_cast<size_t>(n)]);
    if (!rule_names.text[n])
        return "";
    return rule_names.text[n].get();
}

// Stores a private copy, so the caller's buffer may change or go away afterwards. After
// label_set(1, "Knife") label_get(1) gives "Knife"; after label_set(1, "") it gives the empty
// text, not "Cut".
void label_set(int n, const char* text)
{
    if (n < 0 || n >= RULE_LABEL_COUNT)
        return;
    // The copy is made before the old one goes: the text may be the name
    // label_get handed out for this very slot.
    std::unique_ptr<char[]> copy;
    // Null and the empty text are treated alike: copy stays null and the slot ends up empty.
    if (text != nullptr && text[0] != '\0') {
        std::size_t len = std::strlen(text);
        // One more than the length, for the terminating zero that memcpy brings along.
        copy.reset(new char[len + 1]);
        std::memcpy(copy.get(), text, len + 1);
    }
    // The move frees the previous copy, so text must not be read after this line.
    rule_names.text[n] = std::move(copy);
    // Set for an empty replacement too; otherwise label_get would go back to the start-up name.
    rule_names.replaced.set(static_cast<size_t>(n));
}

// Nothing is copied back: dropping the replacements and clearing the bits is enough for label_get
// to read the constant table again. It can be called any number of times.
void labels_init()
{
    // With no bit set there is no copy to free, as label_set marks the slot whenever it stores
    // one.
    if (rule_names.replaced.none())
        return;
    for (auto& slot : rule_names.text)
        slot.reset();
    rule_names.replaced.reset();
}
