// Output options: the process options and the sample-making options with
// which the output builder prepares a plot, a die or a sample-table output,
// filled with their defaults by COutputsOptions and changed through its
// validated accessors. The two records are handed to the builder as they are.
#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_export.h"

namespace KVDLib {

class CCadDoc;

// The kind of output; 1 is sample-making output, the only kind that hands the
// sample options to the builder. Any other value is kept as given.
enum CadOutputType : int {
    CADOUTPUT_PLOT = 0,
    CADOUTPUT_SAMPLE = 1,
};

// Special rules of a sample table, the index into its tool map (0 to 26).
enum SpecialSampleRuleIndex : int {
    SAMPLE_RULE_FIRST = 0,
    SAMPLE_RULE_LAST = 26,
    SAMPLE_RULE_COUNT = 27,
};

// The tool number stored for a special rule.
enum SampleToolIndex : int {
    SAMPLE_TOOL_DEFAULT = 8,  // what an index outside the map gives
};

// Index into the perforation options of the sample tools (0 to 10).
enum SampleToolPerfOptionIndex : int {
    SAMPLE_PERF_FIRST = 0,
    SAMPLE_PERF_LAST = 10,
    SAMPLE_PERF_COUNT = 11,
};

}  // namespace KVDLib

// Process options of an output (the builder reads the fields without an
// accessor of their own as they are).
struct zprocoptparams {
    int32_t plot_optimization;      // 0 or 1
    int32_t oneup_seq_mode;         // 0 to 4
    int32_t oneup_seq_order;        // 0 to 4
    int32_t bridging;               // 0 to 3
    int32_t flatten_layout;         // 0 or 1
    int32_t plot_text;              // 1 to 3
    int32_t strip_output_kind;      // stripping output kind (0 none, 1 male, 2 female board)
    int32_t guillotine;             // 1: the guillotine section goes to the output
    int32_t die_split_count;        // above 0: die splits and their checks; turns flattening off
    int32_t tool_sequence;          // 1: rule-path ends are fitted to the tools
    float tool_clearance;
    char die_section_path[16];      // a ready-made die section, zero-terminated
    float builder_lengths[4];
    int16_t builder_value2;
    int32_t oneup_label_mode;       // 0 none, 1 the one-up's file name, 2 its print name
    float label_height_max;         // largest one-up label height (25.4)
    float label_slant;              // slant of the one-up labels, radians (15 degrees)
    uint8_t rubber_fills;           // rubber outputs: fills (1), an option, labels, an option
    uint8_t rubber_fill_option;
    uint8_t rubber_labels;
    uint8_t rubber_label_option;
    float rubber_label_height;      // 48
    uint8_t blanker_numbers;        // the blanker's numbers go to the output
    float blanker_number_height;    // 200
    uint32_t output_switches;       // 0x800: the cut and crease annotation
    float builder_length4;
    float crease_end_length;        // gap opened at the free ends of long creases (0: none)
    float crease_end_threshold;     // creases up to this length keep their ends
    float split_tolerance;
    int32_t rule_labels;            // lines of user rule types carry their labels
    int32_t short_line_check;       // lines shorter than 0.005 are reported (1)
    int32_t edge_side_mask;         // board edges of a die without splits: 1 edge 4, 2 others, 4 edge 1, 8 edge 3
    int32_t count_limit;            // the builder's limit of output items
    int32_t path_building;          // nonzero: nicks are marked on the pieces of rule paths
    int32_t builder_value9;
};

// A crease tool of the sample options (plain, second-height and reverse
// creases): the counter channel it cuts and the widths of its two tools.
struct zsamplecreasetool {
    int16_t channel_kind;           // 0 rounded ends, 1 pointed ends, 2 routed, 3 or more none
    float pointage_factor1;         // first tool: width = pointage x factor + caliper x factor + addition
    float caliper_factor1;
    float width_add1;
    float pointage_factor2;         // second tool
    float caliper_factor2;
    float width_add2;
    float end_clearance;
    float end_angle;                // degrees
    float router_diameter;
    int16_t second_router;          // second-tool creases take the second router
    float second_router_diameter;
};

// Sample-making options.
struct zsampleoptparams {
    int32_t tool_map[KVDLib::SAMPLE_RULE_COUNT];      // SampleToolIndex per SpecialSampleRuleIndex
    float perf_options[KVDLib::SAMPLE_PERF_COUNT];
    int32_t sample_text;            // 1 to 3
    int32_t round_slot_cut;         // 0 to 2
    int32_t overcut_tjunction;
    int32_t overcut_split_corners;
    double loop_tolerance;          // closing tolerance of the cut loops (0.254)
    double tear_distance;
    double tear_angle;
    double slot_width_limit;        // narrower corner gaps are cut as slots (1.27)
    double tjunction_angle;         // degrees; written by the sample build (25)
    float crease_cutback;
    int16_t doublepass;             // 0 to 3
    int16_t doublepass_no_double_lines;
    int16_t doublepass_reverse_crease;
    int16_t second_tool_cross_grain;
    int16_t second_tool_thicker;
    int16_t offset_fixed_on;
    float offset_fixed;
    int16_t offset_caliper_on;
    float offset_caliper;
    int16_t offset_pointage_on;
    float offset_pointage;
    float offset_pointage2;
    float grain_tolerance_angle;    // degrees off the grain still with it (15)
    zsamplecreasetool crease_tools[3];
    int16_t make_nicks;
    float nick_values[2];
    float max_overcrease_cut;
    float max_overcrease_gap;
    int32_t auto_round_corners;
    float round_values[2];
    int32_t cut_stripping_rules;
    int32_t sequence_all_cuts;
    float sequence_value;
    double tjunction_cosine;        // cosine of the T-junction angle, written with it
    float drill_hole_diameter;
};

