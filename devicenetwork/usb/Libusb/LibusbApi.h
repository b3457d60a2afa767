#pragma once
// The libusb-1.0 functions that the backend calls, as one table, so that tests can run the
// backend over a scripted stand-in of the library. Each member has the exact type of the libusb
// function it stands for.

#include <libusb.h>

#include <string>

namespace OndrixUsbLibrary {

struct LibusbApi {
    decltype(&::libusb_init) init;
    decltype(&::libusb_exit) exit;
    decltype(&::libusb_has_capability) hasCapability;
    decltype(&::libusb_error_name) errorName;

    decltype(&::libusb_get_device_list) getDeviceList;
    decltype(&::libusb_free_device_list) freeDeviceList;
    decltype(&::libusb_get_device_descriptor) getDeviceDescriptor;
    decltype(&::libusb_get_active_config_descriptor) getActiveConfigDescriptor;
    decltype(&::libusb_free_config_descriptor) freeConfigDescriptor;
    decltype(&::libusb_get_bus_number) getBusNumber;
    decltype(&::libusb_get_port_numbers) getPortNumbers;
    decltype(&::libusb_get_device_address) getDeviceAddress;

    decltype(&::libusb_open) open;
    decltype(&::libusb_close) close;
    decltype(&::libusb_set_auto_detach_kernel_driver) setAutoDetachKernelDriver;
    decltype(&::libusb_claim_interface) claimInterface;
    decltype(&::libusb_release_interface) releaseInterface;

    decltype(&::libusb_alloc_transfer) allocTransfer;
    decltype(&::libusb_free_transfer) freeTransfer;
    decltype(&::libusb_submit_transfer) submitTransfer;
    decltype(&::libusb_cancel_transfer) cancelTransfer;

    decltype(&::libusb_handle_events_timeout_completed) handleEventsTimeoutCompleted;
    decltype(&::libusb_interrupt_event_handler) interruptEventHandler;
    decltype(&::libusb_hotplug_register_callback) hotplugRegisterCallback;
    decltype(&::libusb_hotplug_deregister_callback) hotplugDeregisterCallback;
};

// The table of the installed libusb-1.0.
const LibusbApi& systemLibusbApi();

// libusb's name of an error code or transfer status ("LIBUSB_ERROR_ACCESS",
// "LIBUSB_TRANSFER_TIMED_OUT").
std::string libusbErrorName(const LibusbApi& api, int code);

} // namespace OndrixUsbLibrary
