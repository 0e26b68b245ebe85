// The output section ":TEMPOUTPUT": the section under a document's root into
// which the manufacturing output is built and which a host's output scan
// walks.
#pragma once

struct zdoc_tag;
struct zitemref;

constexpr int OUTPUT_SECTION_CLASS = 99;
constexpr int OUTPUT_SECTION_LINE = 29200;

// Resolves ":TEMPOUTPUT" into out, making it first as an empty section of
// class 99 at line 29200 under the document's root when it is missing. True
// when it resolves; sets no message code.
bool output_section_ensure(zdoc_tag* doc, zitemref* out);
