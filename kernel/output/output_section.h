// The output section ":TEMPOUTPUT": the section under a document's root into
// which the manufacturing output is built and which a host's output scan
// walks. Built by output_section_build, removed by output_section_clear,
// made empty by output_section_ensure when a host scans it first.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitemref;
struct zcodegroups;
struct zdietools;
struct zruletool;
struct zrulepathtype;
struct zprocoptparams;
struct zsampleoptparams;

constexpr int OUTPUT_SECTION_CLASS = 99;
constexpr int OUTPUT_SECTION_LINE = 29200;
// The output overrides kept in the words of zstate->outsec: the forced
// "SIDE" and "DSIDE" values (0: the document's own) and the grain swap
// (1: "GRAIN" reads as 3 minus its value).
constexpr int OUTSEC_FORCED_SIDE = 0;
constexpr int OUTSEC_FORCED_DSIDE = 1;
constexpr int OUTSEC_GRAIN_SWAP = 2;
// Kind of the temporary per-one-up documents hung on a document by a build.
constexpr int32_t OUTPUT_DOC_KIND = 5;

// The tool tables of a cutting layout that a build may be given: the die
// tools of the split mode, the rule-path table of the split checks and the
// tool table of the rule types 140..169 (index type - 140; null: none), in
// force for the stretch step while the build runs.
struct zoutputtools {
    const zdietools* die;
    const zrulepathtype* rules;
    int rule_count;
    const zruletool* rule_tools;
};

// Resolves ":TEMPOUTPUT" into out, making it first as an empty section of
// class 99 at line 29200 under the document's root when it is missing. True
// when it resolves; sets no message code.
bool output_section_ensure(zdoc_tag* doc, zitemref* out);
// Builds ":TEMPOUTPUT" of the current document from the layer sections with
// the process options (whose plot text and flatten flags it may change), the
// sample options (null unless sample output; the sample stages write their
// T-junction fields), the output transform and the
// code-groups table, which it resets. tools may be null (no tools). Returns
// 0; failures of its steps stay in the message code.
int output_section_build(int layer_count, char** layer_paths, zprocoptparams* process, zsampleoptparams* sample,
                         const ztransform_tag* xform, zcodegroups* groups, const zoutputtools* tools);
// Resets the output overrides, removes ":TEMPOUTPUT" with the temporary
// documents of a build and deletes the variables "OUTCM." and "OUTPT.". A
// missing section is no failure.
void output_section_clear(zdoc_tag* doc);
// Frees the documents of kind 5 chained behind the document.
void output_docs_free(zdoc_tag* doc);
