#pragma once

#include "document/kymultidocument.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <limits>

namespace kytest {

// The channels of a composite selection by their colours, as the summary's "Channel:" line names
// them: "Blue + Red" for 0x85.
inline QString mixName(int inChannels)
{
    QStringList names;
    const char *const colours[] = {"Blue", "Green", "Red"};
    for (int c = 0; c < 3; ++c) {
        if (inChannels & (1 << c))
            names << QLatin1String(colours[c]);
    }
    return names.join(QStringLiteral(" + "));
}

// The selection whose composite, made from the document's channels, comes nearest the picture (a
// JPEG is not exact); 0 when none has the picture's size.
inline int mixOf(const KyMultiDocument &inDocument, const QImage &inPicture)
{
    const QImage picture = inPicture.convertToFormat(QImage::Format_RGB888);
    int nearest = 0;
    qint64 least = std::numeric_limits<qint64>::max();
    for (int mix = 0x81; mix <= 0x87; ++mix) {
        const QImage made = KyMultiDocument::Compose(inDocument.CompositeSourceOf(mix));
        if (made.size() != picture.size())
            continue;
        qint64 distance = 0;
        for (int y = 0; y < made.height(); ++y) {
            const uchar *a = made.constScanLine(y);
            const uchar *b = picture.constScanLine(y);
            for (int x = 0; x < made.width() * 3; ++x)
                distance += std::abs(int(a[x]) - int(b[x]));
        }
        if (distance < least) {
            least = distance;
            nearest = mix;
        }
    }
    return nearest;
}

} // namespace kytest
