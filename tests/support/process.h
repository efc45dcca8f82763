// Child processes for tests: a real server started on loopback, ended at the end.
#pragma once
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Starts the program with these arguments (argv[0] first); false when it cannot.
    bool Start(const std::vector<std::string>& argv);
    void Stop();

private:
    int pid_ = -1;
};

// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForListener(unsigned short port, int timeoutMs);
bool FileIsExecutable(const std::string& path);
