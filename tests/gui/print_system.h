// A CUPS server of the test's own: configuration, spool, logs and socket in a
// private folder, so the system's print service is neither used nor changed.
// Its queues write each job's PDF to a file of the test (FileDevice), through
// the filters of the generic PDF printer that Debian's cups-filters ships.
#pragma once
#include <string>
#include <vector>

#include "tests/gui/desktop.h"

namespace gui {

class PrivateCups {
public:
    PrivateCups() = default;
    ~PrivateCups() { Stop(); }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // What the server needs that is not installed, blank-separated.
    static std::string MissingTools();
    // Starts cupsd and points CUPS_SERVER at its socket, for this process and
    // the programs it starts from then on.
    bool Start(std::string* why);
    // Stops the server, forgets CUPS_SERVER and removes the folder.
    void Stop();

    // A queue that writes the PDF of each job to `file`, with lpadmin's `options`
    // (for example "-u", "allow:someone-else" for a queue that refuses the user's jobs).
    bool AddPdfQueue(const std::string& name, const std::string& file, const std::vector<std::string>& options,
                     std::string* why);
    bool SetDefault(const std::string& name);
    // The names of the jobs the server has finished, oldest first (from its page log).
    std::vector<std::string> FinishedJobs() const;
    // A folder of the server's, where its queues may write.
    std::string OutputFolder() const { return folder_ + "/out"; }
    std::string ErrorLog() const;

private:
    std::string folder_;
    Process daemon_;
};

}  // namespace gui
