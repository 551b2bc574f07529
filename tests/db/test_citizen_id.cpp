// The citizen ID number test: the messages the operator sees, word for word, for every kind of wrong number, and the
// check character against numbers whose check character is known.
#include "db/CitizenId.h"

#include <QTest>

namespace {

// The four date and check messages below and this one spell the expected text out in full,
// independent of the program's source, so a single changed character there fails a row. The length
// is passed in rather than taken from the number, which makes each row state its own count.
QString lengthMessage(const QString &number, int length)
{
    // The number is filled in first, so a row's number must not contain a marker such as %2: the
    // second arg would replace it.
    return QStringLiteral("身份证号不是15位或18位(%1, 实际位数:%2)").arg(number).arg(length);
}
QString centuryMessage(const QString &digits)
{
    return QStringLiteral("身份证号码无效:18位证号的年份前两位必须在18-20之间(%1)").arg(digits);
}
QString monthMessage(const QString &digits)
{
    return QStringLiteral("身份证号码无效:月份必须在01-12之间(%1)").arg(digits);
}
QString dayMessage(const QString &digits)
{
    return QStringLiteral("身份证号码无效:日期无效,不能为零或超出当月最大值(%1)").arg(digits);
}
QString checkMessage(const QString &number)
{
    // Unlike the date messages, which quote only the two digits at fault, this one quotes the
    // whole number.
    return QStringLiteral("身份证号码无效:校验位(第18位)错:(%1)").arg(number);
}

// An 18-character number with its right check character, so that only the date decides.
QString valid18(const QString &birthDate)
{
    // Six region digits, eight date digits as yyyymmdd and three sequence digits make the 17
    // characters the check character is computed from. For 20100101 the weighted sum is 114, which
    // leaves 4 when divided by 11, so the number ends in 8.
    const QString body = QStringLiteral("320106") + birthDate + QStringLiteral("123");
    return body + CitizenIdCheckChar(body);
}

} // namespace

// Qt Test runs each slot ending in _data first and then the slot of the same name once for each
// row. A column's name and type must match the QFETCH that reads it, or the run aborts.
class TestCitizenId : public QObject
{
    Q_OBJECT
private slots:
    void checkCitizenId_data();
    void checkCitizenId();
    void nonDigitsNeverPass_data();
    void nonDigitsNeverPass();
    void checkChar_data();
    void checkChar();
    void checkCharOfShortOrNonDigitText();
};

void TestCitizenId::checkCitizenId_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");

    // Length, counted in characters.
    QTest::newRow("empty") << QString() << lengthMessage(QString(), 0);
    QTest::newRow("16 chars") << "1101051949123100" << lengthMessage("1101051949123100", 16);
    QTest::newRow("17 chars") << "11010519491231002" << lengthMessage("11010519491231002", 17);
    QTest::newRow("19 chars") << "11010519491231002X1" << lengthMessage("11010519491231002X1", 19);
    QTest::newRow("15 valid") << "110105491231002" << QString();
    QTest::newRow("18 valid") << "11010519491231002X" << QString();
    // Sixteen characters take 48 bytes in UTF-8, so a count of bytes would report the wrong length
    // to the operator.
    QTest::newRow("Chinese counted as characters")
        << QStringLiteral("一二三四五六七八九十一二三四五六") << lengthMessage(QStringLiteral("一二三四五六七八九十一二三四五六"), 16);

    // Year prefix of the long form.
    QTest::newRow("century 17") << "320106170001011234" << centuryMessage("17");
    QTest::newRow("century 21") << "320106210001011234" << centuryMessage("21");
    QTest::newRow("century 18 passes") << "440524188001010014" << QString();
    QTest::newRow("century 20 passes") << valid18("20100101") << QString();

    // Month.
    QTest::newRow("18 month 00") << "320106198400011234" << monthMessage("00");
    QTest::newRow("18 month 13") << "320106198413011234" << monthMessage("13");
    QTest::newRow("15 month 00") << "320106840001123" << monthMessage("00");
    QTest::newRow("15 month 13") << "320106841301123" << monthMessage("13");

    // Day, by month length and leap year.
    QTest::newRow("day 00") << "320106198405001234" << dayMessage("00");
    QTest::newRow("Apr 31") << "320106198404311234" << dayMessage("31");
    QTest::newRow("Jun 31") << "320106198406311234" << dayMessage("31");
    QTest::newRow("Sep 31") << "320106198409311234" << dayMessage("31");
    QTest::newRow("Nov 31") << "320106198411311234" << dayMessage("31");
    QTest::newRow("Jan 32") << "320106198401321234" << dayMessage("32");
    QTest::newRow("Dec 31 passes") << valid18("19841231") << QString();
    QTest::newRow("Apr 30 passes") << valid18("19840430") << QString();
    // 1900 is divisible by 4 but is no leap year, whereas 2000 further down is one because it is
    // divisible by 400. Both rows are needed to catch a rule that only divides by 4.
    QTest::newRow("Feb 29 1900") << "320106190002291234" << dayMessage("29");
    QTest::newRow("Feb 29 1983") << "320106198302291234" << dayMessage("29");
    QTest::newRow("Feb 29 1984 passes") << valid18("19840229") << QString();
    QTest::newRow("Feb 29 2000 passes") << valid18("20000229") << QString();
    QTest::newRow("Feb 30 2000") << "320106200002301234" << dayMessage("30");
    // A two-digit year belongs to the 1900s. Here 00 means 1900, which has no 29 February; read as
    // 2000, the date would pass.
    QTest::newRow("15 Feb 29 of 1900") << "320106000229123" << dayMessage("29");
    QTest::newRow("15 Feb 29 of 1984 passes") << "320106840229123" << QString();
    QTest::newRow("15 day 00") << "320106840100123" << dayMessage("00");

    // Check character, compared exactly.
    QTest::newRow("lower-case x") << "11010519491231002x" << checkMessage("11010519491231002x");
    QTest::newRow("wrong check digit") << "110105194912310021" << checkMessage("110105194912310021");
    // The body is that of the valid 1880 number, whose check character is 4. An X in the last
    // place is therefore not accepted just for being an X.
    QTest::newRow("X where a digit is due") << "44052418800101001X" << checkMessage("44052418800101001X");
    // The short form has no check character, and its positions 1-6 and 13-15 are not examined.
    QTest::newRow("15 never checked") << "ABCDEF491231xyz" << QString();
}

