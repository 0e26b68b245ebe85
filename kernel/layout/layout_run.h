// Run computation of a layout: the pass of a run through the production
// route, the rate texts evaluated on the way, the searches for the run that
// gives a wanted quantity, and the quantity layouts by index.

#pragma once

struct zlayout;
struct zlayquantity;

// The quantity layout of quantity n: with several quantities and the
// one-layout option, the shared layout loaded with quantity n's run and
// run-fixed flag; otherwise the n-th of the chain (from 1; null past its end).
zlayquantity* layout_quantity_at(zlayout* layout, int n);
