#include "screens/TFrameZjry.h"

#include "db/CitizenId.h"
#include "db/RecordTables.h"
#include "platform/Prompts.h"
#include "screens/ClergyRules.h"
#include "screens/RegionPickers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

TFrameZjry::TFrameZjry(AppShared &shared, QWidget *parent)
    : TRecordFrame(shared, tables::byName(QStringLiteral("zjry")), parent)
{
    // Only until the name or the ID field is first entered; a reset does not bring it back.
    control<QLineEdit>(QStringLiteral("EditXingming"))->setText(clergy::namePlaceholder());

    auto *sect = control<QComboBox>(QStringLiteral("cbPaibie"));
    // A typed sect stays as typed: completing "藏" to "藏传佛教" would pick titles the operator did not choose.
    sect->setCompleter(nullptr);
    onOperatorEdit(sect, [this] { cbPaibieChange(); });

    onControlEnter(QStringLiteral("cbBajzsf"), [this] { cbBajzsfEnter(); });
    onControlEnter(QStringLiteral("EditJiaoming"), [this] { EditJiaomingEnter(); });
    onControlEnter(QStringLiteral("EditXingming"), [this] { EditXingmingEnter(); });
    // Entering the ID field clears the placeholder too, so that it is never saved as the name.
    onControlEnter(QStringLiteral("EditSfzhm"), [this] { EditXingmingEnter(); });
    onControlExit(QStringLiteral("EditSfzhm"), [this] { EditSfzhmExit(); });
}

void TFrameZjry::cbJiaobieChange()
{
    const QString religion = control<QComboBox>(QStringLiteral("cbJiaobie"))->currentText();

    auto *sect = control<QComboBox>(QStringLiteral("cbPaibie"));
    clearPicker(sect);
    {
        const QSignalBlocker block(sect);
        sect->addItems(tables::sectsOf(religion));
        sect->setCurrentIndex(-1);
        sect->setEditText(QString());
    }

    auto *name = control<QLineEdit>(QStringLiteral("EditJiaoming"));
    const QString religiousName = clergy::religiousNameAfterReligionChange(name->text(), religion);
    if (religiousName != name->text())
        name->setText(religiousName);

    // The sect is empty now, so the titles follow the religion: none for 佛教 until a sect is chosen.
    fillCbBajzsf();
    setPickerText(control<QComboBox>(QStringLiteral("cbBajzsf")), QString());
}

void TFrameZjry::cbPaibieChange()
{
    fillCbBajzsf();
}

void TFrameZjry::cbBajzsfEnter()
{
    // Loading a record sets the religion and sect texts without their handlers; the list catches up here.
    fillCbBajzsf();
}

void TFrameZjry::fillCbBajzsf()
{
    auto *title = control<QComboBox>(QStringLiteral("cbBajzsf"));
    const QString sect = control<QComboBox>(QStringLiteral("cbPaibie"))->currentText();
    const QString religion = control<QComboBox>(QStringLiteral("cbJiaobie"))->currentText();
    const QString text = title->currentText();
    const QSignalBlocker block(title);
    title->clear();
    title->addItems(clergy::titlesOf(sect, religion));
    setPickerText(title, text);
}

void TFrameZjry::EditJiaomingEnter()
{
    auto *name = control<QLineEdit>(QStringLiteral("EditJiaoming"));
    if (clergy::clearsOnEnter(name->text()))
        name->clear();
}

void TFrameZjry::EditXingmingEnter()
{
    auto *name = control<QLineEdit>(QStringLiteral("EditXingming"));
    if (name->text() == clergy::namePlaceholder())
        name->clear();
}

void TFrameZjry::EditSfzhmExit()
{
    auto *field = control<QLineEdit>(QStringLiteral("EditSfzhm"));
    // The field keeps its blanks; only the test ignores them.
    const QString number = field->text().trimmed();
    if (number.size() != 15 && number.size() != 18) {
        Prompts::instance().information(clergy::idLengthMessage());
        field->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString fault = CheckCitizenId(number);
    if (fault.isEmpty())
        return;
    field->setFocus(Qt::OtherFocusReason);
    Prompts::instance().information(fault);
}

bool TFrameZjry::addsNoListTerm(const QLineEdit *edit) const
{
    // The prompts and the placeholder are the program's texts, not a value the operator is looking for.
    return clergy::addsNoListTerm(edit->text()) || TRecordFrame::addsNoListTerm(edit);
}

QString TFrameZjry::valueOf(const QWidget *entry) const
{
    // A prompt shown in the religious-name field, or the name placeholder, is the program's text: it is never
    // stored, and the name field holding its placeholder counts as empty.
    const QString value = TRecordFrame::valueOf(entry);
    const QString name = entry ? entry->objectName() : QString();
    if (name == QLatin1String("EditJiaoming") && clergy::isReligiousNamePrompt(value))
        return QString();
    if (name == QLatin1String("EditXingming") && value == clergy::namePlaceholder())
        return QString();
    return value;
}
