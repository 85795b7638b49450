// libFuzzer target of the main window's reader of field-boundary ".lot"
// files; the window is made once and emptied after each input.

#include "FuzzQtSupport.h"
#include "FuzzSupport.h"

#include "mainwindow/FrmMap.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startApplication(argc, argv);
    fuzz::quietMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::scratchPath("campo.lot");
    if (!fuzz::writeFile(path, data, size))
        return 0;
    FrmMap& window = FrmMap::instance();
    bool ok = false;
    window.openLote(path, ok);
    window.reset();
    return 0;
}
