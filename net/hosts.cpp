#include "net/hosts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "net/connection.h"
#include "net/transport.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/winsock.h"
#include "resources/ids.h"
#include "shell/app.h"
#include "shell/mainwindow.h"

HostChoice hostChoice;

namespace {

constexpr int HostCount = 10;
constexpr int ArgumentRoom = 99;  // characters that the 100-byte host buffers hold
constexpr uint16_t DefaultPort = 23;

// Leading blanks, an optional sign, digits up to the first other character,
// taken as a 16-bit number (-1 gives 65535).
uint16_t ReadDecimal(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + unsigned(*text - '0');
    return uint16_t(negative ? 0u - value : value);
}

void CopyText(char* to, const char* from, size_t room) {
    std::snprintf(to, room, "%s", from);
}

void HostKey(char (&key)[8], int n) { std::snprintf(key, sizeof key, "host%d", n); }

void ReadHost(int n, char* buffer, int size) {
    char key[8];
    HostKey(key, n);
    GetPrivateProfileString("hosts", key, "", buffer, size, transport.settingsFile);
}

void WriteHost(int n, const char* value) {
    char key[8];
    HostKey(key, n);
    WritePrivateProfileString("hosts", key, value, transport.settingsFile);
}

// The entry at `position` of the combo box's list, or empty when there is none.
void ComboEntry(HWND combo, int position, char (&entry)[100]) {
    entry[0] = '\0';
    LRESULT length = SendMessage(combo, CB_GETLBTEXTLEN, WPARAM(position), 0);
    if (length == CB_ERR || length >= LRESULT(sizeof entry)) return;
    SendMessage(combo, CB_GETLBTEXT, WPARAM(position), reinterpret_cast<LPARAM>(entry));
}

// The port of a host:port argument: 23 when the text is empty, else its decimal number.
uint16_t PortFromText(const char* text) { return *text ? ReadDecimal(text) : DefaultPort; }

void TakeHost(std::string_view host, uint16_t port) {
    std::snprintf(connection.host, sizeof connection.host, "%.*s", int(host.size()), host.data());
    connection.port = port;
}

// "host" or "host:port": the host up to the first colon, the port text all
// after it (empty, at the end of `text`, when there is no colon).
void SplitAtColon(std::string_view text, std::string_view* host, std::string_view* portText) {
    const size_t colon = text.find(':');
    *host = text.substr(0, colon);
    *portText = text.substr(colon == std::string_view::npos ? text.size() : colon + 1);
}

// An IPv6 address literal such as ::1. Only colons ("::" included) is not one:
// such an argument stays the command-line error it has always been.
bool IsIpv6Literal(std::string_view text) {
    if (text.find_first_not_of(':') == std::string_view::npos) return false;
    char work[100];
    std::snprintf(work, sizeof work, "%.*s", int(text.size()), text.data());
    in6_addr address;
    return text.size() < sizeof work && inet_pton(AF_INET6, work, &address) == 1;
}

// "[v6]" or "[v6]:port" at the start of `text`: the host with its brackets (as
// the user wrote it) and the port text after the colon. False when the brackets
// hold no IPv6 literal or something other than a colon follows them.
bool SplitBracketed(std::string_view text, std::string_view* host, std::string_view* portText) {
    const size_t close = text.find(']');
    if (text.empty() || text[0] != '[' || close == std::string_view::npos || !IsIpv6Literal(text.substr(1, close - 1)))
        return false;
    *host = text.substr(0, close + 1);
    *portText = text.substr(close + 1);
    if (portText->empty()) return true;
    if ((*portText)[0] != ':') return false;
    portText->remove_prefix(1);
    return true;
}

int ParseBracketedHost(const char* argument) {
    std::string_view host, portText;
    if (!SplitBracketed(argument, &host, &portText)) return 0;
    TakeHost(host, PortFromText(portText.data()));  // the port text ends the argument
    return 1;
}

// A telnet URL: telnet://[user[:password]@]host[:port][/]. The user part is
// ignored; the host is a name, a dotted address or a bracketed IPv6 literal;
// the port, when there is one, is 1 to 65535 in digits. 0 for anything else.
constexpr std::string_view TelnetScheme = "telnet://";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The scheme compares without regard to case, as URL schemes do.
bool IsTelnetUrl(std::string_view argument) {
    if (argument.size() < TelnetScheme.size()) return false;
    for (size_t i = 0; i < TelnetScheme.size(); ++i)
        if (Lower(argument[i]) != TelnetScheme[i]) return false;
    return true;
}

// What a host name or dotted address in a URL may hold (the unreserved characters).
constexpr const char* NameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";

bool ReadUrlPort(std::string_view text, uint16_t* port) {
    if (text.empty()) return true;  // "host:" keeps the default port
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
        if (value > 0xFFFF) return false;
    }
    if (value == 0) return false;
    *port = uint16_t(value);
    return true;
}

