// Fuzz target: any host call of framepick2 (argument conversion and checks, then
// the search when the call is well formed).
#include "host_arguments.h"
#include "unit_selection_gateway.h"

namespace {

void gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    unitSelectionGateway(UnitSelectionVariant::framepick2, nlhs, plhs, nrhs, prhs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    testhost::Workspace ws;
    const HostCall call = decodeHostCall(data, size, ws);
    checkHostCall(testhost::call(gateway, call.nlhs, call.args));
    return 0;
}
