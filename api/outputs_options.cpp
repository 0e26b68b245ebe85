// COutputsOptions: the process and sample-making options of an output, with
// their defaults and the accessors that keep each value in its range. The
// output builder receives the two records themselves.

#include "KVDLib/outputs_options.h"

#include "KVDLib/cad_doc.h"

namespace KVDLib {

namespace {

// Value-initialising the record first sets the fields not listed below to zero, so a field added
// to zprocoptparams starts at zero unless it gets its own line here. The constructor runs this
// before it adjusts the one-up sequence for the document type, and that order matters because the
// reset would wipe the adjustment.
void process_defaults(zprocoptparams* p)
{
    *p = zprocoptparams{};
    p->plot_optimization = 0;
    // Both sequence fields start at 1, which holds only for a manufacturing layout; the
    // constructor sets them back to 0 for other documents.
    p->oneup_seq_mode = 1;
    p->oneup_seq_order = 1;
    p->bridging = 1;
    p->flatten_layout = 1;
    p->plot_text = 3;
    p->tool_clearance = 0.396875f;
    p->builder_lengths[0] = 6.35f;
    p->builder_lengths[1] = 3.175f;
    p->builder_lengths[2] = 9.525f;
    p->builder_lengths[3] = 127.0f;
    p->label_height_max = 25.4f;
    p->label_slant = 0.2617994f;
    p->rubber_fills = 1;
    p->rubber_label_height = 48.0f;
    p->blanker_number_height = 200.0f;
    p->builder_length4 = 100.0f;
    p->crease_end_threshold = 12.7f;
    p->short_line_check = 1;
    p->count_limit = 15000000;
}

// Indexed by sample rule, so the order of the entries must follow SpecialSampleRuleIndex: entry 5,
// for example, starts at tool 2. More entries than SAMPLE_RULE_COUNT would not compile, but fewer
// would leave the last rules at tool 0 without a message.
constexpr int32_t tool_map_defaults[SAMPLE_RULE_COUNT] = {
    9, 9, 10, 10, 10, 2, 10, 1, 3, 9, 9, 8, 8, 8, 8, 12, 1, 10, 10, 9, 9, 9, 10, 10, 10, 10, 4};

// The on/off flags that are not set here (nicks, rounded corners, sequencing of cuts, the crease
// offsets) start at 0 through the reset, while several of their values get a default all the same.
// A host can thus read a proposed value while the feature is off.
void sample_defaults(zsampleoptparams* s)
{
    *s = zsampleoptparams{};
    for (int i = 0; i < SAMPLE_RULE_COUNT; ++i)
        s->tool_map[i] = tool_map_defaults[i];
    // Entry 0 stands apart at 0; the loop starts at 1 and gives the remaining entries 6.
    s->perf_options[0] = 0.0f;
    for (int i = 1; i < SAMPLE_PERF_COUNT; ++i)
        s->perf_options[i] = 6.0f;
    s->sample_text = 1;
    s->round_slot_cut = 1;
    s->overcut_tjunction = 1;
    s->overcut_split_corners = 0;
    s->loop_tolerance = 0.254;
    s->tear_distance = 8.001;
    s->tear_angle = 60.0;
    s->slot_width_limit = 1.27;
    s->tjunction_angle = 25.0;
    s->crease_cutback = 2.0f;
    // The two pointage fields start equal, and SetDoublepassCreasingOffsetXPointage keeps them
    // equal when it stores a new value.
    s->offset_pointage = 0.7112f;
    s->offset_pointage2 = 0.7112f;
    s->grain_tolerance_angle = 15.0f;
    // The tools all start with the same settings. The initialiser is positional, so a field
    // inserted or moved in zsamplecreasetool shifts these values onto the wrong fields.
    for (zsamplecreasetool& t : s->crease_tools)
        t = zsamplecreasetool{3, 1.0f, 2.0f, 0.0f, 1.0f, 2.0f, 0.1016f, 1.016f, 50.0f, 1.27f, 0, 1.3716f};
    // Values for a feature whose flag is still 0: GetSampleMakeNicks on a new object gives on = 0
    // with 2.38125 and 0.
    s->nick_values[0] = 2.38125f;
    s->nick_values[1] = 0.0f;
    s->max_overcrease_cut = 12.7f;
    s->max_overcrease_gap = 3.0f;
    s->round_values[0] = 1.5875f;
    s->round_values[1] = 50.8f;
    s->sequence_value = 12.0f;
}

// Any non-zero input counts as on, so -1 is stored as 1 and the getters return 0 or 1 after a set.
short flag_of(short on)
{
    return on != 0 ? 1 : 0;
}

// A value outside lo..hi (both included) is replaced by the fallback, not clamped to the nearer
// bound: with 0, 3 and fallback 1, an input of 7 gives 1, not 3.
short in_range(short value, short lo, short hi, short otherwise)
{
    return value < lo || value > hi ? otherwise : value;
}

}  // namespace

// The document is asked only for its type and may be null, which counts as not being a
// manufacturing layout.
COutputsOptions::COutputsOptions(CCadDoc* doc, CadOutputType type) : m_type(type)
{
    process_defaults(&m_process);
    sample_defaults(&m_sample);
    if (doc == nullptr || doc->GetDocType() != CADDOC_MFG) {
        m_process.oneup_seq_mode = 0;
        m_process.oneup_seq_order = 0;
    }
}

// Each copy holds its own two records, so changing one object leaves the other alone. Pointers
// obtained from GetOuptutStrucuters go on pointing into the object that gave them out.
COutputsOptions::COutputsOptions(const COutputsOptions&) = default;
COutputsOptions& COutputsOptions::operator=(const COutputsOptions&) = default;
COutputsOptions::~COutputsOptions() = default;

CadOutputType COutputsOptions::GetOutputType() { return m_type; }
// Only the type changes. Sample options set earlier are kept and become reachable again through
// GetOuptutStrucuters once the type is CADOUTPUT_SAMPLE.
void COutputsOptions::SetOutputType(CadOutputType type) { m_type = type; }

// Hands out pointers into this object, not copies: they are valid while the object lives, show
// later setter calls, and writing through them bypasses the range checks of the setters. Either
// argument may be null when the caller does not want that record.
void COutputsOptions::GetOuptutStrucuters(zprocoptparams** process, zsampleoptparams** sample)
{
    if (process != nullptr)
        *process = &m_process;
    // A null sample record tells the caller that the output is not a sample, so it must be tested
    // before use; the result depends on the type at the time of the call.
    if (sample != nullptr)
        *sample = m_type == CADOUTPUT_SAMPLE ? &m_sample : nullptr;
}

short COutputsOptions::GetPlotOptimization() { return static_cast<short>(m_process.plot_optimization); }
void COutputsOptions::SetPlotOptimization(short on) { m_process.plot_optimization = flag_of(on); }
short COutputsOptions::GetFlattenLayout() { return static_cast<short>(m_process.flatten_layout); }
void COutputsOptions::SetFlattenLayout(short on) { m_process.flatten_layout = flag_of(on); }
short COutputsOptions::GetOvercutTJunction() { return static_cast<short>(m_sample.overcut_tjunction); }
void COutputsOptions::SetOvercutTJunction(short on) { m_sample.overcut_tjunction = flag_of(on); }
short COutputsOptions::GetOvercutSplitLinesConnectingCorners()
{
    return static_cast<short>(m_sample.overcut_split_corners);
}
void COutputsOptions::SetOvercutSplitLinesConnectingCorners(short on)
{
    m_sample.overcut_split_corners = flag_of(on);
}
short COutputsOptions::GetSampleCutStrippingRules() { return static_cast<short>(m_sample.cut_stripping_rules); }
void COutputsOptions::SetSampleCutStrippingRules(short on) { m_sample.cut_stripping_rules = flag_of(on); }
short COutputsOptions::GetDoublepassCreasingNoDoubleLines() { return m_sample.doublepass_no_double_lines; }
void COutputsOptions::SetDoublepassCreasingNoDoubleLines(short on)
{
    m_sample.doublepass_no_double_lines = flag_of(on);
}
short COutputsOptions::GetDoublepassCreasingReverseCrease() { return m_sample.doublepass_reverse_crease; }
void COutputsOptions::SetDoublepassCreasingReverseCrease(short on)
{
    m_sample.doublepass_reverse_crease = flag_of(on);
}
short COutputsOptions::Get2ndCreaseToolForCrossGrain() { return m_sample.second_tool_cross_grain; }
void COutputsOptions::Set2ndCreaseToolForCrossGrain(short on) { m_sample.second_tool_cross_grain = flag_of(on); }
short COutputsOptions::Get2ndCreaseToolForThickerCreases() { return m_sample.second_tool_thicker; }
void COutputsOptions::Set2ndCreaseToolForThickerCreases(short on) { m_sample.second_tool_thicker = flag_of(on); }

short COutputsOptions::GetBridgingOption() { return static_cast<short>(m_process.bridging); }
// An option outside 0 to 3 becomes 1, the same value process_defaults sets.
void COutputsOptions::SetBridgingOption(short option) { m_process.bridging = in_range(option, 0, 3, 1); }
short COutputsOptions::GetPlotTextOption() { return static_cast<short>(m_process.plot_text); }
// Zero is not accepted here: 0 and 4 both become 3, the default.
void COutputsOptions::SetPlotTextOption(short option) { m_process.plot_text = in_range(option, 1, 3, 3); }
short COutputsOptions::GetSampleTextOption() { return static_cast<short>(m_sample.sample_text); }
void COutputsOptions::SetSampleTextOption(short option) { m_sample.sample_text = in_range(option, 1, 3, 1); }
short COutputsOptions::GetRoundSlotCutOption() { return static_cast<short>(m_sample.round_slot_cut); }
void COutputsOptions::SetRoundSlotCutOption(short option) { m_sample.round_slot_cut = in_range(option, 0, 2, 1); }
short COutputsOptions::GetDoublepassCreasingOption() { return m_sample.doublepass; }
// Here the fallback is 0, so an unknown option turns into the starting value and not into one of 1
// to 3.
void COutputsOptions::SetDoublepassCreasingOption(short option) { m_sample.doublepass = in_range(option, 0, 3, 0); }

// Mode 0 clears the order as well, whatever order was passed, so (0, 3) is stored as 0, 0.
// Otherwise each value is checked on its own: (9, 2) becomes 1, 2 and (2, -1) becomes 2, 1. The
// document type is not consulted again, so a call can replace the zeros the constructor set.
void COutputsOptions::SetOneupSequencing(short mode, short order)
{
    if (mode == 0) {
        m_process.oneup_seq_mode = 0;
        m_process.oneup_seq_order = 0;
        return;
    }
    m_process.oneup_seq_mode = in_range(mode, 0, 4, 1);
    m_process.oneup_seq_order = in_range(order, 0, 4, 1);
}

void COutputsOptions::GetOneupSequencing(short* mode, short* order)
{
    if (mode != nullptr)
        *mode = static_cast<short>(m_process.oneup_seq_mode);
    if (order != nullptr)
        *order = static_cast<short>(m_process.oneup_seq_order);
}

double COutputsOptions::GetCreaseCutback() { return m_sample.crease_cutback; }
// A negative value is ignored and the previous one stays; NaN fails the comparison too and is
// ignored likewise. The value is narrowed to float, so 0.1 reads back as about 0.1000000015. The
// drill hole and overcrease setters below work the same way.
void COutputsOptions::SetCreaseCutback(double value)
{
    if (value >= 0.0)
        m_sample.crease_cutback = static_cast<float>(value);
}
double COutputsOptions::GetSampleDrillHoleDiam() { return m_sample.drill_hole_diameter; }
void COutputsOptions::SetSampleDrillHoleDiam(double value)
{
    if (value >= 0.0)
        m_sample.drill_hole_diameter = static_cast<float>(value);
}
double COutputsOptions::GetSampleMaxOvercreaseCutLen() { return m_sample.max_overcrease_cut; }
void COutputsOptions::SetSampleMaxOvercreaseCutLen(double value)
{
    if (value >= 0.0)
        m_sample.max_overcrease_cut = static_cast<float>(value);
}
double COutputsOptions::GetSampleMaxOvercreaseGapLen() { return m_sample.max_overcrease_gap; }
void COutputsOptions::SetSampleMaxOvercreaseGapLen(double value)
{
    if (value >= 0.0)
        m_sample.max_overcrease_gap = static_cast<float>(value);
}
double COutputsOptions::GetSampleTearAngle() { return m_sample.tear_angle; }
// Only the lower bound is checked; an angle of 0 is accepted and a negative one leaves the stored
// angle unchanged.
void COutputsOptions::SetSampleTearAngle(double value)
{
    if (value >= 0.0)
        m_sample.tear_angle = value;
}
double COutputsOptions::GetSampleTearDistance() { return m_sample.tear_distance; }
void COutputsOptions::SetSampleTearDistance(double value)
{
    if (value >= 0.0)
        m_sample.tear_distance = value;
}

namespace {

// A flag with two float values: on stores all three, off clears the flag only.
template <typename Flag>
void flag_values_set(Flag* flag, float* values, int count, short on, double a, double b)
{
    // Switching off ignores a and b and keeps the stored values, so a getter still returns them.
    // After (1, 3, 0.5), a call with (0, 9, 9) leaves 3 and 0.5 in place with the flag at 0.
    if (on == 0) {
        *flag = 0;
        return;
    }
    *flag = 1;
    values[0] = static_cast<float>(a);
    // With a count of 1, values points to a single field, and writing values[1] would overwrite
    // whatever follows it in the record.
    if (count > 1)
        values[1] = static_cast<float>(b);
}

// There is no count here: a caller with a single value must pass null for b, since values[1] is
// read whenever b is given. The values are returned whether the flag is on or off.
template <typename Flag>
void flag_values_get(Flag flag, const float* values, short* on, double* a, double* b)
{
    if (on != nullptr)
        *on = static_cast<short>(flag);
    if (a != nullptr)
        *a = values[0];
    if (b != nullptr)
        *b = values[1];
}

}  // namespace

void COutputsOptions::SetSampleMakeNicks(short on, double a, double b)
{
    flag_values_set(&m_sample.make_nicks, m_sample.nick_values, 2, on, a, b);
}
void COutputsOptions::GetSampleMakeNicks(short* on, double* a, double* b)
{
    flag_values_get(m_sample.make_nicks, m_sample.nick_values, on, a, b);
}
void COutputsOptions::SetSampleAutoRoundCorners(short on, double a, double b)
{
    flag_values_set(&m_sample.auto_round_corners, m_sample.round_values, 2, on, a, b);
}
void COutputsOptions::GetSampleAutoRoundCorners(short* on, double* a, double* b)
{
    flag_values_get(m_sample.auto_round_corners, m_sample.round_values, on, a, b);
}
// One value only: the count of 1 keeps the 0.0 passed for b from being stored.
void COutputsOptions::SetSampleSequenceAllCuts(short on, double value)
{
    flag_values_set(&m_sample.sequence_all_cuts, &m_sample.sequence_value, 1, on, value, 0.0);
}
void COutputsOptions::GetSampleSequenceAllCuts(short* on, double* value)
{
    flag_values_get(m_sample.sequence_all_cuts, &m_sample.sequence_value, on, value, nullptr);
}
// The fixed, caliper and pointage offsets each have their own flag, and turning one on does not
// turn the others off.
void COutputsOptions::SetDoublepassCreasingOffsetFixed(short on, double value)
{
    flag_values_set(&m_sample.offset_fixed_on, &m_sample.offset_fixed, 1, on, value, 0.0);
}
void COutputsOptions::GetDoublepassCreasingOffsetFixed(short* on, double* value)
{
    flag_values_get(m_sample.offset_fixed_on, &m_sample.offset_fixed, on, value, nullptr);
}
void COutputsOptions::SetDoublepassCreasingOffsetXCal(short on, double value)
{
    flag_values_set(&m_sample.offset_caliper_on, &m_sample.offset_caliper, 1, on, value, 0.0);
}
void COutputsOptions::GetDoublepassCreasingOffsetXCal(short* on, double* value)
{
    flag_values_get(m_sample.offset_caliper_on, &m_sample.offset_caliper, on, value, nullptr);
}
void COutputsOptions::SetDoublepassCreasingOffsetXPointage(short on, double value)
{
    flag_values_set(&m_sample.offset_pointage_on, &m_sample.offset_pointage, 1, on, value, 0.0);
    // The second pointage field follows the first, but only when switching on; switching off
    // leaves both as they were. The getter reports the first one.
    if (on != 0)
        m_sample.offset_pointage2 = static_cast<float>(value);
}
void COutputsOptions::GetDoublepassCreasingOffsetXPointage(short* on, double* value)
{
    flag_values_get(m_sample.offset_pointage_on, &m_sample.offset_pointage, on, value, nullptr);
}

// An index outside the rule range gives SAMPLE_TOOL_DEFAULT without touching the table, which
// keeps a cast integer from reading past its ends.
SampleToolIndex COutputsOptions::GetSampleToolMapping(SpecialSampleRuleIndex index)
{
    if (index < SAMPLE_RULE_FIRST || index > SAMPLE_RULE_LAST)
        return SAMPLE_TOOL_DEFAULT;
    return static_cast<SampleToolIndex>(m_sample.tool_map[index]);
}

// Only the index is checked: an index out of range is dropped silently, while the tool is stored
// as given.
void COutputsOptions::SetSampleToolMapping(SpecialSampleRuleIndex index, SampleToolIndex tool)
{
    if (index >= SAMPLE_RULE_FIRST && index <= SAMPLE_RULE_LAST)
        m_sample.tool_map[index] = tool;
}

double COutputsOptions::GetSampleToolPerfOption(SampleToolPerfOptionIndex index)
{
    // Since 0 can also be a stored value, a result of 0.0 does not tell the caller that the index
    // was out of range.
    if (index < SAMPLE_PERF_FIRST || index > SAMPLE_PERF_LAST)
        return 0.0;
    return m_sample.perf_options[index];
}

// An index out of range changes nothing. The value itself is not range-checked, unlike in the
// length setters, and is narrowed to float.
void COutputsOptions::SetSampleToolPerfOption(SampleToolPerfOptionIndex index, double value)
{
    if (index >= SAMPLE_PERF_FIRST && index <= SAMPLE_PERF_LAST)
        m_sample.perf_options[index] = static_cast<float>(value);
}

}  // namespace KVDLib
