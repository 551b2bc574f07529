#pragma once
// The settings screen: the office's level and home region, confirmed with "确认设置". The same screen carries the
// buttons and progress display of the data exchange.
#include "screens/TFrame.h"

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class RegionPickers;

class TFrameSetting : public TFrame
{
    Q_OBJECT
public:
    TFrameSetting(AppShared &shared, QWidget *parent);
    ~TFrameSetting() override;

    void FrameEnter() override;
    QWidget *firstControl() override;

    // The click handler of the four level buttons: enables the pickers that make up the selected level's home
    // region and sets the user level in Settings (in memory only).
    void switchUtype();
    // "确认设置": the screen's values into Settings and files/config.ini.
    void BtnSaveClick();

    // On the main window the confirm button runs the window's handler in place of BtnSaveClick; that handler calls
    // BtnSaveClick itself.
    void setSaveHandler(std::function<void()> handler) { m_saveHandler = std::move(handler); }

private:
    void buildPanel(QWidget *panel);

    std::function<void()> m_saveHandler;
    std::unique_ptr<RegionPickers> m_regions;
    QComboBox *m_cbSheng = nullptr;
    QComboBox *m_cbShi = nullptr;
    QComboBox *m_cbXian = nullptr;
    QRadioButton *m_radioQuanguo = nullptr;
    QRadioButton *m_radioSheng = nullptr;
    QRadioButton *m_radioShi = nullptr;
    QRadioButton *m_radioXian = nullptr;
    QLineEdit *m_editClientID = nullptr;
    QLineEdit *m_editClientName = nullptr;
    QPushButton *m_btnSave = nullptr;
    QPushButton *m_btnImport = nullptr;
};
