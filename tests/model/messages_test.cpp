// Every message the sources show has its kind in the one table of messages, and the kinds
// decide a script's exit status: failures mark it, notices and progress do not.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/messages.h"

namespace {

// The text of a C string literal as the program holds it.
std::string unescaped(const std::string &literal) {
    std::string out;
    for (size_t i = 0; i < literal.size(); i++) {
        char c = literal[i];
        if (c == '\\' && i + 1 < literal.size()) {
            char e = literal[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += c;
        }
    }
    return out;
}

// The formats of the calls of show_message and show_status in the text: the literals of the
// first argument, neighbouring ones joined (a ternary's two branches are two formats). A call
// whose first argument holds no literal gives an empty format, which no row lists.
std::vector<std::string> formats_in(const std::string &text) {
    std::vector<std::string> found;
    for (const char *call : {"show_message(", "show_status("}) {
        for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
            // Declarations and definitions are no calls.
            size_t line = text.rfind('\n', at) + 1;
            std::string before = text.substr(line, at - line);
            if (before.find("void ") != std::string::npos) continue;
            size_t i = at + strlen(call);
            int depth = 0;
            bool any = false, joining = false;
            std::string format;
            for (; i < text.size(); i++) {
                char c = text[i];
                if (c == '"') {
                    size_t j = i + 1;
                    while (text[j] != '"')
                        j += text[j] == '\\' ? 2 : 1;
                    if (!joining) format.clear();
                    format += unescaped(text.substr(i + 1, j - i - 1));
                    joining = any = true;
                    i = j;
                    continue;
                }
                if (isspace(static_cast<unsigned char>(c))) continue;
                if (joining) found.push_back(format);
                joining = false;
                if (c == '(') depth++;
                if (c == ')' && depth-- == 0) break;
                if (c == ',' && depth == 0) break;
            }
            if (joining) found.push_back(format);
            if (!any) found.push_back("");
        }
    }
    return found;
}

TEST(Messages, EveryMessageOfTheSourcesHasItsKind) {
    namespace fs = std::filesystem;
    fs::path src = fs::path(VELA_TEST_DATA).parent_path().parent_path() / "src";
    int calls = 0;
    for (const auto &entry : fs::recursive_directory_iterator(src)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".y") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string &format : formats_in(text.str())) {
            calls++;
            EXPECT_TRUE(message_is_listed(format.c_str()))
                << entry.path().filename().string() << ": \"" << format
                << "\" has no row in model/messages.cpp";
        }
    }
    EXPECT_GT(calls, 0);
}

TEST(Messages, KindsOfWhatScriptsMeet) {
    const struct {
        const char *format;
        message_kind kind;
    } cases[] = {
        {"%s: %.*s<=%s", message_kind::failure},
        {"Can't read file \"%s\"", message_kind::failure},
        {"%ld line breaks in fields became spaces", message_kind::notice},
        {"Undo history is full: oldest steps dropped", message_kind::notice},
        {"File \"%s\" written.", message_kind::progress},
        {"a message nobody listed", message_kind::failure},
    };
    for (const auto &c : cases)
        EXPECT_EQ(message_kind_of(c.format), c.kind) << c.format;
}

} // namespace
