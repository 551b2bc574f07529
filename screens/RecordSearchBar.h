#pragma once
// The search line above a record list: the text box EditSearch and the button BtnSearch. Enter in the box or the
// button runs the search; what is typed restricts every later list query of the screen, beside the entry-date and
// left-side conditions. The list's name column shows the found words highlighted (SearchHighlight).
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

class RecordSearchBar : public QWidget
{
    Q_OBJECT
public:
    explicit RecordSearchBar(QWidget *parent);

    QString text() const;
    // Runs when the operator asks for the search.
    void onSearch(std::function<void()> handler) { m_handler = std::move(handler); }

    // "找到 N 条记录": what the status bar says after a search.
    static QString foundMessage(qint64 count);

private:
    QLineEdit *m_edit;
    QPushButton *m_button;
    std::function<void()> m_handler;
};

// Paints a list column with the words of the current search on a highlight, found as the search finds them
// (letter case and width folded).
class SearchHighlight : public QStyledItemDelegate
{
public:
    SearchHighlight(std::function<QString()> searchText, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The [start, length) runs of text that the words of search cover, merged, in order.
    static QList<QPair<int, int>> foundRuns(const QString &text, const QString &search);

private:
    std::function<QString()> m_searchText;
};