void TestCitizenId::checkCitizenId()
{
    QFETCH(QString, number);
    QFETCH(QString, expected);
    // An empty message means that the number passed. Qt compares a null and an empty string as
    // equal, so either will do.
    QCOMPARE(CheckCitizenId(number), expected);
}

// Where the test reads a number, anything but the ASCII digits is refused with a message that names the part,
// including what a lax integer reader would take: a sign, a blank, full-width digits.
void TestCitizenId::nonDigitsNeverPass_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");

    QTest::newRow("18 year letter") << "32010619a401011234" << QStringLiteral("身份证号码无效:年份必须是数字(19a4)");
    // The year must be four digits before its prefix is compared with 18-20, so this gives the
    // digit message and not the century one.
    QTest::newRow("18 century letter") << "320106a98401011234" << QStringLiteral("身份证号码无效:年份必须是数字(a984)");
    QTest::newRow("15 year letter") << "3201068a0101123" << QStringLiteral("身份证号码无效:年份必须是数字(8a)");
    QTest::newRow("month +1") << "3201061984+1011234" << QStringLiteral("身份证号码无效:月份必须是数字(+1)");
    QTest::newRow("15 month blank") << "32010684 101123" << QStringLiteral("身份证号码无效:月份必须是数字( 1)");
    // QChar::isDigit accepts full-width digits, so a test built on it would let this month
    // through.
    QTest::newRow("month full-width")
        << QStringLiteral("3201061984０１011234") << QStringLiteral("身份证号码无效:月份必须是数字(０１)");
    QTest::newRow("day letter") << "320106198401x11234" << QStringLiteral("身份证号码无效:日期必须是数字(x1)");
    QTest::newRow("day -1") << "320106198401-11234" << QStringLiteral("身份证号码无效:日期必须是数字(-1)");
    QTest::newRow("15 day -1") << "3201068401-1123" << QStringLiteral("身份证号码无效:日期必须是数字(-1)");
    // The date is valid here, so the letter in the region part is caught by the test of the first
    // 17 characters. It comes before the check character comparison, since the message is not the
    // one for a wrong check character.
    QTest::newRow("region letter")
        << "11010A19491231002X" << QStringLiteral("身份证号码无效:前17位必须是数字(11010A19491231002X)");
    QTest::newRow("sequence letter")
        << "110105194912310O2X" << QStringLiteral("身份证号码无效:前17位必须是数字(110105194912310O2X)");
    // The region part is not numeric either, yet the year is named: the date parts are examined
    // before the first 17 characters as a whole.
    QTest::newRow("18 Chinese characters")
        << QStringLiteral("一二三四五六七八九十一二三四五六七八") << QStringLiteral("身份证号码无效:年份必须是数字(七八九十)");
}

void TestCitizenId::nonDigitsNeverPass()
{
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QCOMPARE(CheckCitizenId(number), expected);
}

void TestCitizenId::checkChar_data()
{
    QTest::addColumn<QString>("number");

    // The examples of GB 11643-1999.
    QTest::newRow("standard 1949") << "11010519491231002X";
    QTest::newRow("standard 1880") << "440524188001010014";
    // One number for each of the eleven check characters, worked out apart from the program.
    for (const char *n : {"320106195006152330", "320106195006151071", "320106195006151282", "320106195006151143",
                          "320106195006151004", "320106195006151215", "320106195006151426", "320106195006151637",
                          "320106195006151848", "320106195006151709", "32010619500615191X"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestCitizenId::checkChar()
{
    QFETCH(QString, number);
    // The whole 18-character number is handed over, so the function must work from the first 17
    // and ignore the last. at(17) requires every row to be 18 characters long.
    QCOMPARE(CitizenIdCheckChar(number), number.at(17));
    QCOMPARE(CheckCitizenId(number), QString());
}

void TestCitizenId::checkCharOfShortOrNonDigitText()
{
    // A null QChar is the answer when no check character can be computed. Callers have to tell it
    // from a real one.
    QCOMPARE(CitizenIdCheckChar(QString()), QChar());
    QCOMPARE(CitizenIdCheckChar(QStringLiteral("1101051949123100")), QChar());
    QCOMPARE(CitizenIdCheckChar(QStringLiteral("11010519491231002")), QLatin1Char('X'));
    // X stands in position 17 here, where only a digit is allowed, so the length is right but
    // there is still no result.
    QCOMPARE(CitizenIdCheckChar(QStringLiteral("1101051949123100X")), QChar());
}

QTEST_APPLESS_MAIN(TestCitizenId)
#include "test_citizen_id.moc"
