// A system on which no seccomp filter can be installed, as qemu-user is.
#pragma once

// Makes this process act as one under qemu-user: seccomp() fails with
// ENOSYS, and prctl(PR_SET_SECCOMP) with EINVAL; everything else works as
// before. It takes a seccomp filter to do it, so it is for a child process
// of a test. False where that filter cannot be installed, as under
// qemu-user itself, whose own refusal is then the same.
bool act_as_a_system_without_seccomp_filters();
