// The dispatcher's table of command handlers: one case per command number,
// naming the handler of every command folder. It lives at the top of the
// folders because only here are all the handlers visible; the dispatcher of
// kernel/runtime reads it through `dispatch_cases`, set by
// command_table_install. Commands whose handlers live in subsystems that the
// kernel does not contain yet report "UICSYS", so that a command file that
// uses one fails loudly; each such row is replaced by its handler when that
// subsystem lands.

#include "kernel/commands/command_table.h"

#include <array>

#include "kernel/commands/bleed.h"
#include "kernel/commands/colour_cmds.h"
#include "kernel/commands/comp_plot.h"
#include "kernel/commands/cong_cmds.h"
#include "kernel/commands/copy_engine.h"
#include "kernel/commands/copy_refs.h"
#include "kernel/commands/delete_cmds.h"
#include "kernel/commands/detail.h"
#include "kernel/commands/dict_cmd.h"
#include "kernel/commands/doc_views.h"
#include "kernel/commands/dup_cmds.h"
#include "kernel/commands/fill_stroke.h"
#include "kernel/commands/geomtool.h"
#include "kernel/commands/group_cmds.h"
#include "kernel/commands/image_cmds.h"
#include "kernel/commands/include_cmd.h"
#include "kernel/commands/lasso_move.h"
#include "kernel/commands/layer_cmds.h"
#include "kernel/commands/layer_move.h"
#include "kernel/commands/listing.h"
#include "kernel/commands/ltype_define.h"
#include "kernel/commands/measure.h"
#include "kernel/commands/mtext.h"
#include "kernel/commands/offlines.h"
#include "kernel/commands/outline_text.h"
#include "kernel/commands/panel_art.h"
#include "kernel/commands/paste_cmds.h"
#include "kernel/commands/paste_copy.h"
#include "kernel/commands/placeholder.h"
#include "kernel/commands/section_cmds.h"
#include "kernel/commands/section_replace.h"
#include "kernel/commands/side_grain.h"
#include "kernel/commands/spline_arc.h"
#include "kernel/commands/transform_cmds.h"
#include "kernel/commands/varnish.h"
#include "kernel/commands/ws_commands.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/adjust_cmds.h"
#include "kernel/draw/area_cmds.h"
#include "kernel/draw/blend.h"
#include "kernel/draw/blend3.h"
#include "kernel/draw/construct_cmds.h"
#include "kernel/draw/dim_cmds.h"
#include "kernel/draw/extension_cmds.h"
#include "kernel/draw/filewin_cmds.h"
#include "kernel/draw/hatch.h"
#include "kernel/draw/item_sequence.h"
#include "kernel/draw/labels.h"
#include "kernel/draw/linearc.h"
#include "kernel/draw/loop_cmds.h"
#include "kernel/draw/mate.h"
#include "kernel/draw/merge_cmds.h"
#include "kernel/draw/paragraph_cmds.h"
#include "kernel/draw/placeupd.h"
#include "kernel/draw/setting_cmds.h"
#include "kernel/draw/shape_cmds.h"
#include "kernel/draw/strip_look.h"
#include "kernel/draw/text_cmds.h"
#include "kernel/draw/trim_cmds.h"
#include "kernel/lang/command_tables.h"
#include "kernel/layout/layer_list.h"
#include "kernel/layout/layout_commands.h"
#include "kernel/layout/move_over.h"
#include "kernel/menus/change_cmds.h"
#include "kernel/menus/console_commands.h"
#include "kernel/menus/cut_cmd.h"
#include "kernel/menus/default_cmds.h"
#include "kernel/menus/forms.h"
#include "kernel/menus/lpvar.h"
#include "kernel/menus/menu_table.h"
#include "kernel/menus/pulldowns.h"
#include "kernel/menus/run_commands.h"
#include "kernel/menus/screen_map.h"
#include "kernel/menus/selection.h"
#include "kernel/menus/style_cmds.h"
#include "kernel/menus/switch_cmds.h"
#include "kernel/model/document.h"
#include "kernel/model/rebuild.h"
#include "kernel/model/sizes.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/menu_try.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/tooling/bridge_commands.h"
#include "kernel/tooling/bridge_edit.h"
#include "kernel/tooling/chop_grid.h"
#include "kernel/tooling/fill_join.h"
#include "kernel/tooling/line_hook.h"
#include "kernel/tooling/include_overlap.h"
#include "kernel/tooling/knife_paths.h"
#include "kernel/tooling/name_add.h"
#include "kernel/tooling/reverse_lines.h"
#include "kernel/tooling/short_creases.h"
#include "kernel/tooling/strap_add.h"
#include "kernel/tooling/tack_commands.h"

