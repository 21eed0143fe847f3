#include "facereel_module.h"

#include "driver.h"

extern "C" int facereelRunModule(const FacereelOptions* options)
{
    quietenLibraries();
    Console console;
    return runFacereel(*options, console);
}
