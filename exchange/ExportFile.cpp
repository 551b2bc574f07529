#include "exchange/ExportFile.h"

#include "exchange/ExchangeProgress.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"

namespace {
constexpr qsizetype kFlushBytes = qsizetype(1) << 20;
}

ExportFile::ExportFile(const QString &fileName) : m_file(fileName), m_encoder("GB18030")
{
    if (!m_encoder.isValid())
        throw AppError(QStringLiteral("系统不支持代码页936（GB18030）"));
    m_buffer.reserve(kFlushBytes + 4096);
}

void ExportFile::writeLine(QStringView line)
{
    const qsizetype used = m_buffer.size();
    m_buffer.resize(used + m_encoder.requiredSpace(line.size()) + 2);
    char *end = m_encoder.appendToBuffer(m_buffer.data() + used, line);
    *end++ = '\r';
    *end++ = '\n';
    m_buffer.resize(end - m_buffer.constData());
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

void ExportFile::writeUtf8Line(QStringView line)
{
    const qsizetype used = m_buffer.size();
    m_buffer.resize(used + m_utf8.requiredSpace(line.size()) + 2);
    char *end = m_utf8.appendToBuffer(m_buffer.data() + used, line);
    *end++ = '\r';
    *end++ = '\n';
    m_buffer.resize(end - m_buffer.constData());
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

void ExportFile::writeBytes(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

void ExportFile::flush()
{
    if (m_buffer.isEmpty())
        return;
    m_file.write(m_buffer);
    m_buffer.resize(0);
}

void ExportFile::commit()
{
    flush();
    m_file.commit();
}

bool writeExportReported(const QString &fileName, const std::function<void(ExportFile &)> &write)
{
    return writeExportsReported(QStringList{fileName},
                                [&](std::vector<std::unique_ptr<ExportFile>> &out) { write(*out.front()); });
}

bool writeExportsReported(const QStringList &fileNames,
                          const std::function<void(std::vector<std::unique_ptr<ExportFile>> &)> &write)
{
    try {
        std::vector<std::unique_ptr<ExportFile>> out;
        for (const QString &name : fileNames)
            out.push_back(std::make_unique<ExportFile>(name));
        write(out);
        for (auto &file : out)
            file->commit();
    } catch (const ExchangeCancelled &) {
        // Stopped by the operator: no file and no message of the writer's; the command says so.
        throw;
    } catch (const std::exception &e) {
        const auto *app = dynamic_cast<const AppError *>(&e);
        Prompts::instance().information(QStringLiteral("输出文件出错！") +
                                        (app ? app->text() : QString::fromLocal8Bit(e.what())));
        return false;
    }
    Prompts::instance().information(QStringLiteral("输出文件成功！"));
    return true;
}
