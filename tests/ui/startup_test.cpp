// Start-up and shutdown around the sheet's file: the options, the file argument with the
// options that override it, the modified-sheet question and its save, and the emergency save.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "sheet/sheet_file.h"
#include "support/env.h"
#include "support/files.h"
#include "support/screen.h"
#include "support/sheet.h"
#include "ui/startup.h"
#include "ui/term_virtual.h"

namespace {

// A scratch directory that is also the current directory for the test's duration.
struct scratch_cwd : scratch_dir {
    char saved[4096];
    scratch_cwd() {
        EXPECT_NE(getcwd(saved, sizeof saved), nullptr);
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~scratch_cwd() { EXPECT_EQ(chdir(saved), 0); }
};

struct parsed {
    int next;
    int craction;
    start_options remembered;
};

parsed parse(std::vector<const char *> args) {
    std::vector<char *> argv;
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    parsed p{};
    craction = 0;
    p.next = read_options(static_cast<int>(args.size()), argv.data(), p.remembered);
    p.craction = craction;
    craction = 0;
    return p;
}

void modified_sheet() {
    cell *c = cell_at(0, 0);
    c->value = 42;
    c->flags |= HAS_VALUE;
    sheet_modified = 1;
}

} // namespace

TEST(StartOptions, LettersAndFileArgument) {
    parsed p = parse({"/usr/bin/vela.exe", "-C", "-m", "sheet.dat", "-n", "other"});
    EXPECT_STREQ(program_name, "vela");
    EXPECT_EQ(p.next, 3);
    EXPECT_EQ(p.craction, CR_RIGHT);
    EXPECT_TRUE(p.remembered.manual);
    EXPECT_FALSE(p.remembered.numeric_entry); // options end at the file name

    p = parse({"vela", "-R", "-mx", "-n", "-c", "-r"});
    EXPECT_EQ(p.next, 6);
    EXPECT_EQ(p.craction, CR_DOWN);
    EXPECT_TRUE(p.remembered.manual); // only the second character counts
    EXPECT_TRUE(p.remembered.numeric_entry);

    fresh_sheet();
    apply_remembered_options(p.remembered);
    EXPECT_EQ(autocalc, 0);
    EXPECT_EQ(numeric, 1);
    EXPECT_EQ(calc_order, BY_ROWS); // -r wins over -c
}

TEST(StartOptionsDeathTest, BadOptionsExitWithStatusOne) {
    EXPECT_EXIT(parse({"vela", "-x"}), testing::ExitedWithCode(1), "^Crypt not available\n$");
    EXPECT_EXIT(parse({"vela", "-q", "f"}), testing::ExitedWithCode(1),
                "^vela: unrecognized option: \"q\"\nTry 'vela --help'\n$");
    EXPECT_EXIT(parse({"vela", "-m", "-Z"}), testing::ExitedWithCode(1), "option: \"Z\"");
}

TEST(StartOptionsDeathTest, HelpAndVersionExitWithStatusZero) {
    EXPECT_EXIT(parse({"vela", "--help"}), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(parse({"vela", "-m", "--version", "f"}), testing::ExitedWithCode(0), "^$");
}

// --version names the version that the top line shows at start-up.
TEST(StartOptions, VersionIsTheTopLines) {
    parse({"/usr/bin/vela"});
    std::string version = captured(write_version);
    ASSERT_EQ(version.rfind("vela ", 0), 0u) << version;
    ASSERT_EQ(version.back(), '\n');
    build_welcome_message();
    EXPECT_EQ(std::string(welcome_message),
              version.substr(0, version.size() - 1) + ":  Type '?' for help.");
    welcome_message[0] = '\0';
}

// Every option --help lists is in the README's usage table and the manual page with the same
// words, and each of those lists no option that --help does not.
TEST(StartOptions, UsageReadmeAndManualPageAgree) {
    parse({"vela"});
    std::istringstream usage(captured(write_usage));
    std::string readme = slurp(VELA_TEST_DATA "/../../README.md");
    std::string manual = slurp(VELA_TEST_DATA "/../../doc/vela.1");
    // The page writes a minus as "\-".
    for (size_t at; (at = manual.find("\\-")) != std::string::npos;)
        manual.erase(at, 1);
    int listed = 0;
    for (std::string line; std::getline(usage, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        size_t gap = line.find(' ', 2);
        std::string option = line.substr(2, gap - 2);
        std::string effect = line.substr(line.find_first_not_of(' ', gap));
        EXPECT_NE(readme.find("| " + option + " | " + effect + " |\n"), std::string::npos)
            << option;
        EXPECT_NE(manual.find(".TP\n.B " + option + "\n" + effect + "\n"), std::string::npos)
            << option;
        listed++;
    }
    ASSERT_GE(listed, 9) << "-C to -b, --help and --version";
    auto count = [](const std::string &text, const std::string &pattern) {
        int n = 0;
        for (size_t at = 0; (at = text.find(pattern, at)) != std::string::npos; at++)
            n++;
        return n;
    };
    EXPECT_EQ(count(readme, "\n| -"), listed);
    size_t options = manual.find(".SH OPTIONS"), next = manual.find(".SH", options + 1);
    EXPECT_EQ(count(manual.substr(options, next - options), ".TP\n.B -"), listed);
}

// What decides batch mode's exit status: failures mark the run; a file written, a question
// answered no and lines that work do not.
TEST(BatchStatus, OnlyFailuresMarkTheRun) {
    scratch_cwd dir;
    fresh_sheet();
    forget_failures();
    batch_mode = true;
    EXPECT_FALSE(run_line("let A0 = 1+2"));
    EXPECT_FALSE(run_line("put \"s.dat\""));
    EXPECT_STREQ(last_message(), "File \"s.dat\" written.");
    EXPECT_FALSE(run_line("let A0 = 4"));
    EXPECT_EQ(ask_yes_no("Go on? "), reply::no);
    EXPECT_FALSE(failure_reported());

    struct {
        const char *line, *message;
    } failures[] = {
        {"let A1 = ", "Syntax error"},
        {"get \"nosuch.dat\"", "Can't read file"},
        {"put \"no/such/dir/s.dat\"", "Can't"},
    };
    for (auto &f : failures) {
        forget_failures();
        run_line(f.line);
        EXPECT_TRUE(failure_reported()) << f.line;
        EXPECT_NE(strstr(last_message(), f.message), nullptr) << last_message();
    }
    batch_mode = false;
    forget_failures();
}

TEST(StartFile, CommandLineOptionsOverrideTheFile) {
    scratch_cwd dir;
    spit(dir / "s.dat", "set autocalc craction = 1\nlet A0 = 3\n");
    parsed p = parse({"vela", "-C", "-m", "s.dat"});
    fresh_sheet();
    // Start-up's order: craction at once, the file in add mode, then the remembered options.
    craction = p.craction;
    snprintf(current_file, sizeof current_file, "%s", "s.dat");
    read_data_file("s.dat", read_mode::merge);
    apply_remembered_options(p.remembered);
    EXPECT_EQ(autocalc, 0);
    EXPECT_EQ(craction, CR_DOWN); // the file's craction wins over -C
    EXPECT_EQ(value_of("A0"), 3);
    EXPECT_STREQ(current_file, "s.dat");
}

TEST(StartFile, MissingFileKeepsItsNameForTheSave) {
    scratch_cwd dir;
    fresh_sheet();
    snprintf(current_file, sizeof current_file, "%s", "new.dat");
    read_data_file("new.dat", read_mode::merge);
    EXPECT_EQ(std::string(last_message()), "Can't read file \"new.dat\"");
    sheet_modified = 0;
    vterm_clear_keys();
    EXPECT_FALSE(check_modified(" before exiting")); // no changes, no question
    modified_sheet();
    vterm_push_keys("y");
    EXPECT_FALSE(check_modified(" before exiting"));
    EXPECT_NE(slurp(dir / "new.dat").find("let A0 = 42\n"), std::string::npos);
}

TEST(CheckModified, AnswersWithAFileName) {
    scratch_cwd dir;
    struct {
        const char *key;
        const char *file;
        bool stops;
        bool written;
    } cases[] = {
        {"\033", "s.dat", true, false}, {"\007", "s.dat", true, false},
        {"x", "s.dat", true, false},    {"n", "s.dat", false, false},
        {"N", "s.dat", false, false},   {"y", "s.dat", false, true},
        {"Y", "s.dat", false, true},    {"y", "no/such/dir/s.dat", true, false},
    };
    for (auto &c : cases) {
        start_screen();
        unlink("s.dat");
        snprintf(current_file, sizeof current_file, "%s", c.file);
        modified_sheet();
        vterm_push_keys(c.key);
        EXPECT_EQ(check_modified(" before exiting"), c.stops) << c.key << c.file;
        EXPECT_EQ(exists("s.dat"), c.written) << c.key;
        EXPECT_EQ(sheet_modified == 0, c.written) << c.key;
        EXPECT_EQ(vterm_keys_left(), 0);
    }
    start_screen();
    snprintf(current_file, sizeof current_file, "%s", "s.dat");
    modified_sheet();
    vterm_push_keys("\033");
    check_modified(" first");
    EXPECT_EQ(screen_line(0), "File \"s.dat\" is modified, save first?");
    stop_display();
}

TEST(CheckModified, AnswersWithoutAFileName) {
    struct {
        const char *key;
        bool stops;
    } cases[] = {{"y", true}, {"Y", true}, {"n", false}, {"N", false}, {"\033", true}, {"q", true}};
    for (auto &c : cases) {
        fresh_sheet();
        modified_sheet();
        vterm_clear_keys();
        vterm_push_keys(c.key);
        EXPECT_EQ(check_modified(" before exiting"), c.stops) << c.key;
        EXPECT_EQ(sheet_modified, 1);
    }
}

TEST(EmergencySave, WritesVelaBakOnlyWhenModified) {
    scratch_cwd dir;
    fresh_sheet();
    vterm_clear_keys();
    emergency_save();
    EXPECT_FALSE(exists("VELA.bak"));

    modified_sheet();
    vterm_push_keys("y"); // "Do you want a chance to save the data?"
    emergency_save();
    EXPECT_NE(slurp("VELA.bak").find("let A0 = 42\n"), std::string::npos);

    // Declining the question saves nothing.
    unlink("VELA.bak");
    modified_sheet();
    current_file[0] = '\0';
    vterm_push_keys("n");
    emergency_save();
    EXPECT_FALSE(exists("VELA.bak"));
}

TEST(EmergencySave, NeverReplacesAnEarlierRescue) {
    // Three sessions die in one directory, each with its own sheet; a stray link named like the
    // next rescue is passed by, not followed.
    scratch_cwd dir;
    ASSERT_EQ(symlink("elsewhere", "VELA.bak.2"), 0);
    const char *expected[] = {"VELA.bak", "VELA.bak.1", "VELA.bak.3"};
    for (int i = 0; i < 3; i++) {
        fresh_sheet();
        run_line("let A0 = " + std::to_string(40 + i));
        sheet_modified = 1;
        vterm_clear_keys();
        EXPECT_EXIT(hangup_quit(SIGHUP), testing::ExitedWithCode(1),
                    std::string("saved in \"") + expected[i] + "\"");
    }
    for (int i = 0; i < 3; i++)
        EXPECT_NE(slurp(expected[i]).find("let A0 = " + std::to_string(40 + i) + "\n"),
                  std::string::npos)
            << expected[i];
    EXPECT_FALSE(exists("elsewhere"));
    EXPECT_EQ(dir.entries(), 4);
}

TEST(EmergencySave, FallsBackToHomeThenANewTemporaryFile) {
    scratch_cwd dir;
    ASSERT_EQ(mkdir("home", 0700), 0);
    ASSERT_EQ(mkdir("tmp", 0700), 0);
    // A VELA.bak that cannot be written stands in the temporary directory.
    ASSERT_EQ(mkdir("tmp/VELA.bak", 0700), 0);
    std::string home = dir / "home", tmp = dir / "tmp";
    env_var home_var("HOME", home.c_str()), tmp_var("TMPDIR", tmp.c_str());
    // A current directory that has been removed cannot take the file.
    ASSERT_EQ(mkdir("gone", 0700), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir((dir / "gone").c_str()), 0);
    auto rescue = [] {
        fresh_sheet();
        modified_sheet();
        vterm_clear_keys();
        vterm_push_keys("y");
        emergency_save();
    };
    rescue();
    EXPECT_NE(slurp(home + "/VELA.bak").find("let A0 = 42\n"), std::string::npos);

    // Without a home that takes it, a new file of its own in the temporary directory.
    ASSERT_EQ(unlink((home + "/VELA.bak").c_str()), 0);
    ASSERT_EQ(rmdir(home.c_str()), 0);
    rescue();
    std::string message = last_message();
    size_t start = message.find(tmp + "/VELA.bak.");
    ASSERT_NE(start, std::string::npos) << message;
    std::string found = message.substr(start, message.rfind('"') - start);
    EXPECT_NE(slurp(found).find("let A0 = 42\n"), std::string::npos) << found;

    // When nothing can take it, the user is told.
    ASSERT_EQ(unlink(found.c_str()), 0);
    ASSERT_EQ(rmdir((tmp + "/VELA.bak").c_str()), 0);
    ASSERT_EQ(rmdir(tmp.c_str()), 0);
    rescue();
    EXPECT_STREQ(last_message(), "Couldn't save current spreadsheet, Sorry");
    EXPECT_EQ(chdir(dir.path.c_str()), 0);
}

TEST(EmergencySaveDeathTest, SignalAndFatalErrorOfferTheSave) {
    scratch_cwd dir;
    fresh_sheet();
    modified_sheet();
    vterm_clear_keys();
    vterm_push_keys("y");
    EXPECT_EXIT(emergency_quit(SIGTERM), testing::ExitedWithCode(1), "");
    EXPECT_NE(slurp("VELA.bak").find("let A0 = 42\n"), std::string::npos);
    unlink("VELA.bak");
    EXPECT_EXIT(fatal_error("velaxmalloc: out of memory"), testing::ExitedWithCode(1),
                "velaxmalloc: out of memory\n");
    EXPECT_TRUE(exists("VELA.bak"));

    // A closed terminal cannot answer: a modified sheet is saved without a question (no key is
    // waiting), an unmodified one is not.
    unlink("VELA.bak");
    sheet_modified = 0;
    EXPECT_EXIT(hangup_quit(SIGHUP), testing::ExitedWithCode(1), "");
    EXPECT_FALSE(exists("VELA.bak"));
    modified_sheet();
    vterm_clear_keys();
    EXPECT_EXIT(hangup_quit(SIGHUP), testing::ExitedWithCode(1), "");
    EXPECT_NE(slurp("VELA.bak").find("let A0 = 42\n"), std::string::npos);
}

TEST(EmergencySaveDeathTest, OutOfMemoryInAContainerOffersTheRescue) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports a failed allocation itself";
#endif
    scratch_cwd dir;
    fresh_sheet();
    modified_sheet();
    vterm_clear_keys();
    vterm_push_keys("y");
    auto run_out_of_memory = [] {
        install_memory_rescue();
        std::vector<char> buffer;
        buffer.reserve(static_cast<size_t>(1) << 50);
        exit(0);
    };
    EXPECT_EXIT(run_out_of_memory(), testing::ExitedWithCode(1), "no memory\n");
    EXPECT_NE(slurp("VELA.bak").find("let A0 = 42\n"), std::string::npos);
}

TEST(EmergencySaveDeathTest, NobodyAnswersTheQuestion) {
    // The terminal gone (the input ends) or nobody typing in time: either way the sheet is
    // rescued into the emergency file.
    for (bool typing_waits : {false, true}) {
        scratch_cwd dir;
        fresh_sheet();
        modified_sheet();
        auto nobody_answers = [&] {
            emergency_answer_seconds = 1;
            vterm_clear_keys();
            vterm_wait_when_empty(typing_waits);
            emergency_quit(SIGTERM);
        };
        EXPECT_EXIT(nobody_answers(), testing::ExitedWithCode(1), "") << typing_waits;
        EXPECT_NE(slurp("VELA.bak").find("let A0 = 42\n"), std::string::npos) << typing_waits;
    }
}

namespace {

// The program makes a new table of its own; the one the tests used stays reachable here so
// that the leak checker of the sanitizer build does not count it.
void *volatile earlier_table[6];

[[noreturn]] void run_program(std::vector<const char *> args, const char *keys) {
    // The program starts from what a new process has, whatever the tests before left behind.
    fresh_sheet();
    earlier_table[0] = cell_table.blocks;
    earlier_table[1] = column_width;
    earlier_table[2] = column_precision;
    earlier_table[3] = column_format_kind;
    earlier_table[4] = column_hidden;
    earlier_table[5] = row_hidden;
    std::vector<char *> argv;
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    vterm_clear_keys();
    vterm_push_keys(keys);
    vela_main(static_cast<int>(args.size()), argv.data());
}

} // namespace

TEST(StartFileDeathTest, LoadEditAndSaveOnQuit) {
    scratch_cwd dir;
    spit("s.dat", "set autocalc craction = 1\nlet A0 = 3\n");
    // -m overrides the file's autocalc; the file's craction overrides -C; the extra name is
    // ignored. Answering y to the quit question saves to the file named at start-up.
    EXPECT_EXIT(run_program({"vela", "-C", "-m", "s.dat", "other.dat"}, "=7\rqy"),
                testing::ExitedWithCode(0), "");
    std::string saved = slurp("s.dat");
    EXPECT_NE(saved.find("set !autocalc craction = 1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("let A0 = 7\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("goto A1\n"), std::string::npos) << saved;
    EXPECT_FALSE(exists("other.dat"));

    // An unchanged sheet quits at once; a missing file gives an empty sheet under its name.
    EXPECT_EXIT(run_program({"vela", "new.dat"}, "q"), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run_program({"vela", "new.dat"}, "=1\rqn"), testing::ExitedWithCode(0), "");
    EXPECT_FALSE(exists("new.dat"));
    EXPECT_EXIT(run_program({"vela", "new.dat"}, "=1\rqy"), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(exists("new.dat"));

    // When the keyboard ends with unsaved work, the work goes to the emergency file.
    EXPECT_EXIT(run_program({"vela"}, "=5\r"), testing::ExitedWithCode(1), "");
    EXPECT_NE(slurp("VELA.bak").find("let A0 = 5\n"), std::string::npos);
}

TEST(StartFileDeathTest, QuitQuestionCanReturnToTheSheet) {
    scratch_cwd dir;
    // Escape keeps the sheet as it was and the keys go on working on it.
    EXPECT_EXIT(run_program({"vela", "s.dat"}, "=7\rq\033l=8\rqy"), testing::ExitedWithCode(0), "");
    std::string saved = slurp("s.dat");
    EXPECT_NE(saved.find("let A0 = 7\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("let B0 = 8\n"), std::string::npos) << saved;

    // A save that fails keeps the program in the sheet: here the keyboard then ends, and the
    // work goes to the emergency file instead.
    EXPECT_EXIT(run_program({"vela", "no/such/dir/s.dat"}, "=3\rqy"), testing::ExitedWithCode(1),
                "");
    EXPECT_NE(slurp("VELA.bak").find("let A0 = 3\n"), std::string::npos);
}
