// Fuzz target: the HTML exchange reader over any bytes as an import file from another office.
#include "ImportFuzzHarness.h"

#include "exchange/HtmlFile.h"
#include "platform/AppError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzharness::harness().run(data, size, [](TPubDB &db, const QString &file) {
        fuzzharness::Harness &h = fuzzharness::harness();
        try {
            getDataFromHtml(db, file, h.progress);
        } catch (const AppError &) {
        }
    });
    return 0;
}
