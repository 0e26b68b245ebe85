// Score tuning: the record that steers the import of an ASHL drawing (which
// sheet, view and model to take, which models and layers to skip, where the
// foldup geometry lies, how drawing lines become rule types, which special
// rules to define, how hatches and fonts are mapped, the GDT text options),
// filled from "ScoreTuning.xml" or from the built-in tuning, and the
// look-ups the import makes in it.

#pragma once

#include <cstdint>
#include <cstdlib>

struct zdoc_tag;
struct vtlDoc;
struct vtlModel;
struct vtlObject;

constexpr int SCORETUNING_NAME_LEN = 80;        // names, layer and font fields (79 characters)
constexpr int SCORETUNING_RULE_NAME_LEN = 200;  // special-rule names and labels
constexpr int SCORETUNING_DEFSTRING_LEN = 600;  // special-rule definition texts
constexpr int SCORETUNING_SPECIAL_RULES_MAX = 39;  // rules defined in a design at most
constexpr int SCORETUNING_POINTAGE_HALF = 255;  // pointage code of 1.5

// A list of owned elements, in order: texts of SCORETUNING_NAME_LEN bytes
// (zsclist<char>) or entries. A zeroed list is empty.
template <typename T>
struct zsclist {
    T** item;
    int32_t count;
    int32_t capacity;
};

// One drawing-line attribute mapping. Input integers of -1 match any value
// (colour, style and width: any negative value); a negative input pointage
// matches any pointage.
struct zlinetypemap {
    int32_t in_type;
    int32_t in_rule_id;
    int32_t in_aux_type;
    double in_pointage;
    int32_t in_colour;
    int32_t in_style;
    int32_t in_width;
    char special_name[SCORETUNING_RULE_NAME_LEN];  // special rule whose code becomes out_type
    int32_t out_type;
    int32_t out_aux_type;        // -1: none
    double out_pointage;         // -1.0: none
};

struct zspecialruledef {
    char name[SCORETUNING_RULE_NAME_LEN];
    char label[SCORETUNING_RULE_NAME_LEN];
    int32_t gentype;             // generic type code
    char defstring1[SCORETUNING_DEFSTRING_LEN];  // special-rule values
    char defstring2[SCORETUNING_DEFSTRING_LEN];  // values of the kind
    char defstring3[SCORETUNING_DEFSTRING_LEN];  // rule dimensions
};

struct zcrosshatchmap {
    char name[SCORETUNING_NAME_LEN];  // "*" matches any hatch
    float angle;                 // degrees
    float width;
    uint8_t has_cross_angle;
    float cross_angle;           // degrees
    int32_t type;                // -1: none
    double pointage;             // -1.0: none
};

// A font-name mapping of the score tuning (the model's `zfontmap` maps user
// font codes while fonts are compacted).
struct ztunefontmap {
    char name[SCORETUNING_NAME_LEN];  // "*" matches any font
    char new_name[SCORETUNING_NAME_LEN];
};

struct zscoretuning {
    zsclist<char> sheet_search;        // "*" is the first sheet
    zsclist<char> view_search;         // "*" is the first view
    zsclist<char> model_search;        // "*" is the first model
    zsclist<char> main_layer_skip;
    int32_t other_models;              // 1: models other than the main one are imported too
    zsclist<char> other_model_skip;
    zsclist<char> other_layer_skip;
    zsclist<zlinetypemap> line_types;  // first match wins
    char dimension_layer[SCORETUNING_NAME_LEN];
    char construction_layer[SCORETUNING_NAME_LEN];  // empty: none
    int32_t foldup;                    // 1: the file asks for foldup geometry
    zsclist<char> foldup_models;       // in step with foldup_layers
    zsclist<char> foldup_layers;
    zsclist<zspecialruledef> special_rules;
    char gdt_font[SCORETUNING_NAME_LEN];
    double gdt_size_factor;
    double gdt_x_offset_factor;
    double gdt_y_offset_factor;
    zsclist<zcrosshatchmap> cross_hatch;  // first match wins
    zsclist<ztunefontmap> font_map;           // first match wins
    int32_t side_from_file;            // 1: the design's side comes from the drawing
    int32_t grain_from_file;           // 1: the design's grain comes from the drawing
};

