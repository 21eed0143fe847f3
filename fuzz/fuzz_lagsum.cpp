// Fuzz target: any host call of lagsum (argument conversion and checks, then
// the routine when the call is well formed).
#include "host_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    testhost::Workspace ws;
    const HostCall call = decodeHostCall(data, size, ws);
    checkHostCall(testhost::call(mexFunction, call.nlhs, call.args));
    return 0;
}
