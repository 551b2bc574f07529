/*
 * Maps religion and sect texts to title choices and to prompts, without keeping any state. A
 * prompt is recognised later only by its wording, so the functions that make prompts and those
 * that detect them must stay in step.
 */
#include "screens/ClergyRules.h"

#include "db/RecordTables.h"

namespace clergy {

namespace {

// Begins each prompt of religiousNamePrompt(); a new prompt that began otherwise would be kept as
// if it were a typed name.
const QString kPromptStart = QStringLiteral("填写");

} // namespace

QStringList titlesOf(const QString &sect, const QString &religion)
{
    // Sects are tested before religions, so 藏传佛教 gives its two titles even beside the religion 道教.
    if (sect == QStringView(u"汉传佛教"))
        return {QStringLiteral("比丘"), QStringLiteral("比丘尼")};
    if (sect == QStringView(u"藏传佛教"))
        return {QStringLiteral("僧人"), QStringLiteral("活佛")};
    if (sect == QStringView(u"南传佛教"))
        return {QStringLiteral("比库（都、法、召、章）"), QStringLiteral("帕希提（吴巴赛）"), QStringLiteral("帕萨米"),
                QStringLiteral("帕祜巴"), QStringLiteral("帕松列"), QStringLiteral("帕松列尚卡拉扎")};
    if (religion == QStringView(u"道教"))
        return {QStringLiteral("道士")};
    if (religion == QStringView(u"伊斯兰教"))
        return {QStringLiteral("阿訇"), QStringLiteral("毛拉")};
    if (religion == QStringView(u"天主教"))
        return {QStringLiteral("主教"), QStringLiteral("助理主教"), QStringLiteral("辅理主教"),
                QStringLiteral("司铎（神甫）"), QStringLiteral("执事"), QStringLiteral("修女")};
    if (religion == QStringView(u"基督教"))
        return {QStringLiteral("主教（监督）"), QStringLiteral("牧师"), QStringLiteral("教师（副牧师）"),
                QStringLiteral("长老"), QStringLiteral("传道员（教士）")};
    // 佛教 without one of its sects, or a text that is no religion.
    return {};
}

QString religiousNamePrompt(const QString &religion)
{
    if (religion == QStringView(u"道教"))
        return QStringLiteral("填写道号");
    if (religion == QStringView(u"佛教"))
        return QStringLiteral("填写法号");
    if (religion == QStringView(u"伊斯兰教"))
        return QStringLiteral("填写经名");
    if (religion == QStringView(u"天主教"))
        return QStringLiteral("填写圣名");
    return QString();
}

bool isReligiousNamePrompt(const QString &text)
{
    // A religion without a prompt yields an empty text, which an empty field would otherwise
    // match.
    if (text.isEmpty())
        return false;
    for (const QString &religion : tables::religions())
        if (text == religiousNamePrompt(religion))
            return true;
    return false;
}

QString religiousNameAfterReligionChange(const QString &current, const QString &religion)
{
    const bool holdsPrompt = current.startsWith(kPromptStart);
    const QString prompt = religiousNamePrompt(religion);
    if (prompt.isEmpty())
        return holdsPrompt ? QString() : current;
    // With 佛教 chosen, "填写道号" becomes "填写法号"; with 基督教, which has no prompt, the branch above
    // empties it.
    return current.isEmpty() || holdsPrompt ? prompt : current;
}

bool clearsOnEnter(const QString &religiousName)
{
    // Looks anywhere in the text, so a prompt with something typed before it is cleared too.
    return religiousName.contains(kPromptStart);
}

QString namePlaceholder()
{
    return QStringLiteral("身份证用名");
}

bool addsNoListTerm(const QString &text)
{
    // The second test covers namePlaceholder() and any other text starting with 身份证.
    return text.startsWith(kPromptStart) || text.startsWith(QStringView(u"身份证"));
}

QString idLengthMessage()
{
    return QStringLiteral("身份证号长度不对");
}

} // namespace clergy
