// read_xlsx FILE: times the .xlsx reader alone on a workbook, the check of every sheet that open() makes and then
// the reading of every row, without a database.
#include "exchange/xlsx/XlsxReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_xlsx FILE.xlsx\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    xlsx::XlsxReader r;
    if (!r.open(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", r.errorString().toUtf8().constData());
        return 1;
    }
    const qint64 opened = t.elapsed();
    qint64 cells = 0;
    for (int s = 0; s < int(r.sheetNames().size()); ++s)
        r.readRows(s, [&](int, const xlsx::Row &row, int) {
            cells += row.size();
            return true;
        });
    std::printf("open %lld ms, read %lld ms, %lld cells\n", opened, t.elapsed() - opened, cells);
    return 0;
}
