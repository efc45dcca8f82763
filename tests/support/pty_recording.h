// Real programs under a pseudo-terminal of 80 by 24 cells: keys typed to them one
// step at a time, each once the program has fallen quiet, and everything they
// write recorded with its length after every step, so that the run can be
// replayed up to any step.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct PtyRun {
    std::vector<std::string> argv;         // argv[0] looked up on the environment's PATH
    std::vector<std::string> environment;  // NAME=value: the program's whole environment
    std::vector<std::string> keys;         // typed in turn
};

struct PtyRecording {
    std::string output;          // everything the program wrote, in order
    std::vector<size_t> quiet;   // length of `output` once quiet: at the start, then after each step
    bool ended = false;          // the program ended by itself after the last step
};

PtyRecording RecordUnderPty(const PtyRun& run);
