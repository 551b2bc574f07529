#include "app/Appearance.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace appearance {

void setUp(QApplication &app)
{
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                                QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB"),
                                QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    QFont::insertSubstitutions(QStringLiteral("SimSun"), {QStringLiteral("宋体")});
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    app.setFont(font);
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

} // namespace appearance
