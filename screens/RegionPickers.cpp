/*
 * Fills the province, city and county pickers and keeps each list in step with the picker above
 * it. Names and codes come from the database in the shared state: RegionCodeOf turns a shown name
 * into a code under its parent, and fillList loads the names below that code. Text set by the
 * program goes through signal blockers, so the cascade runs for the operator's changes alone.
 */
#include "screens/RegionPickers.h"

#include "db/AppShared.h"
#include "platform/Guard.h"

#include <QLineEdit>
#include <QSignalBlocker>

RegionPickers::RegionPickers(AppShared &shared, QComboBox *province, QComboBox *city, QComboBox *county)
    : m_shared(shared), m_province(province), m_city(city), m_county(county)
{
    // Must come before the onOperatorEdit calls: they connect typing only if the picker already
    // has its line edit, which setEditable creates.
    for (QComboBox *picker : {m_province, m_city, m_county}) {
        picker->setEditable(true);
        // Return keeps the typed text out of the list. No inline completion: it would show a whole name while the
        // cascade has run on the letters typed, and the dependent lists would not match the text shown.
        picker->setInsertPolicy(QComboBox::NoInsert);
        picker->setCompleter(nullptr);
    }
    // The handlers keep this pointer while the connections last as long as the pickers, so this
    // object has to live as long as they do.
    onOperatorEdit(m_province, [this] { cbShengChange(); });
    onOperatorEdit(m_city, [this] { cbShiChange(); });
}

void setPickerText(QComboBox *picker, const QString &text)
{
    const QSignalBlocker block(picker);
    if (picker->isEditable()) {
        // The index goes first because setting it rewrites the edit text. A name that is not in
        // the list gives index -1, and setEditText then still shows it.
        picker->setCurrentIndex(picker->findText(text, Qt::MatchExactly));
        picker->setEditText(text);
    } else {
        picker->setCurrentIndex(picker->findText(text, Qt::MatchExactly));
    }
}

void clearPicker(QComboBox *picker)
{
    const QSignalBlocker block(picker);
    picker->clear();
    picker->setEditText(QString());
}

void onOperatorEdit(QComboBox *picker, std::function<void()> handler)
{
    // textEdited comes from typing only; activated from picking an entry. Program-set text emits neither.
    if (picker->lineEdit())
        QObject::connect(picker->lineEdit(), &QLineEdit::textEdited, picker, guarded([handler](const QString &) {
                             handler();
                         }));
    QObject::connect(picker, &QComboBox::activated, picker, guarded([handler](int) { handler(); }));
}

void RegionPickers::fillList(QComboBox *picker, const QString &parentCode)
{
    m_shared.PubDB->LoadRegionNames(parentCode, *m_shared.NameList);
    const QSignalBlocker block(picker);
    // The text is saved because clear() wipes it. Adding items to an empty picker selects the
    // first one, so the index is reset to -1 before the saved text is put back.
    const QString text = picker->currentText();
    picker->clear();
    picker->addItems(*m_shared.NameList);
    picker->setCurrentIndex(-1);
    picker->setEditText(text);
}

void RegionPickers::listProvinces()
{
    clearPicker(m_province);
    fillList(m_province, QString());
}

void RegionPickers::FillRegionPickers(bool enable)
{
    TPubDB &db = *m_shared.PubDB;
    TRSettings &settings = *m_shared.Settings;
    listProvinces();
    settings.LoadSettings(db);
    setPickerText(m_province, settings.sheng);
    QString code;
    if (!settings.sheng.isEmpty()) {
        // The code found here is the parent for the city lookup further down, so the settings are
        // worked through from province to county. Each list is filled before its text is set, so
        // that setPickerText can find the entry.
        code = db.RegionCodeOf(settings.sheng, QStringLiteral("0"));
        clearPicker(m_city);
        fillList(m_city, code);
    }
    setPickerText(m_city, settings.shi);
    if (!settings.shi.isEmpty()) {
        code = db.RegionCodeOf(settings.shi, code);
        clearPicker(m_county);
        fillList(m_county, code);
    }
    setPickerText(m_county, settings.xian);
    if (!enable)
        return;
    const QString level = settings.level();
    // "quanguo" opens all three pickers, "sheng" city and county, "xian" none; any other level
    // opens the county alone.
    m_province->setEnabled(level == QLatin1String("quanguo"));
    m_city->setEnabled(level == QLatin1String("quanguo") || level == QLatin1String("sheng"));
    m_county->setEnabled(level != QLatin1String("xian"));
}

void RegionPickers::cbShengChange()
{
    TPubDB &db = *m_shared.PubDB;
    const QString code = db.RegionCodeOf(m_province->currentText(), QStringLiteral("0"));
    // The old city and county belong to the previous province, so both are emptied. The county
    // list stays empty until a city is entered.
    clearPicker(m_city);
    clearPicker(m_county);
    fillList(m_city, code);
}

void RegionPickers::cbShiChange()
{
    TPubDB &db = *m_shared.PubDB;
    QString code = db.RegionCodeOf(m_province->currentText(), QStringLiteral("0"));
    code = db.RegionCodeOf(m_city->currentText(), code);
    clearPicker(m_county);
    fillList(m_county, code);
}
