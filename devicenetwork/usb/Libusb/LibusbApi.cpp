/*
 * Fills the backend's function table from the linked libusb and turns libusb codes into text.
 */
#include "usb/Libusb/LibusbApi.h"

namespace OndrixUsbLibrary {

const LibusbApi& systemLibusbApi() {
    // The initialisers are positional and must follow the member order of LibusbApi.
    // submitTransfer and cancelTransfer have the same type, for example, so swapping them would
    // still compile.
    static const LibusbApi api{
        ::libusb_init,
        ::libusb_exit,
        ::libusb_has_capability,
        ::libusb_error_name,
        ::libusb_get_device_list,
        ::libusb_free_device_list,
        ::libusb_get_device_descriptor,
        ::libusb_get_active_config_descriptor,
        ::libusb_free_config_descriptor,
        ::libusb_get_bus_number,
        ::libusb_get_port_numbers,
        ::libusb_get_device_address,
        ::libusb_open,
        ::libusb_close,
        ::libusb_set_auto_detach_kernel_driver,
        ::libusb_claim_interface,
        ::libusb_release_interface,
        ::libusb_alloc_transfer,
        ::libusb_free_transfer,
        ::libusb_submit_transfer,
        ::libusb_cancel_transfer,
        ::libusb_handle_events_timeout_completed,
        ::libusb_interrupt_event_handler,
        ::libusb_hotplug_register_callback,
        ::libusb_hotplug_deregister_callback,
    };
    return api;
}

std::string libusbErrorName(const LibusbApi& api, int code) {
    // A table without errorName, or a null answer from it, falls back to the number: -3 gives
    // "libusb error -3".
    const char* name = api.errorName ? api.errorName(code) : nullptr;
    return name ? std::string(name) : "libusb error " + std::to_string(code);
}

} // namespace OndrixUsbLibrary
