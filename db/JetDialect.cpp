/*
 * Turns a Jet statement into text and bound parameters for SQLite or PostgreSQL by working on a
 * flat list of tokens, without a syntax tree. tokenize() cuts the text and gives each token its
 * parenthesis depth, which the later steps use to tell one select or value list from another.
 * translate() first marks what to drop, where limits go and, for PostgreSQL, what to wrap or name;
 * then it writes the tokens out in one pass, and last it walks them again to tie parameters to
 * columns. The marks are kept by token index, so the token list must not change once it is made.
 */
#include "db/JetDialect.h"

#include "platform/AppError.h"

namespace {

// Literal covers text in single and in double quotes. A Symbol is one character, so <= arrives as
// two tokens, and the < before its = keeps it from being taken for an equality with a column.
enum class Tok { Word, Number, Literal, Symbol, Space };

struct Token
{
    Tok kind;
    QString text;  // as written (for literals: the value)
    int depth = 0; // parenthesis depth at the token
};

// Characters above 127 count, so a Chinese name needs no brackets. Digits count too, which is why
// tokenize() tests for a number first: 12 is a Number, a12 one Word.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c.unicode() > 127;
}

// The order of the tests matters: quotes and brackets come first so that their contents are not
// split, and blanks come before words because a blank beyond ASCII also passes isWordChar().
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    int depth = 0;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c == '\'' || c == '"') {
            QString value;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s.at(j) == c) {
                    // A doubled quote stands for one: 'it''s' gives the value it's. Only the kind
                    // of quote that opened the literal counts; the other kind is plain text inside
                    // it.
                    if (j + 1 < n && s.at(j + 1) == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += s.at(j);
                ++j;
            }
            if (!closed)
                throw AppError(QStringLiteral("语句中的字符串没有结束"));
            out.push_back({Tok::Literal, value, depth});
            i = j;
        } else if (c.isSpace()) {
            int j = i;
            while (j < n && s.at(j).isSpace())
                ++j;
            // A run of blanks or line breaks becomes a single token, so dropping one Space token
            // removes the whole gap.
            out.push_back({Tok::Space, QStringLiteral(" "), depth});
            i = j;
        } else if (c == '[') {
            // Jet's bracketed identifier; kept whole so that nothing inside is taken for syntax.
            const int close = s.indexOf(']', i);
            if (close < 0)
                throw AppError(QStringLiteral("语句中的方括号没有结束"));
            out.push_back({Tok::Word, s.mid(i, close - i + 1), depth});
            i = close + 1;
        } else if (c.isDigit()) {
            int j = i;
            while (j < n && (s.at(j).isDigit() || s.at(j) == '.'))
                ++j;
            out.push_back({Tok::Number, s.mid(i, j - i), depth});
            i = j;
        } else if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(s.at(j)))
                ++j;
            out.push_back({Tok::Word, s.mid(i, j - i), depth});
            i = j;
        } else {
            if (c == '(')
                ++depth;
            // An opening parenthesis carries the depth inside it, a closing one the depth outside:
            // the tokens of f(x) have the depths 0, 1, 1, 0. closingOf() and the placing of limits
            // rely on this.
            out.push_back({Tok::Symbol, QString(c), c == ')' ? depth - 1 : depth});
            if (c == ')') {
                --depth;
                // Refused at once, since a text such as )( would come back to depth 0 and pass the
                // test at the end.
                if (depth < 0)
                    throw AppError(QStringLiteral("语句中的括号不配对"));
            }
            ++i;
        }
    }
    if (depth != 0)
        throw AppError(QStringLiteral("语句中的括号不配对"));
    return out;
}

