// Printing the blank forms from the four screens without a printer, and the forms themselves: code page 936,
// every caption of their table, one A4 page each.
#include "RecordScreenFixture.h"

#include "platform/Codec.h"
#include "screens/FormPrinter.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QFont>
#include <QScopeGuard>
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>

namespace {

// Stands in for the real printer for as long as it lives: the constructor installs it and the
// destructor uninstalls it. It reports the access state the test chose and records paths instead
// of printing. Create it before the click, and only one at a time, since the destructor installs
// nullptr whatever was installed before.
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

// The forms come from the program folder named by the environment. If the variable is unset the
// path starts at /files/, and the tests' copy or open checks then report the failure.
QString builtForm(const QString &name)
{
    return qEnvironmentVariable("CORVESSA_PROGRAM_DIR") + QStringLiteral("/files/") + name;
}

// An unreadable file gives an empty string, the same as an empty form, so the caption test opens
// the file itself first to tell the two apart.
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
    void withoutAPrinterTheFormSavesAsPdf();
    void formsHoldEveryCaptionInCodePage936_data();
    void formsHoldEveryCaptionInCodePage936();
};

// The column printed says whether the form's path must reach the printer, and message how the one
// expected box begins; an empty message means that no box may appear.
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
    // A missing form does not stop the print call: the path is still expected at the printer,
    // along with the message.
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
    // The fixture's folder is new, so leaving out the copy is what makes the form missing.
    if (formPresent)
        QVERIFY(QFile::copy(builtForm(f.def().blankForm), form));
    f.button(f.def().printButtonName)->click();

    // The whole list is compared, so a second print from one click, or a path outside the
    // fixture's folder, fails too.
    QCOMPARE(printer.printed, printed ? QStringList{form} : QStringList());
    // The boxes shown; without a printer a file dialog offers a PDF first, which these cases cancel.
    QStringList shown;
    for (const ScriptedPrompts::Shown &box : f.prompts().shown)
        if (box.kind != ScriptedPrompts::SaveDialog)
            shown << box.text;
    if (message.isEmpty()) {
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join('|')));
    } else {
        // QCOMPARE leaves the function on failure, so shown[0] is read only when there is exactly
        // one box.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(message), qPrintable(shown[0]));
        // For a missing form the text is fixed completely: the message followed directly by the
        // full path. In the other cases only its beginning is checked.
        if (!formPresent)
            QCOMPARE(shown[0], message + form);
    }
}

// An office without a printer saves the form as an A4 PDF holding the form's captions.
void TestBlankForms::withoutAPrinterTheFormSavesAsPdf()
{
    RecordScreenFixture f(QStringLiteral("zjry"));
    RecordingPrinter printer{FormPrinter::Access::NoDefaultPrinter};
    QVERIFY(QFile::copy(builtForm(f.def().blankForm), f.dir().file(f.def().blankForm)));
    // The program's font is sized in pixels, as at start-up: a form laid out on it must still print its title large.
    const QFont appFont = QApplication::font();
    QFont pixelFont(QStringLiteral("宋体"));
    pixelFont.setPixelSize(14);
    QApplication::setFont(pixelFont);
    // A failing QVERIFY or a QSKIP returns early, so the guard restores the font on every way out;
    // otherwise the 14-pixel font would carry over into later tests.
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(appFont); });
    const QString pdf = f.dir().path() + QStringLiteral("zjry.pdf");
    // The answer must be queued before the click, because the click runs the save dialog before it
    // returns.
    f.prompts().answerFileName(pdf);
    f.button(f.def().printButtonName)->click();
    QVERIFY(printer.printed.isEmpty());
    QCOMPARE(f.prompts().texts(ScriptedPrompts::Information), QStringList{QStringLiteral("表格已保存为PDF文件：") + pdf});
    QVERIFY(f.prompts().texts(ScriptedPrompts::Error).isEmpty());
    QCOMPARE(f.prompts().dialogs.value(0).proposedName, QStringLiteral("zjry.pdf"));

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    // The checks above, on the boxes and the proposed name, have run by now, so a machine without
    // the tool skips only the reading of the PDF.
    if (!info.waitForStarted())
        QSKIP("pdfinfo is not installed (Debian package poppler-utils); the PDF's pages are not read");
    info.waitForFinished();
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+[1-9]"))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("(A4)")), qPrintable(text));
    QProcess words;
    // The final "-" makes pdftotext write to standard output, which is read below, instead of to a
    // file.
    words.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(words.waitForFinished());
    // The CJK font names a few ideographs by the radical that shares their glyph; compatibility forms fold back.
    const QString page = QString::fromUtf8(words.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    for (const QString &caption : {QStringLiteral("姓名"), QStringLiteral("教名"), QStringLiteral("教职身份")})
        QVERIFY2(page.contains(caption), qPrintable(caption + QStringLiteral(" | ") + page));

    // The title, the page's first word, in its 18-point type (it once came out under 3 points high).
    QProcess boxes;
    boxes.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                              QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    QVERIFY(boxes.waitForFinished());
    const QString layout = QString::fromUtf8(boxes.readAllStandardOutput());
    // match stops at the first word element, so this is the first word of page 1. The groups hold
    // its top edge, its bottom edge and its text.
    const QRegularExpressionMatch title =
        QRegularExpression(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" "
                                          "yMax=\"([0-9.]+)\">([^<]*)</word>"))
            .match(layout);
    QVERIFY2(title.hasMatch(), qPrintable(layout.left(2000)));
    // The coordinates are in points and grow downwards, so bottom minus top is the height: a yMin
    // of 50 and a yMax of 70.5 give 20.5, which passes. The limit of 14 leaves room below the type
    // size for differences between fonts.
    const double height = title.captured(2).toDouble() - title.captured(1).toDouble();
    QVERIFY2(height > 14, qPrintable(QStringLiteral("%1 is %2 points high").arg(title.captured(3)).arg(height)));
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
    // The declared charset and the actual bytes are checked separately, since a form could claim
    // gbk and still be stored in another encoding.
    QVERIFY(bytes.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"));
    // Laid out in code page 936, not UTF-8: the title's bytes are those of GBK.
    QVERIFY(bytes.contains(codec::toGbk(def.screenTitle.trimmed())));
    const QString text = readForm(def.blankForm);
    // The angle brackets demand that the caption is the whole text between two tags: 姓名 inside a
    // longer caption does not count. Columns without a caption have nothing to find and are passed
    // over.
    for (const ColumnDef &c : def.columns)
        if (!c.caption.isEmpty())
            QVERIFY2(text.contains(QStringLiteral(">") + c.caption + QStringLiteral("<")), qPrintable(c.caption));

    // What the printer gets: one A4 page.
    QTextDocument document;
    document.setHtml(text);
    // Opened only to get a unique file name for the writer; the file is removed when the object
    // goes out of scope.
    QTemporaryFile pdf;
    QVERIFY(pdf.open());
    QPdfWriter writer(pdf.fileName());
    // Margins of 15 mm on each side leave 180 by 267 mm of the 210 by 297 mm sheet for the form.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
    document.print(&writer);
    QCOMPARE(document.pageCount(), 1);
}

QTEST_MAIN(TestBlankForms)
#include "test_blank_forms.moc"
