// Fuzz target: the data-file reader over any bytes as an import file from another office.
#include "ImportFuzzHarness.h"

#include "exchange/DataFile.h"
#include "platform/AppError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzharness::harness().run(data, size, [](TPubDB &db, const QString &file) {
        fuzzharness::Harness &h = fuzzharness::harness();
        try {
            getDataFromTxt(db, file, h.progress);
        } catch (const AppError &) {
            // An error that ends the import is shown to the operator; rows before it stay.
        }
    });
    return 0;
}
