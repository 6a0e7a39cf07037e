#pragma once

#include <QFile>
#include <QString>

#include <sys/acl.h>

namespace kytest {

// Gives the file or folder at inPath the access control list inText (as setfacl writes one, e.g.
// "u::rwx,u:65534:r-x,g::rwx,m::rwx,o::rwx"), or its default list. False where the file system keeps
// no lists (or the text is no list).
inline bool setAccessList(const QString &inPath, const char *inText, bool inDefault = false)
{
    const acl_t list = ::acl_from_text(inText);
    if (!list)
        return false;
    const bool set = ::acl_set_file(QFile::encodeName(inPath).constData(), inDefault ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS,
                                    list) == 0;
    ::acl_free(list);
    return set;
}

// The access control list of the file or folder at inPath, as getfacl writes it (one entry a line);
// empty when it cannot be read.
inline QString accessListOf(const QString &inPath)
{
    const acl_t list = ::acl_get_file(QFile::encodeName(inPath).constData(), ACL_TYPE_ACCESS);
    if (!list)
        return QString();
    char *text = ::acl_to_text(list, nullptr);
    const QString result = text ? QString::fromLocal8Bit(text) : QString();
    ::acl_free(text);
    ::acl_free(list);
    return result;
}

// The list inText (as setfacl takes one) as accessListOf writes it; empty when it is no list.
inline QString accessListText(const char *inText)
{
    const acl_t list = ::acl_from_text(inText);
    if (!list)
        return QString();
    char *text = ::acl_to_text(list, nullptr);
    const QString result = text ? QString::fromLocal8Bit(text) : QString();
    ::acl_free(text);
    ::acl_free(list);
    return result;
}

} // namespace kytest
