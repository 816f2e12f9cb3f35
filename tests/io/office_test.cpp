// Office workbooks (.xlsx) and documents (.ods): sheets written by this program read back whole,
// files saved by LibreOffice and Gnumeric read as they must be, and bad files refused without
// touching the sheet.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <zip.h>

#include "io/datafile.h"
#include "io/ods.h"
#include "io/office_formulas.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "recalc/recalc.h"
#include "sheet/filekind.h"
#include "sheet/parse.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

const std::string fixtures = std::string(VELA_TEST_DATA) + "/office/";

// The sheet as a data file: everything it holds that a save keeps.
std::string sheet_text() {
    return captured([](FILE *out) { write_data(out, 0, 0, max_used_row, max_used_col); });
}

bool message_holds(const std::string &part) {
    for (const std::string &m : messages_shown())
        if (m.find(part) != std::string::npos) return true;
    return false;
}

// A zip of the given members, as an office file of any content.
void write_zip(const std::string &path,
               const std::vector<std::pair<std::string, std::string>> &members) {
    int error = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto &[name, text] : members) {
        zip_source_t *s = zip_source_buffer(z, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

const char *const workbook_xml =
    "<?xml version=\"1.0\"?><workbook "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char *const relations_xml =
    "<?xml version=\"1.0\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
    "Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";

std::string sheet_xml(const std::string &rows) {
    return "<?xml version=\"1.0\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// A workbook of one sheet with these rows, and optionally shared strings.
void write_book(const std::string &path, const std::string &sheet,
                const std::string &strings = "") {
    std::vector<std::pair<std::string, std::string>> members = {
        {"xl/workbook.xml", workbook_xml},
        {"xl/_rels/workbook.xml.rels", relations_xml},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    if (!strings.empty()) members.push_back({"xl/sharedStrings.xml", strings});
    write_zip(path, members);
}

} // namespace

// Each fixture is read into a fresh sheet and compared with its data file as a whole. A case with
// a message must also show that text among the messages, and after every read the sheet must count
// as unmodified.
TEST(OfficeFiles, PeersFilesReadAsTheyMust) {
    struct {
        const char *file;
        const char *expected; // the data file of the sheet it must give
        const char *message;  // a message the read must show, or empty
    } cases[] = {
        {"libreoffice.xlsx", "libreoffice.dat", ""},
        {"libreoffice-1904.xlsx", "libreoffice-1904.dat", ""},
        // Gnumeric writes STDEV as a function of a newer name, which is kept as its value.
        {"gnumeric.xlsx", "gnumeric.dat", "1 formula kept as values: F8"},
        // The same sheets as documents: LibreOffice's gives the sheet its workbook gives;
        // Gnumeric's writes STDEV by its own name, and its columns five points a character.
        {"libreoffice.ods", "libreoffice.dat", ""},
        {"gnumeric.ods", "gnumeric-ods.dat", ""},
    };
    for (const auto &c : cases) {
        // Resetting before each case keeps cells, formats and messages of the previous fixture out
        // of the comparison.
        fresh_sheet();
        run_line("get \"" + fixtures + c.file + "\"");
        EXPECT_EQ(sheet_text(), slurp(fixtures + c.expected)) << c.file;
        if (c.message[0] != '\0') {
            EXPECT_TRUE(message_holds(c.message)) << c.file;
        }
        // A read alone leaves nothing to save.
        EXPECT_EQ(sheet_modified, 0) << c.file;
    }
}

// Saving again and again keeps no file open: an empty sheet, whose workbook writes no row, once
// left the writer's temporary file open at every save.
TEST(OfficeFiles, SavesKeepNoFileOpen) {
    // The count below runs over /proc/self/fd, so this test depends on a Linux-style proc
    // filesystem.
    scratch_dir dir;
    std::string file = dir / "empty.xlsx";
    // Counts the descriptors open in this process. The iterator's own descriptor is counted in
    // both counts alike, so it cancels out.
    auto open_files = [] {
        int n = 0;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            (void)entry;
            n++;
        }
        return n;
    };
    fresh_sheet();
    // The first save happens before the baseline, so anything opened once and kept on purpose is
    // already in the count.
    ASSERT_EQ(write_file(file.c_str(), 0, 0, max_used_row, max_used_col), 0);
    int before = open_files();
    // Twenty more saves of the same empty sheet: a descriptor left open by each one would raise
    // the count by twenty.
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(write_file(file.c_str(), 0, 0, max_used_row, max_used_col), 0);
    EXPECT_EQ(open_files(), before);
}

TEST(OfficeFiles, SheetsAreChosenByName) {
    fresh_sheet();
    // The text after the last colon names the sheet to read; the path without it becomes the
    // current file.
    run_line("get \"" + fixtures + "gnumeric-two-sheets.xlsx:More\"");
    EXPECT_EQ(value_of("A0"), 42);
    EXPECT_STREQ(label_of("A1"), "second");
    EXPECT_EQ(current_file, fixtures + "gnumeric-two-sheets.xlsx");
    // Without a suffix, the same workbook is read again, replacing the sheet just read.
    run_line("get \"" + fixtures + "gnumeric-two-sheets.xlsx\"");
    EXPECT_STREQ(label_of("E0"), "Text & <signs> caf\xc3\xa9");
    // A changed value, so the refused merge below can be seen to leave the sheet as it was.
    run_line("let A0 = 5");
    // A sheet name the workbook lacks is refused before anything is merged: the message names the
    // file without the suffix, and A0 keeps 5.
    run_line("merge \"" + fixtures + "gnumeric-two-sheets.xlsx:Nope\"");
    EXPECT_EQ(messages_shown().back(),
              "Can't read \"" + fixtures + "gnumeric-two-sheets.xlsx\": it has no sheet \"Nope\"");
    EXPECT_EQ(value_of("A0"), 5);
}

// Random sheets of everything an office file carries, written and read back: the data file of
// the sheet read is the data file of the sheet written.
TEST(OfficeFiles, RandomSheetsComeBackWhole) {
    // Both formats run through the same thirty rounds. The generator is seeded inside the loop, so
    // each format gets the very same random sheets.
    for (const char *suffix : {".xlsx", ".ods"}) {
        std::mt19937 random(27);
        // Picks 0 to n-1 by taking the generator's output modulo n.
        auto pick = [&random](int n) {
            return static_cast<int>(random() % static_cast<unsigned>(n));
        };
        auto cell = [&](int rows, int cols) {
            // A cell name within the sheet's extent, e.g. "C7" for column 2, row 7.
            return std::string(column_name(pick(cols))) + std::to_string(pick(rows));
        };
        // Templates in which the uppercase R and S stand for single cells and G for a range.
        // Function names are lowercase, so the substitution below never touches them.
        const std::vector<std::string> formulas = {
            "R+S*3",
            "(R-S)/4",
            "R^2",
            "-R",
            "@sum(G)",
            "@avg(G)",
            "@max(G)",
            "@min(R,S,5)",
            "@count(G)",
            "@prod(G)",
            "@stddev(G)",
            "@if(R>S,1,2)",
            "@round(R,2)",
            "@abs(R)",
            "@sqrt(@abs(R))",
            "@ln(@abs(R)+1)",
            "@log(@abs(R)+1)",
            "@pv(R,0.01,12)",
            "@fv(R,0.01,12)",
            "@pmt(R,0.01,12)",
            "@vlookup(R,G,1)",
            "@hlookup(R,G,2)",
            "@index(2,G)",
            "@atan2(R,S)",
            "R<=S",
            "R>=S",
            "R!=S",
            "R=S",
            "R<S",
            "(R>1)&(S<1)",
            "(R>1)|(S<1)",
            "@sin(R)*@cos(S)",
            "@pow(R,2)",
            "@exp(R/1000)",
            "@vlookup(R,G,S)",
        };
        scratch_dir dir;
        for (int round = 0; round < 30; round++) {
            fresh_sheet();
            // A name would label the cell beside it, and a label beside a number is not carried.
            autolabel = 0;
            // Sheets from 2 to 31 rows and 2 to 9 columns.
            int rows = 2 + pick(30), cols = 2 + pick(8);
            for (int c = 0; c < cols; c++) {
                // A date shows no decimals: its column keeps the usual precision.
                int kind = pick(4) == 0 ? 3 : pick(2);
                int precision = kind == 3 ? 2 : pick(4);
                // Widths from 4 to 19.
                if (pick(2) == 0)
                    run_line("format " + std::string(column_name(c)) + " " +
                             std::to_string(4 + pick(16)) + " " + std::to_string(precision) + " " +
                             std::to_string(kind));
            }
            // Holds the cells already filled, so no later pick overwrites a cell and turns it into
            // something else.
            std::set<std::string> used; // a label beside a number is not carried: one thing a cell
            // About half the cells are attempted; repeats are skipped, not redrawn.
            for (int i = 0; i < rows * cols / 2; i++) {
                std::string at = cell(rows, cols);
                // insert reports false for a cell already filled.
                if (!used.insert(at).second) continue;
                // Four in ten are numbers, two in ten labels and four in ten formulas.
                int what = pick(10);
                if (what < 4) {
                    // Numbers of up to 15 digits, and whole seconds in date columns.
                    double v = std::round((static_cast<double>(random()) - 2e9) * 1000) / 1000;
                    char text[64];
                    // Half the numbers are written whole.
                    snprintf(text, sizeof text, "%.15g", pick(2) ? v : std::round(v));
                    run_line("let " + at + " = " + text);
                } else if (what < 6) {
                    // Labels hold an ampersand, angle brackets and a two-byte UTF-8 letter, all of
                    // which the XML writers must escape or encode.
                    run_line("leftstring " + at + " = \"t" + std::to_string(pick(1000)) +
                             " & <x> \xc3\xa9\"");
                } else {
                    std::string f =
                        formulas[static_cast<size_t>(pick(static_cast<int>(formulas.size())))];
                    // R, S and G are drawn afresh for each formula, so references may point at
                    // empty cells, labels or the formula's own cell.
                    std::string r = cell(rows, cols), s = cell(rows, cols);
                    std::string g = std::string(column_name(pick(cols))) +
                                    std::to_string(pick(rows)) + ":" + column_name(pick(cols)) +
                                    std::to_string(pick(rows));
                    std::string line;
                    // Builds the formula character by character, putting the drawn cells and range
                    // in place of R, S and G.
                    for (char ch : f)
                        line += ch == 'R' ? r : ch == 'S' ? s : ch == 'G' ? g : std::string(1, ch);
                    run_line("let " + at + " = " + line);
                }
                // About one cell in twelve gets one of the two number formats.
                if (pick(12) == 0)
                    run_line("fmt " + at + (pick(2) ? " \"#,##0.00\"" : " \"0.0%\""));
            }
            // A column past the cells keeps its format, as in a data file.
            if (pick(3) == 0) run_line("format " + std::string(column_name(cols + 2)) + " 7 3 1");
            if (pick(2) == 0) run_line("hide " + std::to_string(pick(rows)));
            if (pick(3) == 0) run_line("hide " + std::string(column_name(pick(cols))));
            // A name unique to the round, and a name "one" reused across rounds; each is defined
            // only half the time.
            if (pick(2) == 0) run_line("define \"n" + std::to_string(round) + "\" $A$0:$B$1");
            if (pick(2) == 0) run_line("define \"one\" $B$0");
            // The data file of the sheet as written is the standard the read-back is held to.
            std::string before = sheet_text();
            std::string file = dir / ("round" + std::to_string(round) + suffix);
            ASSERT_EQ(write_file(file.c_str(), 0, 0, max_used_row, max_used_col), 0);
            // A fresh sheet, so nothing of the written sheet survives unless the file carries it.
            fresh_sheet();
            run_line("get \"" + file + "\"");
            EXPECT_EQ(sheet_text(), before) << suffix << " round " << round;
            // Every template has a counterpart in both formats, so no formula may fall back to its
            // value.
            EXPECT_FALSE(message_holds("kept as values")) << suffix << " round " << round;
        }
    }
}

TEST(OfficeFiles, FormulasWithoutCounterpartKeepTheirValues) {
    fresh_sheet();
    scratch_dir dir;
    // A workbook of one row: a bare number, formulas with and without a counterpart here, and two
    // formulas whose stored results are errors.
    write_book(dir / "f.xlsx",
               sheet_xml("<row r=\"1\"><c r=\"A1\"><v>7</v></c>"
                         "<c r=\"B1\"><f>SUMPRODUCT(A1:A2,A1:A2)</f><v>49</v></c>"
                         "<c r=\"C1\" t=\"str\"><f>Other!A1&amp;\"x\"</f><v>hix</v></c>"
                         "<c r=\"D1\"><f>A1*2</f><v>14</v></c>"
                         "<c r=\"E1\"><f>PMT(0.01,12,A1)</f><v>-0.62</v></c>"
                         "<c r=\"F1\" t=\"e\"><f>A1/0</f><v>#DIV/0!</v></c>"
                         "<c r=\"G1\" t=\"e\"><f>NA()</f><v>#N/A</v></c></row>"));
    run_line("get \"" + dir / "f.xlsx" + "\"");
    // B0's formula has no counterpart, so only its stored 49 comes through and the cell holds no
    // formula record.
    EXPECT_EQ(record_if_any(0, 1), nullptr); // a bare number: no formula
    EXPECT_EQ(value_of("B0"), 49);
    // A formula over another sheet, stored as a string result, comes through as its text.
    EXPECT_STREQ(label_of("C0"), "hix");
    // Office rows count from 1 and ours from 0, so A1 becomes A0.
    EXPECT_EQ(formula_of("D0"), "A0*2");
    // An annuity of the office without the sign is the negation of ours.
    EXPECT_EQ(formula_of("E0"), "-@pmt(A0,0.01,12)");
    // A formula whose stored result is an error is a formula of numbers all the same; kept as
    // a value, it shows the error's text.
    EXPECT_EQ(formula_of("F0"), "A0/0");
    // NA() has no counterpart, so the cell keeps the error's text as a label.
    EXPECT_STREQ(label_of("G0"), "#N/A");
    // The message counts the cells kept as values and names them in our notation.
    EXPECT_TRUE(message_holds("3 formulas kept as values: B0 C0 G0"));
}

// Each office formula is translated alone; on failure the comparison uses the empty string, which
// is what an empty expectation means.
TEST(OfficeFiles, FormulasTranslateBothWays) {
    struct {
        const char *office;
        const char *here; // empty: not translated
    } cases[] = {
        {"=1+2*3", "((1)+(((2)*(3))))"},
        {"-2^2", "((-(2))^(2))"},
        {"2^3^2", "((((2)^(3)))^(2))"},
        {"50%", "((50)/100)"},
        {"$A$1&\"a\"\"b\"", ""},
        {"$A$1&\"ab\"", "(($A$0)#(\"ab\"))"},
        {"A1<>B$2", "((A0)!=(B$1))"},
        {"SUM(A1:B2)", "@sum(A0:B1)"},
        {"SUM(A1,B2)", ""},
        {"MAX(A1,2,3)", "@max(A0,2,3)"},
        {"ATAN2(1,2)", "@atan2(2,1)"},
        {"-PV(0.1,12,A1)", "@pv(A0,0.1,12)"},
        {"INDEX(A1:A9,3)", "@index(3,A0:A8)"},
        {"VLOOKUP(1,A1:C9,3,TRUE)", "@vlookup(1,A0:C8,2)"},
        {"VLOOKUP(1,A1:C9,B1+1,1)", "@vlookup(1,A0:C8,B0)"},
        {"VLOOKUP(1,A1:C9,3,FALSE)", ""},
        {"AND(A1,OR(B1,NOT(C1)))", "((A0)&(((B0)|(!(C0)))))"},
        {"_xlfn.STDEV.S(A1:A3)", ""},
        {"A1:B2", ""},
        {"SUM(A1:B2", ""},
        {"A1048577", ""},
    };
    for (const auto &c : cases) {
        std::string out;
        // The out text counts only when the call reports success.
        bool done = vela_formula_text(c.office, out, nullptr);
        EXPECT_EQ(done ? out : "", c.here) << c.office;
    }
}

TEST(OfficeFiles, BadFilesAreRefusedAndTheSheetStays) {
    scratch_dir dir;
    // 200u << 20 is 209715200 spaces, 200 MiB, which compresses to a small part that the reader
    // must refuse as it expands.
    std::string bomb(200u << 20, ' ');
    struct {
        const char *name;
        std::function<void(const std::string &)> make;
        const char *reason;
    } cases[] = {
        {"not-a-zip.xlsx", [](const std::string &p) { spit(p, "a,b\n1,2\n"); },
         "not an office file (no zip)"},
        {"no-workbook.xlsx",
         [](const std::string &p) {
             // A zip without xl/workbook.xml.
             write_zip(p, {{"x.txt", "x"}});
         },
         "its part xl/workbook.xml is missing or can't be opened"},
        {"broken.xlsx",
         [](const std::string &p) {
             // The c element is never closed, so the row's end tag mismatches.
             write_book(p, sheet_xml("<row r=\"1\"><c r=\"A1\"><v>1</v></row>"));
         },
         "broken XML in xl/worksheets/sheet1.xml at line 1: mismatched tag"},
        {"doctype.xlsx",
         [](const std::string &p) {
             // Any document type declaration is refused, whatever it declares.
             write_book(p, "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e SYSTEM "
                           "\"file:///etc/passwd\">]><worksheet><sheetData/></worksheet>");
         },
         "it declares a document type"},
        {"string-index.xlsx",
         [](const std::string &p) {
             // Shared string indexes count from 0, so index 1 in a table of one string is out of
             // range.
             write_book(p, sheet_xml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"),
                        "<sst><si><t>only</t></si></sst>");
         },
         "cell A0 names shared string 1 of 1"},
        {"not-a-number.xlsx",
         [](const std::string &p) {
             write_book(p, sheet_xml("<row r=\"1\"><c r=\"A1\"><v>x</v></c></row>"));
         },
         "cell A0 holds \"x\", which is no number"},
        {"bomb.xlsx", [&bomb](const std::string &p) { write_book(p, sheet_xml(bomb)); },
         "its part xl/worksheets/sheet1.xml expands past"},
    };
    // Each case starts from a sheet saved to kept.dat, so the current file and A0 are known before
    // the failing read.
    for (const auto &c : cases) {
        fresh_sheet();
        run_line("let A0 = 5");
        run_line("put \"" + dir / "kept.dat" + "\"");
        std::string path = dir / c.name;
        c.make(path);
        // Clears the recorded messages, so the last message can only come from this read.
        forget_host_record();
        run_line("get \"" + path + "\"");
        std::string expected = std::string("Can't read \"") + path + "\": " + c.reason;
        ASSERT_FALSE(messages_shown().empty()) << c.name;
        // Only the start of the message is compared, since some reasons go on after it, such as
        // the limit a part expands past.
        EXPECT_EQ(messages_shown().back().substr(0, expected.size()), expected) << c.name;
        // A refused file changes neither the cells nor the current file.
        EXPECT_EQ(value_of("A0"), 5) << c.name;
        EXPECT_EQ(current_file, dir / "kept.dat") << c.name;
    }
}

TEST(OfficeFiles, CellsPastTheTableAreLeftOut) {
    fresh_sheet();
    scratch_dir dir;
    // The declared extent says nothing: only the cells there count.
    write_book(
        dir / "far.xlsx",
        "<?xml version=\"1.0\"?><worksheet><dimension ref=\"A1:XFD1048576000\"/><sheetData>"
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"ZZ1\"><v>2</v></c><c "
        "r=\"AAA1\"><v>3</v></c></row>"
        "<row r=\"1048576\"><c r=\"A1048576\"><v>4</v></c></row>"
        "<row r=\"1048577\"><c r=\"A1048577\"><v>5</v></c><c r=\"B1048577\"><v>6</v></c></row>"
        "<row r=\"1000000000\"><c r=\"A1000000000\"><v>7</v></c></row>"
        "</sheetData></worksheet>");
    run_line("get \"" + dir / "far.xlsx" + "\"");
    // ZZ (column 701 from 0) fits and AAA (702) does not, which makes the one field left out.
    EXPECT_EQ(value_of("ZZ0"), 2);
    // Office row 1048576 is row 1048575 here and still fits; both rows past it are left out, one
    // holding two cells and one holding one, and they count as two lines.
    EXPECT_EQ(value_of("A1048575"), 4);
    EXPECT_TRUE(message_holds("The table can't be any wider: 1 field left out"));
    EXPECT_TRUE(message_holds("The table can't be any longer: 2 lines left out"));
}

TEST(OfficeFiles, SavingOverTheFileAsksOnlyWhenSomethingIsLost) {
    fresh_sheet();
    scratch_dir dir;
    std::string file = dir / "book.xlsx";
    // A formula the workbook can hold, so saving over the file it was read from loses nothing.
    run_line("let A0 = 2");
    run_line("let B0 = A0*3");
    run_line("put \"" + file + "\"");
    run_line("get \"" + file + "\"");
    forget_host_record();
    run_line("let C0 = 4");
    run_line("put \"" + file + "\"");
    // The save over the current file asked nothing and cleared the modified flag.
    EXPECT_TRUE(questions_asked().empty());
    EXPECT_EQ(sheet_modified, 0);
    // This formula and the lock are what the workbook can't keep; the question counts each kind.
    run_line("let D0 = A0%3");
    run_line("lock A0");
    run_line("put \"" + file + "\"");
    ASSERT_EQ(questions_asked().size(), 1u);
    EXPECT_EQ(questions_asked()[0],
              "\"" + file + "\" can't keep 1 formulas as values, 1 locks. Save it anyway? (y,n)");
    // The save was declined, and the message names a data file of the workbook's stem in its
    // place.
    EXPECT_EQ(messages_shown().back(),
              "Not saved: put \"" + dir / "book" + ".dat\" keeps everything");
    // Another name is a copy, and the question is the current file's alone.
    forget_host_record();
    // A put to another name asks nothing, though the same things are lost.
    run_line("put \"" + dir / "copy.xlsx" + "\"");
    EXPECT_TRUE(questions_asked().empty());
}

// The office programs open this program's files and find the same values. They run where they
// are installed; elsewhere the test says so and skips.
TEST(OfficeFiles, PeersReadOurFilesWithTheSameValues) {
    struct peer {
        const char *program;
        std::string convert; // %1 the workbook, %2 the directory for the CSV text
    } peers[] = {
        {"ssconvert", "ssconvert '%1' '%2/out.csv' >/dev/null 2>&1"},
        {"soffice",
         "HOME='%2' soffice --headless --convert-to csv --outdir '%2' '%1' >/dev/null 2>&1 && "
         "mv '%2/book.csv' '%2/out.csv'"},
    };
    // Formulas of several kinds the peers must compute alike, and a label built from another
    // label.
    const char *const lines[] = {
        "let A0 = 1.5",
        "let A1 = 2",
        "let A2 = @sum(A0:A1)*2",
        "let B0 = @pmt(A2*1000,0.01,36)",
        "let B1 = @vlookup(1.6,A0:B1,1)",
        "leftstring C0 = \"x & y\"",
        "leftstring C1 = C0#\"!\"",
        "let D0 = @if(A0>A1,@sqrt(A1),@ln(A2))",
        "let D1 = @atan2(A0,-A1)+@index(2,A0:A2)",
        "let D2 = @round(@pv(100,0.005,24),2)",
    };
    // Each peer is tried with each format.
    for (const peer &p : peers)
        for (const char *suffix : {".xlsx", ".ods"}) {
            // command -v succeeds only when the program is found on the path. The check is made
            // again for each format, and continue skips only that one format.
            if (std::system(
                    (std::string("command -v ") + p.program + " >/dev/null 2>&1").c_str()) != 0) {
                std::cout << "[  SKIPPED ] " << p.program << " is not installed\n";
                continue;
            }
            fresh_sheet();
            scratch_dir dir;
            for (const char *line : lines)
                run_line(line);
            // The values the peers are to find: computed, not the zeros of formulas not yet run.
            recalc_all();
            std::vector<std::pair<std::string, double>> numbers;
            const std::pair<std::string, std::string> labels[] = {{"C0", "x & y"},
                                                                  {"C1", "x & y!"}};
            // The values the peers' CSV must match, read before the sheet is reset.
            for (const char *name : {"A0", "A1", "A2", "B0", "B1", "D0", "D1", "D2"})
                numbers.push_back({name, value_of(name)});
            std::string book = dir / (std::string("book") + suffix);
            ASSERT_EQ(write_file(book.c_str(), 0, 0, max_used_row, max_used_col), 0);
            std::string command = p.convert;
            // Every %1 and every %2 in the command is replaced by the workbook's path and the
            // scratch directory.
            for (size_t k; (k = command.find("%1")) != std::string::npos;)
                command.replace(k, 2, book);
            for (size_t k; (k = command.find("%2")) != std::string::npos;)
                command.replace(k, 2, dir.path);
            ASSERT_EQ(std::system(command.c_str()), 0) << p.program << " " << suffix;
            fresh_sheet();
            // The peer's CSV is read back as a sheet, so its values land in the same cells.
            run_line("get \"" + dir / "out.csv" + "\"");
            for (const auto &[name, value] : numbers)
                EXPECT_NEAR(value_of(name.c_str()), value, 1e-9 * std::fabs(value))
                    << p.program << " " << suffix << " " << name;
            for (const auto &[name, text] : labels)
                EXPECT_STREQ(label_of(name.c_str()), text.c_str())
                    << p.program << " " << suffix << " " << name;
        }
}

TEST(OfficeFiles, OpenFormulaReferencesTranslateBothWays) {
    // Each OpenFormula text is translated with Sheet1 as the sheet being read; an empty
    // expectation means the call must fail.
    struct {
        const char *openformula;
        const char *a1; // empty: not translated
    } cases[] = {
        {"of:=SUM([.A1:.B2])", "SUM(A1:B2)"},
        {"of:=IF([.$A$1]>0;\"a;[.b]\";[Sheet1.B$2])", "IF($A$1>0,\"a;[.b]\",B$2)"},
        {"of:=[$'It''s'.A1]+[$Sheet1.A1:.C3]", ""},
        {"of:=[.A:.A]", ""},
        {"of:=[#REF!]", ""},
        {"oooc:=[.A1]", ""},
        {"of:=\"open", ""},
    };
    for (const auto &c : cases) {
        std::string out;
        bool done = a1_of_openformula(c.openformula, "Sheet1", out);
        EXPECT_EQ(done ? out : "", c.a1) << c.openformula;
    }
    std::string out;
    // The same reference is local once the sheet being read is the one it names; the doubled
    // apostrophe is the quoted form of It's.
    EXPECT_TRUE(a1_of_openformula("of:=[$'It''s'.A1]", "It's", out));
    EXPECT_EQ(out, "A1");
    struct {
        // The way back: references get brackets and a dot, commas become semicolons outside
        // strings, and numbers, strings, function names and bare names pass unchanged.
        const char *a1, *openformula;
    } written[] = {
        {"SUM($A$1:B2)*2", "of:=SUM([.$A$1:.B2])*2"},
        {"ROUND(1.5E+3,2)&\"A1,B2\"\"\"", "of:=ROUND(1.5E+3;2)&\"A1,B2\"\"\""},
        {"LOG10(A1)+rate", "of:=LOG10([.A1])+rate"},
    };
    for (const auto &w : written)
        EXPECT_EQ(openformula_of_a1(w.a1), w.openformula) << w.a1;
}

// What a reader finds first: the mimetype, stored, at the start of the zip; then the parts a
// document of one sheet is made of.
TEST(OfficeFiles, DocumentsArePackedAsTheFormatAsks) {
    fresh_sheet();
    scratch_dir dir;
    run_line("let A0 = 1");
    run_line("leftstring A1 = \"  two  spaces\tand\na line\"");
    run_line("format B 12 3 2");
    run_line("let B0 = 12345");
    std::string file = dir / "doc.ods";
    ASSERT_EQ(write_file(file.c_str(), 0, 0, max_used_row, max_used_col), 0);
    // The file's raw bytes, so the zip layout itself can be checked.
    std::string bytes = slurp(file);
    ASSERT_GT(bytes.size(), 100u);
    // A zip local file header is 30 bytes long, so the first member's name starts at byte 30. With
    // no extra field and no compression, the 46 bytes of mimetype text follow at byte 38.
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    EXPECT_EQ(bytes.substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");
    int error = 0;
    zip_t *z = zip_open(file.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    // The parts beside the content that the document must hold.
    for (const char *member : {"META-INF/manifest.xml", "content.xml", "styles.xml", "meta.xml"})
        EXPECT_GE(zip_name_locate(z, member, 0), 0) << member;
    zip_close(z);
    fresh_sheet();
    run_line("get \"" + file + "\"");
    EXPECT_EQ(value_of("A0"), 1);
    // Leading and doubled spaces, a tab and a line break must all survive the document.
    EXPECT_STREQ(label_of("A1"), "  two  spaces\tand\na line");
    // An engineering column, which no other office format code of ours tells apart.
    EXPECT_EQ(column_width[1], 12);
    EXPECT_EQ(column_precision[1], 3);
    EXPECT_EQ(column_format_kind[1], 2);
}

TEST(OfficeFiles, BadDocumentsAreRefusedAndTheSheetStays) {
    scratch_dir dir;
    // Wraps a table's XML in the content document, with the office, table and text namespaces
    // declared.
    auto document = [](const std::string &table) {
        return "<?xml version=\"1.0\"?><office:document-content "
               "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
               "<office:spreadsheet>" +
               table + "</office:spreadsheet></office:body></office:document-content>";
    };
    // Returns a case's maker: a document with the mimetype and one table named S. rows is copied
    // into the maker, while document is held by reference and lives through the whole test.
    auto book = [&document](const std::string &rows) {
        return [rows, &document](const std::string &p) {
            write_zip(p, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                          {"content.xml",
                           document("<table:table table:name=\"S\">" + rows + "</table:table>")}});
        };
    };
    // 200 MiB of spaces as the rows of one table.
    std::string bomb(200u << 20, ' ');
    struct {
        const char *name;
        std::function<void(const std::string &)> make;
        const char *reason;
    } cases[] = {
        {"not-a-zip.ods", [](const std::string &p) { spit(p, "a,b\n1,2\n"); },
         "not an office file (no zip)"},
        {"no-content.ods",
         [](const std::string &p) {
             write_zip(p, {{"x.txt", "x"}});
         },
         "its part content.xml is missing or can't be opened"},
        {"no-table.ods",
         [&document](const std::string &p) {
             // A content part with a body but no table.
             write_zip(p, {{"content.xml", document("")}});
         },
         "it holds no sheet"},
        {"broken.ods", book("<table:table-row><table:table-cell></table:table-row>"),
         "broken XML in content.xml at line 1: mismatched tag"},
        {"doctype.ods",
         [](const std::string &p) {
             write_zip(p, {{"content.xml", "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e "
                                           "SYSTEM \"file:///etc/passwd\">]><d>&e;</d>"}});
         },
         "it declares a document type"},
        {"not-a-number.ods",
         book("<table:table-row><table:table-cell office:value-type=\"float\" "
              "office:value=\"x1\"/></table:table-row>"),
         "cell A0 holds \"x1\", which is no number"},
        {"not-a-date.ods",
         book("<table:table-row><table:table-cell/><table:table-cell office:value-type=\"date\" "
              "office:date-value=\"2024-13-01\"/></table:table-row>"),
         "cell B0 holds \"2024-13-01\", which is no date"},
        // A cell repeated over every row and column the sheet has.
        {"repeated.ods",
         book("<table:table-row table:number-rows-repeated=\"1000000000\"><table:table-cell "
              "table:number-columns-repeated=\"1000000\" office:value-type=\"float\" "
              "office:value=\"1\"/></table:table-row>"),
         "it repeats its cells past 16000000"},
        {"bomb.ods", book(bomb), "its part content.xml expands past"},
    };
    // The same check as for workbooks: a refused document changes neither A0 nor the current file,
    // and only the start of the last message is compared.
    for (const auto &c : cases) {
        fresh_sheet();
        run_line("let A0 = 5");
        run_line("put \"" + dir / "kept.dat" + "\"");
        std::string path = dir / c.name;
        c.make(path);
        forget_host_record();
        run_line("get \"" + path + "\"");
        std::string expected = std::string("Can't read \"") + path + "\": " + c.reason;
        ASSERT_FALSE(messages_shown().empty()) << c.name;
        EXPECT_EQ(messages_shown().back().substr(0, expected.size()), expected) << c.name;
        EXPECT_EQ(value_of("A0"), 5) << c.name;
        EXPECT_EQ(current_file, dir / "kept.dat") << c.name;
    }
}

// Repeated cells and rows are cells of their own; the rows past the table, empty or not, are
// left out as a CSV read leaves them; notes and other sheets are no part of the cells.
TEST(OfficeFiles, RepeatedCellsAndRowsOfDocuments) {
    fresh_sheet();
    scratch_dir dir;
    const std::string content =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"Other\"><table:table-row><table:table-cell "
        "office:value-type=\"float\" office:value=\"9\"/></table:table-row></table:table>"
        "<table:table table:name=\"Main\">"
        "<table:table-row table:number-rows-repeated=\"2\" table:visibility=\"collapse\">"
        "<table:table-cell table:number-columns-repeated=\"2\"/><table:table-cell "
        "table:number-columns-repeated=\"3\" office:value-type=\"float\" office:value=\"7\"/>"
        "</table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"string\"><office:annotation>"
        "<text:p>a note</text:p></office:annotation><text:p>one</text:p><text:p><text:span>"
        "two</text:span><text:s text:c=\"2\"/>x</text:p></table:table-cell>"
        "<table:covered-table-cell/><table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"true\"/><table:table-cell table:number-columns-repeated=\"700\" "
        "office:value-type=\"float\" office:value=\"3\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048572\"><table:table-cell/>"
        "</table:table-row><table:table-row table:number-rows-repeated=\"3\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"4\"/></table:table-row>"
        "</table:table></office:spreadsheet></office:body></office:document-content>";
    // A document of just its content part; no mimetype is needed for this read.
    write_zip(dir / "r.ods", {{"content.xml", content}});
    // Main is the second table; Other, read first in the file, must leave no trace.
    run_line("get \"" + dir / "r.ods:Main" + "\"");
    EXPECT_EQ(record_if_any(0, 1), nullptr);
    // The first row, repeated twice, gives rows 0 and 1 two empty cells, then 7 in C, D and E; its
    // collapsed visibility hides both rows.
    EXPECT_EQ(value_of("C0"), 7);
    EXPECT_EQ(value_of("E1"), 7);
    EXPECT_TRUE(row_hidden[0] && row_hidden[1] && !row_hidden[2]);
    // Each paragraph is a line of the label, the note is no part of it, and text:s with c=2 gives
    // two spaces.
    EXPECT_STREQ(label_of("A2"), "one\ntwo  x");
    // The covered cell takes column B, so the boolean lands in C2; true reads as 1.
    EXPECT_EQ(value_of("C2"), 1);
    // The 700 threes start at D (3) and would end at column 702, one past ZZ (701): that is the
    // one field left out.
    EXPECT_EQ(value_of("ZZ2"), 3);
    // The 1048572 empty rows fill rows 3 to 1048574, so the first of the three rows of 4 is row
    // 1048575 and the other two are left out.
    EXPECT_EQ(value_of("A1048575"), 4);
    EXPECT_TRUE(message_holds("The table can't be any wider: 1 field left out"));
    EXPECT_TRUE(message_holds("The table can't be any longer: 2 lines left out"));
}

// A document of ours saved again by LibreOffice gives the same sheet: every carried item, as
// LibreOffice reads and writes it. Runs where LibreOffice is installed.
TEST(OfficeFiles, LibreOfficeKeepsOurDocumentsWhole) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        std::cout << "[  SKIPPED ] soffice is not installed\n";
        return;
    }
    fresh_sheet();
    // Keeps names from labelling the cells beside them, which the document would not carry.
    autolabel = 0;
    scratch_dir dir;
    const char *const lines[] = {
        "format A 12 3 0",
        "format B 14 2 1",
        "format C 11 2 3",
        "format E 9 1 2",
        "let A0 = 1.5",
        "let A1 = -2.25",
        "let B0 = 6.02e23",
        "let C0 = 1700000000",
        "let C1 = -86400",
        "leftstring D0 = \"a  b & <c>\"",
        "leftstring D1 = D0#\"!\"",
        "let E0 = @sum(A0:A1)*$A$0",
        "let E1 = @vlookup(A0,A0:B1,1)+@round(@pmt(1000,0.01,12),2)",
        "let F0 = 1234.5",
        "fmt F0 \"#,##0.00\"",
        "let F1 = 0.25",
        "fmt F1 \"0.0%\"",
        "define \"block\" $A$0:$B$1",
        "hide 1",
        "hide F",
    };
    for (const char *line : lines)
        run_line(line);
    std::string before = sheet_text();
    std::string ours = dir / "ours.ods";
    ASSERT_EQ(write_file(ours.c_str(), 0, 0, max_used_row, max_used_col), 0);
    // soffice writes its copy under the same name into the "again" directory, relative to the
    // scratch directory it runs in.
    std::string command = "cd '" + dir.path + "' && HOME='" + dir.path +
                          "' soffice --headless --convert-to ods --outdir again ours.ods "
                          ">/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fresh_sheet();
    run_line("get \"" + dir / "again/ours.ods" + "\"");
    // The sheet read from LibreOffice's copy must give the very data file of the sheet first
    // written.
    EXPECT_EQ(sheet_text(), before);
}
