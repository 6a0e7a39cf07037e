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

// The list inList as getfacl writes it (one entry a line), freed; empty for none.
inline QString takeListText(acl_t inList)
{
    if (!inList)
        return QString();
    char *text = ::acl_to_text(inList, nullptr);
    const QString result = text ? QString::fromLocal8Bit(text) : QString();
    ::acl_free(text);
    ::acl_free(inList);
    return result;
}

// The access control list of the file or folder at inPath, as getfacl writes it; empty when it
// cannot be read.
inline QString accessListOf(const QString &inPath)
{
    return takeListText(::acl_get_file(QFile::encodeName(inPath).constData(), ACL_TYPE_ACCESS));
}

// The list inText (as setfacl takes one) as accessListOf writes it; empty when it is no list.
inline QString accessListText(const char *inText)
{
    return takeListText(::acl_from_text(inText));
}

} // namespace kytest
