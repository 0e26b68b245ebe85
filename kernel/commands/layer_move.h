// MOVELAYER: referenced items cut out of their sections and put back as one
// new labelled line "ML", in the current section or in a design of the
// document chain.

#pragma once

// MOVELAYER (ITEMREF required; plain values: item references; OUTput, TYPe,
// POIntage, section and transform options). Codes: "UIDMIS" without ITEMREF,
// "UIDVAL" (nothing cut) when OUTput names no design of the chain, and those
// of the option readers and the collection.
void movelayer_cmd();
