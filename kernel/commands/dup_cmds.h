// DUPITEM: a copy of the item the host hands over in "DUPITEM.KVD" inserted
// as a new labelled line at the command's position.

#pragma once

// When ITEMREF is not given, the command's options become as if ITEMREF had
// been given with the view's current position: its section path as the text
// and the line value after the last comma as the value. Nothing changes when
// the position cannot be worked out.
void itemref_default_current();

// DUPITEM (ITEMREF optional): nothing happens, with no code, when the file
// cannot be read or holds no usable item.
void dupitem_cmd();
