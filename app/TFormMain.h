#pragma once
// The main window: six screens stacked in the client area (each but the settings screen built when it is first
// entered), the toolbar that switches between them, the exit and help actions. It owns the objects shared by every
// screen (PubDB, Settings, NameList).
#include "db/AppShared.h"

#include <QAction>
#include <QMainWindow>

class QStackedWidget;
class QToolBar;
class QToolButton;
class TFrame;
class TFrameSetting;
class TFrameStat;
class TFrameZjry;
class TFrameZjcs;
class TFrameZjtt;
class TFrameZjyx;

class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // False when the database could not be opened; the error has been shown and the program should end.
    bool started() const { return m_shared.ready(); }
    AppShared &shared() { return m_shared; }

    void switchFrame(TFrame *frame);
    void FormResize();

    void ActGoZjryExecute();
    void ActGoZjcsExecute();
    void ActGoZjttExecute();
    void ActGoZjyxExecute();
    void ActGoStatExecute();
    void ActGoSettingExecute();
    void ActGoEXitExecute();
    void ActGoSoftHelpExecute();
    void ActGoHelpFillFormExecute();
    void FrameSetting1BtnSaveClick();

    static QString applicationTitle();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void buildToolBar();
    void goTo(TFrame *frame);
    // Runs the screen's FrameEnter unless it is the screen entered last.
    void enterFrame(TFrame *frame);
    void openHelp(const QString &file, const QString &missingMessage);
    // Shows a record of a data check on its screen.
    void openRecord(const QString &table, qint64 id);
    // The screens other than the settings screen, each built when first asked for.
    template <class Frame>
    Frame *built(Frame *&frame, const char *name);
    TFrameZjry *clergyScreen();
    TFrameZjcs *venueScreen();
    TFrameZjtt *organisationScreen();
    TFrameZjyx *schoolScreen();
    TFrameStat *statScreen();

    AppShared m_shared;
    QToolBar *m_toolBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QList<QWidget *> m_toolItems;
    QHash<QString, QAction *> m_actions;
    TFrameZjry *m_frameZjry = nullptr;
    TFrameZjcs *m_frameZjcs = nullptr;
    TFrameZjtt *m_frameZjtt = nullptr;
    TFrameZjyx *m_frameZjyx = nullptr;
    TFrameSetting *m_frameSetting = nullptr;
    TFrameStat *m_frameStat = nullptr;
    TFrame *m_entered = nullptr; // the screen whose FrameEnter ran last
};
