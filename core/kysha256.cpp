#include "core/kysha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <memory>

#include <unistd.h>

KySha256::KySha256() : mContext(EVP_MD_CTX_new())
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
