/*
 * Passes the arguments after the program name to the listing and turns an escaping standard
 * exception into exit code 1.
 */
#include "tools/UsbList.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        return OndrixUsbLibrary::runUsbListOverConfiguredBackend(arguments, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "ondrix-usb-list: " << e.what() << "\n";
        return 1;
    }
}
