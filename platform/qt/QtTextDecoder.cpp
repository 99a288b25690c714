#include "platform/qt/QtTextDecoder.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

std::string QtDecodeText(std::string_view bytes, std::string_view contentType, bool html)
{
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QString type = QString::fromUtf8(contentType.data(), static_cast<qsizetype>(contentType.size()));
    const qsizetype at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        const QString name = type.mid(at + 8).section(';', 0, 0).trimmed().remove('"');
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return QString(decoder.decode(data)).toStdString();
    }
    if (html) {
        QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
        if (decoder.isValid())
            return QString(decoder.decode(data)).toStdString();
    }
    return QString::fromUtf8(data).toStdString();
}

void InstallQtTextDecoder() { SetTextDecoder(QtDecodeText); }