namespace {

// A case as the table below writes it: the kind and the handler of its shape.
// Only constant evaluation reads these rows; the library keeps the packed
// cases and the list of handlers made from them.
struct zdispatch_row {
    zdispatch_kind kind;
    cmd_handler_plain plain = nullptr;
    cmd_handler_doc doc = nullptr;
    cmd_handler_doc_view doc_view = nullptr;
    void (*doc_one)(zdoc_tag*, int) = nullptr;
};

constexpr zdispatch_row DISPATCH_ROWS[DISPATCH_CASE_COUNT] = {
    {DISP_PLAIN, form_block_cmd}, //   0 ACTion
    {DISP_PLAIN, addhole_cmd}, //   1 ADDHOLE
    {DISP_PLAIN, adjust_cmd},   //   2 ADJUST
    {DISP_PLAIN, adjustarc_cmd}, //   3 ADJUSTARC
    {DISP_PLAIN, adjustbez_cmd}, //   4 ADJUSTBEZ
    {DISP_NOTHING},    //   5 ADJUSTTAN
    {DISP_UI_HOOK},    //   6 ALIgn
    {DISP_PLAIN, alignhor_cmd}, //   7 ALIGNHOR
    {DISP_PLAIN, alignver_cmd}, //   8 ALIGNVER
    {DISP_PLAIN, dim_cmd}, //   9 ANGle
    {DISP_PLAIN, angleoff_cmd}, //  10 ANGLEOFF
    {DISP_PLAIN, angleoffc_cmd}, //  11 ANGLEOFFC
    {DISP_PLAIN, dim_cmd}, //  12 ANGLEOFFD
    {DISP_PLAIN, area_cmd}, //  13 AREa
    {DISP_PLAIN, arrow_cmd}, //  14 ARRow
    {DISP_DOC, nullptr, cmd_asize},      //  15 ASIZE
    {DISP_PLAIN, form_block_cmd}, //  16 ASSist
    {DISP_PLAIN, backcolor_cmd}, //  17 BACKCOLOR
    {DISP_PLAIN, bdefault_cmd}, //  18 BDEfault
    {DISP_DOC, nullptr, cmd_begincong},  //  19 BEGINCONG
    {DISP_DOC, nullptr, cmd_beginundo}, //  20 BEGINUNDO
    {DISP_PLAIN, blend_cmd}, //  21 BETween
    {DISP_PLAIN, bezier_cmd}, //  22 BEZier
    {DISP_PLAIN, bleed_cmd}, //  23 BLEED
    {DISP_PLAIN, blend_cmd}, //  24 BLEnd
    {DISP_PLAIN, blend3_cmd},  //  25 BLEND3
    {DISP_NOTHING},    //  26 BLOCKPIN
    {DISP_PLAIN, handler_briadd}, //  27 BRIADD
    {DISP_PLAIN, handler_bridel}, //  28 BRIDEL
    {DISP_PLAIN, bridge_run_command}, //  29 BRIdge
    {DISP_PLAIN, handler_brimove}, //  30 BRIMOVE
    {DISP_PLAIN, bye_cmd}, //  31 BYE
    {DISP_PLAIN, cdefault_cmd}, //  32 CDEfault
    {DISP_PLAIN, blend_cmd}, //  33 CHAMFER
    {DISP_DOC_VIEW, nullptr, nullptr, change_cmd}, //  34 CHAnge
    {DISP_DOC_VIEW, nullptr, nullptr, changetext_cmd}, //  35 CHANGETEXt
    {DISP_PLAIN, form_block_cmd}, //  36 CHEck
    {DISP_UI_HOOK},    //  37 CHECKBIT
    {DISP_PLAIN, chfill_cmd}, //  38 CHFILL
    {DISP_PLAIN, chop_command}, //  39 CHOP
    {DISP_PLAIN, chstroke_cmd}, //  40 CHSTROKE
    {DISP_DOC_VIEW, nullptr, nullptr, doc_clear}, //  41 CLEar
    {DISP_PLAIN, clipimage_cmd}, //  42 CLIPIMAGE
    {DISP_PLAIN, close_cmd}, //  43 CLOse
    {DISP_PLAIN, cmyk_cmd}, //  44 CMYK
    {DISP_NOTHING},    //  45 CMYKCOMP
    {DISP_PLAIN, color_cmd}, //  46 COLOR
    {DISP_NOTHING},    //  47 COLORSEQ
    {DISP_NOTHING},    //  48 COLORSWAP
    {DISP_PLAIN, colortable_cmd}, //  49 COLORTABle
    {DISP_PLAIN, compplot_cmd}, //  50 COMPPLOT
    {DISP_PLAIN, conangle_cmd}, //  51 CONANGle
    {DISP_PLAIN, condivide_cmd}, //  52 CONDIVide
    {DISP_DOC, nullptr, cmd_congsec},  //  53 CONGSEC
    {DISP_PLAIN, construct_cmd}, //  54 CONstruct
    {DISP_PLAIN, contouch_cmd}, //  55 CONTOUCH
    {DISP_PLAIN, copy_cmd}, //  56 COPy
    {DISP_PLAIN, copyc_cmd}, //  57 COPYC
    {DISP_PLAIN, copyd_cmd}, //  58 COPYD
    {DISP_PLAIN, blend_cmd}, //  59 CORner
    {DISP_UI_HOOK},    //  60 COUNTERC
    {DISP_UI_HOOK},    //  61 COUNTERH
    {DISP_UI_HOOK},    //  62 COUNTERP
    {DISP_PLAIN, counterr_cmd}, //  63 COUNTERR
    {DISP_NOTHING},    //  64 CREASEout
    {DISP_PLAIN, create_cmd}, //  65 CREate
    {DISP_PLAIN, cut_cmd}, //  66 CUT
    {DISP_PLAIN, default_cmd}, //  67 DEFAULT
    {DISP_UICCOD},     //  68 DEFine
    {DISP_PLAIN, defsub_cmd}, //  69 DEFSUBrout
    {DISP_PLAIN, delete_cmd}, //  70 DELete
    {DISP_PLAIN, descolor_cmd}, //  71 DESCOLOR
    {DISP_PLAIN, detail_cmd}, //  72 DETAIL
    {DISP_PLAIN, dim_cmd}, //  73 DIAmeter
    {DISP_PLAIN, dictionary_cmd}, //  74 DICtionary
    {DISP_UI_HOOK},    //  75 DIGit
    {DISP_PLAIN, dimension_cmd}, //  76 DIMension
    {DISP_PLAIN, directory_cmd}, //  77 DIRectory
    {DISP_PLAIN, dim_cmd}, //  78 DIStance
    {DISP_PLAIN, delete_cmd}, //  79 DL
    {DISP_PLAIN, do_cmd}, //  80 DO
    {DISP_UICCOD},     //  81 DOC
    {DISP_NOTHING},    //  82 DOUBLEln
    {DISP_UI_HOOK},    //  83 DRAG
    {DISP_PLAIN, form_dragprompt_cmd}, //  84 DRAGPROMPt
    {DISP_PLAIN, ds_cmd}, //  85 DS
    {DISP_ASSIGNED},   //  86 DSET
    {DISP_ASSIGNED},   //  87 DSETCoord
    {DISP_DOC, nullptr, cmd_dsize},      //  88 DSIZE
    {DISP_PLAIN, dupdesign_cmd}, //  89 DUPDESIGN
    {DISP_PLAIN, dupitem_cmd}, //  90 DUPITEM
    {DISP_PLAIN, copy_cmd}, //  91 DUPlicate
    {DISP_PLAIN, dv_cmd}, //  92 DV
    {DISP_PLAIN, ellipse_cmd}, //  93 ELLipse
    {DISP_UICCOD},     //  94 ELSe
    {DISP_UICCOD},     //  95 ENDACTion
    {DISP_NOTHING},    //  96 ENDASSist
    {DISP_DOC, nullptr, cmd_endcong},  //  97 ENDCONG
    {DISP_UICCOD},     //  98 ENDIf
    {DISP_NOTHING},    //  99 ENDINIt
    {DISP_UI_HOOK},    // 100 ENDMENu
    {DISP_PLAIN, endpull_cmd}, // 101 ENDPULL
    {DISP_PLAIN, form_endradio_cmd}, // 102 ENDRADio
    {DISP_UICCOD},     // 103 ENDSUBrout
    {DISP_UICCOD},     // 104 ENDTry
    {DISP_DOC, nullptr, cmd_endundo}, // 105 ENDUNDO
    {DISP_NOTHING},    // 106 ENVELOPE
    {DISP_PLAIN, run_file_cmd}, // 107 EXEcute
    {DISP_PLAIN, exit_cmd}, // 108 EXIt
    {DISP_PLAIN, expandsp_cmd}, // 109 EXPANDSP
    {DISP_PLAIN, construct_cmd}, // 110 EXTEND
    {DISP_PLAIN, extgeom_cmd}, // 111 EXTGEOM
    {DISP_PLAIN, extline_cmd}, // 112 EXTLINE
    {DISP_PLAIN, fastkey_cmd}, // 113 FASTKEY
    {DISP_PLAIN, filewin_cmd}, // 114 FILEWIN
    {DISP_PLAIN, fillpanel_cmd}, // 115 FILLPANEL
    {DISP_PLAIN, fitdesign_cmd}, // 116 FITDESIGN
    {DISP_PLAIN, fitimage_cmd}, // 117 FITIMAGE
    {DISP_NOTHING},    // 118 FIXGaps
    {DISP_PLAIN, fixplot_cmd}, // 119 FIXplot
    {DISP_DOC, nullptr, cmd_flushundo}, // 120 FLUSHUNDO
    {DISP_PLAIN, follow_cmd}, // 121 FOLlow
    {DISP_PLAIN, followarc_cmd}, // 122 FOLLOWARC
    {DISP_PLAIN, format_cmd}, // 123 FORmat
    {DISP_PLAIN, geomtool_cmd}, // 124 GEOMtool
    {DISP_UI_HOOK},    // 125 GET
    {DISP_UI_HOOK},    // 126 GETPROMPT
    {DISP_PLAIN, gfill_cmd}, // 127 GFILL
    {DISP_PLAIN, golayer_cmd}, // 128 GOLAYER
    {DISP_PLAIN, run_file_cmd}, // 129 GOSUB
    {DISP_GOTO},       // 130 GOTo
    {DISP_PLAIN, grain_cmd}, // 131 GRAIN
    {DISP_PLAIN, group_cmd}, // 132 GROUP
    {DISP_PLAIN, gstroke_cmd}, // 133 GSTROKE
    {DISP_PLAIN, form_help_cmd}, // 134 HELp
    {DISP_PLAIN, hidelayer_cmd}, // 135 HIDELAYER
    {DISP_PLAIN, holes_cmd}, // 136 HOLEs
    {DISP_PLAIN, hook_cmd}, // 137 HOOK
    {DISP_NOTHING},    // 138 HORIZVert
    {DISP_UICCOD},     // 139 IF
    {DISP_PLAIN, igeomtool_cmd}, // 140 IGEOMtool
    {DISP_PLAIN, include_cmd}, // 141 INClude
    {DISP_PLAIN, input_cmd}, // 142 INPut
    {DISP_PLAIN, intersect_cmd}, // 143 INTersect
    {DISP_NOTHING},    // 144 INTSPlit
    {DISP_ASSIGNED},   // 145 ISET
    {DISP_PLAIN, item_cmd},     // 146 ITEm
    {DISP_PLAIN, joinfills_cmd}, // 147 JOINFILLs
    {DISP_PLAIN, journal_cmd}, // 148 JOUrnal
    {DISP_PLAIN, kerf_cmd}, // 149 KERf
    {DISP_UI_HOOK},    // 150 KEYPAD
    {DISP_PLAIN, knife_cmd}, // 151 KNIfe
    {DISP_UICCOD},     // 152 LABel
    {DISP_PLAIN, last_cmd},     // 153 LASt
    {DISP_UI_HOOK},    // 154 LAYOUT
    {DISP_UI_HOOK},    // 155 LAYOUTSAR
    {DISP_DOC, nullptr, layout_cmd_copy}, // 156 LCOPY
    {DISP_PLAIN, ldefault_cmd}, // 157 LDEfault
    {DISP_DOC, nullptr, layout_cmd_delete}, // 158 LDELETE
    {DISP_PLAIN, length_cmd}, // 159 LENgth
    {DISP_DOC, nullptr, layout_cmd_include}, // 160 LINCLUDE
    {DISP_PLAIN, list_cmd}, // 161 LISt
    {DISP_DOC, nullptr, layout_cmd_move}, // 162 LMOVE
    {DISP_DOC, nullptr, cmd_log}, // 163 LOG
    {DISP_UICCOD},     // 164 LOGGEOM
    {DISP_DOC, nullptr, cmd_log}, // 165 LOGP
    {DISP_UICCOD},     // 166 LOGPREF
    {DISP_PLAIN, look_cmd}, // 167 LOOK
    {DISP_PLAIN, looksrule_cmd}, // 168 LOOKSRULE
    {DISP_PLAIN, loopadd_cmd}, // 169 LOOPADD
    {DISP_PLAIN, loophatch_cmd}, // 170 LOOPHATCH
    {DISP_PLAIN, loopkerf_cmd}, // 171 LOOPKERF
    {DISP_PLAIN, looponeup_cmd}, // 172 LOOPONEUP
    {DISP_PLAIN, loopsub_cmd}, // 173 LOOPSUB
    {DISP_PLAIN, loopwin_cmd}, // 174 LOOPWIN
    {DISP_UICLNK},     // 175 LPS
    {DISP_DOC, nullptr, cmd_lpvarexe},   // 176 LPVAREXE
    {DISP_DOC, nullptr, cmd_lpvaritem},  // 177 LPVARITEM
    {DISP_DOC, nullptr, cmd_lpvarset},   // 178 LPVARSET
    {DISP_DOC, nullptr, layout_replace_design}, // 179 LREPLACE
    {DISP_PLAIN, ltlabel_cmd}, // 180 LTLABEL
    {DISP_UI_HOOK},    // 181 LV
    {DISP_PLAIN, macro_cmd}, // 182 MACro
    {DISP_PLAIN, map_cmd}, // 183 MAP
    {DISP_PLAIN, mask_cmd}, // 184 MASk
    {DISP_PLAIN, matchsec_cmd}, // 185 MATCHSEC
    {DISP_PLAIN, mate_cmd}, // 186 MATE
    {DISP_UICSYS},     // 187 MATrix
    {DISP_PLAIN, form_field_cmd}, // 188 MBUTton
    {DISP_PLAIN, form_field_cmd}, // 189 MCHEckbox
    {DISP_PLAIN, form_data_cmd}, // 190 MDATa
    {DISP_PLAIN, form_arrow_cmd}, // 191 MDOWNARRow
    {DISP_UI_HOOK},    // 192 MENu
    {DISP_PLAIN, mergearc_cmd}, // 193 MERGEARC
    {DISP_PLAIN, mergebez_cmd}, // 194 MERGEBEZ
    {DISP_NOTHING},    // 195 MERGEINTs
    {DISP_PLAIN, mergeline_cmd}, // 196 MERGELINE
    {DISP_NOTHING},    // 197 MERGEpts
    {DISP_PLAIN, mergesect_cmd}, // 198 MERGESECT
    {DISP_PLAIN, form_exit_cmd}, // 199 MEXIT
    {DISP_PLAIN, mfollow_cmd}, // 200 MFOLLOW
    {DISP_PLAIN, form_block_cmd}, // 201 MINIt
    {DISP_PLAIN, moveext_cmd}, // 202 MOVEEXT
    {DISP_PLAIN, movelasso_cmd}, // 203 MOVELASSO
    {DISP_PLAIN, movelayer_cmd}, // 204 MOVELAYER
    {DISP_PLAIN, moveover_cmd}, // 205 MOVEOVER
    {DISP_PLAIN, movepoint_cmd}, // 206 MOVEPOINT
    {DISP_UI_HOOK},    // 207 MPLOt
    {DISP_PLAIN, form_preact_cmd}, // 208 MPREACT
    {DISP_PLAIN, form_title_cmd}, // 209 MPRInt
    {DISP_PLAIN, form_field_cmd}, // 210 MPROmpt
    {DISP_PLAIN, mpulldown_cmd}, // 211 MPULLDOWN
    {DISP_PLAIN, form_field_cmd}, // 212 MRADio
    {DISP_PLAIN, cmd_mrecover},   // 213 MRECOVER
    {DISP_PLAIN, form_reprint_cmd}, // 214 MREPrint
    {DISP_PLAIN, form_seed_cmd}, // 215 MSEEd
    {DISP_PLAIN, form_setinit_cmd}, // 216 MSETINIT
    {DISP_PLAIN, form_title_cmd}, // 217 MSTAtus
    {DISP_PLAIN, form_step_cmd}, // 218 MSTEp
    {DISP_PLAIN, form_field_cmd}, // 219 MSUBmenu
    {DISP_PLAIN, mtext_cmd}, // 220 MTEXT
    {DISP_PLAIN, form_title_cmd}, // 221 MTITle
    {DISP_PLAIN, cmd_mtry},       // 222 MTRY
    {DISP_PLAIN, form_arrow_cmd}, // 223 MUPARRow
    {DISP_PLAIN, form_update_cmd}, // 224 MUPDATE
    {DISP_PLAIN, form_vars_cmd}, // 225 MVARiable
    {DISP_PLAIN, form_word_cmd}, // 226 MWORd
    {DISP_PLAIN, name_add}, // 227 NAMEADD
    {DISP_PLAIN, new_cmd}, // 228 NEW
    {DISP_DOC, nullptr, cmd_newitems}, // 229 NEWITEMS
    {DISP_PLAIN, newltype_cmd}, // 230 NEWLTYPE
    {DISP_PLAIN, nick_mark_command}, // 231 NICK
    {DISP_PLAIN, handler_nickadd}, // 232 NICKADD
    {DISP_PLAIN, handler_nickdel}, // 233 NICKDEL
    {DISP_UI_HOOK},    // 234 NICKGAP
    {DISP_PLAIN, handler_nickmove}, // 235 NICKMOVE
    {DISP_UI_HOOK},    // 236 NOW
    {DISP_PLAIN, offlines_cmd}, // 237 OFFLINES
    {DISP_PLAIN, oknife_cmd}, // 238 OKNIFE
    {DISP_PLAIN, old_cmd}, // 239 OLD
    {DISP_DOC, nullptr, cmd_olditems}, // 240 OLDITEMS
    {DISP_DOC, nullptr, cmd_oldvar}, // 241 OLDVAR
    {DISP_PLAIN, open_cmd}, // 242 OPEn
    {DISP_DOC_VIEW, nullptr, nullptr, option_cmd}, // 243 OPTion
    {DISP_PLAIN, origin_cmd}, // 244 ORIgin
    {DISP_NOTHING},    // 245 OUTCMDEXE
    {DISP_NOTHING},    // 246 OUTCMDFIL
    {DISP_NOTHING},    // 247 OUTCMDTXT
    {DISP_PLAIN, outlntext_cmd}, // 248 OUTLNTEXT
    {DISP_PLAIN, overlayrd_cmd}, // 249 OVERLAYRD
    {DISP_NOTHING},    // 250 OVERUNder
    {DISP_PLAIN, panel_cmd}, // 251 PANEL
    {DISP_PLAIN, panelupd_cmd}, // 252 PANELUPD
    {DISP_PLAIN, paragraph_cmd}, // 253 PARAGraph
    {DISP_PLAIN, parallel_cmd}, // 254 PARALLEL
    {DISP_PLAIN, parameter_cmd}, // 255 PARameter
    {DISP_PLAIN, paste_cmd}, // 256 PASTE
    {DISP_PLAIN, pasted_cmd}, // 257 PASTED
    {DISP_DOC, nullptr, cmd_pasteinit},  // 258 PASTEINIT
    {DISP_PLAIN, pause_cmd}, // 259 PAUSE
    {DISP_PLAIN, pdbegin_cmd}, // 260 PDBEGIN
    {DISP_PLAIN, pdbutton_cmd}, // 261 PDBUTTON
    {DISP_PLAIN, pdcascade_cmd}, // 262 PDCASCADE
    {DISP_PLAIN, pddivider_cmd}, // 263 PDDIVIDER
    {DISP_PLAIN, pdsubmenu_cmd}, // 264 PDSUBMENU
    {DISP_PLAIN, pdupdate_cmd}, // 265 PDUPDATE
    {DISP_PLAIN, pickup_cmd}, // 266 PICKUP
    {DISP_PLAIN, placehold_cmd}, // 267 PLACEHOLD
    {DISP_PLAIN, placeupd_cmd}, // 268 PLACEUPD
    {DISP_UI_HOOK},    // 269 PLOt
    {DISP_PLAIN, pointsel_cmd}, // 270 POINTSEL
    {DISP_PLAIN, form_block_cmd}, // 271 PREACTION
    {DISP_PLAIN, print_cmd}, // 272 PRInt
    {DISP_UI_HOOK},    // 273 PROmpt
    {DISP_PLAIN, pulldown_cmd}, // 274 PULldown
    {DISP_UI_HOOK},    // 275 PUNch
    {DISP_PLAIN, put_cmd}, // 276 PUT
    {DISP_PLAIN, dim_cmd}, // 277 RADius
    {DISP_PLAIN, run_file_cmd}, // 278 REAd
    {DISP_PLAIN, readtable_cmd}, // 279 READTABLE
    {DISP_PLAIN, blend_cmd}, // 280 REBLEND
    {DISP_DOC, nullptr, rebridge_cmd}, // 281 REBRIdge
    {DISP_DOC, nullptr, ruletypes_reload}, // 282 RECOLOR
    {DISP_PLAIN, record_cmd}, // 283 RECORD
    {DISP_UICCOD},     // 284 RECover
    {DISP_PLAIN, rectangle_cmd}, // 285 RECTangle
    {DISP_DOC, nullptr, cmd_redo}, // 286 REDO
    {DISP_PLAIN, regroup_cmd}, // 287 REGROUP
    {DISP_PLAIN, reorder_cmd},  // 288 REOrder
    {DISP_PLAIN, repimage_cmd}, // 289 REPIMAGE
    {DISP_PLAIN, replace_cmd}, // 290 REPLACE
    {DISP_UI_HOOK},    // 291 REPlot
    {DISP_DOC, nullptr, rerun_cmd}, // 292 RERUN
    {DISP_UI_HOOK},    // 293 RESINSIDE
    {DISP_NOTHING},    // 294 RESIze
    {DISP_PLAIN, restore_cmd}, // 295 REStore
    {DISP_UICCOD},     // 296 RETurn
    {DISP_PLAIN, reverse_cmd},  // 297 REVerse
    {DISP_PLAIN, reverse_in_cmd}, // 298 REVLINEIN
    {DISP_PLAIN, reverse_out_cmd}, // 299 REVLNOUT
    {DISP_UI_HOOK},    // 300 REZoom
    {DISP_NOTHING},    // 301 RGBCOMP
    {DISP_NOTHING},    // 302 RULELENgth
    {DISP_NOTHING},    // 303 RULESTRIP
    {DISP_NOTHING},    // 304 RULETABLE
    {DISP_UI_HOOK},    // 305 SAMPLEACT
    {DISP_PLAIN, save_cmd}, // 306 SAVe
    {DISP_PLAIN, scancff2_cmd}, // 307 SCANCFF2
    {DISP_NOTHING},    // 308 SCANCLOSE
    {DISP_PLAIN, scanddes_cmd}, // 309 SCANDDES
    {DISP_NOTHING},    // 310 SCANGET
    {DISP_NOTHING},    // 311 SCANOPEN
    {DISP_NOTHING},    // 312 SCANPAGE
    {DISP_NOTHING},    // 313 SCANSET
    {DISP_PLAIN, scroll_cmd},   // 314 SCRoll
    {DISP_PLAIN, search_cmd}, // 315 SEArch
    {DISP_PLAIN, section_cmd}, // 316 SECtion
    {DISP_PLAIN, selection_cmd}, // 317 SELection
    {DISP_PLAIN, sendback_cmd}, // 318 SENDBACK
    {DISP_PLAIN, sequence_cmd}, // 319 SEQUENCE
    {DISP_ASSIGNED},   // 320 SET
    {DISP_ASSIGNED},   // 321 SETCoord
    {DISP_ASSIGNED},   // 322 SETI
    {DISP_ASSIGNED},   // 323 SETM
    {DISP_PLAIN, form_setpreact_cmd}, // 324 SETPREACT
    {DISP_DOC, nullptr, cmd_setundo}, // 325 SETUNDO
    {DISP_NOTHING},    // 326 SHARPEN
    {DISP_PLAIN, shortcre_cmd}, // 327 SHORTCRE
    {DISP_NOTHING},    // 328 SHORTLns
    {DISP_PLAIN, showlayer_cmd}, // 329 SHOWLAYER
    {DISP_PLAIN, side_cmd}, // 330 SIDE
    {DISP_PLAIN, size_cmd}, // 331 SIZe
    {DISP_UI_HOOK},    // 332 SMOOTH
    {DISP_PLAIN, snappoint_cmd}, // 333 SNAPPOINT
    {DISP_PLAIN, splinearc_cmd}, // 334 SPLINEARC
    {DISP_PLAIN, split_line_command}, // 335 SPLIT
    {DISP_NOTHING},    // 336 SPOTCOLOR
    {DISP_PLAIN, straight_cmd}, // 337 STRAIGHT
    {DISP_PLAIN, strap_add}, // 338 STRAPADD
    {DISP_NOTHING},    // 339 STRIP
    {DISP_PLAIN, stroke_cmd}, // 340 STROKE
    {DISP_DOC_VIEW, nullptr, nullptr, style_cmd}, // 341 STYle
    {DISP_DOC, nullptr, cmd_tack},  // 342 TACK
    {DISP_PLAIN, tackadd_cmd}, // 343 TACKADD
    {DISP_PLAIN, tackdel_cmd}, // 344 TACKDEL
    {DISP_PLAIN, text_cmd}, // 345 TEXt
    {DISP_PLAIN, tick_cmd}, // 346 TICK
    {DISP_UI_HOOK},    // 347 TIFFREAD
    {DISP_PLAIN, trace_cmd}, // 348 TRACe
    {DISP_PLAIN, transform_cmd}, // 349 TRAnsform
    {DISP_PLAIN, transpt_cmd}, // 350 TRANSPT
    {DISP_PLAIN, trim_cmd}, // 351 TRIM
    {DISP_PLAIN, trimcon_cmd}, // 352 TRIMCON
    {DISP_PLAIN, trimp_cmd}, // 353 TRIMP
    {DISP_UICCOD},     // 354 TRY
    {DISP_DOC, nullptr, cmd_tsize},      // 355 TSIZE
    {DISP_UI_HOOK},    // 356 TUNe
    {DISP_DOC_ONE, nullptr, nullptr, nullptr, cmd_undo}, // 357 UNDO
    {DISP_PLAIN, ungroup_cmd}, // 358 UNGROUP
    {DISP_PLAIN, ungroupall_cmd}, // 359 UNGROUPALl
    {DISP_PLAIN, ungroupall_cmd}, // 360 UNGROUPM
    {DISP_PLAIN, units_cmd}, // 361 UNIts
    {DISP_PLAIN, unsave_cmd}, // 362 UNSave
    {DISP_PLAIN, varnish_cmd}, // 363 VARNISH
    {DISP_UI_HOOK},    // 364 VARPAD
    {DISP_DOC, nullptr, layout_cmd_vdist}, // 365 VDIST
    {DISP_NOTHING},    // 366 VECTARCS
    {DISP_UI_HOOK},    // 367 VECTORise
    {DISP_NOTHING},    // 368 VERSION
    {DISP_UI_HOOK},    // 369 WINdow
    {DISP_UI_HOOK},    // 370 WINTITLE
    {DISP_PLAIN, work_cmd}, // 371 WORk
    {DISP_NOTHING},    // 372 WSLIST
    {DISP_PLAIN, xpendinit_cmd}, // 373 XPENDINIT
    {DISP_UI_HOOK},    // 374 ZOOm
    {DISP_PLAIN, linearc_statement}, // 375 (keyword statement)
};

// The handler a row calls, when its kind calls one.
constexpr bool row_handler(const zdispatch_row& row, zdispatch_handler* handler)
{
    switch (row.kind) {
    case DISP_PLAIN: *handler = zdispatch_handler(row.plain); return true;
    case DISP_DOC: *handler = zdispatch_handler(row.doc); return true;
    case DISP_DOC_VIEW: *handler = zdispatch_handler(row.doc_view); return true;
    case DISP_DOC_ONE: *handler = zdispatch_handler(row.doc_one); return true;
    default: return false;
    }
}

constexpr size_t handler_count()
{
    size_t n = 0;
    for (const zdispatch_row& row : DISPATCH_ROWS) {
        zdispatch_handler h;
        if (row_handler(row, &h))
            ++n;
    }
    return n;
}

constexpr std::array<zdispatch_handler, handler_count()> handlers_pack()
{
    std::array<zdispatch_handler, handler_count()> out{};
    size_t n = 0;
    for (const zdispatch_row& row : DISPATCH_ROWS) {
        zdispatch_handler h;
        if (row_handler(row, &h))
            out[n++] = h;
    }
    return out;
}

constexpr std::array<zdispatch_case, DISPATCH_CASE_COUNT> cases_pack()
{
    std::array<zdispatch_case, DISPATCH_CASE_COUNT> out{};
    uint16_t n = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        zdispatch_handler h;
        out[i] = {DISPATCH_ROWS[i].kind, 0};
        if (row_handler(DISPATCH_ROWS[i], &h))
            out[i].handler = n++;
    }
    return out;
}

constexpr std::array<zdispatch_handler, handler_count()> DISPATCH_HANDLERS = handlers_pack();

}  // namespace

constexpr std::array<zdispatch_case, DISPATCH_CASE_COUNT> dispatch_table = cases_pack();

namespace {

constexpr zdispatch_table COMMAND_TABLE = {dispatch_table.data(), DISPATCH_HANDLERS.data()};

}  // namespace

void command_table_install()
{
    dispatch_cases = &COMMAND_TABLE;
}
