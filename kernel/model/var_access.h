// Named-variable access: looks parsed names up through their scopes (the
// document's top-level names, the & names of the execution levels, the
// members of the current records), defines, deletes, reads and writes them,
// and writes the "Variable ..." message of an undefined name. Names given as
// texts are copied to the start of `cmdtext` and parsed there.
//
// Routines that return 1/0 clear every code they caused before returning 0,
// unless their comment says otherwise.

#pragma once

#include <cstdint>

#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"

struct zdoc_tag;

// Where a lookup ended: the slot (0 when absent), the index searched last
// with the block and position where the key is or would go.
struct zvarlookup {
    zvarslot slot;
    zvarindex** head;
    zvarindex* block;
    int pos;
};

// Scope search; define mode accepts a missing last part (and a missing
// one-part name where it may be defined). Errors: "UIVUND" with the message,
// "NOCREC" for a leading-dot name without a current record.
void var_lookup(zdoc_tag* doc, const zvarname* name, bool define, zvarindex** block, int* pos,
                zvarslot* slot);
void var_lookup_place(zdoc_tag* doc, const zvarname* name, bool define, zvarlookup* out);

// 1 new, 2 already defined (code cleared), 0 other failure (code left set).
int var_define(zdoc_tag* doc, const char* text);
// Defines a parsed name; "UIVDEF" when it exists. Returns the new slot or 0.
zvarslot var_define_packed(zdoc_tag* doc, const zvarname* name);
// Level 0's & index has just gained its first names (defined there, or left
// to it by a level that ended): they use the slots of doc's store, and are
// released with it (varstore_release).
void var_level0_names_taken(zdoc_tag* doc);
// Builds record name + member field (7 characters, blanks dropped) into out
// and defines it; every code is cleared.
void var_define_member(zdoc_tag* doc, const zvarname* record, const char* field7, zvarname* out);
void vars_declare_listed(zdoc_tag* doc);
bool var_exists(zdoc_tag* doc, const char* text);
int var_delete(zdoc_tag* doc, const char* text);
void var_delete_packed(zdoc_tag* doc, const zvarname* name);
void var_record_clear(zdoc_tag* doc, const zvarname* name);

// Reading. Buffers for texts hold 4097 bytes.
int var_get_real(zdoc_tag* doc, const char* text, float* value);
void var_get_real_packed(zdoc_tag* doc, const zvarname* name, float* value);
// The cell of the top-level real variable of a one-part name without "&" or a
// leading dot (key < 0), or null when it is not defined (or the key names
// another kind): the executor's short way to a plain variable. Sets no code;
// the caller takes the general path on null, which reports.
zvarcell* var_top_real_cell(zdoc_tag* doc, int32_t key);
int var_get_string(zdoc_tag* doc, const char* text, char* buffer);
void var_get_string_packed(zdoc_tag* doc, const zvarname* name, char* buffer, int* length);
void var_get_string_append(zdoc_tag* doc, const zvarname* name, char* buffer, int position, int* end);
zvarindex* var_get_record(zdoc_tag* doc, const char* text);
void var_get_slot_packed(zdoc_tag* doc, const zvarname* name, zvarcell* content);
void var_get_slot_or_null(zdoc_tag* doc, const zvarname* name, zvarcell* content);
int var_get_int(zdoc_tag* doc, const char* text, int32_t* n);
int32_t var_get_int_trunc(zdoc_tag* doc, const char* text);
float var_get_angle(zdoc_tag* doc, const char* text, float default_degrees);
float var_get_length(zdoc_tag* doc, const char* text, float default_value);
float var_get_length0(zdoc_tag* doc, const char* text);
// The same reads under the names the tooling stages use for a variable with a
// default: var_get_length_or is var_get_length, var_get_angle_or is
// var_get_angle, var_get_int_or is var_get_int_trunc.
float var_get_length_or(zdoc_tag* doc, const char* text, float default_value);
float var_get_angle_or(zdoc_tag* doc, const char* text, float default_degrees);
int32_t var_get_int_or(zdoc_tag* doc, const char* text);
int32_t doc_grain_get(zdoc_tag* doc);
void var_get_real_at(zdoc_tag* doc, int first, int last, float* value);
void var_get_string_at(zdoc_tag* doc, int first, int last, char* buffer, int* length);
void var_get_real_field(zdoc_tag* doc, const char* field7, float* value);

// Writing.
int var_set_real(zdoc_tag* doc, const char* text, float value);
int var_set_int(zdoc_tag* doc, const char* text, int32_t n);
int var_set_string(zdoc_tag* doc, const char* text, const char* string);
void var_set_real_packed(zdoc_tag* doc, const zvarname* name, bool define, float value);
void var_set_string_packed(zdoc_tag* doc, const zvarname* name, bool define, const char* text, int length);
void var_set_substring(zdoc_tag* doc, const zvarname* name, bool define, const char* text, int first, int last);
void var_set_real_at(zdoc_tag* doc, int first, int last, bool define, float value);
void var_set_string_at(zdoc_tag* doc, int first, int last, bool define, const char* text, int length);

// Declaring (with the trace echo of reals).
void var_declare_real(zdoc_tag* doc, const zvarname* name, float initial);
void var_declare_string(zdoc_tag* doc, const zvarname* name, const char* text, int length);
int var_record_level_find(zdoc_tag* doc, const zvarname* name);

// Records: member texts of at most 7 characters, possibly dotted.
void record_get_member(zdoc_tag* doc, zvarindex* index, const char* member, zvarcell* content, int32_t* kind);
void record_get_real(zdoc_tag* doc, zvarindex* index, const char* member, float* value);
// A real member taken as a length: times the current document's unit factor
// when the read succeeded (codes as record_get_real).
void record_get_length(zdoc_tag* doc, zvarindex* index, const char* member, float* value);
zvarindex* record_get_record(zdoc_tag* doc, zvarindex* index, const char* member);
void record_get_string(zdoc_tag* doc, zvarindex* index, const char* member, char* buffer, int* length);
int record_get_real_opt(zdoc_tag* doc, zvarindex* index, const char* member, float* value);
float record_get_real_or0(zdoc_tag* doc, zvarindex* index, const char* member);
int16_t record_get_short(zdoc_tag* doc, zvarindex* index, const char* member);
zvarindex* record_get_record_opt(zdoc_tag* doc, zvarindex* index, const char* member);
int record_get_string_opt(zdoc_tag* doc, zvarindex* index, const char* member, char* buffer, int* length);
int record_has_real(zdoc_tag* doc, zvarindex* index, const char* member);
void record_set_real(zdoc_tag* doc, zvarindex* index, const char* field7, float value);
void record_set_string(zdoc_tag* doc, zvarindex* index, const char* field7, const char* text, int length);
void record_put_real(zdoc_tag* doc, zvarindex* index, const char* field7, float value);

// Messages: "Variable <name up to part>" into cmdtext, "UIVUND" when no code
// is set yet, the part's key into `undefined_var`.
void var_undefined_error(const zvarname* name, int part);
void var_undefined_error_last(const zvarname* name);
void var_part_undefined_error(int32_t key);

// The n-th entry (from 1) of the current level's slot table; 0 when absent.
void level_map_get(int n, int16_t* value);
