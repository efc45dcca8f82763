// The headless backend's part of sockets and processes: launches are recorded
// for the test to read, never started, unless a test asks for real ones; a
// test can give names addresses of its own.
#include <strings.h>

#include <map>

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

struct Caseless {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
std::map<std::string, std::vector<std::string>, Caseless> testHosts;

bool AnswerTestHost(const std::string& name, std::vector<std::string>* addresses) {
    const auto it = testHosts.find(name);
    if (it == testHosts.end()) return false;
    *addresses = it->second;
    return true;
}

}  // namespace

namespace headless {

void RecordLaunches(bool record) { core::SetLaunchHook(record ? RecordLaunch : nullptr); }

const std::vector<std::vector<std::string>>& Launches() { return launchRecord.launches; }

void SetHostAddresses(const std::string& name, const std::vector<std::string>& addresses) {
    testHosts[name] = addresses;
    core::SetResolverHook(AnswerTestHost);
}

void ResetNet() {
    core::ResetSockets();
    launchRecord = {};
    RecordLaunches(true);
    testHosts.clear();
    core::SetResolverHook(nullptr);
}

}  // namespace headless
