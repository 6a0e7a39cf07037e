#include "core/kyconcurrent.h"

namespace KyConcurrent {

QThreadPool *pool()
{
    // A function-local object: made on first use, and at exit it waits for its tasks as Qt's own
    // pool does.
    static QThreadPool threads;
    static const bool sized = [] {
        threads.setObjectName(QStringLiteral("KyConcurrent"));
        threads.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return true;
    }();
    Q_UNUSED(sized);
    return &threads;
}

} // namespace KyConcurrent
