/*
 * Takes the operator's search text and marks its words in the list. The bar only reports that a
 * search is wanted, through the handler given to onSearch; the words themselves are read through
 * text(). SearchHighlight fetches the search text through its own callback on each paint, lets
 * foundRuns locate the words, and draws the cell in two layers when there is something to mark.
 */
#include "screens/RecordSearchBar.h"

#include "db/Search.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>

RecordSearchBar::RecordSearchBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelSearch"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("EditSearch"));
    m_edit->setPlaceholderText(QStringLiteral("搜索姓名、名称、身份证号、地址、电话…"));
    m_edit->setClearButtonEnabled(true);
    m_button = new QPushButton(QStringLiteral("搜索"), this);
    m_button->setObjectName(QStringLiteral("BtnSearch"));
    m_button->setFixedWidth(60);
    row->addWidget(m_edit, 1);
    row->addWidget(m_button);
    // Looks at m_handler when the signal arrives, so onSearch may be called after construction or
    // again later; until then Enter and the button do nothing.
    const auto run = [this] {
        if (m_handler)
            m_handler();
    };
    connect(m_edit, &QLineEdit::returnPressed, this, run);
    connect(m_button, &QPushButton::clicked, this, run);
}

QString RecordSearchBar::text() const
{
    return m_edit->text();
}

QString RecordSearchBar::foundMessage(qint64 count)
{
    return QStringLiteral("找到 %1 条记录").arg(count);
}

SearchHighlight::SearchHighlight(std::function<QString()> searchText, QObject *parent)
    : QStyledItemDelegate(parent), m_searchText(std::move(searchText))
{
}

QList<QPair<int, int>> SearchHighlight::foundRuns(const QString &text, const QString &search)
{
    // The fold changes no character's length, so positions in the folded text are positions in the text.
    const QString folded = search::fold(text);
    // One flag per character lets finds of different words overlap freely. The search resumes one
    // character after each find, so "aa" in "aaa" is found at 0 and at 1 and covers all three
    // characters.
    QList<bool> covered(text.size(), false);
    for (const QString &word : search::words(search))
        for (qsizetype at = folded.indexOf(word); at >= 0; at = folded.indexOf(word, at + 1))
            for (qsizetype i = at; i < at + word.size(); ++i)
                covered[i] = true;
    QList<QPair<int, int>> runs;
    for (int i = 0; i < text.size(); ++i) {
        if (!covered[i])
            continue;
        // A covered character directly after the last run lengthens it, otherwise it opens a new
        // one: covered positions 0, 1 and 3 give the runs (0, 2) and (3, 1).
        if (!runs.isEmpty() && runs.last().first + runs.last().second == i)
            ++runs.last().second;
        else
            runs.append({i, 1});
    }
    return runs;
}

void SearchHighlight::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QList<QPair<int, int>> runs = foundRuns(text, m_searchText());
    if (runs.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell as usual without its text, then the text with the found runs on a yellow ground.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Has to follow initStyleOption, which fills in the text. Left in place, the text would be
    // drawn by the style and a second time by the document below.
    cell.text.clear();
    QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);

    QString html;
    int at = 0;
    for (const auto &[start, length] : runs) {
        // Escaped piece by piece, because the runs count characters of the plain text and escaping
        // the whole text first would shift them. Without escaping, a "<" in a record would be read
        // as markup.
        html += text.mid(at, start - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"background-color:#ffe066;\">") + text.mid(start, length).toHtmlEscaped() +
                QStringLiteral("</span>");
        at = start + length;
    }
    html += text.mid(at).toHtmlEscaped();
    QTextDocument document;
    document.setDefaultFont(cell.font);
    document.setDocumentMargin(0);
    document.setHtml(html);
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget);
    painter->save();
    // After the shift the cell's text area begins at (0, 0), which is why the clip rectangle
    // starts there. The painter is shared with the view's other cells, so shift and clip are
    // undone by restore().
    painter->translate(area.left() + 1, area.top() + (area.height() - document.size().height()) / 2);
    painter->setClipRect(QRect(0, 0, area.width(), area.height()));
    document.drawContents(painter);
    painter->restore();
}
