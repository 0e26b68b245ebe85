// Screen maps of MAP: a file of up to 60-character lines describing a screen
// for the host, kept in one of the eight map slots of the menu state.

#pragma once

// MAP device file [SECondary]: the front end gives the map number (the device
// 0..3, plus 10 for SECondary) and the file name; the map goes into slot
// 2k + 1 for numbers below 10 and 2k from 10, k being the units digit (3 for
// any digit above 2). Codes of map_file_read.
void map_cmd();

// Slot of a map number, 0..7.
int map_slot_of(int number);

// Reads the file into the slot (0..7). Each line keeps its first 60
// characters; a line whose characters, each worth its code minus 31 columns,
// reach beyond column 60, or that holds a control character before its
// first blank, gives "UIFMAP". Codes of opening, reading and closing the file
// are passed on. On any code the slot keeps its old map.
void map_file_read(const char* name, int slot);

// Returns every line of every slot to the pool.
void maps_free_all();
