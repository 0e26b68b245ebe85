// Run computation of a layout: the pass of a run through the production
// route, the rate texts evaluated on the way, the searches for the run that
// gives a wanted quantity, and the quantity layouts by index.

#pragma once

struct zlayout;
struct zlayquantity;
struct zcostcentre;
struct zratetext;
struct zdoc_tag;

// The quantity layout of quantity n: with several quantities and the
// one-layout option, the shared layout loaded with quantity n's run and
// run-fixed flag; otherwise the n-th of the chain (from 1; null past its end).
zlayquantity* layout_quantity_at(zlayout* layout, int n);
// True when the rate text may run: only numbers, operators, comparisons,
// variable reads, the macros "#RUN", "#NUP", "#MKRT", "#SHTSIZE" and the
// arithmetic and costing builtins; file builtins and anything else refused.
bool ratetext_allowed(const char* text);
// The value of a rate text: a text that is not run-dependent gives its
// cached value unless forced; otherwise its macros are expanded and it is
// evaluated with the layout as the current document. An empty or refused
// text gives 0.
float ratetext_eval(zdoc_tag* layout, zcostcentre* centre, zratetext* rate, int item, bool force);
// Make-ready texts of a centre ("MKRTA$", "MKRCA$", "MKRSA$" too for a
// per-design centre).
void centre_eval_makeready(zdoc_tag* layout, zcostcentre* centre, int item, bool force);
// Passes run R through the route for quantity index n; with keep the result
// is cached for (R, n), else the cache is cleared.
void layout_compute_for_run(zdoc_tag* layout, int run, int index, bool keep);
// Pieces of item i that remain of quantity a after the per-design and
// per-item centres from the centre on.
int centres_yield(zdoc_tag* layout, zcostcentre* first, int item, int quantity);
// The yield of item i nearest the target found by at most three secant steps.
int item_quantity_for_target(zdoc_tag* layout, int item, float target);
// Caps item i's (every item's) usable quantity at its maximum over-run.
void item_usable_fit(zdoc_tag* layout, int item);
void items_usable_fit(zdoc_tag* layout);
// Searches the run that gives item i the target usable quantity.
void layout_run_for_target(zdoc_tag* layout, int item, float target);
// Fixes the run of quantity n, computes for it and fits the usable quantities.
void layout_run_set(zdoc_tag* layout, int index, int run);
// Net one-up area: the designs' outline areas times their one-ups.
float layout_net_oneup_area(zdoc_tag* layout);
