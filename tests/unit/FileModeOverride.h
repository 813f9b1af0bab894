#pragma once

#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root passes over file modes: a folder made 0555 or 0333 stops only a process without that right. This gives
// it up for the calling thread alone (capabilities belong to each thread): called before a process starts any
// other thread, it holds for the whole process; a test thread calling it writes as an ordinary user would.
// Without root it changes nothing and succeeds.
inline bool giveUpPassingOverFileModes()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall (SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
    {
        data[CAP_TO_INDEX (capability)].effective &= ~CAP_TO_MASK (capability);
        data[CAP_TO_INDEX (capability)].permitted &= ~CAP_TO_MASK (capability);
    }
    return ::syscall (SYS_capset, &header, data) == 0;
}
