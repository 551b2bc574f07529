// The statistics as plain tables: every count of a generated database computed here from the generated records,
// at each office level and after going down; the breakdowns likewise; and each data check finding exactly the
// records planted for it.
#include "StatFixture.h"

#include "stats/Breakdowns.h"
#include "stats/DataChecks.h"
#include "stats/Overview.h"

#include <QtTest>

#include <algorithm>

using namespace stats;

namespace {

// The position in this list is the kind's index for the whole file: it picks the column group in
// expectedOverview and the caption from recordKinds(), so the order must match both.
const QStringList kKinds{QStringLiteral("zjry"), QStringLiteral("zjcs"), QStringLiteral("zjtt"), QStringLiteral("zjyx")};
// Indexed by depth in a path: entry 0 is the column compared with the first division, entry 2 the
// last level there is.
const QStringList kLevels{QStringLiteral("sheng"), QStringLiteral("shi"), QStringLiteral("xian")};

// A record may store a region as the bare name or with its code in front, so "河北省" and
// "130000:河北省" both name the same division.
bool names(const QString &value, const Division &d)
{
    return value == d.name || value == d.code + QLatin1Char(':') + d.name;
}

// Compares level by level from the top, so a county matches only within its own city and province.
// An empty path matches every record; a path may have at most three entries, one for each of
// kLevels.
bool under(const GenRecord &r, const QList<Division> &path)
{
    for (int i = 0; i < path.size(); ++i)
        if (!names(r.value(kLevels[i]), path[i]))
            return false;
    return true;
}

// Sums go through formatValue because the tables are compared as text.
QString number(double v)
{
    return formatValue(v);
}

} // namespace

// The tests share one generated database and only read it. dataChecks builds a second one, because
// the faults it inserts would change the counts expected here.
class TestStats : public QObject
{
    Q_OBJECT

    std::unique_ptr<StatFixture> f;

    // The divisions of a path given by names from the top.
    QList<Division> divisions(const QStringList &names) const
    {
        // Each name is looked up under the code of the division before it, beginning at "0", so
        // the names must be in order from the top.
        QList<Division> out;
        QString parent = QStringLiteral("0");
        for (const QString &n : names) {
            out << f->division(n, parent);
            parent = out.last().code;
        }
        return out;
    }

