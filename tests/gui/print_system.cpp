/*
 * Runs a throwaway cupsd out of a temporary folder and manages it through the lpadmin and lpstat
 * command-line tools. Start creates the folder, writes both configuration files, launches the
 * daemon and sets CUPS_SERVER; queues and the default can only be set up after that, because
 * lpadmin finds the private server through that variable. The server's paths all derive from
 * folder_, which also tells Stop whether there is anything to remove. Finished jobs are read back
 * from the page log, in the format the written configuration sets.
 */
#include "tests/gui/print_system.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/program_state.h"

namespace gui {

namespace {

constexpr const char* PdfPrinterModel = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
// In ms: the limit for one tool run, and also for the whole wait for the server in Start.
constexpr int ToolTimeout = 30000;

// The CUPS programs live in /usr/sbin, which a user's PATH may lack.
std::string CupsTool(const std::string& name) {
    // PATH wins over /usr/sbin; an empty result means no executable was found, which MissingTools
    // relies on.
    if (OnPath(name)) return name;
    const std::string sbin = "/usr/sbin/" + name;
    return access(sbin.c_str(), X_OK) == 0 ? sbin : "";
}

// Filters run as "lp" under a server started by root, as the invoking user otherwise.
struct RunAs {
    std::string user;
    std::string group;
};
// An id without an entry in the user or group database yields an empty name.
RunAs FilterUser() {
    if (geteuid() == 0) return {"lp", "lp"};
    const passwd* user = getpwuid(geteuid());
    const group* primary = getgrgid(getegid());
    return {user ? user->pw_name : "", primary ? primary->gr_name : ""};
}

std::string Conf(const std::string& folder) { return folder + "/conf"; }
std::string Socket(const std::string& folder) { return folder + "/cups.sock"; }

// Paths of the server's own, the file device allowed, and a page log that names each job.
std::string FilesConf(const std::string& folder, const RunAs& runAs) {
    std::ostringstream conf;
    conf << "ServerRoot " << Conf(folder) << "\n"
         << "RequestRoot " << folder << "/spool\n"
         << "TempDir " << folder << "/spool/tmp\n"
         << "CacheDir " << folder << "/cache\n"
         << "StateDir " << folder << "/state\n"
         << "AccessLog " << folder << "/log/access_log\n"
         << "ErrorLog " << folder << "/log/error_log\n"
         << "PageLog " << folder << "/log/page_log\n"
         << "FileDevice Yes\n"
         << "User " << runAs.user << "\n"
         << "Group " << runAs.group << "\n"
         << "SystemGroup " << (geteuid() == 0 ? "root" : runAs.group) << "\n";
    return conf.str();
}

// Only the private socket; every operation open to every local user, job names readable.
std::string DaemonConf(const std::string& folder) {
    // FinishedJobs depends on this PageLogFormat: the job number, one blank, then the name.
    return "Listen " + Socket(folder) + "\n" +
           "LogLevel info\n"
           "PageLogFormat %j %{job-name}\n"
           "Browsing No\n"
           "WebInterface No\n"
           "DefaultAuthType None\n"
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n"
           "  JobPrivateAccess all\n  JobPrivateValues none\n"
           "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
           "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
           "</Policy>\n";
}

// Sets *why only on failure, and needs argv to hold at least the program.
bool Run(const std::vector<std::string>& argv, std::string* why) {
    const ToolResult result = RunTool(argv, ToolTimeout);
    if (result.exitCode == 0) return true;
    *why = argv[0] + " failed (exit " + std::to_string(result.exitCode) + "): " + result.out;
    return false;
}

}  // namespace

std::string PrivateCups::MissingTools() {
    std::string missing;
    for (const char* tool : {"cupsd", "lpadmin", "lpstat", "pdftotext"})
        if (CupsTool(tool).empty()) missing += std::string(missing.empty() ? "" : " ") + tool;
    if (access(PdfPrinterModel, R_OK) != 0) missing += std::string(missing.empty() ? "" : " ") + PdfPrinterModel;
    return missing;
}

bool PrivateCups::Start(std::string* why) {
    char pattern[] = "/tmp/orvandale-cups-XXXXXX";
    if (!mkdtemp(pattern)) {
        *why = "cannot make a folder for the server";
        return false;
    }
    // Set before any later step can fail, so that Stop also cleans up after a failed Start.
    folder_ = pattern;
    // The filters run as another user under root: they must reach the spool and the output.
    chmod(folder_.c_str(), 0755);
    for (const char* sub : {"/conf", "/spool", "/spool/tmp", "/cache", "/state", "/log", "/out"})
        std::filesystem::create_directories(folder_ + sub);
    // An explicit chmod, since the umask limits the mode of newly created folders.
    chmod(OutputFolder().c_str(), 0777);
    const RunAs runAs = FilterUser();
    WriteFile(Conf(folder_) + "/cups-files.conf", FilesConf(folder_, runAs));
    WriteFile(Conf(folder_) + "/cupsd.conf", DaemonConf(folder_));

    // With -f cupsd stays in the foreground, so daemon_ remains the server itself for Wait and
    // Kill.
    if (!daemon_.Start({CupsTool("cupsd"), "-f", "-c", Conf(folder_) + "/cupsd.conf", "-s",
                        Conf(folder_) + "/cups-files.conf"})) {
        *why = "cannot start cupsd";
        return false;
    }
    // Must precede the polling below, whose lpstat inherits it.
    setenv("CUPS_SERVER", Socket(folder_).c_str(), 1);
    const bool running = WaitFor(
        [this] {
            // An exited daemon ends the polling at once; the second Wait(0) then tells that case
            // from a server that answered. "is not running" does not contain "is running", so it
            // does not match.
            return daemon_.Wait(0) ||
                   RunTool({CupsTool("lpstat"), "-r"}, ToolTimeout).out.find("is running") != std::string::npos;
        },
        ToolTimeout, 100) && !daemon_.Wait(0);
    if (!running) *why = "cupsd did not start; its log: " + ReadFile(ErrorLog());
    return running;
}

void PrivateCups::Stop() {
    daemon_.Kill();
    if (folder_.empty()) return;
    unsetenv("CUPS_SERVER");
    // With an error code remove_all reports failure without throwing, which matters as the
    // destructor calls Stop.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
}

bool PrivateCups::AddPdfQueue(const std::string& name, const std::string& file,
                              const std::vector<std::string>& options, std::string* why) {
    std::vector<std::string> argv{CupsTool("lpadmin"), "-p", name, "-E", "-v", "file://" + file, "-P", PdfPrinterModel};
    argv.insert(argv.end(), options.begin(), options.end());
    return Run(argv, why);
}

bool PrivateCups::SetDefault(const std::string& name) {
    std::string why;
    return Run({CupsTool("lpadmin"), "-d", name}, &why);
}

std::vector<std::string> PrivateCups::FinishedJobs() const {
    std::vector<std::string> jobs;
    std::istringstream log(ReadFile(folder_ + "/log/page_log"));
    // Splits at the first blank only, so "7 Orvand print capture" gives "Orvand print capture"; a
    // line without a blank is skipped.
    for (std::string line; std::getline(log, line);)
        if (const size_t blank = line.find(' '); blank != std::string::npos) jobs.push_back(line.substr(blank + 1));
    return jobs;
}

std::string PrivateCups::ErrorLog() const { return folder_ + "/log/error_log"; }

}  // namespace gui