// Only Word tokens match, so the literal 'select' is not taken for the keyword; neither is
// [select], whose brackets are part of its text.
bool isWord(const Token &t, const char *word)
{
    return t.kind == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Index of the next token that is not a blank, or -1.
int nextSolid(const std::vector<Token> &t, int from)
{
    for (int i = from; i < int(t.size()); ++i)
        if (t[i].kind != Tok::Space)
            return i;
    return -1;
}

// A start of -1 gives -1, so a caller may pass i - 1 even for the first token.
int prevSolid(const std::vector<Token> &t, int from)
{
    for (int i = from; i >= 0; --i)
        if (t[i].kind != Tok::Space)
            return i;
    return -1;
}

// Tells a keyword from a name, beside an equals sign or after a derived table. A word that is not
// in the list is taken for a name.
bool isKeyword(const Token &t)
{
    static const char *const words[] = {"select", "from",   "where", "order", "group", "having", "limit", "union",
                                        "join",   "inner",  "left",  "right", "on",    "and",    "or",    "not",
                                        "like",   "between", "in",   "is",    "null",  "as",     "set",   "values"};
    for (const char *w : words)
        if (isWord(t, w))
            return true;
    return false;
}

// The index of the parenthesis that closes the one at open.
int closingOf(const std::vector<Token> &t, int open)
{
    for (int k = open + 1; k < int(t.size()); ++k)
        if (t[k].kind == Tok::Symbol && t[k].text == ")" && t[k].depth == t[open].depth - 1)
            return k;
    return -1;
}

// The rewrites the server needs beyond the embedded engine's:
// - column = 'text' (either way round, outside an update's assignments) compares both sides by fold_case(): Jet and
//   the embedded database's columns ignore the letter case of Latin letters. id is the one column that is not text.
// - a derived table, "from (select ...)", must have a name.
void markServerRewrites(const std::vector<Token> &t, std::vector<bool> &openLower, std::vector<bool> &closeLower,
                        std::vector<bool> &nameAfter)
{
    // True from a top-level set to the top-level where. In "update T set a='x' where b='y'" only
    // b='y' is wrapped, because the first = assigns. An = inside parentheses is still treated as a
    // comparison.
    bool inAssignments = false;
    const auto column = [&t](int k) {
        return k >= 0 && t[k].kind == Tok::Word && !t[k].text.startsWith('[') && !isKeyword(t[k]) &&
               !isWord(t[k], "id");
    };
    for (int i = 0; i < int(t.size()); ++i) {
        const Token &tok = t[i];
        if (isWord(tok, "set") && tok.depth == 0)
            inAssignments = true;
        else if (isWord(tok, "where") && tok.depth == 0)
            inAssignments = false;
        if (tok.kind == Tok::Symbol && tok.text == "=" && !(inAssignments && tok.depth == 0)) {
            const int p = prevSolid(t, i - 1);
            const int q = nextSolid(t, i + 1);
            if (p < 0 || q < 0)
                continue;
            const bool literalRight = t[q].kind == Tok::Literal && column(p);
            const bool literalLeft = t[p].kind == Tok::Literal && column(q);
            if (!literalRight && !literalLeft)
                continue;
            // A qualified name, t.col, is wrapped whole.
            int start = literalRight ? p : q;
            // Steps back over each "name." pair, so that t.col = 'x' becomes fold_case(t.col) =
            // fold_case($1) and not t.fold_case(col).
            if (literalRight) {
                while (start >= 2 && t[start - 1].kind == Tok::Symbol && t[start - 1].text == "." &&
                       t[start - 2].kind == Tok::Word)
                    start -= 2;
            }
            int end = literalRight ? p : q;
            if (literalLeft) {
                while (end + 2 < int(t.size()) && t[end + 1].kind == Tok::Symbol && t[end + 1].text == "." &&
                       t[end + 2].kind == Tok::Word)
                    end += 2;
            }
            openLower[start] = closeLower[end] = true;
            const int literal = literalRight ? q : p;
            openLower[literal] = closeLower[literal] = true;
        } else if (tok.kind == Tok::Symbol && tok.text == "(") {
            const int before = prevSolid(t, i - 1);
            const int after = nextSolid(t, i + 1);
            if (before < 0 || !(isWord(t[before], "from") || isWord(t[before], "join")) || after < 0 ||
                !isWord(t[after], "select"))
                continue;
            const int close = closingOf(t, i);
            const int next = close >= 0 ? nextSolid(t, close + 1) : -1;
            // A keyword such as where after the parenthesis does not name the table, but "as"
            // introduces a name. Without this test a table that has a name would get a second one.
            const bool named = next >= 0 && t[next].kind == Tok::Word && (!isKeyword(t[next]) || isWord(t[next], "as"));
            if (close >= 0 && !named)
                nameAfter[close] = true;
        }
    }
}

QString unbracket(const QString &name)
{
    if (name.startsWith('[') && name.endsWith(']'))
        return name.mid(1, name.size() - 2);
    return name;
}

} // namespace