    // Builds the expected rows straight from the generated records: one for each child division,
    // then the others, then the total. Each row holds four groups, a kind's count followed by its
    // counts by religion.
    QList<QStringList> expectedOverview(const QList<Division> &path) const
    {
        // A county has nothing below it, so its table has the county itself as the only division
        // row.
        const QList<Division> children = path.size() == 3 ? QList<Division>{path.last()}
                                                          : f->childrenOf(path.isEmpty() ? QStringLiteral("0") : path.last().code);
        // The extra slot, the last in each group, takes records whose religion is not in the list.
        const int religions = int(tables::religions().size()) + 1;
        QList<QVector<int>> counts(children.size() + 2, QVector<int>(4 * (1 + religions), 0));
        const int other = int(children.size()), total = other + 1;
        for (const GenRecord &r : f->records) {
            if (!under(r, path))
                continue;
            // The rows of a path stand for the next level down: depth 0 reads sheng, 1 reads shi,
            // 2 reads xian. Depth 3 is held at xian, since the row is then the county itself.
            const QString v = r.value(kLevels[std::min<int>(int(path.size()), 2)]);
            // A record that lies under the path but names none of the children stays in the row
            // for others, so the total still covers it.
            int row = other;
            for (int i = 0; i < children.size(); ++i)
                if (names(v, children[i]))
                    row = i;
            const int kind = int(kKinds.indexOf(r.table));
            int religion = int(tables::religions().indexOf(r.value(QStringLiteral("jiaobie"))));
            if (religion < 0)
                religion = religions - 1;
            // Each record is counted in its own row and in the total, once for its kind and once
            // for its religion. With 7 columns to a group, kind 1 and religion 2 raise columns 7
            // and 10.
            for (int x : {row, total}) {
                counts[x][kind * (1 + religions)] += 1;
                counts[x][kind * (1 + religions) + 1 + religion] += 1;
            }
        }
        QList<QStringList> out;
        for (int i = 0; i < counts.size(); ++i) {
            // The row for others appears only when it has something to show; the total row stays
            // even when all its counts are zero.
            if (i == other && std::all_of(counts[i].begin(), counts[i].end(), [](int n) { return n == 0; }))
                continue;
            QStringList row{i < other ? children[i].name : i == other ? QStringLiteral("（其他）") : QStringLiteral("合计")};
            for (int n : counts[i])
                row << QString::number(n);
            out << row;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // Qt Test runs this before the data functions as well, and overview_data and
        // breakdowns_data need the fixture to look up divisions.
        f = std::make_unique<StatFixture>();
        f->generate();
    }

    void overview_data()
    {
        QTest::addColumn<QStringList>("office"); // usertype, sheng, shi, xian
        QTest::addColumn<QStringList>("down");   // rows double-clicked after that
        QTest::addColumn<QStringList>("path");   // the path reached, from the top
        const QString hebei = QStringLiteral("河北省"), sjz = QStringLiteral("石家庄市");
        // Taken from the fixture's divisions instead of being written out, so the case follows
        // whatever county comes first under the city.
        const QString county = f->childrenOf(f->division(sjz, f->division(hebei, "0").code).code).at(0).name;
        const QString second = f->childrenOf(f->division(hebei, "0").code).at(1).name;
        QTest::newRow("national office") << QStringList{"quanguo", "", "", ""} << QStringList{} << QStringList{};
        QTest::newRow("province office") << QStringList{"sheng", hebei, "", ""} << QStringList{} << QStringList{hebei};
        QTest::newRow("city office") << QStringList{"shi", hebei, sjz, ""} << QStringList{} << QStringList{hebei, sjz};
        QTest::newRow("county office")
            << QStringList{"xian", hebei, sjz, county} << QStringList{} << QStringList{hebei, sjz, county};
        // An empty usertype must land on the county, just as "xian" does.
        QTest::newRow("other level acts as county")
            << QStringList{"", hebei, sjz, county} << QStringList{} << QStringList{hebei, sjz, county};
        QTest::newRow("national, down to a city")
            << QStringList{"quanguo", "", "", ""} << QStringList{hebei, sjz} << QStringList{hebei, sjz};
        QTest::newRow("national, down to the second city")
            << QStringList{"quanguo", "", "", ""} << QStringList{hebei, second} << QStringList{hebei, second};
        QTest::newRow("province, down to a county")
            << QStringList{"sheng", hebei, "", ""} << QStringList{sjz, county} << QStringList{hebei, sjz, county};
        // Going down on the county's own row must leave the path as it was, not add a fourth
        // level.
        QTest::newRow("county, nothing further down")
            << QStringList{"xian", hebei, sjz, county} << QStringList{county} << QStringList{hebei, sjz, county};
        // The office's province is given as code:name, yet the path must show the bare name.
        QTest::newRow("office region with its code")
            << QStringList{"shi", f->division(hebei, "0").code + ":" + hebei, sjz, ""} << QStringList{}
            << QStringList{hebei, sjz};
    }
    void overview()
    {
        QFETCH(QStringList, office);
        QFETCH(QStringList, down);
        QFETCH(QStringList, path);
        RegionPath p = RegionPath::home(f->db->handle(), office[0], office[1], office[2], office[3]);
        // Goes down as the screen would: make the table, find the row by its label, and follow its
        // regionIndex into the table's regions. A negative index means the row leads nowhere,
        // which fails the test here.
        for (const QString &name : down) {
            const StatTable t = stats::overview(f->db->handle(), p);
            const auto row = std::find_if(t.rows.begin(), t.rows.end(), [&](const StatRow &r) { return r.label == name; });
            QVERIFY2(row != t.rows.end() && row->regionIndex >= 0, qPrintable(name));
            p = p.child(t.regions[row->regionIndex]);
        }
        // The path text begins with the whole country, for example "全国 > 河北省 > 石家庄市".
        QCOMPARE(p.text(), (QStringList{QStringLiteral("全国")} + path).join(QStringLiteral(" > ")));
        const StatTable t = stats::overview(f->db->handle(), p);
        // The label column and, for each of the four kinds, its count and six religion columns: 29
        // in all.
        QCOMPARE(t.columns.size(), 1 + 4 * 7);
        // The first text row is dropped because expectedOverview has no heading. Comparing lists
        // also checks the order of the rows.
        QCOMPARE(t.textRows().mid(1), expectedOverview(divisions(path)));
    }

    void nationalTotalIsEveryRecord()
    {
        const StatTable t = stats::overview(f->db->handle(), RegionPath());
        QVERIFY(t.rows.last().total);
        double sum = 0;
        // Only the four kind columns are added; the religion columns count the same records again.
        for (int k = 0; k < 4; ++k)
            sum += t.rows.last().values[kindColumn(k)];
        QCOMPARE(int(sum), int(f->records.size()));
        // The row for others comes just before the total. It is present only because some
        // generated records name no known province, so this also checks that the generator makes
        // such records.
        QCOMPARE(t.rows.at(t.rows.size() - 2).label, QStringLiteral("（其他）"));
    }

    void breakdowns_data()
    {
        QTest::addColumn<QStringList>("path");
        const QString hebei = QStringLiteral("河北省"), sjz = QStringLiteral("石家庄市");
        QTest::newRow("national") << QStringList{};
        QTest::newRow("province") << QStringList{hebei};
        QTest::newRow("city") << QStringList{hebei, sjz};
        QTest::newRow("county")
            << QStringList{hebei, sjz, f->childrenOf(f->division(sjz, f->division(hebei, "0").code).code).at(0).name};
    }
    void breakdowns()
    {
        QFETCH(QStringList, path);
        const QList<Division> divs = divisions(path);
        // The path is put together directly from names and codes, so a fault in the overview table
        // cannot upset this test.
        RegionPath p = RegionPath::home(f->db->handle(), QStringLiteral("quanguo"), {}, {}, {});
        for (const Division &d : divs)
            p = p.child({d.name, d.code});
        QList<GenRecord> scoped;
        for (const GenRecord &r : f->records)
            if (under(r, divs))
                scoped << r;

        for (int i = 0; i < breakdownDefs().size(); ++i) {
            const BreakdownDef &def = breakdownDefs()[i];
            // The date is the fixture's, not the clock's, so that ages do not shift from one day
            // to the next.
            const StatTable t = breakdown(f->db->handle(), i, p, StatFixture::today());
            // Keyed by row label, so this comparison ignores order; the order of the choices is
            // checked separately below.
            QMap<QString, QStringList> actual, expected;
            for (const QStringList &row : t.textRows().mid(1))
                actual[row.first()] = row.mid(1);

            // A definition without a table is the one for number fields: it spans several kinds
            // and has one row per field, with sum, numbers, texts and empty fields.
            if (def.table.isEmpty()) {
                for (const QString &key : {QStringLiteral("zjtt:bzrys"), QStringLiteral("zjtt:syrys"),
                                           QStringLiteral("zjyx:zxxszs"), QStringLiteral("zjyx:jzryzs"),
                                           QStringLiteral("zjyx:zzjss"), QStringLiteral("zjcs:jzmj"),
                                           QStringLiteral("zjcs:zdmj")}) {
                    const QString table = key.section(':', 0, 0), column = key.section(':', 1);
                    double sum = 0;
                    int numbers = 0, texts = 0, empty = 0;
                    for (const GenRecord &r : scoped) {
                        if (r.table != table)
                            continue;
                        bool ok = false;
                        // Each value falls in one of three groups after trimming: " 7 " adds 7 to
                        // the sum, "约20" counts as text, and a blank counts as empty. Blank is
                        // tested first because the conversion fails for it too.
                        const double v = r.value(column).trimmed().toDouble(&ok);
                        if (r.value(column).trimmed().isEmpty())
                            ++empty;
                        else if (ok)
                            sum += v, ++numbers;
                        else
                            ++texts;
                    }
                    const QString kind = recordKinds()[kKinds.indexOf(table)].caption;
                    expected[kind + QStringLiteral("·") + tables::byName(table).column(column)->caption] =
                        QStringList{number(sum), QString::number(numbers), QString::number(texts), QString::number(empty)};
                }
            } else {
                QMap<QString, int> counts;
                int total = 0;
                for (const GenRecord &r : scoped) {
                    if (r.table != def.table)
                        continue;
                    ++total;
                    if (def.column == QLatin1String("csny")) {
                        const QDate birth = QDate::fromString(r.value(def.column), Qt::ISODate);
                        int years = 0;
                        // Counts the birthdays reached, so a person turning 30 today is 30. An
                        // invalid date never enters the loop and is counted as unknown below.
                        while (birth.isValid() && birth.addYears(years + 1) <= StatFixture::today())
                            ++years;
                        // Indexed by full decades: 0 to 2 share the youngest band, 65 years gives
                        // index 6, and 104 gives 10, which is held at 7.
                        const QStringList bands{"30岁以下", "30岁以下", "30岁以下", "30-39岁", "40-49岁",
                                                "50-59岁", "60-69岁", "70岁及以上"};
                        counts[!birth.isValid() ? QStringLiteral("不详") : bands[std::min(years / 10, 7)]] += 1;
                    } else {
                        const QString v = r.value(def.column).trimmed();
                        counts[v.isEmpty() ? QStringLiteral("（未填）") : v] += 1;
                    }
                }
                // Adding zero creates the missing keys: an age band with nobody in it must still
                // have its row.
                if (def.column == QLatin1String("csny"))
                    for (const QString &band : ageBands())
                        counts[band] += 0;
                for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                    expected[it.key()] = QStringList{QString::number(it.value())};
                // The total covers every record of the table in scope, including those with no
                // value or no usable date.
                expected[QStringLiteral("合计")] = QStringList{QString::number(total)};

                // The choice list's values come first and in its order; the total row is last.
                const QStringList choices = def.column == QLatin1String("minzu")
                                                ? tables::ethnicGroups()
                                                : tables::byName(def.table).column(def.column)->choices;
                // Positions in the choice list must rise strictly, though choices may be skipped.
                // After the first label outside the list, another choice is a failure.
                int lastChoice = -1;
                bool pastChoices = false;
                for (const StatRow &row : t.rows) {
                    const int at = int(choices.indexOf(row.label));
                    if (at >= 0) {
                        QVERIFY2(!pastChoices && at > lastChoice, qPrintable(def.title + row.label));
                        lastChoice = at;
                    } else {
                        pastChoices = true;
                    }
                }
                QVERIFY(t.rows.last().total);
            }
            QVERIFY2(actual == expected, qPrintable(def.title));
        }
    }

    void ageBand_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QString>("band");
        const QDate today = StatFixture::today();
        // The limits lie on the birthday itself: born exactly 30 years ago is 30, born one day
        // later is still 29.
        QTest::newRow("30 today") << today.addYears(-30) << "30-39岁";
        QTest::newRow("30 tomorrow") << today.addYears(-30).addDays(1) << "30岁以下";
        QTest::newRow("newborn") << today << "30岁以下";
        QTest::newRow("69") << today.addYears(-70).addDays(1) << "60-69岁";
        QTest::newRow("70") << today.addYears(-70) << "70岁及以上";
        QTest::newRow("104") << today.addYears(-104) << "70岁及以上";
        // A birth date after today gives no age, so it shares the unknown band with a missing
        // date.
        QTest::newRow("born tomorrow") << today.addDays(1) << "不详";
        QTest::newRow("no date") << QDate() << "不详";
    }
    void ageBand()
    {
        QFETCH(QDate, birth);
        QFETCH(QString, band);
        // ageBand returns a position in ageBands(), not the label.
        QCOMPARE(ageBands().at(stats::ageBand(birth, StatFixture::today())), band);
    }

