// The private profile store: "[Section]" lines followed by "key=value" lines.
// Every call opens, reads and closes the file; nothing is held open. A write
// reads, edits and replaces the whole file under a lock (flock on a lock file
// beside it), through a temporary file that is flushed to disk and renamed
// over the old one, so another instance never sees or leaves half a file and
// every line the write does not change stays byte for byte as it was.
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"

namespace {

constexpr const char* StoreFolderName = "orvandale";

// ---- Where the file lives ----

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user && user->pw_dir ? user->pw_dir : ".";
    }
    return std::string(home) + "/.config";
}

std::string StoreFolder() { return ConfigHome() + "/" + StoreFolderName; }

// A name without a directory lives in the store's folder; any other is used as given.
std::string ProfilePath(const char* file) {
    if (std::strchr(file, '/')) return file;
    return StoreFolder() + "/" + file;
}

bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ---- File access ----

enum class ReadResult : uint8_t { Read, Missing, Failed };

// A file that exists but cannot be read whole is Failed, so a write never
// replaces it with what little was read.
ReadResult ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat info;
    ReadResult result = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ReadResult::Read : ReadResult::Failed;
    char chunk[8192];
    while (result == ReadResult::Read) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = ReadResult::Failed;
        if (n <= 0) break;
        content.append(chunk, size_t(n));
    }
    close(fd);
    if (result != ReadResult::Read) content.clear();
    return result;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

// Writes `content` to a temporary file in the same folder, flushes it and
// renames it over `path`.
bool ReplaceFile(const std::string& path, std::string_view content) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    fchmod(fd, stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0600);
    bool ok = WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

