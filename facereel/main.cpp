#include "driver.h"

int main(int argc, char** argv)
{
    return runFacereel(argc, argv);
}
