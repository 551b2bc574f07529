#pragma once
// A C library opened when first needed instead of at the program's start (dlopen): the libraries of the office
// server, the Excel files and their dependencies make up half of what the window would otherwise load before its
// first paint. Each user keeps a table of the functions it calls, filled once through resolve(); the library
// stays loaded until the process ends.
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