// Holds the writers' lock on "<file>.lock" while alive.
struct WriteLock {
    int fd = -1;
    explicit WriteLock(const std::string& path) {
        fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (fd >= 0 && flock(fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            close(fd);
            fd = -1;
        }
    }
    ~WriteLock() {
        if (fd >= 0) close(fd);  // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
};

// ---- Parsing ----

enum class LineKind : uint8_t { Other, Section, Key };

// One line of the file: [begin, end) is its text without the line end,
// `next` is where the following line begins.
struct ProfileLine {
    size_t begin = 0, end = 0, next = 0;
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key, blanks trimmed
    std::string_view value;  // key's value, blanks trimmed
};

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() && strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

ProfileLine ClassifyLine(std::string_view content, size_t begin, size_t end, size_t next) {
    ProfileLine line;
    line.begin = begin;
    line.end = end;
    line.next = next;
    const std::string_view text = Trim(content.substr(begin, end - begin));
    if (text.empty() || text.front() == ';') return line;
    if (text.front() == '[') {
        const size_t close = text.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = Trim(text.substr(1, close - 1));
        }
        return line;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return line;
    line.name = Trim(text.substr(0, equals));
    line.value = Trim(text.substr(equals + 1));
    line.kind = line.name.empty() ? LineKind::Other : LineKind::Key;
    return line;
}

// Lines end at LF; a CR before it (or at the end of the file) is part of the line end.
std::vector<ProfileLine> SplitLines(std::string_view content) {
    std::vector<ProfileLine> lines;
    for (size_t begin = 0; begin < content.size();) {
        const size_t lf = content.find('\n', begin);
        const size_t next = lf == std::string_view::npos ? content.size() : lf + 1;
        size_t end = lf == std::string_view::npos ? content.size() : lf;
        if (end > begin && content[end - 1] == '\r') --end;
        lines.push_back(ClassifyLine(content, begin, end, next));
        begin = next;
    }
    return lines;
}

// Lines [header + 1, end) belong to the first section of that name.
struct SectionSpan {
    size_t header = 0, end = 0;
};

std::optional<SectionSpan> FindSection(const std::vector<ProfileLine>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Section || !SameName(lines[i].name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<ProfileLine>& lines, SectionSpan span, std::string_view key) {
    for (size_t i = span.header + 1; i < span.end; ++i)
        if (lines[i].kind == LineKind::Key && SameName(lines[i].name, key)) return i;
    return std::nullopt;
}

std::optional<std::string_view> LookUp(std::string_view content, const char* section, const char* key) {
    const std::vector<ProfileLine> lines = SplitLines(content);
    const auto span = FindSection(lines, section);
    if (!span) return std::nullopt;
    const auto line = FindKey(lines, *span, key);
    if (!line) return std::nullopt;
    return lines[*line].value;
}

// Names, each followed by a NUL, and a final NUL; a list that does not fit is
// cut and ends with two NULs, and the count is then size - 2.
int CopyNameList(const std::vector<std::string_view>& names, char* buffer, int size) {
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    size_t at = 0;
    const size_t room = size_t(size) - 2;  // leaves space for the two final NULs
    for (std::string_view name : names) {
        if (at + name.size() > room) {
            std::memcpy(buffer + at, name.data(), room - at);
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::memcpy(buffer + at, name.data(), name.size());
        at += name.size();
        buffer[at++] = 0;
    }
    buffer[at] = 0;
    return int(at);
}

int ListNames(std::string_view content, const char* section, char* buffer, int size) {
    const std::vector<ProfileLine> lines = SplitLines(content);
    std::vector<std::string_view> names;
    if (!section) {
        for (const ProfileLine& line : lines)
            if (line.kind == LineKind::Section) names.push_back(line.name);
    } else if (const auto span = FindSection(lines, section)) {
        for (size_t i = span->header + 1; i < span->end; ++i)
            if (lines[i].kind == LineKind::Key) names.push_back(lines[i].name);
    }
    return CopyNameList(names, buffer, size);
}

// ---- Editing ----

// The text up to the first character that would break the line structure.
std::string_view CutAt(const char* text, const char* stops) { return {text, std::strcspn(text, stops)}; }

std::string_view LineEndOf(std::string_view content) {
    const size_t lf = content.find('\n');
    return lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r' ? "\r\n" : "\n";
}

bool IsBlankLine(std::string_view content, const ProfileLine& line) {
    return Trim(content.substr(line.begin, line.end - line.begin)).empty();
}

// Applies one write to the text of the file; false when nothing changes.
bool EditProfile(std::string& content, const char* sectionText, const char* keyText, const char* valueText) {
    const std::vector<ProfileLine> lines = SplitLines(content);
    const std::string_view section = CutAt(sectionText, "]\r\n");
    const std::string_view eol = LineEndOf(content);
    const auto span = FindSection(lines, section);
    if (!keyText) {  // a null key removes the whole section
        if (!span) return false;
        const size_t from = lines[span->header].begin;
        const size_t to = span->end < lines.size() ? lines[span->end].begin : content.size();
        content.erase(from, to - from);
        return true;
    }
    const std::string_view key = CutAt(keyText, "=\r\n");
    std::string entry;
    if (valueText) entry.append(key).append("=").append(CutAt(valueText, "\r\n"));

    if (span) {
        if (const auto found = FindKey(lines, *span, key)) {
            const ProfileLine& line = lines[*found];
            if (!valueText) {  // a null value removes the key
                content.erase(line.begin, line.next - line.begin);
                return true;
            }
            if (std::string_view(content).substr(line.begin, line.end - line.begin) == entry) return false;
            content.replace(line.begin, line.end - line.begin, entry);
            return true;
        }
        if (!valueText) return false;
        // After the section's last line that is not blank, so blank lines between sections stay.
        size_t last = span->header;
        for (size_t i = span->header + 1; i < span->end; ++i)
            if (!IsBlankLine(content, lines[i])) last = i;
        const ProfileLine& after = lines[last];
        std::string lineEnd(std::string_view(content).substr(after.end, after.next - after.end));
        std::string insert;
        if (lineEnd.find('\n') == std::string::npos) {  // the file's last line had no line end
            insert = lineEnd.empty() ? std::string(eol) : "\n";
            lineEnd = eol;
        }
        insert.append(entry).append(lineEnd);
        content.insert(after.next, insert);
        return true;
    }
    if (!valueText) return false;
    if (!content.empty() && content.back() != '\n') content.append(eol);
    content.append("[").append(section).append("]").append(eol).append(entry).append(eol);
    return true;
}

}  // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* buffer, int size,
                            const char* file) {
    if (!buffer || size <= 0) return 0;
    std::string content;
    if (file && *file) ReadWholeFile(ProfilePath(file), content);
    if (!section || !key) return ListNames(content, section, buffer, size);
    std::optional<std::string_view> value;
    if (!content.empty()) value = LookUp(content, section, key);
    const std::string_view text = value ? *value : std::string_view(defaultText ? defaultText : "");
    const size_t count = std::min(text.size(), size_t(size) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = 0;
    return int(count);
}

// An optional sign, then digits (values are read without their blanks); a
// value without digits is 0.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    if (!section || !key || !file || !*file) return defaultValue;
    std::string content;
    if (ReadWholeFile(ProfilePath(file), content) != ReadResult::Read) return defaultValue;
    const auto value = LookUp(content, section, key);
    if (!value) return defaultValue;
    std::string_view text = *value;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        number = std::min(number * 10 + (c - '0'), (long long)INT_MAX + 1);
    }
    if (negative) number = -number;
    return int(std::clamp(number, (long long)INT_MIN, (long long)INT_MAX));
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!file || !*file) return FALSE;
    if (!section) return !key && !value;  // all null: nothing is cached, so nothing to flush
    const std::string path = ProfilePath(file);
    if (!std::strchr(file, '/') && !MakeFolders(StoreFolder())) return FALSE;
    WriteLock lock(path);
    if (lock.fd < 0) return FALSE;
    std::string content;
    if (ReadWholeFile(path, content) == ReadResult::Failed) return FALSE;
    if (!EditProfile(content, section, key, value)) return TRUE;
    return ReplaceFile(path, content);
}
