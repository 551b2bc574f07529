#pragma once
// Helpers for the .xls tests: hand-made BIFF8 streams (for records our writer never writes, and damaged ones),
// an OLE2 wrapper through libgsf, and access to the Workbook stream of a file.
#include "exchange/xls/XlsCell.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <cstring>

namespace xlstest {

inline void put16(QByteArray &b, unsigned v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray &b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void putF64(QByteArray &b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    put32(b, quint32(bits));
    put32(b, quint32(bits >> 32));
}
inline QByteArray rec(unsigned id, const QByteArray &data)
{
    QByteArray r;
    put16(r, id);
    put16(r, unsigned(data.size()));
    return r + data;
}
// XLUnicodeString: 2-byte count (1-byte when shortCount), flags, characters (UTF-16 when wide).
inline QByteArray ustr(const QString &s, bool wide, bool shortCount = false)
{
    QByteArray b;
    if (shortCount)
        b.append(char(s.size()));
    else
        put16(b, unsigned(s.size()));
    b.append(char(wide ? 1 : 0));
    for (QChar c : s) {
        if (wide)
            put16(b, c.unicode());
        else
            b.append(char(c.unicode()));
    }
    return b;
}
inline QByteArray bof(unsigned dt, unsigned version = 0x0600)
{
    QByteArray d;
    put16(d, version);
    put16(d, dt);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 6);
    return rec(0x0809, d);
}
inline QByteArray eof() { return rec(0x000A, QByteArray()); }
inline QByteArray cellHead(unsigned row, unsigned col, unsigned xf)
{
    QByteArray d;
    put16(d, row);
    put16(d, col);
    put16(d, xf);
    return d;
}

// A workbook stream made of globals (BOF, extra global records, XFs with the given formats, sheets, the
// caller's SST records, EOF) and sheets whose cell records the caller gives.
struct RawBook
{
    QByteArray globalsExtra;            // FORMAT, DATE1904 ... (before the XFs)
    QVector<unsigned> xfFormats;        // one XF per entry
    QByteArray sst;                     // SST and CONTINUE records, as they should appear
    QVector<QString> names;
    QVector<QByteArray> sheetBodies;    // records between the sheet's BOF and EOF

    void addSheet(const QString &name, const QByteArray &body)
    {
        names << name;
        sheetBodies << body;
    }
    QByteArray build() const
    {
        auto globals = [&](const QVector<quint32> &offsets) {
            QByteArray g = bof(0x0005) + globalsExtra;
            for (unsigned f : xfFormats) {
                QByteArray d;
                put16(d, 0);
                put16(d, f);
                put16(d, 0x0001);
                d.append(QByteArray(14, '\0'));
                g += rec(0x00E0, d);
            }
            for (int i = 0; i < names.size(); ++i) {
                QByteArray d;
                put32(d, offsets.value(i));
                d.append('\0');
                d.append('\0');
                d += ustr(names[i], true, true);
                g += rec(0x0085, d);
            }
            return g + sst + eof();
        };
        QVector<quint32> offsets;
        quint32 pos = quint32(globals(QVector<quint32>(names.size(), 0)).size());
        for (const QByteArray &b : sheetBodies) {
            offsets << pos;
            pos += quint32(bof(0x0010).size() + b.size() + eof().size());
        }
        QByteArray out = globals(offsets);
        for (const QByteArray &b : sheetBodies)
            out += bof(0x0010) + b + eof();
        return out;
    }
};

// Puts a stream into an OLE2 compound file under the given name.
inline QByteArray wrapOle(const QByteArray &stream, const char *name = "Workbook")
{
    GsfOutput *mem = gsf_output_memory_new();
    GsfOutfile *ole = gsf_outfile_msole_new(mem);
    GsfOutput *child = gsf_outfile_new_child(ole, name, FALSE);
    gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8 *>(stream.constData()));
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    QByteArray out(reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem))),
                   int(gsf_output_size(mem)));
    if (!gsf_output_is_closed(mem))
        gsf_output_close(mem);
    g_object_unref(mem);
    return out;
}

// The Workbook stream of a compound file (empty when there is none).
inline QByteArray workbookStream(const QByteArray &file)
{
    GsfInput *in = gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()), file.size(), FALSE);
    GsfInfile *ole = gsf_infile_msole_new(in, nullptr);
    g_object_unref(in);
    if (!ole)
        return QByteArray();
    GsfInput *s = gsf_infile_child_by_name(ole, "Workbook");
    QByteArray out;
    if (s) {
        out.resize(int(gsf_input_size(s)));
        if (!gsf_input_read(s, size_t(out.size()), reinterpret_cast<guint8 *>(out.data())))
            out.clear();
        g_object_unref(s);
    }
    g_object_unref(ole);
    return out;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace xlstest
