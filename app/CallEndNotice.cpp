#include "app/CallEndNotice.h"

#include <QLocale>

namespace app {

CCallEndNotice::CCallEndNotice(QWidget* parent) : CNoticeBar(parent) {
    setObjectName(QStringLiteral("callEndNotice"));
}

void CCallEndNotice::ShowEnded(const QString& cause, const CutShort& cutShort,
                               const std::vector<Button>& buttons) {
    ShowNotice(TextFor(cause, cutShort), buttons);
}

QString CCallEndNotice::TextFor(const QString& cause, const CutShort& cutShort) {
    QStringList lines{cause};
    for (const QString& name : cutShort.downloads) {
        lines << QStringLiteral("Die Datei „%1“ wurde nicht gespeichert.").arg(name);
    }
    if (cutShort.upload) {
        // The engine gives no name for what it sends; the relay counts bytes.
        const QLocale german(QLocale::German);
        const auto [sent, total] = *cutShort.upload;
        if (sent >= total) {
            // Whether the PBX took the body is only known from its answer,
            // which the end of the call cut off.
            lines << QStringLiteral(
                         "Alle %1 Bytes des Hochladens wurden gesendet. Danach endete die "
                         "Verbindung. Ob die Anlage sie übernommen hat, ist nicht bekannt.")
                         .arg(german.toString(total));
        } else {
            lines << QStringLiteral("Das Hochladen brach nach %1 von %2 Bytes ab.")
                         .arg(german.toString(sent), german.toString(total));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace app
