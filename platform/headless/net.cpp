// The headless backend's part of sockets and processes: launches are recorded
// for the test to read, never started, unless a test asks for real ones.
#include "platform/core/process.h"
#include "platform/core/sockets.h"
#include "platform/headless_net.h"

namespace {

struct LaunchRecord {
    std::vector<std::vector<std::string>> launches;
};
LaunchRecord launchRecord;

UINT RecordLaunch(const std::vector<std::string>& arguments) {
    launchRecord.launches.push_back(arguments);
    return 33;
}

// Installed as soon as this backend is part of the program, so a test never
// starts a real program by accident.
struct RecorderInstaller {
    RecorderInstaller() { core::SetLaunchHook(RecordLaunch); }
};
RecorderInstaller recorderInstaller;

}  // namespace

namespace headless {

void RecordLaunches(bool record) { core::SetLaunchHook(record ? RecordLaunch : nullptr); }

const std::vector<std::vector<std::string>>& Launches() { return launchRecord.launches; }

void ResetNet() {
    core::ResetSockets();
    launchRecord = {};
    RecordLaunches(true);
}

}  // namespace headless
