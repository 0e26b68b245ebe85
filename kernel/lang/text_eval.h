// Numbers from expression texts: a text compiled as an expression of the
// design language and evaluated, for the callers that accept a number or a
// formula in a text (range bounds of menus and forms).
#pragma once

// 1 with the value when the text evaluates as a real expression, else 0;
// the message code is blank afterwards in both cases.
int text_eval_number(const char* text, float* value);
