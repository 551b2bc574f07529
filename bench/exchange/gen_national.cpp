// gen_national: a national office's records for the exchange benchmark. Writes, into the output folder,
//   national.dat           the four tables as one data file (code page 936), as a county office would send them
//   zjry.csv ... zjyx.csv  the same rows as CSV (UTF-8, header line, id first) for the sqlite3 shell's .import
//   zjry-part1.dat ...     the clergy alone in four equal slices, to see whether the cost per row grows
//
//   gen_national TEMPLATE_DB OUT_DIR [SCALE]
// SCALE (default 1) multiplies the national counts: 384,000 clergy, 144,000 venues, 5,500 organisations and 100
// schools. Region names are the real divisions of the template's xzqh, ID numbers carry their check character.
#include "db/CitizenId.h"
#include "db/RecordTables.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStringEncoder>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

// The code supplies the first six digits of ID numbers and the first three of postcodes.
struct County
{
    QString province, city, county, code;
};

// Returns at least one county or ends the process with status 1; main relies on this when it draws
// a random index.
std::vector<County> loadCounties(const QString &database)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(database));
        std::exit(1);
    }
    // The joins climb from x to its parent c and on to p, whose own parent must be '0'. Only
    // divisions exactly three levels deep come back.
    const char *sql = "select p.name, c.name, x.name, x.code from xzqh x join xzqh c on x.parent = c.code "
                      "join xzqh p on c.parent = p.code where p.parent = '0'";
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::vector<County> out;
    // SQLite's text pointer is valid only until the next step, so the value is copied into a
    // QString at once.
    const auto text = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))); };
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out.push_back({text(0), text(1), text(2), text(3)});
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (out.empty()) {
        std::fprintf(stderr, "no counties in %s\n", qPrintable(database));
        std::exit(1);
    }
    return out;
}

// Collects encoded lines in memory and writes them in large blocks. The file is complete only when
// the Writer is destroyed, because the destructor writes the remainder.
class Writer
{
public:
    // GB18030 extends the two-byte codes of code page 936 with four-byte ones, so the rare
    // ideograph in kGiven can be encoded too.
    explicit Writer(const QString &path) : m_file(path), m_gbk("GB18030")
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
    ~Writer() { flush(); }
    void gbkLine(const QString &line) { m_buffer += m_gbk.encode(line) + "\r\n"; maybeFlush(); }
    void utf8Line(const QString &line) { m_buffer += line.toUtf8() + "\n"; maybeFlush(); }

private:
    void maybeFlush()
    {
        // Writes once more than 1,048,576 bytes are waiting, so memory use stays small however
        // many rows there are.
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    void flush()
    {
        m_file.write(m_buffer);
        m_buffer.clear();
    }
    QFile m_file;
    QStringEncoder m_gbk;
    QByteArray m_buffer;
};

// The fixed seed makes the same build repeat its data for the same template and scale. Adding or
// removing a single draw shifts the values that follow.
QRandomGenerator rng(20260401);

// The list must not be empty, which is why record tests sects and choices first. The result refers
// into the list and is valid only as long as the list is.
template <typename T> const T &pick(const QList<T> &list)
{
    return list.at(int(rng.bounded(quint32(list.size()))));
}

const QStringList kSurnames = QStringLiteral(
    "王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹 彭 曾 萧 田 董 袁 潘 于 蒋 蔡 "
    "余 杜 叶 程 苏 魏 吕 丁 任 沈 姚 卢 姜 崔 钟 谭 陆 汪 范 金 石 廖 贾 夏 韦 付 方 白 邹 孟 熊 秦 邱 江 尹 薛 闫 段 雷 侯 "
    "龙 史 陶 黎 贺 顾 毛 郝 龚 邵 万 钱 严 覃 武 戴 莫 孔 向 汤 欧阳 司马 上官")
                                 .split(QLatin1Char(' '));
const QString kGiven = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉兰萍建国红梅志强德海慧"
                                      "文武明亮清真光妙觉慈悲智圆通法善信忠诚宏远道玄元素静心怀德仁义礼智信𠀾堃喆昇");

QString givenName()
{
    QString name;
    const int n = 1 + int(rng.bounded(2));
    for (int i = 0; i < n; ++i) {
        // The ideograph outside code page 936 (a rare character of personal names) is two UTF-16 units.
        int at = int(rng.bounded(quint32(kGiven.size())));
        // An index on the second half of the pair moves back to the first, and mid then takes both
        // units, so a name never holds half a character.
        if (kGiven.at(at).isLowSurrogate())
            --at;
        name += kGiven.mid(at, kGiven.at(at).isHighSurrogate() ? 2 : 1);
    }
    return name;
}

