// New design in a layout: lines of a layout become the contents of a new
// design file made from the template workspace, placed as the next one-up
// of "L1" and registered in the layout's file list ("LAY.N1UPS", "LAY.FIL%d.").

#pragma once

struct zdoc_tag;
struct zitem;
struct zitemtree;

constexpr int LAYOUT_FILES_MAX = 20;  // design files the file list names

// The template's path (FS_PATH_MAX bytes) when it is found in the design
// search directories; false otherwise.
bool new_design_template_find(char* path);
// "L1" of the current document, made at the root's last line + 100 when
// missing; the next group's line (the last line of "L1" + 100, 100 for a new
// "L1") and its name "N%d" blank-padded to 10 characters (11 bytes). False
// with "UILSPA" when no line is left.
bool l1_next_group(zitemtree** node, int* line, char* name);
// Appends the file to the layout's file list: "LAY.N1UPS" + 1 and the
// members of "LAY.FIL%d." (area divided by the squared unit factor; "TIME$"
// only when the file's time can be read from path). Codes are cleared.
void layout_file_register(double area, const char* name, const char* path);
// Whether a new design file of that name can be made: false with "UFAEXT"
// when the name is found in the design search directories, or with
// "UFANEX" when the template is missing (the failing name reported).
bool layout_new_design_allowed(const char* name);
// Makes the design file name from the template (beside the template), loads
// it into the current document's chain, places it as a new one-up with
// identity placement and appends the list to its section "S:U:U1". The list
// is the caller's until the design is loaded: on false (code set: "UFANEX"
// without the template, "UFAEXT" when the file exists, "UFWOPN" when the copy
// fails, "USNNOT" without "S:U:U1", "UILSPA" without room, the load's code)
// the list is untouched and no file is left behind.
// On true the list belongs to the design; an empty list makes an empty design.
// The caller takes the moved lines out of the layout only after this has
// succeeded, so that a refusal loses none of them: a new "L1" therefore goes
// 100 above the root's last line with those lines still in the root.
bool layout_new_design(const char* name, zitem* list);
