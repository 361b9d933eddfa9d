/*
 * Builds the console's driver. MakeSystemDriver lists the backends in the order a device open asks
 * them: kernel tty, then virtual ports, then direct USB when it is compiled in and enabled.
 * MakeCompositeDriver then wraps that list in one CompositeDriver. The options are passed through
 * to the backend factories unchanged.
 */
#include "link/SystemDriver.h"

#include "link/CompositeDriver.h"

#if defined(KELVARA_HAVE_LIBFTDI) && __has_include("link/libftdi/DirectUsbBackend.h")
#include "link/libftdi/DirectUsbBackend.h"
#define KELVARA_DIRECT_USB 1
#endif

namespace kelvara {

std::shared_ptr<UsbSerialDriver> MakeCompositeDriver(std::vector<std::unique_ptr<Backend>> backends,
                                                     bool plugEvents) {
    return std::make_shared<CompositeDriver>(std::move(backends), plugEvents);
}

std::shared_ptr<UsbSerialDriver> MakeSystemDriver(const SystemDriverOptions& options) {
    std::vector<std::unique_ptr<Backend>> backends;
    // List order is the order the composite tries backends on open, so the kernel tty backend must
    // be pushed first.
    backends.push_back(MakeKernelTtyBackend(options.sysfsRoot, options.devRoot));
    backends.push_back(MakeVirtualPortBackend(options.portsDirectory));
#ifdef KELVARA_DIRECT_USB
    if (options.directUsb) {
        DirectUsbOptions direct;
        direct.sysfsRoot = options.sysfsRoot;
        // When the direct-USB factory returns null, nothing is added and the driver runs on the
        // two tty backends alone.
        if (auto backend = MakeDirectUsbBackend(std::move(direct)))
            backends.push_back(std::move(backend));
    }
#endif
    return MakeCompositeDriver(std::move(backends), options.plugEvents);
}

}  // namespace kelvara
