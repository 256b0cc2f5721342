// The main of the test programs run under wine: they end as qx_host.exe does (host/windows/ProcessExit.h),
// so that the wine server does not kill a program whose tests have all run.

#include "host/windows/ProcessExit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    host::ProcessExit::Now(RUN_ALL_TESTS());
}
