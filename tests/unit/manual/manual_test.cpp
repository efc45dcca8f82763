// The manual page against the program's own tables: its exit codes, the
// sequences its keys send, its menus and the Alt keys of their commands.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "shell/app.h"
#include "telnet/keyboard.h"

namespace {

// The lines of one section (.SH) of the manual page, the heading line excluded.
std::vector<std::string> Section(const std::string& heading) {
    std::ifstream file(ORVANDALE_SOURCE_DIR "/resources/orvandale.1");
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            inside = line == ".SH " + heading;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// A ".B text" line's text, or empty.
std::string Bold(const std::string& line) { return line.rfind(".B ", 0) == 0 ? line.substr(3) : ""; }

// A line that ends a paragraph's text.
bool EndsText(const std::string& line) {
    return line == ".TP" || line == ".PP" || line.rfind(".SS", 0) == 0 || line.rfind(".SH", 0) == 0;
}

// ".TP" entries: the bold tag and the text after it (of a font line such as
// ".I telnet.ini", the words it sets).
struct Entry {
    std::string tag;
    std::string text;
};
std::vector<Entry> TaggedEntries(const std::vector<std::string>& lines) {
    std::vector<Entry> entries;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != ".TP" || Bold(lines[i + 1]).empty()) continue;
        Entry entry{Bold(lines[i + 1]), ""};
        for (size_t j = i + 2; j < lines.size() && !EndsText(lines[j]); ++j) {
            const std::string& line = lines[j];
            const std::string words = line[0] == '.' ? line.substr(line.find(' ') + 1) : line;
            entry.text += (entry.text.empty() ? "" : " ") + words;
        }
        entries.push_back(entry);
    }
    return entries;
}

// A menu item's text as a reader sees it: no mnemonic mark, no accelerator after the tab.
std::string ShownText(const char* text) {
    std::string shown;
    for (const char* c = text; *c && *c != '\t'; ++c)
        if (*c != '&') shown += *c;
    return shown;
}

const MenuTemplate& Menu(const std::string& name) {
    for (const MenuTemplate& menu : orvandaleResources.menus)
        if (name == menu.name) return menu;
    static const MenuTemplate none{"", {}};
    ADD_FAILURE() << "no menu " << name;
    return none;
}

std::vector<std::string> ItemTexts(std::span<const MenuItemTemplate> items) {
    std::vector<std::string> texts;
    for (const MenuItemTemplate& item : items)
        if (item.text) texts.push_back(ShownText(item.text));
    return texts;
}

// The key's sequence as the manual writes it: ESC, then each byte, blank-separated.
std::string SequenceText(const KeySequenceTable& row) {
    std::string text;
    for (uint16_t i = 0; i < row.length; ++i) {
        if (i) text += ' ';
        text += row.sequence[i] == 0x1B ? std::string("ESC") : std::string(1, char(row.sequence[i]));
    }
    return text;
}

std::string KeyName(uint16_t key) {
    static const std::map<uint16_t, std::string> arrows = {
        {VK_UP, "Up"}, {VK_DOWN, "Down"}, {VK_RIGHT, "Right"}, {VK_LEFT, "Left"}};
    if (key >= 0x70 && key <= 0x7B) return "F" + std::to_string(key - 0x70 + 1);
    const auto it = arrows.find(key);
    return it == arrows.end() ? "key " + std::to_string(key) : it->second;
}

TEST(Manual, ExitStatusListsTheProgramsExitCodes) {
    std::vector<std::string> manual, program;
    for (const Entry& entry : TaggedEntries(Section("EXIT STATUS"))) manual.push_back(entry.tag + " " + entry.text);
    for (const ExitCodeMeaning& exit : exitCodes) program.push_back(std::to_string(exit.code) + " " + exit.meaning);
    EXPECT_EQ(manual, program);
}

TEST(Manual, KeyTableListsWhatEachKeySends) {
    std::vector<std::string> manual, program;
    const std::vector<std::string> lines = Section("KEYS");
    bool table = false;
    int row = 0;
    for (const std::string& line : lines) {
        if (line == ".TS" || line == ".TE") {
            table = line == ".TS";
            continue;
        }
        if (table && row++ >= 2) manual.push_back(line);  // after the format line and the heading
    }
    for (size_t i = 0; i < normalKeys.size() && normalKeys[i].key; ++i)
        program.push_back(KeyName(normalKeys[i].key) + "\t" + SequenceText(normalKeys[i]) + "\t" +
                          SequenceText(applicationKeys[i]));
    EXPECT_EQ(manual, program);
}

// Each menu of the menu bar as a subsection with its items in order, then the
// right-button menu with the "Connect to" submenu that is put in front of it.
TEST(Manual, MenusListTheItemsInOrder) {
    std::vector<std::pair<std::string, std::vector<std::string>>> manual, program;
    for (const std::string& line : Section("MENUS")) {
        if (line.rfind(".SS ", 0) == 0) manual.push_back({line.substr(4), {}});
        if (!manual.empty() && !Bold(line).empty()) manual.back().second.push_back(Bold(line));
    }
    for (const MenuItemTemplate& menu : Menu("TELMENU").items) program.push_back({ShownText(menu.text), ItemTexts(menu.popup)});
    std::vector<std::string> popup{"Connect to"};
    for (const std::string& text : ItemTexts(Menu("POPMENU").items[0].popup)) popup.push_back(text);
    program.push_back({"Right-button menu", popup});
    EXPECT_EQ(manual, program);
}

// "(Alt+N)" at an item of the menu bar exactly when the accelerator table gives
// that key the item's command.
TEST(Manual, MenuItemsNameTheirAltKeys) {
    std::map<std::string, std::string> manual, program;
    const std::regex altKey(R"(\(Alt\+([A-Z])\))");
    for (const Entry& entry : TaggedEntries(Section("MENUS"))) {
        std::smatch match;
        if (std::regex_search(entry.text, match, altKey)) manual[entry.tag] = "Alt+" + match[1].str();
    }
    std::map<int, std::string> itemOfCommand;
    for (const MenuItemTemplate& menu : Menu("TELMENU").items)
        for (const MenuItemTemplate& item : menu.popup)
            if (item.text) itemOfCommand[int(item.id)] = ShownText(item.text);
    for (const AccelTemplate& table : orvandaleResources.accelerators)
        for (const AccelEntry& key : table.entries) {
            ASSERT_EQ(key.flags, FVIRTKEY | FALT) << "the manual writes every key as Alt+letter";
            ASSERT_TRUE(itemOfCommand.count(key.command)) << "no menu item for command " << key.command;
            program[itemOfCommand[key.command]] = "Alt+" + std::string(1, char(key.key));
        }
    EXPECT_EQ(manual, program);
}

}  // namespace
