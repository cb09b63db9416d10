#include "app/CallEndNotice.h"

#include <QLocale>

namespace app {

CCallEndNotice::CCallEndNotice(QWidget* parent) : CNoticeBar(parent) {
    setObjectName(QStringLiteral("callEndNotice"));
}

void CCallEndNotice::ShowEnded(const CutShort& cutShort, const std::vector<Button>& buttons) {
    ShowNotice(TextFor(cutShort), buttons);
}

QString CCallEndNotice::TextFor(const CutShort& cutShort) {
    QStringList lines{QStringLiteral("Die Anlage hat die Verbindung beendet.")};
    for (const QString& name : cutShort.downloads) {
        lines << QStringLiteral("Die Datei „%1“ wurde nicht gespeichert.").arg(name);
    }
    if (cutShort.upload) {
        // The engine gives no name for what it sends; the relay counts bytes.
        const QLocale german(QLocale::German);
        lines << QStringLiteral("Das Hochladen brach nach %1 von %2 Bytes ab.")
                     .arg(german.toString(cutShort.upload->first),
                          german.toString(cutShort.upload->second));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace app
