#pragma once
// The workbook content that the .xls tests write and expect back: the values that an exchange must keep
// (Chinese text, multi-line memos with CR LF, 18-digit ID numbers as text, numbers such as 1.1E+17, dates with
// and without a time, empty cells, a character outside GB2312/GBK, long strings over several CONTINUE records,
// zero-length strings).
#include "exchange/xls/XlsCell.h"

#include <QRandomGenerator>
#include <QString>
#include <QVector>
#include <vector>

namespace xlstest {

using xls::Cell;
using Row = std::vector<Cell>;

struct SampleSheet
{
    QString name;
    std::vector<Row> rows;
};

inline Cell T(const QString &s) { return Cell::fromText(s); }
inline Cell N(double v) { return Cell::fromNumber(v); }
inline Cell D(int y, int m, int d) { return Cell::fromDate(QDate(y, m, d)); }
inline Cell DT(int y, int m, int d, int h, int mi, int s) { return Cell::fromDate(QDate(y, m, d), QTime(h, mi, s)); }
inline Cell E() { return Cell(); }

inline QString longCjk(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(0x4E00 + (i * 7) % 0x5000);
    return s;
}

// Deterministic mixed strings so that the shared string table splits at many different places.
inline QString mixedString(QRandomGenerator &g, int maxLen)
{
    const int len = int(g.bounded(maxLen + 1));
    QString s;
    const bool wide = g.bounded(2) == 1;
    for (int i = 0; i < len; ++i) {
        if (wide && g.bounded(3) == 0)
            s += QChar(0x4E00 + int(g.bounded(0x5000)));
        else
            s += QChar('a' + int(g.bounded(26)));
    }
    return s;
}

inline std::vector<SampleSheet> sampleWorkbook()
{
    std::vector<SampleSheet> book;
    const QString rare = QString::fromUcs4(U"\U00020000字"); // CJK Extension B, outside GB2312 and GBK
    SampleSheet zjry{QStringLiteral("zjry"), {}};
    zjry.rows.push_back({T("id"), T("xm"), T("sfzhm"), T("bz"), T("csrq"), T("djsj"), T("n1"), T("n2"), T("kong"),
                         T("bm")});
    zjry.rows.push_back({N(1), T(QStringLiteral("张三")), T("110101199001011234"),
                         T(QStringLiteral("第一行\r\n第二行\r\n第三行")), D(1990, 1, 1), DT(2024, 5, 6, 13, 45, 30),
                         N(1.1e17), N(0.1), E(), T(rare)});
    zjry.rows.push_back({N(2), T(QStringLiteral("李四")), T("44010619851212001X"), T(QString()), D(1899, 12, 31),
                         DT(2024, 5, 6, 0, 0, 0), N(-3.25), N(1234567890123.0), E(), T("x")});
    zjry.rows.push_back({N(3), T(QStringLiteral("王五")), T("012345"), T(longCjk(10000)), D(1900, 1, 1),
                         DT(9999, 12, 31, 23, 59, 59), N(0), N(1e-7), E(), T(QString(9000, QChar(0xE9)))});
    zjry.rows.push_back({N(4), T(QStringLiteral("赵六")), T("110101199001011234"), T(QStringLiteral("重复值")),
                         D(1900, 3, 1), D(1900, 2, 28), N(123456789012345678.0), N(2.5), E(), T(rare)});
    book.push_back(zjry);

    SampleSheet zjcs{QStringLiteral("zjcs"), {}};
    zjcs.rows.push_back({T("id"), T("a"), T("b"), T("c")});
    QRandomGenerator g(20240506);
    for (int r = 0; r < 400; ++r)
        zjcs.rows.push_back({N(r + 1), T(mixedString(g, 40)), T(mixedString(g, 3000)), T(mixedString(g, 9))});
    book.push_back(zjcs);

    book.push_back({QStringLiteral("zjtt"), {}}); // a table without records: an empty sheet
    SampleSheet zjyx{QStringLiteral("zjyx"), {}};
    zjyx.rows.push_back({T("id"), T(QStringLiteral("yxmc"))});
    book.push_back(zjyx);
    return book;
}

// The text that reading a cell back must give (the import's text form).
inline QString expectedText(const Cell &c) { return xls::cellText(c); }

} // namespace xlstest
