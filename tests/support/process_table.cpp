/*
 * Reads Linux's /proc to list a process's children, find processes by the start of their command
 * line, and map a process's open descriptors to their targets.
 */
#include "tests/support/process_table.h"

#include <filesystem>
#include <fstream>

namespace {

std::string proc_file(pid_t pid, const std::string& name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

}  // namespace

std::vector<pid_t> children_of(pid_t pid)
{
    // Only the children recorded under the task whose id is pid are read; an unreadable file gives
    // an empty list.
    std::ifstream list(proc_file(pid, "task/" + std::to_string(pid) + "/children"));
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;) {
        children.push_back(child);
    }
    return children;
}

std::vector<pid_t> processes_started_as(const std::string& command_start)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes; entries such as self are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream command_line(entry.path() / "cmdline");
        std::string command;
        // cmdline separates arguments with NUL bytes, so this reads only the first one, and an
        // empty cmdline gives an empty string.
        std::getline(command_line, command, '\0');
        // rfind from position 0 tests for a prefix: "/opt/app" matches "/opt/app/bin/x".
        if (command.rfind(command_start, 0) == 0) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

std::map<int, std::string> open_descriptors(pid_t pid)
{
    std::map<int, std::string> descriptors;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(proc_file(pid, "fd"), error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        // A descriptor whose link cannot be read, say one closed after listing, sets error and is
        // left out.
        if (!error) {
            descriptors[std::stoi(entry.path().filename().string())] = target.string();
        }
    }
    return descriptors;
}
