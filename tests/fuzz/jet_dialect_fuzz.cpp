// Fuzz target: the Jet translator takes statement text in which operator and file values stand as literals.
// Whatever the text, it must either refuse it with an AppError or give engine text in which no literal is left:
// every quote character outside a bracketed name (on SQLite) or a quoted name (on PostgreSQL) has become a
// parameter.
#include "db/JetDialect.h"
#include "platform/AppError.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const JetStatement s = jet::translate(text);
        bool inBrackets = false;
        for (QChar c : s.sql) {
            if (c == '[')
                inBrackets = true;
            else if (c == ']')
                inBrackets = false;
            else if (!inBrackets && (c == '\'' || c == '"'))
                std::abort();
        }
        if (s.paramColumns.size() != qsizetype(s.params.size()))
            std::abort();
    } catch (const AppError &) {
    }
    try {
        const JetStatement s = jet::translate(text, jet::Engine::Postgres);
        // A quoted name doubles a quote inside it, so toggling at every '"' keeps to the names.
        bool inName = false;
        for (QChar c : s.sql) {
            if (c == '"')
                inName = !inName;
            else if (!inName && c == '\'')
                std::abort();
        }
    } catch (const AppError &) {
    }
    return 0;
}
