// The chart command: "chart RANGE [line|bar|scatter|histogram] [below] ["file.svg"]" shows the
// range as a chart (full screen, or under the sheet with below) or writes it as SVG to the
// file; "chart off" closes the chart.
#pragma once

// Runs the command with the words after "chart" (from the guarded allocator; released).
void run_chart_command(char *words);
