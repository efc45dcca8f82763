// The private profile store: "[Section]" lines followed by "key=value" lines.
// Every read opens, reads and closes the file; nothing is held open. Writes are
// collected while the program handles one message and written together when
// that turn of the message loop ends (or the process exits): one read, edit and
// replacement of the whole file under a lock (flock on a lock file beside it),
// through a temporary file that is flushed to disk and renamed over the old
// one. So a command that writes ten keys is one replacement, a kill leaves the
// old or the new whole file, another instance never sees or leaves half a
// file, and every line the writes do not change stays byte for byte as it was.
// Reads see the pending writes. A file that is a symbolic link is read through
// it, and a write replaces the link's target, in the target's folder.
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

#include "platform/core/profile.h"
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

// The file a name stands for: the end of its chain of symbolic links (a
// relative link is taken from the link's folder), or the name itself when it
// is not a link or does not exist. False for a loop or a chain too long.
bool FollowLinks(const std::string& path, std::string& target) {
    constexpr int MaxLinks = 40;  // as the kernel allows
    target = path;
    for (int hop = 0; hop <= MaxLinks; ++hop) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char link[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), link, sizeof link);
        if (n <= 0 || size_t(n) >= sizeof link) return false;
        const std::string next(link, size_t(n));
        target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
    }
    return false;
}

// The temporary file of a save has one name, and only the holder of the lock
// makes it: one that exists when the lock is taken was left by a save that was
// cut off (a kill between its naming and its rename) and is removed.
std::string TemporaryName(const std::string& path) { return path + ".saving"; }

// An unnamed file in the folder (O_TMPFILE): a save killed while it writes and
// flushes leaves nothing behind. `named` when the file system cannot make one
// and the temporary was made under its name instead.
int OpenTemporary(const std::string& path, bool& named) {
    named = false;
    const int fd = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    named = true;
    return open(TemporaryName(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

bool NameTemporary(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, TemporaryName(path).c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Replacements made since the reset, counted for tests.
int replacementCount = 0;

// Writes `content` to a temporary file in the folder of `path`, flushes it,
// names it and renames it over `path`; the caller holds the lock. The file
// keeps the mode of the one it replaces (0600 for a new one).
bool ReplaceFile(const std::string& path, std::string_view content) {
    const std::string temp = TemporaryName(path);
    unlink(temp.c_str());  // a stale one: see TemporaryName
    bool named = false;
    const int fd = OpenTemporary(path, named);
    if (fd < 0) return false;
    struct stat info;
    fchmod(fd, stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0600);
    bool ok = WriteAll(fd, content) && fsync(fd) == 0;
    ok = ok && (named || NameTemporary(fd, path));
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    ++replacementCount;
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

// ---- The writes of one turn ----

// One write as the program made it; a missing key or value is a null pointer.
struct PendingWrite {
    std::string section;
    std::optional<std::string> key, value;
};

// The writes to one file not yet written, in the order they were made.
struct PendingFile {
    std::string path;            // resolved when written: the store's folder may move (tests)
    bool inStoreFolder = false;  // the folder is made when the writes are saved
    std::vector<PendingWrite> writes;
};

struct PendingWrites {
    std::vector<PendingFile> files;
    bool flushAtExit = false;  // the exit handler is registered
};
PendingWrites pendingWrites;

const char* OrNull(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

PendingFile* PendingFor(const std::string& path) {
    for (PendingFile& file : pendingWrites.files)
        if (file.path == path) return &file;
    return nullptr;
}

// Applies the pending writes for `path` to its text; false when there are none.
bool ApplyPending(const std::string& path, std::string& content) {
    const PendingFile* file = PendingFor(path);
    if (!file) return false;
    for (const PendingWrite& w : file->writes) EditProfile(content, w.section.c_str(), OrNull(w.key), OrNull(w.value));
    return true;
}

// One read, edit and replacement under the lock, so another instance's writes
// to other keys since this one read the file are kept. A file that cannot be
// read, locked or replaced is left as it was.
bool SaveWrites(const PendingFile& file) {
    if (file.inStoreFolder && !MakeFolders(FolderOf(file.path))) return false;
    std::string target;
    if (!FollowLinks(file.path, target)) return false;
    WriteLock lock(target);
    if (lock.fd < 0) return false;
    std::string content;
    if (ReadWholeFile(target, content) == ReadResult::Failed) return false;
    bool changed = false;
    for (const PendingWrite& w : file.writes)
        changed = EditProfile(content, w.section.c_str(), OrNull(w.key), OrNull(w.value)) || changed;
    return !changed || ReplaceFile(target, content);
}

}  // namespace

void core::FlushProfileWrites() {
    if (pendingWrites.files.empty()) return;
    std::vector<PendingFile> files;
    files.swap(pendingWrites.files);
    for (const PendingFile& file : files) SaveWrites(file);
}

void core::ResetProfileStore() {
    pendingWrites.files.clear();
    replacementCount = 0;
}

int core::ProfileReplacementCount() { return replacementCount; }

int GetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* buffer, int size,
                            const char* file) {
    if (!buffer || size <= 0) return 0;
    std::string content;
    if (file && *file) {
        const std::string path = ProfilePath(file);
        ReadWholeFile(path, content);
        ApplyPending(path, content);
    }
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
    const std::string path = ProfilePath(file);
    std::string content;
    const bool read = ReadWholeFile(path, content) == ReadResult::Read;
    if (!ApplyPending(path, content) && !read) return defaultValue;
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

// The write waits for the end of the turn (see the top of the file); all null
// but the file writes that file's pending writes now and tells whether that
// worked. A write that is collected reports success.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!file || !*file) return FALSE;
    const std::string path = ProfilePath(file);
    if (!section) {
        if (key || value) return FALSE;
        auto& files = pendingWrites.files;
        const auto found =
            std::find_if(files.begin(), files.end(), [&](const PendingFile& f) { return f.path == path; });
        if (found == files.end()) return TRUE;
        const PendingFile taken = std::move(*found);
        files.erase(found);
        return SaveWrites(taken);
    }
    PendingFile* pending = PendingFor(path);
    if (!pending) {
        pending = &pendingWrites.files.emplace_back();
        pending->path = path;
        pending->inStoreFolder = !std::strchr(file, '/');
    }
    PendingWrite& write = pending->writes.emplace_back();
    write.section = section;
    if (key) write.key = key;
    if (value) write.value = value;
    if (!pendingWrites.flushAtExit) {  // a process that ends before its turn does still saves
        pendingWrites.flushAtExit = true;
        std::atexit(core::FlushProfileWrites);
    }
    return TRUE;
}
