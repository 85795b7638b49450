// libFuzzer target of the main window's reader of field-boundary ".lot"
// files; the window is made once and emptied after each input.

#include "FuzzQtSupport.h"
#include "FuzzSupport.h"

#include "mainwindow/FrmMap.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return fuzz::startApplication(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::readScratch("campo.lot", data, size, [](const std::string& path) {
        FrmMap& window = FrmMap::instance();
        bool ok = false;
        window.openLote(path, ok);
        window.reset();
    });
}