namespace KVDLib {

class KVDLIB_API COutputsOptions {
public:
    // Both records with their defaults; the one-up sequencing is 0, 0 unless
    // the document is a manufacturing layout.
    COutputsOptions(CCadDoc* doc, CadOutputType type);
    COutputsOptions(const COutputsOptions&);
    COutputsOptions& operator=(const COutputsOptions&);
    virtual ~COutputsOptions();

    CadOutputType GetOutputType();
    void SetOutputType(CadOutputType type);
    // The object's records (it keeps them); the sample record only for
    // output type 1, else null.
    void GetOuptutStrucuters(zprocoptparams** process, zsampleoptparams** sample);

    // Flags: a nonzero argument stores 1.
    short GetPlotOptimization();
    void SetPlotOptimization(short on);
    short GetFlattenLayout();
    void SetFlattenLayout(short on);
    short GetOvercutTJunction();
    void SetOvercutTJunction(short on);
    short GetOvercutSplitLinesConnectingCorners();
    void SetOvercutSplitLinesConnectingCorners(short on);
    short GetSampleCutStrippingRules();
    void SetSampleCutStrippingRules(short on);
    short GetDoublepassCreasingNoDoubleLines();
    void SetDoublepassCreasingNoDoubleLines(short on);
    short GetDoublepassCreasingReverseCrease();
    void SetDoublepassCreasingReverseCrease(short on);
    short Get2ndCreaseToolForCrossGrain();
    void Set2ndCreaseToolForCrossGrain(short on);
    short Get2ndCreaseToolForThickerCreases();
    void Set2ndCreaseToolForThickerCreases(short on);

    // Ranged options: a value outside the range stores the default given.
    short GetBridgingOption();
    void SetBridgingOption(short option);          // 0..3, else 1
    short GetPlotTextOption();
    void SetPlotTextOption(short option);          // 1..3, else 3
    short GetSampleTextOption();
    void SetSampleTextOption(short option);        // 1..3, else 1
    short GetRoundSlotCutOption();
    void SetRoundSlotCutOption(short option);      // 0..2, else 1
    short GetDoublepassCreasingOption();
    void SetDoublepassCreasingOption(short option);  // 0..3, else 0

    // Mode 0 stores 0, 0; otherwise each value outside 0..4 becomes 1.
    void SetOneupSequencing(short mode, short order);
    void GetOneupSequencing(short* mode, short* order);

    // Lengths and angles: a negative value is ignored.
    double GetCreaseCutback();
    void SetCreaseCutback(double value);
    double GetSampleDrillHoleDiam();
    void SetSampleDrillHoleDiam(double value);
    double GetSampleMaxOvercreaseCutLen();
    void SetSampleMaxOvercreaseCutLen(double value);
    double GetSampleMaxOvercreaseGapLen();
    void SetSampleMaxOvercreaseGapLen(double value);
    double GetSampleTearAngle();
    void SetSampleTearAngle(double value);
    double GetSampleTearDistance();
    void SetSampleTearDistance(double value);

    // A flag with its values: on stores the flag and the values; off clears
    // the flag and keeps the values.
    void SetSampleMakeNicks(short on, double a, double b);
    void GetSampleMakeNicks(short* on, double* a, double* b);
    void SetSampleAutoRoundCorners(short on, double a, double b);
    void GetSampleAutoRoundCorners(short* on, double* a, double* b);
    void SetSampleSequenceAllCuts(short on, double value);
    void GetSampleSequenceAllCuts(short* on, double* value);
    void SetDoublepassCreasingOffsetFixed(short on, double value);
    void GetDoublepassCreasingOffsetFixed(short* on, double* value);
    void SetDoublepassCreasingOffsetXCal(short on, double value);
    void GetDoublepassCreasingOffsetXCal(short* on, double* value);
    void SetDoublepassCreasingOffsetXPointage(short on, double value);
    void GetDoublepassCreasingOffsetXPointage(short* on, double* value);

    // The tool map: an index outside 0..26 gives 8 and stores nothing.
    SampleToolIndex GetSampleToolMapping(SpecialSampleRuleIndex index);
    void SetSampleToolMapping(SpecialSampleRuleIndex index, SampleToolIndex tool);
    // Perforation options: an index outside 0..10 gives 0 and stores nothing.
    double GetSampleToolPerfOption(SampleToolPerfOptionIndex index);
    void SetSampleToolPerfOption(SampleToolPerfOptionIndex index, double value);

private:
    CadOutputType m_type;
    zprocoptparams m_process;
    zsampleoptparams m_sample;
};

}  // namespace KVDLib
