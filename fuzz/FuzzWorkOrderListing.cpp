// libFuzzer target of the work-order dialog's reading of a track file's
// header, and of the listing of the orders it found; the dialog is made once
// and its orders dropped after each input.

#include "FuzzQtSupport.h"
#include "FuzzSupport.h"

#include "editors/FrmOpenOxa.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startApplication(argc, argv);
    fuzz::quietMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::scratchPath("Log1.skv");
    if (!fuzz::writeFile(path, data, size))
        return 0;
    frmOpenOxa& dialog = frmOpenOxa::instance();
    // Twice: the second file joins the first one's order.
    dialog.addFile(path);
    dialog.addFile(path);
    dialog.showOrders();
    dialog.orders.clear();
    dialog.orderCount = 0;
    return 0;
}
