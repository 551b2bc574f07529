#pragma once
// The printed form of a statistics table or check list: A4, the table's title, the office's region and the date
// at the head of every page, the page number and page count at its foot. Used by the print preview and by saving
// a PDF without a printer.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QPrinter;

struct StatReport
{
    QString title;
    QString office; // the office's region as the heading shows it
    QDate date;
    QList<QStringList> rows; // rows[0] is the header

    // Lays the report out on the printer's pages; returns the number of pages.
    int print(QPrinter *printer) const;
    // Writes the report as a PDF file. Throws AppError when the file cannot be written.
    void savePdf(const QString &path) const;
};

// Sets an A4 portrait page with 15 mm margins.
void setUpA4(QPrinter *printer);
