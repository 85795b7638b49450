// libFuzzer target of the registration table of aerial trackers
// ("matriculas.txt" in the program's folder), then a look-up in it.

#include "FuzzSupport.h"

#include "model/numbers/General.h"
#include "model/tracks/NroSerieTranslate.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietMessages();
    General::g_appFolder = fuzz::scratchFolder().string();
    if (!fuzz::writeFile(fuzz::scratchPath("matriculas.txt"), data, size))
        return 0;
    nroSerieTranslate::loadMatriculas();
    const std::string firstLine(reinterpret_cast<const char*>(data),
                                std::find(data, data + size, std::uint8_t('\n')) - data);
    nroSerieTranslate::translate(firstLine.substr(0, firstLine.find(':')));
    return 0;
}
