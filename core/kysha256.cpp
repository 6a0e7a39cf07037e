#include "core/kysha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace {

// Before anything else of libcrypto: its own exit handler would free its state at the process's
// end and delete the thread-local keys whose destructors free each thread's share (the error
// queue every thread that starts a digest gets). Qt's pool threads are detached and a pool's wait
// returns before their thread-local destructors ran: a thread that took a digest and was still
// ending then kept its share for ever, which LeakSanitizer reported as a leak now and then. The
// process's end gives the memory back without the handler.
bool initialisedOnce()
{
    static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    return initialised;
}

} // namespace

KySha256::KySha256() : mContext(initialisedOnce() ? EVP_MD_CTX_new() : nullptr)
{
    mFailed = mContext == nullptr || EVP_DigestInit_ex(mContext, EVP_sha256(), nullptr) != 1;
}

KySha256::~KySha256()
{
    EVP_MD_CTX_free(mContext);
}

void KySha256::addData(QByteArrayView inBytes)
{
    if (inBytes.isEmpty() || mFailed)
        return;
    mFailed = EVP_DigestUpdate(mContext, inBytes.data(), size_t(inBytes.size())) != 1;
    mSize += inBytes.size();
}

QByteArray KySha256::result() const
{
    if (mFailed)
        return QByteArray();
    // Finished on a copy, so that more can be fed after.
    EVP_MD_CTX *copy = EVP_MD_CTX_new();
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    const bool done = copy && EVP_MD_CTX_copy_ex(copy, mContext) == 1
                      && EVP_DigestFinal_ex(copy, reinterpret_cast<unsigned char *>(digest.data()), &length) == 1;
    EVP_MD_CTX_free(copy);
    if (!done)
        return QByteArray();
    digest.resize(length);
    return digest;
}

QByteArray KySha256::resultHex() const
{
    return result().toHex();
}

bool KySha256::addDescriptor(int inDescriptor)
{
    // Small enough to be hashed while it is still in the processor's cache.
    constexpr size_t kBufferSize = size_t(1) << 18;
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    for (;;) {
        const ssize_t count = ::read(inDescriptor, buffer.get(), kBufferSize);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        addData(QByteArrayView(buffer.get(), qsizetype(count)));
    }
}
