/*
 * Implements the Prompts interface with dialogs that share one parent window, which can be set
 * after the object is already in use.
 */
#pragma once
// Prompts shown with Qt's message boxes and file dialogs.
#include "platform/Prompts.h"

class QWidget;

class WidgetPrompts : public Prompts
{
public:
    void setParentWindow(QWidget *window) { m_parent = window; }

    void information(const QString &text) override;
    void warning(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    bool confirmWarning(const QString &text) override;
    QString password(const QString &text) override;
    QString saveFileName(const FileDialogRequest &request) override;
    QString openFileName(const FileDialogRequest &request) override;
    QStringList openFileNames(const FileDialogRequest &request) override;

    // "描述|*.ext|描述|*.ext" as Qt's "描述 (*.ext);;描述 (*.ext)".
    static QString qtFilter(const QString &filter);

private:
    // Not owned. Null until main has constructed the main window, so an error raised during that
    // construction opens without a parent.
    QWidget *m_parent = nullptr;
};
