#pragma once

// qv-render --live started as a user starts it, in a folder of the test's, with what it
// prints kept in a file there; and its end awaited with a deadline.

#include <string>
#include <sys/types.h>
#include <vector>

namespace livetest {

class LiveProcess {
  public:
    LiveProcess(const std::vector<std::string>& arguments, const std::string& folder);
    ~LiveProcess(); // ends the process if it still runs
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;

    pid_t Id() const { return process; }
    void Signal(int number) const;
    // The exit status, or -1 when it did not exit normally, or -2 when it was still running
    // after `seconds` (it is then ended).
    int Wait(double seconds);
    // Everything it printed so far.
    std::string Output() const;

  private:
    pid_t process = -1;
    std::string outputPath;
    bool finished = false;
};

// The number before `label` in the summary line ("... 120 frames shown ..."), or -1.
long long Count(const std::string& output, const std::string& label);

} // namespace livetest