// Sets the initial values (empty lists, "Dimension", GDT factors 1.5, 0 and
// 0.4, side and grain from the file). Does not free: call it on a new record
// or after scoretuning_free.
void scoretuning_init(zscoretuning* st);
// Frees every list with what it owns and initialises the record again.
void scoretuning_free(zscoretuning* st);
// An empty or null name fills the built-in tuning and gives true; otherwise
// the result of scoretuning_parse. Sets no message code (the import does).
bool scoretuning_load(zscoretuning* st, const char* file);
// Reads the tuning XML file into an initialised record: true when the file
// parsed into a document (even one naming none of the tuning's elements);
// false, with the record untouched, when it cannot be read or is not
// well-formed XML. No external DTD or entity is loaded.
bool scoretuning_parse(zscoretuning* st, const char* file);

// Defines the first 39 special rules in the design's rule types; a rule the
// rule-type table refuses is passed over with its message code cleared.
// The line-type entries that name a defined rule take its code.
void scoretuning_define_special_rules(zscoretuning* st, zdoc_tag* doc);
// Gives every line-type entry whose special-rule name equals name the
// output type code.
void scoretuning_set_special_type(zscoretuning* st, const char* name, int code);

// The drawing's main model by the sheet, view and model search lists; its
// first model when none is found; null for a drawing without models.
vtlModel* scoretuning_find_main_model(const zscoretuning* st, const vtlDoc* drawing);

// Foldup search pairs: as many as the shorter of the two lists; a pair's
// texts, null when i is out of range.
int scoretuning_foldup_count(const zscoretuning* st);
const char* scoretuning_foldup_model(const zscoretuning* st, int i);
const char* scoretuning_foldup_layer(const zscoretuning* st, int i);

// True when the name is in the list (exact comparison; null names never are).
bool scoretuning_skip_main_layer(const zscoretuning* st, const char* name);
bool scoretuning_skip_other_model(const zscoretuning* st, const char* name);
bool scoretuning_skip_other_layer(const zscoretuning* st, const char* name);

// Rule type, pointage code (255 for 1.5) and aux type of a drawing line from
// its properties, colour, style and width; true when a map entry matched
// (without one: rule type 0).
bool scoretuning_line_rule_type(const zscoretuning* st, const vtlObject* line, int* rule_type,
                                int* pointage_code, int* aux_type);
// The first map entry whose inputs all match: its outputs and true; else
// type 0, aux type -1, pointage -1.0 and false.
bool scoretuning_find_line_type(const zscoretuning* st, int type, int rule_id, int aux_type, double pointage,
                                int colour, int style, int width, int* out_type, int* out_aux_type,
                                double* out_pointage);
// Hatch values of the first entry named "*" or the hatch name (ignoring
// case); angles in radians. A negative type sets no_type and gives type and
// pointage code 0.
void scoretuning_hatch_params(const zscoretuning* st, const char* hatch, double* angle, double* width,
                              int* has_cross_angle, double* cross_angle, int* no_type, int* type,
                              int* pointage_code);
// The new name of the first font-map entry named "*" or the font name
// (ignoring case), valid while the record lives; else the font name itself.
const char* scoretuning_map_font(const zscoretuning* st, const char* font);

// The pointage code of a pointage: 255 within 0.006 of 1.5, else rounded
// (half up), held within 16 bits.
int scoretuning_pointage_code(double pointage);

// List building: a name (cut to 79 characters) is appended when not empty.
// False only when memory runs out.
bool scoretuning_add_name(zsclist<char>* list, const char* name);
bool scoretuning_add_line_type(zscoretuning* st, const zlinetypemap* entry);
bool scoretuning_add_cross_hatch(zscoretuning* st, const zcrosshatchmap* entry);
bool scoretuning_add_special_rule(zscoretuning* st, const zspecialruledef* rule);
bool scoretuning_add_font_map(zscoretuning* st, const ztunefontmap* entry);

// Frees the elements of a list of owned entries and the list; it is empty after.
template <typename T>
inline void scoretuning_release(zsclist<T>* list)
{
    for (int32_t i = 0; i < list->count; i++)
        std::free(list->item[i]);
    std::free(list->item);
    list->item = nullptr;
    list->count = 0;
    list->capacity = 0;
}
// The same for a list of owned texts.
inline void scoretuning_release_texts(zsclist<char>* list)
{
    scoretuning_release(list);
}
