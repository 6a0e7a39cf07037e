#pragma once

#include "proberuns.h"
#include "savedfiles.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace capturesavetest {

// The start every program of the capture save's tests needs before its first row: capture locks
// of its own (its rows and probes lock captures, and programs run side by side under ctest -j), and
// the probes' sanitizer suppressions where every account a probe runs as can read them. Rows that
// point the locks elsewhere for a while put them back to mLocks.
class CaptureSaveTestCase : public QObject
{
    Q_OBJECT

protected:
    QTemporaryDir mLocks;
    QTemporaryDir mSupport;

private slots:
    void initTestCase()
    {
        QVERIFY(mLocks.isValid());
        // The capture locks of this test and of its probes, apart from every other program's.
        qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(mLocks.path()));
        g_vptrSuppressions = mSupport.filePath(QStringLiteral("ubsan-vptr.supp"));
        QVERIFY(kytest::writeBytes(g_vptrSuppressions, "vptr:*\n"));
        // Read by the probes of every account, a sanitizer's runtime refuses to start without it.
        QVERIFY(::chmod(QFile::encodeName(mSupport.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(g_vptrSuppressions).constData(), 0644) == 0);
    }
};

} // namespace capturesavetest
