// libFuzzer target of the work-order dialog's reading of a track file's
// header, and of the listing of the orders it found; the dialog is made once
// and its orders and their rows dropped after each input, so that nothing
// of one input stays for the next.

#include "FuzzQtSupport.h"
#include "FuzzSupport.h"

#include "editors/FrmOpenOxa.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return fuzz::startApplication(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::readScratch("Log1.skv", data, size, [](const std::string& path) {
        frmOpenOxa& dialog = frmOpenOxa::instance();
        // Twice: the second file joins the first one's order.
        dialog.addFile(path);
        dialog.addFile(path);
        dialog.showOrders();
        dialog.clearOrders();
    });
}
