// The lines of the floods, shared by the flood host and the receive benchmark.
//   plain       79 printable characters
//   light       a bold and a reverse word, then 50 characters
//   heavy       79 characters: two bold runs of 15 cells and one reverse run of 15
//   attributes  bold and reverse fields, and a counter in the top row through a saved cursor
//   region      plain lines inside the scroll region 5 to 20
#pragma once
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

// `n` as seven digits, padded with dots to `width` characters.
inline std::string Counter(long n, size_t width) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07ld", n % 10000000);
    std::string text = digits;
    text.resize(width, '.');
    return text;
}

// 79 printable characters.
inline std::string PlainLine(long n) {
    return "line " + Counter(n, 12) + " the quick brown fox jumps over the lazy dog 0123456789 ABCDEF\r\n";
}

// One bold and one reverse word, then 50 characters.
inline std::string LightLine(long n) {
    return "\x1b[1m BOLD \x1b[0m plain \x1b[7m REV \x1b[m" + Counter(n, 10) + " the quick brown fox jumps over the lazy\r\n";
}

// 79 characters: two bold runs of 15 cells and one reverse run of 15 cells.
inline std::string HeavyLine(long n) {
    return Counter(n, 9) + "\x1b[1mBOLD RUN NUMBER\x1b[0m plain. \x1b[7mREVERSE RUN ONE\x1b[0m plain. "
                           "\x1b[1mSECOND BOLD RUN\x1b[0m the end.\r\n";
}

// Bold and reverse fields and a counter in the top row through a saved cursor.
inline std::string AttributeLine(long n) {
    char text[192];
    std::snprintf(text, sizeof text,
                  "\x1b[1mline %07ld\x1b[0m: normal text \x1b[7m reverse field \x1b[0m more \x1b[1mbold\x1b[0m "
                  "text\x1b" "7\x1b[1;70H\x1b[7m%07ld\x1b[0m\x1b" "8\r\n",
                  n, n);
    return text;
}

struct FloodKind {
    const char* name;
    const char* prefix;  // sent once before the lines
    std::string (*line)(long n);
};
inline constexpr FloodKind floodKinds[] = {
    {"plain", "", PlainLine},
    {"light", "", LightLine},
    {"heavy", "", HeavyLine},
    {"attributes", "", AttributeLine},
    {"region", "\x1b[5;20r", PlainLine},
};

// The kind of that name in `kinds`, or null.
inline const FloodKind* FindFloodKind(const char* name, std::span<const FloodKind> kinds = floodKinds) {
    for (const FloodKind& k : kinds)
        if (!std::strcmp(k.name, name)) return &k;
    return nullptr;
}
