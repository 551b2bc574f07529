#include "platform/SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char *soname)
{
    // RTLD_LOCAL: the library's symbols stay out of the lookups of everything loaded later.
    m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = QString::fromLocal8Bit(::dlerror());
}

void *SharedLibrary::symbol(const char *name)
{
    if (!m_handle)
        return nullptr;
    ::dlerror();
    void *address = ::dlsym(m_handle, name);
    if (!address && m_error.isEmpty()) {
        const char *why = ::dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : QString::fromLatin1(name) + QStringLiteral(": not found");
    }
    return address;
}
