#include "tests/support/process_table.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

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

bool has_ended(pid_t pid)
{
    std::ifstream stat(proc_file(pid, "stat"));
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The state follows the name, which is in parentheses and may hold any.
    const std::size_t name_end = line.rfind(')');
    return name_end == std::string::npos || line.compare(name_end + 2, 1, "Z") == 0;
}

std::string process_name(pid_t pid)
{
    std::ifstream comm(proc_file(pid, "comm"));
    std::string name;
    std::getline(comm, name);
    return name;
}

std::vector<std::string> mapped_files(pid_t pid)
{
    std::ifstream maps(proc_file(pid, "maps"));
    std::vector<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        // address, permissions, offset, device, inode, then the path if any
        std::istringstream fields(line);
        std::string skipped, path;
        for (int i = 0; i < 5; ++i) {
            fields >> skipped;
        }
        std::getline(fields >> std::ws, path);
        if (!path.empty() && path.front() == '/') {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

std::vector<std::string> open_files(pid_t pid)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(proc_file(pid, "fd"), error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error) {
            files.push_back(target.string());
        }
    }
    return files;
}
