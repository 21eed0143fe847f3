#include "loader/program_module.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

#ifndef PROGRAM_MODULE_DIR
#error "PROGRAM_MODULE_DIR names the module folder relative to the programs' folder"
#endif

namespace {

// The folder of the running program, from the kernel's link to it: right
// whatever the working directory and however the program was called.
std::string programDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    std::string text(path, static_cast<size_t>(length));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

} // namespace

std::string programModulePath(const char* module)
{
    return programDirectory() + "/" PROGRAM_MODULE_DIR "/" + module + ".so";
}

void* loadProgramModule(const char* module, const char* entry, std::string& error)
{
    const std::string path = programModulePath(module);
    // Every symbol bound now: a module that does not fit its libraries fails
    // here with the loader's reason, not in the middle of a run.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        // The loader's reason names the path.
        error = std::string("cannot load the program's module: ") +
                (reason ? reason : path + ": unknown reason");
        return nullptr;
    }
    void* address = ::dlsym(handle, entry);
    if (!address) {
        error = "the module " + path + " has no entry " + entry;
        ::dlclose(handle);
        return nullptr;
    }
    return address;
}
