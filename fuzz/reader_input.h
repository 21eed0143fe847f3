#pragma once
// The file readers take a path: each fuzz input is put in one in-memory file
// (memfd) and handed over as /proc/self/fd/N, so no input touches the disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/file_result.h"

// The path of a file holding exactly data[0..size).
const std::string& fuzzInputPath(const uint8_t* data, size_t size);

// Stops the run (a finding) unless `holds`; `what` says which rule broke.
void require(bool holds, const char* what);

// The rules every reader result keeps: Ok with no message, or a failure
// whose one-line message starts with `kind` followed by the path.
void requireWellFormedResult(const FileResult& result, const char* kind);