QString personName()
{
    return pick(kSurnames) + givenName();
}

QString date(int fromYear, int toYear)
{
    // Both years are included: 1940 to 2000 gives 61 possible years. Days stop at 28, so each draw
    // is a valid date, February included.
    const QDate d(fromYear + int(rng.bounded(quint32(toYear - fromYear + 1))), 1 + int(rng.bounded(12)),
                  1 + int(rng.bounded(28)));
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString digits(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + rng.bounded(10));
    return s;
}

QString macAddress()
{
    QString s;
    // Each byte is padded to two hex digits, so 10 becomes "0A", and a hyphen precedes all but the
    // first.
    for (int i = 0; i < 6; ++i)
        s += (i ? QStringLiteral("-") : QString()) + QStringLiteral("%1").arg(rng.bounded(256), 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

const QStringList kPlaces = QStringLiteral("兴隆 云居 普济 灵隐 法华 清凉 慈恩 白云 太清 紫霄 南山 东岳 福音 圣心 清真 新华 "
                                           "长安 永宁 广济 宝华 开元 明珠 万寿 观音 玉皇 三清 城关 北关 西街")
                                .split(QLatin1Char(' '));

// One record's values, columns in the table's order (id excluded).
QStringList record(const TableDef &t, const County &c, QSet<QString> &ids, int serial)
{
    // Religion and place are drawn once per record, so the sect comes from the list of the row's
    // own religion and the same place name recurs in its names and addresses.
    QStringList v;
    const QString religion = pick(tables::religions());
    const QStringList sects = tables::sectsOf(religion);
    const QString place = pick(kPlaces);
    // The first matching branch wins, so the named columns must stay ahead of the general rules
    // for dates, choices and short lengths. A limit of 2 gives two digits, 6 gives four, and a
    // limit of 30 falls through to the office name.
    for (const ColumnDef &col : t.columns) {
        const QString &n = col.name;
        if (n == QLatin1String("jiaobie"))
            v << religion;
        else if (n == QLatin1String("paibie"))
            v << (sects.isEmpty() ? QString() : pick(sects));
        else if (n == QLatin1String("sheng"))
            v << c.province;
        else if (n == QLatin1String("shi"))
            v << c.city;
        else if (n == QLatin1String("xian"))
            v << c.county;
        else if (n == QLatin1String("sfzhm")) {
            // Six digits of the county code, eight of a birth date without hyphens and three
            // random ones make 17 characters; the check character is the 18th. A number already in
            // ids is drawn again, as the set is shared by the whole run.
            QString id;
            do {
                const QString birth = date(1940, 2000).remove(QLatin1Char('-'));
                const QString body = c.code.left(6) + birth + digits(3);
                id = body + CitizenIdCheckChar(body);
            } while (ids.contains(id));
            ids.insert(id);
            v << id;
        } else if (n == QLatin1String("csmc") || n == QLatin1String("mingcheng") || n == QLatin1String("yxmc")) {
            const QString kind = n == QLatin1String("csmc")        ? QStringLiteral("寺")
                                 : n == QLatin1String("mingcheng") ? QStringLiteral("协会")
                                                                   : QStringLiteral("学院");
            // The serial number at the end keeps names distinct within a table even when county
            // and place repeat.
            v << c.county + place + kind + QString::number(serial);
        } else if (n == QLatin1String("xingming") || n == QLatin1String("fzrxm") || n == QLatin1String("yzxm"))
            v << personName();
        else if (n == QLatin1String("jiaoming"))
            v << QStringLiteral("释") + givenName();
        else if (n == QLatin1String("uqid"))
            v << macAddress();
        else if (n == QLatin1String("yzbm"))
            v << c.code.left(3) + digits(3);
        else if (n == QLatin1String("dianhua") || n == QLatin1String("fzrdh") || n == QLatin1String("lxdh"))
            v << QStringLiteral("1") + digits(10);
        else if (n == QLatin1String("zjttrzqk"))
            v << c.city + QStringLiteral("佛教协会 理事\r\n") + c.county + QStringLiteral("佛教协会 副会长");
        else if (n == QLatin1String("zjhdcsrzqk"))
            v << c.county + place + QStringLiteral("寺 住持\r\n2015年起 监院\r\n2019年起 方丈");
        else if (n == QLatin1String("txdz") || n == QLatin1String("hkszd") || n == QLatin1String("dizhi"))
            v << c.province + c.city + c.county + place + QStringLiteral("路") + QString::number(1 + rng.bounded(300)) +
                     QStringLiteral("号");
        else if (col.isDate())
            v << date(n == QLatin1String("csny") ? 1940 : 1990, n == QLatin1String("csny") ? 2000 : 2024);
        else if (!col.choices.isEmpty())
            v << pick(col.choices);
        else if (col.limit > 0 && col.limit <= 20)
            v << digits(std::min(col.limit, 4));
        else
            v << c.county + QStringLiteral("民族宗教事务局");
    }
    return v;
}

QString csvField(const QString &value)
{
    // Only values with a quote, comma or line break are quoted, and inner quotes are doubled: a"b
    // becomes "a""b". The multi-line posts written by record need this.
    if (!value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('\n')) &&
        !value.contains(QLatin1Char('\r')))
        return value;
    QString q = value;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString datLine(const QStringList &values)
{
    QString line;
    for (int i = 0; i < values.size(); ++i) {
        if (i)
            line += QStringLiteral("||");
        QString v = values.at(i);
        // A record has to stay on one line. Dropping the line feed and replacing the carriage
        // return turns "a\r\nb" into "a<br>b", with one mark per break; a lone line feed would
        // vanish.
        v.remove(QLatin1Char('\n'));
        v.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
        line += v;
    }
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_national TEMPLATE_DB OUT_DIR [SCALE]\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    // atof gives 0 for text that is not a number, and each table then gets a single row.
    const double scale = argc > 3 ? std::atof(argv[3]) : 1.0;
    const std::vector<County> counties = loadCounties(QString::fromLocal8Bit(argv[1]));
    const QHash<QString, int> counts{{"zjry", 384000}, {"zjcs", 144000}, {"zjtt", 5500}, {"zjyx", 100}};

    // Stays open across the table loop and gathers all tables, while each csv Writer closes at the
    // end of its own pass.
    Writer dat(outDir + QStringLiteral("/national.dat"));
    const int slices = 4;
    std::vector<std::unique_ptr<Writer>> parts;
    QSet<QString> ids;
    for (const TableDef &t : tables::all()) {
        // The product is cut to a whole number but never below one: at scale 0.005, 5,500 becomes
        // 27 and 100 becomes 1.
        const int n = std::max(1, int(counts.value(t.name) * scale));
        Writer csv(outDir + QLatin1Char('/') + t.name + QStringLiteral(".csv"));
        const QStringList header = t.allColumnNames();
        csv.utf8Line(header.join(QLatin1Char(',')));
        dat.gbkLine(QStringLiteral("[table:") + t.name + QLatin1Char(']'));
        dat.gbkLine(header.join(QStringLiteral("||")));
        if (t.name == QLatin1String("zjry"))
            for (int s = 0; s < slices; ++s) {
                // Held by pointer because a Writer contains a QFile, which can be neither copied
                // nor moved as the vector grows.
                parts.push_back(std::make_unique<Writer>(outDir + QStringLiteral("/zjry-part%1.dat").arg(s + 1)));
                parts.back()->gbkLine(QStringLiteral("[table:zjry]"));
                parts.back()->gbkLine(header.join(QStringLiteral("||")));
            }
        for (int i = 1; i <= n; ++i) {
            const County &c = counties[size_t(rng.bounded(quint32(counties.size())))];
            QStringList values = record(t, c, ids, i);
            // record leaves the id out, but the header starts with it. Ids count from 1 in each
            // table.
            values.prepend(QString::number(i));
            const QString line = datLine(values);
            dat.gbkLine(line);
            // Integer division maps rows to slices 0 to 3: with 384,000 rows, row 96,000 gives
            // 383,996 / 384,000 = 0 and row 96,001 gives 1. Below four rows some slices hold only
            // their header and end lines.
            if (t.name == QLatin1String("zjry"))
                parts[size_t((i - 1) * slices / n)]->gbkLine(line);
            QStringList fields;
            // The CSV takes the original values, line breaks included, not the flattened text of
            // the data file.
            for (const QString &v : values)
                fields << csvField(v);
            csv.utf8Line(fields.join(QLatin1Char(',')));
        }
        dat.gbkLine(QStringLiteral("[tableend:") + t.name + QLatin1Char(']'));
        // Each slice gets its own end line, so it forms a complete data file by itself.
        if (t.name == QLatin1String("zjry"))
            for (auto &p : parts)
                p->gbkLine(QStringLiteral("[tableend:zjry]"));
        std::printf("%s: %d rows\n", qPrintable(t.name), n);
    }
    return 0;
}