namespace jet {

// The inverse of how tokenize() reads a literal: a value quoted here comes back unchanged as a
// parameter of translate().
QString quoted(const QString &value)
{
    QString v = value;
    v.replace('\'', QStringLiteral("''"));
    return '\'' + v + '\'';
}

JetStatement translate(const QString &jetSql, Engine engine)
{
    std::vector<Token> t = tokenize(jetSql);
    const bool postgres = engine == Engine::Postgres;

    // select top N: remember N for the select's own parenthesis level, drop "top N".
    struct PendingLimit { int depth; QString count; };
    std::vector<PendingLimit> limits;
    // limitAt[i]: limits to emit before token i (a closing parenthesis); trailing ones go at the end.
    std::vector<std::vector<QString>> limitAt(t.size() + 1);
    // Tokens are flagged and not erased, so that the indexes in limitAt and the other marks stay
    // valid.
    std::vector<bool> drop(t.size(), false);

    for (int i = 0; i < int(t.size()); ++i) {
        const Token &tok = t[i];
        if (isWord(tok, "select")) {
            const int a = nextSolid(t, i + 1);
            if (a >= 0 && isWord(t[a], "top")) {
                const int b = nextSolid(t, a + 1);
                if (b < 0 || t[b].kind != Tok::Number)
                    throw AppError(QStringLiteral("select top 后面应当是数字"));
                // Jet names the count at the front and the engines want it at the end, so it waits
                // here until its select closes. It stays in the text as a number and does not
                // become a parameter.
                limits.push_back({tok.depth, t[b].text});
                for (int k = a; k <= b; ++k)
                    drop[k] = true;
                if (b + 1 < int(t.size()) && t[b + 1].kind == Tok::Space)
                    drop[b + 1] = true;
            }
        } else if (tok.kind == Tok::Symbol && tok.text == ")") {
            // Close every pending limit whose select lives one level inside this parenthesis.
            while (!limits.empty() && limits.back().depth > tok.depth) {
                // In "from (select top 5 a from t)" the select has depth 1 and the closing
                // parenthesis depth 0, so " limit 5" goes before it. The parenthesis that ends
                // count(a) in the same select has depth 1 and closes nothing.
                limitAt[i].push_back(limits.back().count);
                limits.pop_back();
            }
        } else if (isWord(tok, "delete")) {
            const int a = nextSolid(t, i + 1);
            if (a >= 0 && t[a].kind == Tok::Symbol && t[a].text == "*") {
                drop[a] = true;
                if (a + 1 < int(t.size()) && t[a + 1].kind == Tok::Space)
                    drop[a + 1] = true;
            }
        }
    }
    while (!limits.empty()) {
        limitAt[t.size()].push_back(limits.back().count);
        limits.pop_back();
    }

    // PostgreSQL: which tokens open and close a fold_case( ) and after which parenthesis a derived table's name goes.
    std::vector<bool> openLower(t.size(), false), closeLower(t.size(), false), nameAfter(t.size(), false);
    if (postgres)
        markServerRewrites(t, openLower, closeLower, nameAfter);
    int derivedTables = 0;

    JetStatement out;
    QString &sql = out.sql;
    for (int i = 0; i < int(t.size()); ++i) {
        for (const QString &count : limitAt[i])
            sql += QStringLiteral(" limit ") + count;
        if (drop[i])
            continue;
        const Token &tok = t[i];
        if (openLower[i])
            sql += QStringLiteral("fold_case(");
        switch (tok.kind) {
        case Tok::Literal:
            // The value is stored first, so the size is already this parameter's number, starting
            // at $1. Equal literals get a parameter each.
            out.params.push_back(tok.text);
            if (postgres)
                sql += '$' + QString::number(out.params.size());
            else
                sql += '?';
            break;
        case Tok::Word:
            if (postgres && tok.text.startsWith('['))
                sql += '"' + unbracket(tok.text).replace('"', QStringLiteral("\"\"")) + '"';
            else
                sql += tok.text;
            break;
        case Tok::Symbol:
            // Only a + with a literal directly beside it joins texts: a + '-' + b becomes a || ?
            // || b, while a + b stays an addition.
            if (tok.text == "+") {
                const int p = prevSolid(t, i - 1);
                const int q = nextSolid(t, i + 1);
                if ((p >= 0 && t[p].kind == Tok::Literal) || (q >= 0 && t[q].kind == Tok::Literal)) {
                    sql += QStringLiteral("||");
                    break;
                }
            }
            sql += tok.text;
            break;
        default:
            sql += tok.text;
        }
        if (closeLower[i])
            sql += ')';
        // Comes after the closing parenthesis has been written; the counter keeps the names
        // derived1, derived2 and so on apart within one statement.
        if (nameAfter[i])
            sql += QStringLiteral(" as derived") + QString::number(++derivedTables);
    }
    for (const QString &count : limitAt[t.size()])
        sql += QStringLiteral(" limit ") + count;

    // Which column each parameter is assigned to, for the engine's typing of dates.
    out.paramColumns = QStringList();
    // One entry for each parameter, empty until a column is found, so both lists share their
    // indexes.
    for (size_t k = 0; k < out.params.size(); ++k)
        out.paramColumns << QString();
    const int first = nextSolid(t, 0);
    if (first >= 0 && isWord(t[first], "insert")) {
        const int into = nextSolid(t, first + 1);
        const int table = into >= 0 ? nextSolid(t, into + 1) : -1;
        if (table >= 0 && t[table].kind == Tok::Word) {
            out.targetTable = unbracket(t[table].text);
            QStringList columns;
            int i = nextSolid(t, table + 1);
            if (i >= 0 && t[i].text == "(") {
                for (++i; i < int(t.size()) && t[i].text != ")"; ++i)
                    if (t[i].kind == Tok::Word)
                        columns << unbracket(t[i].text);
                // values ( v1, v2, ... ): count value positions at depth 1 of that list
                int v = nextSolid(t, i + 1);
                // An insert that takes its rows from a select has no values list; its target table
                // is set, but its parameters keep empty columns.
                if (v >= 0 && isWord(t[v], "values")) {
                    int open = nextSolid(t, v + 1);
                    if (open >= 0 && t[open].text == "(") {
                        const int listDepth = t[open].depth; // an opening parenthesis carries the depth inside it
                        int position = 0;
                        int paramIndex = 0;
                        // Literals before the list already have parameters, so the index starts
                        // after them.
                        for (int k = 0; k < open; ++k)
                            if (!drop[k] && t[k].kind == Tok::Literal)
                                ++paramIndex;
                        for (int k = open + 1; k < int(t.size()); ++k) {
                            if (t[k].kind == Tok::Symbol && t[k].text == ")" && t[k].depth == listDepth - 1)
                                break;
                            // Commas inside a function call lie deeper and do not move the
                            // position. With columns x, y, z and values ('a', f('b','c'), 'd'),
                            // 'a' goes to x and 'd' to z, while 'b' and 'c' get no column.
                            if (t[k].kind == Tok::Symbol && t[k].text == "," && t[k].depth == listDepth)
                                ++position;
                            else if (t[k].kind == Tok::Literal) {
                                if (t[k].depth == listDepth && position < columns.size())
                                    out.paramColumns[paramIndex] = columns.at(position);
                                // Counted even when no column was assigned, or later values would
                                // be tied to the wrong parameter.
                                ++paramIndex;
                            }
                        }
                    }
                }
            }
        }
    } else if (first >= 0 && isWord(t[first], "update")) {
        const int table = nextSolid(t, first + 1);
        if (table >= 0 && t[table].kind == Tok::Word)
            out.targetTable = unbracket(t[table].text);
        int paramIndex = 0;
        bool inSet = false;
        for (int k = 0; k < int(t.size()); ++k) {
            if (isWord(t[k], "set"))
                inSet = true;
            else if (isWord(t[k], "where"))
                inSet = false;
            if (t[k].kind != Tok::Literal)
                continue;
            if (inSet && t[k].depth == 0) {
                const int eq = prevSolid(t, k - 1);
                const int col = eq >= 0 ? prevSolid(t, eq - 1) : -1;
                const int after = nextSolid(t, k + 1);
                // The literal must be the whole assigned value. In "set a='x', b='y'+c where
                // d='z'" only 'x' gets a column: 'y' is followed by +, and 'z' comes after where.
                const bool plain = after < 0 || t[after].text == "," || isWord(t[after], "where");
                if (eq >= 0 && t[eq].text == "=" && col >= 0 && t[col].kind == Tok::Word && plain)
                    out.paramColumns[paramIndex] = unbracket(t[col].text);
            }
            ++paramIndex;
        }
    }
    return out;
}

} // namespace jet