int ParseTelnetUrl(const char* argument) {
    std::string_view rest = std::string_view(argument).substr(TelnetScheme.size());
    const size_t end = rest.find_first_of("/?#");
    if (end != std::string_view::npos && rest.substr(end) != "/") return 0;  // nothing but "/" after the host
    std::string_view authority = rest.substr(0, end);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, portText;
    if (!authority.empty() && authority[0] == '[') {
        if (!SplitBracketed(authority, &host, &portText)) return 0;
    } else {
        SplitAtColon(authority, &host, &portText);
        if (host.empty() || host.find_first_not_of(NameCharacters) != std::string_view::npos) return 0;
    }
    uint16_t port = DefaultPort;
    if (!ReadUrlPort(portText, &port)) return 0;
    TakeHost(host, port);
    return 1;
}

// host:port in one argument: leading colons skipped, the host up to the next
// colon, the port text all that follows it.
int ParseHostAndPort(const char* argument) {
    std::string_view text = argument;
    text.remove_prefix(std::min(text.find_first_not_of(':'), text.size()));
    if (text.empty()) return 0;
    std::string_view host, portText;
    SplitAtColon(text, &host, &portText);
    TakeHost(host, PortFromText(portText.data()));  // the port text ends the argument
    return 1;
}

// One argument: a telnet URL, a bracketed or bare IPv6 literal, or host:port.
int ParseHostArgument(const char* argument) {
    if (IsTelnetUrl(argument)) return ParseTelnetUrl(argument);
    if (argument[0] == '[') return ParseBracketedHost(argument);
    if (IsIpv6Literal(argument)) {
        TakeHost(argument, DefaultPort);
        return 1;
    }
    return ParseHostAndPort(argument);
}

int RunConnectDialog() { return RunModalDialog(app.mainWindow, "connect", CONNECTDLGPROC) == 1 ? 1 : -1; }

HFONT CreateDialogFont() { return CreateFont(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"); }

void EndHostDialog(HWND dialog, int result) {
    EndDialog(dialog, result);
    DeleteObject(hostChoice.dialogFont);
    hostChoice.dialogFont = nullptr;
}

}  // namespace

int ParseCommandLine(int argc, const char* const* argv) {
    const int arguments = argc - 1;
    for (int i = 1; i < argc && i <= 2; ++i)
        if (std::strlen(argv[i]) > ArgumentRoom) return 0;  // would not fit the host buffers
    switch (arguments) {
        case 0: return RunConnectDialog();
        case 1: return ParseHostArgument(argv[1]);
        case 2:
            CopyText(connection.host, argv[1], sizeof connection.host);
            connection.port = ReadDecimal(argv[2]);
            return 1;
        default:
            connection.host[0] = '\0';
            connection.port = 0;
            return 1;
    }
}

BOOL CONNECTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            hostChoice.dialogFont = CreateDialogFont();
            SendDlgItemMessage(dialog, IdHostCombo, WM_SETFONT, reinterpret_cast<WPARAM>(hostChoice.dialogFont), FALSE);
            SetDlgItemText(dialog, IdPortEdit, "23");
            FillHostList(GetDlgItem(dialog, IdHostCombo), true);
            SetFocus(GetDlgItem(dialog, IdHostCombo));
            return FALSE;  // the focus is set
        case WM_COMMAND:
            if (LOWORD(wParam) == IdOk) {
                char port[20];
                GetDlgItemText(dialog, IdHostCombo, connection.host, 80);
                GetDlgItemText(dialog, IdPortEdit, port, sizeof port);
                connection.port = ReadDecimal(port);
                SaveHostList(GetDlgItem(dialog, IdHostCombo));
                EndHostDialog(dialog, 1);
            } else if (LOWORD(wParam) == IdCancel) {
                EndHostDialog(dialog, 0);
            }
            return TRUE;  // every other command, Escape's IDCANCEL included, is ignored
        default: return FALSE;
    }
}

