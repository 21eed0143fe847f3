// Decodes fuzzer bytes into one host call: the number of outputs asked for
// and 0 to 8 argument arrays of any class, size and value (NaN, infinities,
// struct arrays, missing or misnamed fields, nested cells), built in the
// in-process test host. The format is read front to back and never fails:
// bytes that run out read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "testhost.h"

struct HostCall {
    int nlhs = 0;
    std::vector<const mxArray*> args;
};

HostCall decodeHostCall(const std::uint8_t* data, std::size_t size, testhost::Workspace& ws);

// Checks what must hold after any call, whatever its arguments: nothing
// written past the output room, a failed call carries a message naming
// something, and no host operation failed on an argument the gateway had
// not checked. Aborts (a finding for the fuzzer) otherwise.
void checkHostCall(const testhost::CallResult& result);
