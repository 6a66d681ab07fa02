#include "tests/scene/without_seccomp_filters.h"

#include <seccomp.h>
#include <sys/prctl.h>

#include <cerrno>

bool act_as_a_system_without_seccomp_filters()
{
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) {
        return false;
    }
    const scmp_arg_cmp set_seccomp = {0, SCMP_CMP_EQ, PR_SET_SECCOMP, 0};
    const bool installed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0) == 0 &&
                           seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1, &set_seccomp) == 0 &&
                           seccomp_load(filter) == 0;
    seccomp_release(filter);
    // libseccomp keeps what it found out about the kernel while loading
    // this filter: it must look again, as a process started from here would.
    seccomp_reset(nullptr, 0);
    return installed;
}
