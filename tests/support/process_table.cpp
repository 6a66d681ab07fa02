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
    std::ifstream list(proc_file(pid, "task/" + std::to_string(pid) + "/children"));
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;) {
        children.push_back(child);
    }
    return children;
}

std::map<int, std::string> open_descriptors(pid_t pid)
{
    std::map<int, std::string> descriptors;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(proc_file(pid, "fd"), error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error) {
            descriptors[std::stoi(entry.path().filename().string())] = target.string();
        }
    }
    return descriptors;
}
