#pragma once
// The three region pickers of every screen (province, city, county): filled from the settings and enabled by the
// user level, and the cascade that refills the city and county lists when the operator changes a picker.
#include <QComboBox>

#include <functional>

struct AppShared;

class RegionPickers
{
public:
    RegionPickers(AppShared &shared, QComboBox *province, QComboBox *city, QComboBox *county);

    // Clears the province picker and lists the provinces.
    void listProvinces();
    // Re-reads the settings and shows its region in the pickers, with the dependent lists. The settings screen
    // passes enable = false: it enables the pickers by its own rule.
    void FillRegionPickers(bool enable = true);

    // The cascade, run only for changes the operator makes (typing or picking), never for text the program sets.
    void cbShengChange();
    void cbShiChange();

    QComboBox *province() const { return m_province; }
    QComboBox *city() const { return m_city; }
    QComboBox *county() const { return m_county; }

private:
    void fillList(QComboBox *picker, const QString &parentCode);

    AppShared &m_shared;
    QComboBox *m_province;
    QComboBox *m_city;
    QComboBox *m_county;
};

// Sets a picker's text from the program, without running the picker's change handlers.
void setPickerText(QComboBox *picker, const QString &text);
// Empties a picker's text and list, without running its change handlers.
void clearPicker(QComboBox *picker);
// Connects handler to the operator's changes of an editable picker's text (typing and picking) only.
void onOperatorEdit(QComboBox *picker, std::function<void()> handler);
