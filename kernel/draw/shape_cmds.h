// Shape commands: whole shapes drawn as groups of new items with the
// document's default attributes. ELLipse (arcs, section "EL"), RECTangle
// (four sides or the three missing sides on a line, section "R"), PARALLEL
// (one offset copy of a line or arc) and ADDHOLE (a round hole or slot with
// an optional second outline and centre crosses, section "RH" of class 1000)
// and FOLLOWARC (a copy of an arc between two points).
// Nothing is inserted when a command stops with a message code.

#pragma once

void ellipse_cmd();
void rectangle_cmd();
void parallel_cmd();
void addhole_cmd();
// FOLLOWARC: a copy of the arc or circle at a line between FROm (else the
// current position) and TO, inserted as a new line; NEGate goes the other way.
void followarc_cmd();
