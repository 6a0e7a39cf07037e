#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

struct evp_md_ctx_st;

// SHA-256 through libcrypto, which uses the processor's SHA instructions where it has them:
// QCryptographicHash (Qt 6.4) hashes in plain C at a sixth of their speed or less, and the digests
// of a large save cost as much as writing its files. Fed in pieces of any size; the result can be
// taken at any point and more added after it.
class KySha256
{
public:
    KySha256();
    ~KySha256();
    KySha256(const KySha256 &) = delete;
    KySha256 &operator=(const KySha256 &) = delete;

    void addData(QByteArrayView inBytes);
    // The bytes fed so far.
    qint64 size() const { return mSize; }
    // The 32 bytes of the digest of everything fed so far; empty when libcrypto failed (it can
    // only when out of memory).
    QByteArray result() const;
    // The same in lower-case hex, as journals and manifests hold it.
    QByteArray resultHex() const;

    // Feeds everything that can be read from the descriptor's position to its end. False when a
    // read fails; the hash then holds what was read before.
    bool addDescriptor(int inDescriptor);

private:
    evp_md_ctx_st *mContext = nullptr;
    qint64 mSize = 0;
    bool mFailed = false;
};
