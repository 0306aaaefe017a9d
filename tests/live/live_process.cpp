/*
 * Forks a child whose stdout and stderr go to one file, then polls for its end and reads that file
 * back as text. The process id stays valid until the child is reaped, which happens once, in Wait
 * or else in the destructor.
 */
#include "tests/live/live_process.h"

#include "tests/render/render_test_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace livetest {

LiveProcess::LiveProcess(const std::vector<std::string>& arguments, const std::string& folder)
    : outputPath(folder + "/qv-render-output.txt") {
    // Built before the fork, so the child allocates nothing; the pointers borrow from `arguments`,
    // and execv needs the closing null.
    std::vector<char*> argv = {const_cast<char*>(rendertest::kQvRender)};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0) {
        throw std::runtime_error("cannot make " + outputPath);
    }
    process = fork();
    if (process == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        close(output);
        // The output file is already open, so a relative `folder` still resolved from the parent's
        // directory. _exit leaves the parent's copied stdio buffers unflushed.
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        execv(rendertest::kQvRender, argv.data());
        _exit(127);
    }
    close(output);
}

LiveProcess::~LiveProcess() {
    // Once reaped, the id may belong to another process, so it must not be killed again.
    if (!finished && process > 0) {
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
    }
}

void LiveProcess::Signal(int number) const {
    kill(process, number);
}

int LiveProcess::Wait(double seconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    int status = 0;
    // Zero means still running; an exit is noticed before the deadline is tested.
    while (waitpid(process, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            kill(process, SIGKILL);
            waitpid(process, nullptr, 0);
            finished = true;
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    finished = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string LiveProcess::Output() const {
    std::ifstream file(outputPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

long long Count(const std::string& output, const std::string& label) {
    const auto at = output.rfind(" " + label);
    if (at == std::string::npos) {
        return -1;
    }
    // In "live 120 frames shown", `at` is 8 and `start` 4, giving "120"; the last match wins.
    const auto start = output.find_last_of(' ', at - 1);
    return std::atoll(output.substr(start + 1, at - start - 1).c_str());
}

} // namespace livetest
