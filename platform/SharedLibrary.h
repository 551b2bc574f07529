#pragma once
// A C library opened when first needed instead of at the program's start (dlopen): the libraries of the office
// server, the Excel files and their dependencies make up half of what the window would otherwise load before its
// first paint. Each user keeps a table of the functions it calls (a struct of function pointers named as the
// functions, listed once in an X macro), filled on first use by loadTable(); the library stays loaded until the
// process ends.
#include <QString>

class SharedLibrary
{
public:
    // Opens soname (e.g. "libpq.so.5") with its dependencies.
    explicit SharedLibrary(const char *soname);

    // Sets slot to the function name of the library (or of one it depends on); leaves it null and keeps the
    // reason when the library could not be opened or has no such function.
    template <class Function>
    void resolve(Function &slot, const char *name)
    {
        slot = reinterpret_cast<Function>(symbol(name));
    }

    // Empty while the library is open and every function asked for was found; otherwise the first reason, in
    // the loader's words ("libpq.so.5: cannot open shared object file: No such file or directory").
    const QString &error() const { return m_error; }

private:
    void *symbol(const char *name);
    void *m_handle = nullptr;
    QString m_error;
};

// A table's entries, for its X macro: CORVESSA_FUNCTION_SLOT declares the pointer, CORVESSA_FUNCTION_RESOLVE
// (inside resolveAll(SharedLibrary &library)) fills it.
#define CORVESSA_FUNCTION_SLOT(name) decltype(&::name) name = nullptr;
#define CORVESSA_FUNCTION_RESOLVE(name) library.resolve(name, #name);

template <class Table>
struct LoadedTable
{
    Table functions;
    QString error; // empty when every function was found
};

// Table's functions from soname, loaded on the first call for that Table (from any thread), the same afterwards.
template <class Table>
const LoadedTable<Table> &loadTable(const char *soname)
{
    static const LoadedTable<Table> once = [soname] {
        LoadedTable<Table> t;
        SharedLibrary library(soname);
        t.functions.resolveAll(library);
        t.error = library.error();
        return t;
    }();
    return once;
}
