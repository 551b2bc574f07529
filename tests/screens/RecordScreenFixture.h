#pragma once
// A record screen on a program folder of its own: a fresh database, a settings file with a national office in
// 北京市/市辖区/东城区 and a small page size, the shared objects, scripted prompts, and the screen shown and entered.
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"

#include "db/AppShared.h"
#include "db/RecordTables.h"
#include "screens/TRecordFrame.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

class RecordScreenFixture
{
public:
    // server: an office server's connection text to work on instead of the program folder's database file; by
    // default the one of setDefaultServer (a test's row of engines), or none.
    explicit RecordScreenFixture(const QString &table, int pageSize = 30, const QString &server = QString());
    static void setDefaultServer(const QString &server);
    ~RecordScreenFixture();

    const TableDef &def() const { return *m_def; }
    TRecordFrame *frame() const { return m_frame.get(); }
    AppShared &shared() { return m_shared; }
    ScriptedPrompts &prompts() { return *m_prompts; }
    TestProgramDir &dir() { return *m_dir; }

    template <typename T = QWidget> T *find(const QString &name) const
    {
        return m_frame->findChild<T *>(name);
    }
    QTreeWidget *list() const { return find<QTreeWidget>(m_def->listName); }
    QPushButton *button(const QString &name) const { return find<QPushButton>(name); }
    QWidget *panelEntry() const { return find<QWidget>(QStringLiteral("PanelEntry")); }

    // Text of an entry control (text box, choice box, memo).
    QString text(const QString &name) const;
    // Sets a text as the program does, without running the control's handlers.
    void setText(const QString &name, const QString &value) const;
    // The n-th distinct value of the duplicate-test key: a name, or on the clergy screen a valid ID number.
    QString key(int n) const;
    // Fills every entry control so that a save passes, in the home region; the name (or ID number) column gets key.
    void fillValid(const QString &key) const;

    // Rows of the table with the given columns, ordered by id.
    QList<QStringList> rows(const QStringList &columns, const QString &where = QString());
    // Inserts a row straight into the table; columns not named stay NULL.
    void insertRow(const QHash<QString, QString> &values);
    // Inserts count rows named "<prefix>1" ... in this region, saved on the given day.
    void insertRows(int count, const QString &prefix = QStringLiteral("记录"), const QString &recordDate = QString());
    // Selects list row r (0-based) as a click does.
    void selectRow(int r) const;
    QStringList listColumn(int column) const;

private:
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    AppShared m_shared;
    const TableDef *m_def;
    std::unique_ptr<TRecordFrame> m_frame;
};

// A frame of the screen class of the table.
std::unique_ptr<TRecordFrame> makeRecordFrame(const QString &table, AppShared &shared);