    void numberValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "12" << true << 12.0;
        QTest::newRow("blanks around") << " 7 " << true << 7.0;
        QTest::newRow("fraction") << "3.5" << true << 3.5;
        QTest::newRow("negative") << "-2" << true << -2.0;
        QTest::newRow("words") << "约20" << false << 0.0;
        QTest::newRow("unit") << "20平方米" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("not a number") << "nan" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void numberValue()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        double v = 0;
        QCOMPARE(stats::numberValue(text, &v), isNumber);
        if (isNumber)
            QCOMPARE(v, value);
    }

    void dataChecks()
    {
        // A database of its own: the generated records and, on top, the faults each check must find.
        StatFixture g;
        g.generate();
        using Key = QPair<QString, qint64>;
        // One set per check, indexed by the check's enum value. A row inserted without going into
        // a set is a counterexample that no check may report.
        QList<QSet<Key>> planted(CheckCount);
        const QString county = QStringLiteral("130102");
        // The key holds the table as well as the id, because one check can report records from
        // several tables.
        const auto put = [&](const QString &table, const QHash<QString, QString> &v) {
            const GenRecord &r = g.insert(table, v);
            return Key(r.table, r.id);
        };
        const auto clergy = [&](const QHash<QString, QString> &v) { return put(QStringLiteral("zjry"), v); };
        const QHash<QString, QString> hebeiSjz{{"sheng", "河北省"}, {"shi", "石家庄市"}, {"xian", "长安区"}};
        // Lays the region fields over a copy of the values; where both have a field, the region's
        // wins.
        const auto at = [&](QHash<QString, QString> v, const QHash<QString, QString> &region) {
            for (auto it = region.cbegin(); it != region.cend(); ++it)
                v[it.key()] = it.value();
            return v;
        };

        QString wrongCheck = g.citizenId(county, QDate(1970, 1, 2), true);
        // Index 17 is the check character, the last of 18. Only one is right for the 17 digits
        // before it, so any other makes the number wrong; the swap ensures that it really changes.
        wrongCheck[17] = wrongCheck[17] == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
        planted[BadCitizenId] << clergy(at({{"sfzhm", wrongCheck}, {"csny", "1970-01-02"}}, hebeiSjz));
        // Only 17 characters long.
        planted[BadCitizenId] << clergy(at({{"sfzhm", "13010219700102123"}}, hebeiSjz));
        // The length is right, but the birth date inside reads month 13.
        planted[BadCitizenId] << clergy(at({{"sfzhm", "130102197013021234"}}, hebeiSjz));

        const QString id1970 = g.citizenId(county, QDate(1970, 1, 2), true);
        planted[BirthDateMismatch] << clergy(at({{"sfzhm", id1970}, {"csny", "1970-01-03"}}, hebeiSjz));
        // A 15-character number: year 19xx, sex in its last digit.
        clergy(at({{"sfzhm", "130102650315123"}, {"csny", "1965-03-15"}, {"xingbie", "男"}}, hebeiSjz));
        planted[BirthDateMismatch] << clergy(at({{"sfzhm", "130102650315125"}, {"csny", "1965-03-16"}}, hebeiSjz));
        // An even last digit means female, while the record says male.
        planted[SexMismatch] << clergy(at({{"sfzhm", "130102650315124"}, {"csny", "1965-03-15"}, {"xingbie", "男"}}, hebeiSjz));
        planted[SexMismatch]
            << clergy(at({{"sfzhm", g.citizenId(county, QDate(1980, 7, 1), true)}, {"csny", "1980-07-01"}, {"xingbie", "女"}},
                         hebeiSjz));

        // One person in two counties; another twice in one county, once with the codes in front.
        const QString twice = g.citizenId(county, QDate(1960, 3, 15), true);
        // Both records of the pair are expected, not just the second one.
        planted[IdInSeveralRegions] << clergy(at({{"sfzhm", twice}}, hebeiSjz));
        planted[IdInSeveralRegions] << clergy(at({{"sfzhm", twice}}, {{"sheng", "河北省"}, {"shi", "石家庄市"}, {"xian", "桥西区"}}));
        // Made with the same arguments as the number above, so the case relies on citizenId giving
        // a new number for each call. With equal numbers these two records would be reported too.
        const QString sameCounty = g.citizenId(county, QDate(1960, 3, 15), true);
        clergy(at({{"sfzhm", sameCounty}}, hebeiSjz));
        clergy(at({{"sfzhm", sameCounty}}, {{"sheng", "130000:河北省"}, {"shi", "130100:石家庄市"}, {"xian", "130102:长安区"}}));

        // Names that differ in blanks or letter case in one county; the same name in another county or of another
        // kind is no second look.
        planted[NameTwiceInCounty] << put("zjcs", at({{"csmc", "普照寺"}}, hebeiSjz));
        // Has a blank in front and a full-width space inside; both must be ignored for it to equal
        // the name before it.
        planted[NameTwiceInCounty] << put("zjcs", at({{"csmc", " 普照　寺"}}, hebeiSjz));
        put("zjcs", at({{"csmc", "普照寺"}}, {{"sheng", "河北省"}, {"shi", "石家庄市"}, {"xian", "桥西区"}}));
        put("zjtt", at({{"mingcheng", "普照寺"}}, hebeiSjz));
        planted[NameTwiceInCounty] << put("zjtt", at({{"mingcheng", "Grace Church"}}, hebeiSjz));
        planted[NameTwiceInCounty] << put("zjtt", at({{"mingcheng", "grace  CHURCH"}}, hebeiSjz));
        planted[NameTwiceInCounty] << put("zjyx", at({{"yxmc", "佛学院"}}, hebeiSjz));
        planted[NameTwiceInCounty] << put("zjyx", at({{"yxmc", "佛学院"}}, hebeiSjz));

        // Tomorrow is the first date that counts as future. Today's date, inserted below for zjtt,
        // must not be reported.
        const QString tomorrow = StatFixture::today().addDays(1).toString(Qt::ISODate);
        planted[FutureDate] << put("zjcs", at({{"djsj", tomorrow}}, hebeiSjz));
        planted[FutureDate] << put("zjyx", at({{"record_date", tomorrow + " 08:00:00"}}, hebeiSjz));
        put("zjtt", at({{"djsj", StatFixture::today().toString(Qt::ISODate)}}, hebeiSjz));
        // A fixed date, which is in the future only while StatFixture::today() lies before 2030.
        planted[FutureDate] << clergy(at({{"basj", "2030-01-01"}}, hebeiSjz));

        // Blanks alone count as empty.
        planted[RequiredEmpty] << clergy(at({{"txdz", "   "}}, hebeiSjz));
        planted[RequiredEmpty] << put("zjtt", at({{"dizhi", ""}}, hebeiSjz));
        // Fields that may stay empty are no fault.
        put("zjcs", at({{"djjg", ""}, {"djzh", ""}}, hebeiSjz));

        // The generated records with a required field empty, found here from the table definition.
        QSet<Key> requiredEmpty;
        // requiredOrder lists control names, while values are stored under column names, so each
        // column is asked for both.
        for (const GenRecord &r : g.records) {
            const TableDef &def = tables::byName(r.table);
            for (const ColumnDef &c : def.columns)
                if (def.requiredOrder.contains(c.controlName()) && r.value(c.name).trimmed().isEmpty())
                    requiredEmpty.insert({r.table, r.id});
        }

        const QList<CheckList> lists = stats::dataChecks(g.db->handle(), StatFixture::today());
        QCOMPARE(lists.size(), int(CheckCount));
        // The sets must be equal: a missed fault fails, and so does a record reported by a check
        // it was not planted for.
        for (int check = 0; check < CheckCount; ++check) {
            QSet<Key> found, expected = planted[check];
            for (const CheckRow &r : lists[check].rows) {
                found.insert({r.table, r.id});
                QCOMPARE(r.cells.size(), lists[check].columns.size());
                QCOMPARE(r.cells.at(1), QString::number(r.id));
            }
            // Only this check allows for faults in the generated records; for the others, they
            // must have none.
            if (check == RequiredEmpty)
                expected += requiredEmpty;
            QVERIFY2(found == expected, qPrintable(lists[check].title + QStringLiteral(": %1 found, %2 expected")
                                                                         .arg(found.size()).arg(expected.size())));
        }
        // Makes sure the generator really left some required fields empty, so that part of the
        // check is exercised.
        QVERIFY(!requiredEmpty.isEmpty());
    }
};

// Nothing here opens a window, so the program runs without a display.
QTEST_GUILESS_MAIN(TestStats)
#include "test_stats.moc"
