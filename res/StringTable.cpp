/*
 * Maps resource ids to the program's user-facing texts and URL templates through one constant
 * table that LoadString searches. Several texts are printf-style templates with %d, %s, %u or %04x
 * for callers to fill, and AFX_IDP_PARSE_STRING_SIZE uses a positional %1 instead. Some are HTML
 * markup with entities for the status page, and the command entries hold a longer description and
 * a short label separated by '\n'. The relay-root and status-page URLs write backslashes after the
 * scheme, which WithSlashes turns into slashes, while the cache prefix already uses slashes.
 */
#include "res/StringTable.h"

#include <algorithm>

#include "res/Resource.h"

namespace res {
namespace {

// One table row: an id and a pointer to a string literal, so the text lives for the whole program
// and the rows can form a constexpr array.
struct Entry {
    // Ids are compared as plain unsigned values; nothing checks that they are distinct, and a
    // repeated id would only ever yield its first row.
    unsigned id;
    // Never null in the table; LoadString copies the text into the std::string it returns, so the
    // row itself is never handed out.
    const char* text;
};

// "\n\r" in the help text is deliberate: each line break there
// is a line feed followed by a carriage return.
constexpr Entry kStrings[] = {
    {IDS_OLE_INIT_FAILED,
     "OLE-Initialisierungsfehler. Stellen Sie sicher, dass die OLE-Bibliotheken in der "
     "richtigen Version vorliegen."},
    {IDS_COMMAND_LINE_HELP,
     "Aufrufparameter:\n\r-d nnnn :Verbinde über ISDN mit Rufnummer nnnn \n\r-? Help"},
    {IDS_STATUS_READY, "Bereit"},
    {IDS_SOCKETS_INIT_FAILED, "Fehler beim Initialisieren der Windows-Sockets."},
    {IDS_STATUS_ERROR, "Fehler"},
    {IDS_STATUS_DIALLING, "Wähle ..."},
    {IDS_STATUS_CONNECTED, "Verbunden"},
    {IDS_STATUS_FAILED, "Verbindung fehlgeschlagen"},
    {IDS_STATUS_DISCONNECTING, "Verbindungstrennung"},
    {IDS_URL_RELAY_ROOT, "http:\\\\localhost:%d"},
    {ID_INDICATOR_SOCKET, "12345678901234567890"},
    {ID_INDICATOR_ISDN, "1234567890123456789012345678901234567890"},
    {IDS_STATUS_CONNECTING, "Verbinde ..."},
    {IDS_STATUS_TEMPLATE_FILE, "HttpStatus.html"},
    {IDS_URL_STATUS_PAGE, "http:\\\\localhost:%d/HttpStatus.html"},
    {IDS_PAGE_HEADER, "<h3><b>Verbindung zu %s</b></h3>"},
    {IDS_PAGE_STATUS, "ISDN Status: %s"},
    {IDS_PAGE_STATUS_REASON, "ISDN Status: %s - %s"},
    {IDR_MAINFRAME, "Quorbel\n\nQuorbel\n\n\nQuorbel.Document\nQuorbel.Document"},
    {IDS_REASON_3301, ""},
    {IDS_REASON_3302, ""},
    {IDS_REASON_3303, ""},
    {IDS_REASON_3304, ""},
    {IDS_REASON_3481, ""},
    {IDS_REASON_3482, "ETSI x82: Ruf kann im Netz nicht vermittelt werden!"},
    {IDS_REASON_3483, "ETSI x83: Teilnehmer nicht bekannt!"},
    {IDS_REASON_3486, "ETSI x86: ISDN Kanal wird nicht unterstützt"},
    {IDS_REASON_3487, "ETSI x87: Ruf wurde angenommen und in vorhandenen Kanal übernommen."},
    {IDS_REASON_3491, "ETSI x91: Teilnehmer besetzt"},
    {IDS_REASON_3492, "ETSI x92: Teilnehmer hebt nicht ab"},
    {IDS_REASON_3493, "ETSI x93: Kein Teilnehmer meldet sich"},
    {IDS_REASON_3495, "ETSI x95: Ruf wurde abgelehnt"},
    {IDS_REASON_3496, "ETSI x96: Rufnummer wurde geändert"},
    {IDS_REASON_349A, "ETSI x9A: Nonselect user clearing"},
    {IDS_REASON_349B, "ETSI x9B: Endgerät der Gegenstelle ist nicht betriebsbereit"},
    {IDS_REASON_349C, "ETSI x9C: Nummernformat falsch"},
    {IDS_REASON_349D, "ETSI x9D: Leistungsmerkmal wird abgelehnt"},
    {IDS_REASON_349E, "ETSI x9E: Antwort auf Status Enquiry"},
    {IDS_REASON_HUNG_UP, "Aufgelegt"},
    {IDS_REASON_34D8, "ETSI xD8: Gegenstelle ist nicht freigeschaltet"},
    {IDS_CAPI_REASON, "Capi: 0x%04x"},
    {IDS_URL_CACHE_PREFIX, "http://localhost:%d/"},
    // Help on the status page, next to the status line.
    {IDS_INFO_CAPI_MISSING,
     "<div class=\"info\"><p><b>Keine CAPI-Schnittstelle erreichbar.</b> Quorbel braucht die "
     "Bibliothek libcapi20 (Paket libcapi20-3) und einen CAPI-Server: eine ISDN-Karte in diesem "
     "Rechner oder einen Server im Netz.</p>"
     "<p>Den Server in <code>~/.capi20rc</code> eintragen (Zeile "
     "<code>REMOTE rcapi HOST PORT</code>) oder beim Start w&auml;hlen: "
     "<code>QUORBEL_CAPI=rcapi:HOST:PORT quorbel</code>.</p>"
     "<p>Ohne ISDN ausprobieren: <code>quorbel-pbxsim --port 2662</code> starten, dann "
     "<code>QUORBEL_CAPI=rcapi:127.0.0.1:2662 quorbel -d 0301234</code>.</p></div>"},
    // Help after the sentence on the end of a call (markup of the status page).
    {IDS_INFO_CAPI_LOST,
     "Der Server wurde beendet oder ist nicht mehr erreichbar. Sobald er wieder l&auml;uft, kann "
     "erneut gew&auml;hlt werden."},
    {IDS_INFO_PBX_REFUSED,
     "Die Anlage hat Daten gesendet, die Quorbel nicht annehmen konnte. Sie kann erneut "
     "gew&auml;hlt werden."},
    {IDS_HELP_LINE,
     "Bitte die ISDN-Leitung pr&uuml;fen (Kabel, NTBA) und dann erneut w&auml;hlen."},
    {IDS_HELP_REDIAL, "Sie kann erneut gew&auml;hlt werden."},
    {IDS_INFO_DIAL_REGISTER,
     "<div class=\"info\"><p><b>Quorbel konnte sich nicht beim CAPI-Server anmelden.</b> Der "
     "Server ist nicht erreichbar oder hat die Anmeldung abgelehnt. Bitte pr&uuml;fen, ob er "
     "l&auml;uft und &uuml;ber das Netz erreichbar ist (Kabel, Adresse in "
     "<code>~/.capi20rc</code>), und dann erneut w&auml;hlen.</p></div>"},
    {IDS_INFO_DIAL_PUT,
     "<div class=\"info\"><p><b>Der Wahlauftrag konnte nicht an den CAPI-Server gesendet "
     "werden.</b> Die Verbindung zum Server ist gest&ouml;rt. Bitte pr&uuml;fen, ob er l&auml;uft "
     "und erreichbar ist, und dann erneut w&auml;hlen.</p></div>"},
    {IDS_INFO_DIAL_REFUSED,
     "<div class=\"info\"><p><b>Der CAPI-Server hat den Wahlauftrag abgelehnt.</b> Bitte die "
     "Rufnummer, den Controller und die ISDN-Leitung pr&uuml;fen und dann erneut "
     "w&auml;hlen.</p></div>"},
    // Who ended the call, in one sentence each (plain text): the notice above
    // the status page and the status page itself say the same.
    {IDS_END_PBX, "Die Anlage hat die Verbindung beendet."},
    {IDS_END_NETWORK, "Das ISDN-Netz hat die Verbindung beendet (Capi: 0x%04x)."},
    {IDS_END_LINE, "Die ISDN-Leitung ist ausgefallen (Capi: 0x%04x)."},
    {IDS_END_CAPI_LOST, "Die Verbindung zum CAPI-Server ist abgebrochen."},
    {IDS_END_FAULT, "Quorbel hat die Verbindung wegen eines Fehlers beendet."},
    {IDS_END_IDLE, "Quorbel hat die Verbindung nach %s ohne Datenverkehr beendet."},
    {IDS_END_MINUTES, "%u Minuten"},
    {IDS_END_SECONDS, "%u Sekunden"},
    {ID_DISCONNECT, "Trennt die aktuelle Verbindung.\nTrennen"},
    {ID_CONNECT, "Stellt eine Serviceverbindung her.\nVerbinden"},
    {ID_REDIAL, "Wählt die zuletzt gewählte Rufnummer erneut.\nWahlwiederholung"},
    {ID_FORGET_LOGIN,
     "Vergisst Anmeldung, Cookies und gespeicherte Seiten der Rufnummer der Wahlwiederholung.\n"
     "Anmeldung vergessen"},
    {AFX_IDS_APP_TITLE, "Quorbel"},
    {AFX_IDS_IDLEMESSAGE, "Bereit"},
    {ID_APP_ABOUT, "Zeigt Programm-, Versions- und Copyrightinformationen an.\nInfo"},
    {ID_APP_EXIT, "Beendet die Anwendung und fordert zum Speichern der Dokumente auf.\nBeenden"},
    {AFX_IDP_PARSE_STRING_SIZE, "Enter no more than %1 characters."},
};

}  // namespace

// Returns a copy of id's text, or an empty string when no row has that id. Nothing reports the
// miss, so a caller filling a template, such as WithPort, then works on empty text and returns it
// unchanged.
std::string LoadString(unsigned id) {
    // Linear search over the whole array in table order on every call; the order of rows matters
    // only in deciding which of two rows with the same id would win.
    const auto* entry = std::find_if(std::begin(kStrings), std::end(kStrings),
                                     [id](const Entry& e) { return e.id == id; });
    // Constructing from the literal copies up to its terminating NUL, so the bytes, including the
    // '\n' and '\n\r' breaks, pass through as written. The %-slots are left for the caller to
    // fill, and the copy may be changed freely, as WithPort does when it replaces the port slot.
    return entry == std::end(kStrings) ? std::string{} : std::string(entry->text);
}

}  // namespace res
