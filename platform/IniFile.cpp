#include "platform/IniFile.h"

#include "platform/AppError.h"
#include "platform/Codec.h"
#include "platform/SavedFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// "[name]" with blanks allowed around; returns the name, or a null string for any other line.
QString sectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith('[')) {
        const int close = t.indexOf(']');
        if (close > 0)
            return t.mid(1, close - 1).trimmed();
    }
    return QString();
}

bool keyOfLine(const QString &line, QString *key, QString *value)
{
    const int eq = line.indexOf('=');
    if (eq <= 0)
        return false;
    const QString t = line.left(eq).trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('['))
        return false;
    *key = t;
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

void IniFile::load() const
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_lines.clear();
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_readError = true;
        m_readErrorText = QStringLiteral("无法读取设置文件 %1：%2").arg(m_path, file.errorString());
        return;
    }
    const QString text = codec::fromGbk(file.readAll());
    m_eol = text.contains(QStringLiteral("\r\n")) || !text.contains('\n') ? QStringLiteral("\r\n")
                                                                           : QStringLiteral("\n");
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace('\r', '\n');
    m_lines = normal.split('\n');
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

QString IniFile::lookup(const QStringList &lines, const QString &section, const QString &key)
{
    bool inSection = false;
    for (const QString &line : lines) {
        const QString name = sectionName(line);
        if (!name.isNull()) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && keyOfLine(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return QString();
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    load();
    if (m_readError)
        throw AppError(m_readErrorText);
    const QString v = lookup(m_lines, section, key);
    return v.isNull() ? defaultValue : v;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const int v = readString(section, key, QString()).toInt(&ok, 10);
    return ok ? v : defaultValue;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break inside a value would start a line of its own: typed text could then set any other key.
    for (QChar c : value)
        if (c == '\r' || c == '\n' || c == QChar(0))
            throw AppError(QStringLiteral("设置值不能包含换行或空字符：%1").arg(key));
    m_loaded = false;
    m_readError = false;
    load();
    if (m_readError)
        throw AppError(m_readErrorText);

    QStringList lines = m_lines;
    int sectionLine = -1;
    int lastLineOfSection = -1;
    int keyLine = -1;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString name = sectionName(lines.at(i));
        if (!name.isNull()) {
            inSection = sectionLine < 0 && name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) {
                sectionLine = i;
                lastLineOfSection = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        QString k;
        if (!lines.at(i).trimmed().isEmpty())
            lastLineOfSection = i;
        if (keyLine < 0 && keyOfLine(lines.at(i), &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0)
            keyLine = i;
    }
    if (keyLine >= 0) {
        QString k;
        keyOfLine(lines.at(keyLine), &k, nullptr);
        lines[keyLine] = k + '=' + value;
    } else if (sectionLine >= 0) {
        lines.insert(lastLineOfSection + 1, key + '=' + value);
    } else {
        lines << '[' + section + ']' << key + '=' + value;
    }

    // A value the file holds already is not written again: every start writes the machine identifier, and
    // replacing the file (and waiting for the disk) each time cost more than building the window.
    if (lines == m_lines && keyLine >= 0)
        return;
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += codec::toGbk(line + m_eol);

    // A config.ini that is a symlink (a folder of settings shared by several installations) stays one: the file
    // it points at is the one replaced.
    const QFileInfo link(m_path);
    const QString target = link.isSymLink() && QFileInfo::exists(m_path) ? link.canonicalFilePath() : m_path;
    try {
        saveWholeFile(target, bytes);
    } catch (const AppError &e) {
        m_loaded = false;
        throw AppError(QStringLiteral("设置未能保存，原来的设置文件保持不变。") + e.text());
    }
    m_lines = lines;
}
