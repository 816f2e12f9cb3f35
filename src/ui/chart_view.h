// The chart on the terminal: full screen, or in the lower half under the sheet, drawn again
// when the chart changes, the screen is redrawn or a cell of its range has changed.
#pragma once

// The screen lines the sheet may use: all of them, or those above a chart kept under it.
int sheet_screen_lines();
// Whether the chart takes the whole screen (the sheet is not drawn).
bool chart_fills_screen();
// True once after the chart opened, closed or changed its place: the sheet is drawn afresh.
bool chart_moved();
// Whether the chart must be drawn at this update: called before the sheet draws its cells,
// whose CHANGED marks it reads. The marks of cells of its range that the sheet does not show
// are taken off here, as nothing else would.
bool chart_due(bool screen_redrawn);
// Draws the chart in its place.
void draw_chart_view();
// A key typed while the chart fills the screen; false when the key is not the chart's.
bool chart_view_key(int key);
// V on the sheet: a chart kept under the sheet fills the screen again.
void enlarge_chart(int key, int count);
// How many times the chart has been drawn, for the tests of when it is.
long chart_draw_count();
void reset_chart_view();
