// Text screen: a character image of up to 46 rows of 90 columns, of which only
// the rows that changed are sent to the console as text with control bytes
// (0x94 column+8 row+8 positions the cursor, 0x91 ends a row, bytes from 0x80
// up are attributes of the characters after them). Forms are drawn into it;
// it also shows the traceback of the execution levels and the caret under an
// erroneous column for the message report.

#pragma once

#include <cstdint>

struct zmenuentry;

// Screen control bytes and attributes.
constexpr uint8_t ATTR_NORMAL = 0x80;
constexpr uint8_t ATTR_INPUT = 0x86;
constexpr uint8_t ATTR_SUBMENU = 0x8B;
constexpr uint8_t ATTR_SELECT = 0x9E;
constexpr uint8_t ATTR_RADIO_MARK = 0x04;
constexpr uint8_t ATTR_CHECK_MARK = 0x05;
constexpr uint8_t SCREEN_ROW_END = 0x91;
constexpr uint8_t SCREEN_ROW1_EMPTY = 0x92;
constexpr uint8_t SCREEN_CURSOR = 0x94;
constexpr uint8_t SCREEN_KEEP3 = 0x95;

// ---- Row image (rows 1..46, columns 1..90)
void screen_put(int column, int row, uint8_t attr, char ch);
void screen_fill(int column, int row, uint8_t attr, char ch, int count);
void screen_set_attr(int column, int row, uint8_t attr, int count);
void screen_extend(int row, int n);
// Writes length bytes of text at the column and row; *row and *column receive
// the position after it (see the file's header for the escape bytes).
void screen_write(int column, int row, uint8_t attr, const char* text, int length, int* out_row,
                  int* out_column);
void screen_forget();
void screen_touch_all();
void screen_send();
void screen_flush();
void screen_flush_from(uint8_t byte);
void screen_release();
// ---- Reading the image to show (rows 1..rows, columns 1..columns; 0 and 0
// while no menu state is up)
int screen_row_count();
int screen_column_count();
// The character and attribute of a cell; a cell past its row's end reads as
// a blank with the normal attribute. False outside the screen.
bool screen_cell_get(int column, int row, char* ch, uint8_t* attr);
// The console row last written.
void console_row_set(int row);
int console_row_get();
// The text screen's height in rows; 0 without a menu state.
int screen_height_get();

// ---- Fields of the current form
int field_key(int field);
int key_field(int key);
bool key_can_focus(int key);
int next_focus(int after);
void field_mark_place(int field, int value, int* position_row, int* position_col, int* length, bool* marked);
void field_set_value(int field, int value);
void field_clamp(int field, float* value);
// buffer receives a text variable's text (4,096 bytes).
void field_show(int field, bool save, bool draw, char* buffer);
void fields_show_all();

// ---- Form frame and soft-key row
void form_frame_draw();
void softkey_row_build();

// ---- Traceback, caret and bell (message report)
void traceback_show(const char* code6);
void error_caret_show(int column);
void message_bell(const char* code6);
