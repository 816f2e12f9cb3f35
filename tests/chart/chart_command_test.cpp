// The chart command: what it opens, what it refuses and says, the line a data file keeps, and
// the SVG file it writes, checked by xmllint and drawn to PNG by rsvg-convert.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>

#include "chart/svg.h"
#include "io/datafile.h"
#include "model/cell_table.h"
#include "model/chart_state.h"
#include "model/globals.h"
#include "sheet/sheet_file.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

class ChartCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_sheet();
        run_line("label A0 = \"month\"");
        run_line("label B0 = \"sales\"");
        const char *months[] = {"jan", "feb", "mar", "apr"};
        for (int r = 1; r <= 4; r++) {
            run_line("label A" + std::to_string(r) + " = \"" + months[r - 1] + "\"");
            run_line("let B" + std::to_string(r) + " = " + std::to_string(r * r));
        }
        forget_host_record();
    }
    static std::string last() { return messages_shown().empty() ? "" : messages_shown().back(); }
};

TEST_F(ChartCommand, OpensFullScreenOrBelowAndCloses) {
    run_line("chart A0:B4");
    EXPECT_EQ(shown_chart.view, chart_view::full);
    EXPECT_EQ(shown_chart.kind, chart_kind::line);
    EXPECT_EQ(shown_chart.box.r2, 4);
    run_line("chart B1:B4 histogram below");
    EXPECT_EQ(shown_chart.view, chart_view::below);
    EXPECT_EQ(shown_chart.kind, chart_kind::histogram);
    EXPECT_TRUE(messages_shown().empty());
    run_line("chart off");
    EXPECT_EQ(shown_chart.view, chart_view::closed);
    // Its words in any case, a range written backwards and with fixed marks.
    run_line("CHART $B$4:A0 Scatter BELOW");
    EXPECT_EQ(shown_chart.view, chart_view::below);
    EXPECT_EQ(shown_chart.kind, chart_kind::scatter);
    EXPECT_EQ(shown_chart.box.r1, 0);
    EXPECT_EQ(shown_chart.box.c2, 1);
    EXPECT_TRUE(messages_shown().empty());
}

TEST_F(ChartCommand, BadInputIsRefusedWithAMessage) {
    run_line("let C0 = 1/0");
    run_line("let C1 = 2");
    struct refusal {
        const char *line, *message;
    } cases[] = {
        {"chart A0:A4", "No numbers to chart in A0:A4"},
        {"chart B2", "A chart needs more than one cell: B2"},
        {"chart B2:B2 bar", "A chart needs more than one cell: B2"},
        {"chart A0:B4 pie", "Not a word of chart: pie (kinds: line, bar, scatter, histogram)"},
        {"chart A0:B4 line bar", "Not a word of chart: bar (kinds: line, bar, scatter, histogram)"},
        {"chart", "Chart of what? chart A0:B9 [line|bar|scatter|histogram] [below] [\"file.svg\"]"},
        {"chart nowhere", "Chart of what? chart A0:B9 [line|bar|scatter|histogram] [below] "
                          "[\"file.svg\"]"},
        {"chart off now", "Nothing follows chart off"},
        {"chart A0:B4 \"/nonexistent/dir/x.svg\"",
         "Cannot write \"/nonexistent/dir/x.svg\": No such file or directory"},
    };
    for (const refusal &r : cases) {
        forget_host_record();
        run_line(r.line);
        EXPECT_EQ(last(), r.message) << r.line;
        EXPECT_EQ(shown_chart.view, chart_view::closed) << r.line;
    }
    // A cell in error is left out and counted.
    forget_host_record();
    run_line("chart C0:C1");
    EXPECT_EQ(last(), "Chart of C0:C1: 1 cell in error left out");
    EXPECT_EQ(shown_chart.view, chart_view::full);
}

