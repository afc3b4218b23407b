/*
 * Moves the USB controller's indirect registers between the target and the images of the register
 * windows. A refresh walks the visible windows and reads the registers of each into its own image;
 * the write-back puts edited items into an image first and sends the bytes from there. Register 11
 * needs care on both paths, because its freeze bit must not stay set on the target.
 */
#include "debug/usb_registers.h"

#include "debug/restore_guard.h"

namespace qm::debug {

namespace st = adapter::status;

static constexpr AdapterStatus ClockOff = adapter::statusCode(0x81000026);

// Windows 2 to 5 give endpoints 0 to 3; the two windows of common registers use index 0.
int usbWindowEndpoint(int window)
{
    return window >= 2 ? window - 2 : 0;
}

// Freeze, read 2-11, unfreeze: the unfreeze is a restore, so no failure leaves the flags frozen.
static AdapterStatus readInterruptRegisters(PeripheralBus &bus, UsbRegisterImage &image)
{
    // Register 11 is read first so that its other bits survive the freeze write. Nothing is frozen
    // yet, so a failure here needs no restore.
    AdapterStatus r = bus.readUsbRegisters(image, kUsbFreezeRegister, 1, 0);
    if (r < 0)
        return r;
    // The restore writes from its own copy, apart from the image being filled. The copy is
    // declared before the guard, whose lambda refers to it, so it outlives the guard.
    UsbRegisterImage unfreeze = image;
    RestoreGuard guard;
    guard.onExit([&bus, &unfreeze] {
        unfreeze[kUsbFreezeRegister] &= std::uint8_t(~kUsbFreezeBit);
        return bus.writeUsbRegisters(unfreeze, kUsbFreezeRegister, 1, 0);
    });
    image[kUsbFreezeRegister] |= kUsbFreezeBit;
    if ((r = bus.writeUsbRegisters(image, kUsbFreezeRegister, 1, 0)) >= 0)
        r = bus.readUsbRegisters(image, 2, 10, 0);
    // The window shows register 11 as the program left it, unfrozen.
    image[kUsbFreezeRegister] &= std::uint8_t(~kUsbFreezeBit);
    // The block read may have brought newer bits of register 11; the restore writes those back
    // instead of the ones read at the start.
    unfreeze[kUsbFreezeRegister] = image[kUsbFreezeRegister];
    return guard.finish(r);
}

AdapterStatus ReadUsbRegisterWindow(PeripheralBus &bus, int window, UsbRegisterImage &image)
{
    switch (window) {
    case 0:
        return readInterruptRegisters(bus, image);
    case 1: {
        // Two reads, because registers 2 to 11 between these ranges belong to window 0.
        const AdapterStatus r = bus.readUsbRegisters(image, 0, 2, 0);
        return r < 0 ? r : bus.readUsbRegisters(image, 12, 4, 0);
    }
    default:
        if (window < 0 || window >= kUsbRegisterWindows)
            return st::InvalidArgument;
        return bus.readUsbRegisters(image, 17, 7, std::uint8_t(usbWindowEndpoint(window)));
    }
}

AdapterStatus RefreshUsbWindows(PeripheralBus &bus, unsigned visible,
                                std::span<UsbRegisterImage, kUsbRegisterWindows> images,
                                std::array<AdapterStatus, kUsbRegisterWindows> *statuses)
{
    if (statuses)
        statuses->fill(st::Ok);
    AdapterStatus r = st::Ok;
    for (int w = 0; w < kUsbRegisterWindows; ++w) {
        if (!(visible >> w & 1))
            continue;
        r = ReadUsbRegisterWindow(bus, w, images[size_t(w)]);
        if (statuses)
            (*statuses)[size_t(w)] = r;
        // Going on after a missing clock means a later window's result replaces it in r; the
        // earlier one is then found in statuses alone.
        if (r < 0 && r != ClockOff)
            return r;
    }
    return r;
}

AdapterStatus WriteBackUsbRegisters(PeripheralBus &bus, std::span<PeripheralItem> items,
                                    int endpoint, UsbRegisterImage &image)
{
    AdapterStatus r = st::Ok;
    for (PeripheralItem &item : items) {
        if (!item.edited)
            continue;
        storeItem(item, image);
        // A multi-byte item can reach register 11 from below: two bytes at register 10 cover 10
        // and 11, so the freeze bit is masked there too.
        if (item.number <= kUsbFreezeRegister
            && item.number + itemBytes(item.kind) > kUsbFreezeRegister)
            image[kUsbFreezeRegister] &= std::uint8_t(~kUsbFreezeBit);
        for (int i = 0; i < itemBytes(item.kind) && r >= 0; ++i) {
            const int reg = item.number + i;
            if (reg < 0 || reg >= kUsbImageSize)
                break;
            r = bus.writeUsbRegisters(image, std::uint8_t(reg), 1, std::uint8_t(endpoint));
        }
        // The failed item and those after it keep their edited flags, so another write-back sends
        // them again.
        if (r < 0)
            return r;
        item.edited = false;
    }
    return r;
}

} // namespace qm::debug
