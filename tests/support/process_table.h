// What the kernel's process table (/proc) tells of other processes: the
// tests look at the processes the program makes for itself.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// The children of a process, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid);

// The processes whose command line starts with the text: the programs of a
// folder, say, by its path.
std::vector<pid_t> processes_started_as(const std::string& command_start);

// The process's open file descriptors and what each refers to: a path, or
// the kernel's name such as "socket:[1234]" or "pipe:[5678]".
std::map<int, std::string> open_descriptors(pid_t pid);