BOOL HOSTSELECTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            hostChoice.dialogFont = CreateDialogFont();
            SendDlgItemMessage(dialog, IdHostList, WM_SETFONT, reinterpret_cast<WPARAM>(hostChoice.dialogFont), FALSE);
            FillHostList(GetDlgItem(dialog, IdHostList), false);
            SetFocus(GetDlgItem(dialog, IdHostList));
            RECT frame;
            GetWindowRect(dialog, &frame);
            SetCursorPos(frame.left + 10, frame.top + 10);
            SetCapture(dialog);
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IdOk) {
                LRESULT chosen = SendDlgItemMessage(dialog, IdHostList, LB_GETCURSEL, 0, 0);
                LRESULT length = SendDlgItemMessage(dialog, IdHostList, LB_GETTEXTLEN, WPARAM(chosen), 0);
                if (chosen != LB_ERR && length != LB_ERR && length < LRESULT(sizeof hostChoice.selection))
                    SendDlgItemMessage(dialog, IdHostList, LB_GETTEXT, WPARAM(chosen),
                                       reinterpret_cast<LPARAM>(hostChoice.selection));
                EndHostDialog(dialog, 1);
                ReleaseCapture();
            } else if (LOWORD(wParam) == IdCancel) {
                EndHostDialog(dialog, 0);
                ReleaseCapture();
            }
            return TRUE;
        default: return FALSE;
    }
}

void FillHostList(HWND control, bool isComboBox) {
    SendMessage(control, isComboBox ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (int n = 1; n <= HostCount; ++n) {
        char value[100];
        ReadHost(n, value, sizeof value);
        if (value[0]) SendMessage(control, isComboBox ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(value));
        if (n == 1) SetWindowText(control, value);
    }
}

void SaveHostList(HWND comboBox) {
    char typed[100];
    GetWindowText(comboBox, typed, sizeof typed);
    WriteHost(1, typed);
    int position = 0;
    for (int n = 2; n <= HostCount; ++n) {
        char entry[100];
        ComboEntry(comboBox, position, entry);
        if (std::strcmp(entry, typed) == 0) ComboEntry(comboBox, ++position, entry);
        WriteHost(n, entry);
        ++position;
    }
}

int PickListedHost(char* buffer) {
    if (RunModalDialog(app.mainWindow, "listhosts", HOSTSELECTDLGPROC) <= 0) return 0;
    CopyText(buffer, hostChoice.selection, sizeof hostChoice.selection);
    return 1;
}

void BuildHostsMenu(HMENU menu) {
    for (int n = 1; n <= HostCount; ++n) {
        char value[50];
        ReadHost(n, value, sizeof value);
        AppendMenu(menu, MF_STRING, uintptr_t(CmdConnectToFirst - 1 + n), value);
    }
}

void LaunchInstance(const char* host) {
    // The program's own path is quoted so that blanks in it survive the split.
    char path[1024];
    GetModuleFileName(app.appInstance, path, sizeof path);
    char commandLine[1024 + 104];
    if (host && *host)
        std::snprintf(commandLine, sizeof commandLine, "\"%s\" %s", path, host);
    else
        std::snprintf(commandLine, sizeof commandLine, "\"%s\"", path);
    WinExec(commandLine, SW_SHOWNORMAL);
}

void LaunchRememberedHost(int n) {
    char value[100];
    ReadHost(n, value, sizeof value);
    LaunchInstance(value);
}
