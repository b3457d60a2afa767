/*
 * Hands the Linux platform object to runProgram, whose result becomes the exit code.
 */
#include "app/Startup.h"

int main(int argc, char** argv) {
    OndrixService::LinuxStartupPlatform platform;
    return OndrixService::runProgram(argc, argv, platform);
}
