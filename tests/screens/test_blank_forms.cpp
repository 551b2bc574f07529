// Printing the blank forms from the four screens without a printer, and the forms themselves: code page 936,
// every caption of their table, one A4 page each.
#include "RecordScreenFixture.h"

#include "platform/Codec.h"
#include "screens/FormPrinter.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>

namespace {

class RecordingPrinter : public FormPrinter
{
public:
    explicit RecordingPrinter(Access access) : m_access(access) { FormPrinter::install(this); }
    ~RecordingPrinter() override { FormPrinter::install(nullptr); }
    Access defaultPrinter() override { return m_access; }
    void print(const QString &path) override { printed << path; }
    QStringList printed;

private:
    Access m_access;
};

QString builtForm(const QString &name)
{
    return qEnvironmentVariable("CORVESSA_PROGRAM_DIR") + QStringLiteral("/files/") + name;
}

QString readForm(const QString &name)
{
    QFile file(builtForm(name));
    return file.open(QIODevice::ReadOnly) ? codec::fromGbk(file.readAll()) : QString();
}

} // namespace

class TestBlankForms : public QObject
{
    Q_OBJECT
private slots:
    void printButton_data();
    void printButton();
    void formsHoldEveryCaptionInCodePage936_data();
    void formsHoldEveryCaptionInCodePage936();
};

void TestBlankForms::printButton_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("access");
    QTest::addColumn<bool>("formPresent");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<QString>("message");
    const int ready = int(FormPrinter::Access::Ready);
    QTest::newRow("zjry printed silently") << "zjry" << ready << true << true << QString();
    QTest::newRow("zjcs printed silently") << "zjcs" << ready << true << true << QString();
    QTest::newRow("zjtt form missing") << "zjtt" << ready << false << true
                                       << QStringLiteral("未发现表格文件，请检查采集系统文件是否丢失！");
    QTest::newRow("zjyx printer unreachable") << "zjyx" << int(FormPrinter::Access::CannotOpen) << true << false
                                              << QStringLiteral("获取打印机信息错误");
    QTest::newRow("zjtt no default printer") << "zjtt" << int(FormPrinter::Access::NoDefaultPrinter) << true << false
                                             << QStringLiteral("没有选择默认打印机");
}

void TestBlankForms::printButton()
{
    QFETCH(QString, table);
    QFETCH(int, access);
    QFETCH(bool, formPresent);
    QFETCH(bool, printed);
    QFETCH(QString, message);
    RecordScreenFixture f(table);
    RecordingPrinter printer{FormPrinter::Access(access)};
    const QString form = f.dir().file(f.def().blankForm);
    if (formPresent)
        QVERIFY(QFile::copy(builtForm(f.def().blankForm), form));
    f.button(f.def().printButtonName)->click();

    QCOMPARE(printer.printed, printed ? QStringList{form} : QStringList());
    const QStringList shown = f.prompts().texts();
    if (message.isEmpty()) {
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join('|')));
    } else {
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(message), qPrintable(shown[0]));
        if (!formPresent)
            QCOMPARE(shown[0], message + form);
    }
}

void TestBlankForms::formsHoldEveryCaptionInCodePage936_data()
{
    QTest::addColumn<QString>("table");
    for (const char *t : {"zjtt", "zjyx", "zjcs", "zjry"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

void TestBlankForms::formsHoldEveryCaptionInCodePage936()
{
    QFETCH(QString, table);
    const TableDef &def = tables::byName(table);
    QFile file(builtForm(def.blankForm));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"));
    // Laid out in code page 936, not UTF-8: the title's bytes are those of GBK.
    QVERIFY(bytes.contains(codec::toGbk(def.screenTitle.trimmed())));
    const QString text = readForm(def.blankForm);
    for (const ColumnDef &c : def.columns)
        if (!c.caption.isEmpty())
            QVERIFY2(text.contains(QStringLiteral(">") + c.caption + QStringLiteral("<")), qPrintable(c.caption));

    // What the printer gets: one A4 page.
    QTextDocument document;
    document.setHtml(text);
    QTemporaryFile pdf;
    QVERIFY(pdf.open());
    QPdfWriter writer(pdf.fileName());
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
    document.print(&writer);
    QCOMPARE(document.pageCount(), 1);
}

QTEST_MAIN(TestBlankForms)
#include "test_blank_forms.moc"