TEST_F(ChartCommand, TheDataFileKeepsAChartBelowTheSheet) {
    scratch_dir dir;
    std::string file = dir / "sales.dat";
    run_line("chart A0:B4 bar");
    ASSERT_EQ(write_data_file(file.c_str(), 0, 0, max_used_row, max_used_col), 0);
    EXPECT_EQ(slurp(file).find("chart "), std::string::npos); // full screen is not kept
    run_line("chart A0:B4 bar below");
    ASSERT_EQ(write_data_file(file.c_str(), 0, 0, max_used_row, max_used_col), 0);
    std::string text = slurp(file);
    EXPECT_NE(text.find("let B4 = 16\nchart A0:B4 bar below\ngoto"), std::string::npos) << text;

    run_line("get \"" + file + "\"");
    EXPECT_EQ(shown_chart.view, chart_view::below);
    EXPECT_EQ(shown_chart.kind, chart_kind::bar);
    EXPECT_EQ(shown_chart.box.r2, 4);
    // A sheet read in its place without a chart closes it.
    spit(dir / "plain.dat", "let A0 = 1\n");
    run_line("get \"" + dir / "plain.dat" + "\"");
    EXPECT_EQ(shown_chart.view, chart_view::closed);
}

bool have(const char *program) {
    std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(probe.c_str()) == 0;
}

// The pixels of a PNG file as 8-bit RGBA rows.
struct image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // Whether the pixel is darker than the light grey of the grid lines.
    bool dark(int x, int y) const {
        const unsigned char *p = &rgba[static_cast<size_t>((y * width + x) * 4)];
        return p[3] > 128 && p[0] + p[1] + p[2] < 3 * 160;
    }
};

image read_png(const std::string &path) {
    image im;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return im;
    png.format = PNG_FORMAT_RGBA;
    im.width = static_cast<int>(png.width);
    im.height = static_cast<int>(png.height);
    im.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, im.rgba.data(), 0, nullptr)) im.width = 0;
    return im;
}

bool dark_in(const image &im, int x1, int y1, int x2, int y2) {
    for (int y = y1; y < y2; y++)
        for (int x = x1; x < x2; x++)
            if (im.dark(x, y)) return true;
    return false;
}

TEST_F(ChartCommand, SvgIsValidAndARisingLineRisesInThePicture) {
    if (!have("xmllint") || !have("rsvg-convert"))
        GTEST_SKIP() << "xmllint or rsvg-convert missing: scripts/deps installs them";
    scratch_dir dir;
    // Labels with XML's own characters, and every kind.
    run_line("label B0 = \"<sales & \\\"costs\\\">\"");
    for (const char *kind : {"line", "bar", "scatter", "histogram"}) {
        std::string svg = dir / (std::string(kind) + ".svg");
        forget_host_record();
        run_line("chart A0:B4 " + std::string(kind) + " \"" + svg + "\"");
        EXPECT_EQ(last(), "Chart written to \"" + svg + "\"");
        EXPECT_EQ(shown_chart.view, chart_view::closed); // a file only
        EXPECT_EQ(system(("xmllint --noout " + svg).c_str()), 0) << slurp(svg);
        std::string png = dir / (std::string(kind) + ".png");
        ASSERT_EQ(system(("rsvg-convert -o " + png + " " + svg).c_str()), 0);
        image im = read_png(png);
        EXPECT_EQ(im.width, SVG_WIDTH);
        EXPECT_EQ(im.height, SVG_HEIGHT);
    }
    // A straight rising line through the plot: nothing in its upper left quarter, the line
    // reaching its upper right corner.
    fresh_sheet();
    for (int r = 0; r < 50; r++)
        run_line("let A" + std::to_string(r) + " = " + std::to_string(r + 1));
    std::string svg = dir / "rising.svg", png = dir / "rising.png";
    run_line("chart A0:A49 \"" + svg + "\"");
    ASSERT_EQ(system(("rsvg-convert -o " + png + " " + svg).c_str()), 0);
    image im = read_png(png);
    ASSERT_EQ(im.width, SVG_WIDTH);
    // The plot lies within x 90..776, y 56..448 (its frame drawn at x 90 and y 448).
    EXPECT_FALSE(dark_in(im, 100, 60, 400, 240));
    EXPECT_TRUE(dark_in(im, 740, 56, 776, 80));
    EXPECT_TRUE(dark_in(im, 92, 420, 130, 446));
}

} // namespace
