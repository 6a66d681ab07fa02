// What the kernel's process table (/proc) tells of other processes: the
// tests look at the processes the program makes for itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The children of a process, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid);

// True once the process has ended: gone, or a zombie waiting for whoever
// inherited it.
bool has_ended(pid_t pid);

// The process's name (what ps shows); empty when it is gone.
std::string process_name(pid_t pid);

// The files mapped into the process's memory, each once.
std::vector<std::string> mapped_files(pid_t pid);

// What the process's open file descriptors refer to: paths, or the kernel's
// names such as "socket:[1234]" and "pipe:[5678]".
std::vector<std::string> open_files(pid_t pid);
