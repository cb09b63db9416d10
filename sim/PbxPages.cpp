/*
 * Renders the PBX's configuration web pages as HTML answers. Each page builds its content from a
 * settings snapshot, with an optional notice box on top, and wraps it in Layout, which adds the
 * head, header, navigation and footer. Values taken from the settings pass through Escape before
 * they go into markup or attribute values. Error pages are built on their own without navigation,
 * and static assets get a cache lifetime instead of the default no-store.
 */
#include "sim/PbxPages.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "sim/PbxAssets.h"

namespace sim {
namespace {

// The box above a form that tells what became of the last submission.
std::string NoticeBox(const std::string& notice) {
    // An empty notice yields no box at all; the notice text is inserted as given.
    return notice.empty() ? std::string() : "<div class=\"hinweis\">" + notice + "</div>\n";
}

const char* ForwardModeText(const std::string& mode) {
    if (mode == "sofort") return "Sofort";
    if (mode == "besetzt") return "Bei besetzt";
    if (mode == "verzoegert") return "Nach 20 Sekunden";
    // Any mode other than the three known ones shows as "Aus".
    return "Aus";
}

std::string SystemTimeText(std::chrono::sys_seconds now) {
    using namespace std::chrono;
    // Splitting at the day boundary gives the date and the time of day: 37800 seconds into a day
    // print as 10:30.
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    // The array starts with Sunday because c_encoding numbers Sunday as 0.
    static const std::array<const char*, 7> weekdays{
        "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    char text[96];
    std::snprintf(text, sizeof text, "%s, %02u.%02u.%04d, %02ld:%02ld Uhr",
                  weekdays[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()),
                  static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()));
    return text;
}

}  // namespace

// Encodes the five characters that matter in HTML text and quoted attribute values; all other
// bytes, including UTF-8, pass unchanged.
std::string CPbxPages::Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string CPbxPages::Layout(const std::string& active, const std::string& title,
                              const std::string& content) {
    // The page whose path equals active gets the "aktiv" class on its link.
    static const std::array<std::pair<const char*, const char*>, 5> links{{
        {"/", "Übersicht"},
        {"/nebenstellen", "Nebenstellen"},
        {"/rufumleitung", "Rufumleitung"},
        {"/datum", "Datum und Uhrzeit"},
        {"/anrufliste", "Anrufliste"},
    }};
    std::string nav;
    for (const auto& [href, text] : links) {
        nav += std::string("<a href=\"") + href + "\"" +
               (active == href ? " class=\"aktiv\"" : "") + ">" + text + "</a>";
    }
    // The quit link always comes last and is never marked active, since it is not in the list
    // above.
    nav += "<a href=\"/beenden\" class=\"beenden\">Beenden</a>";
    // The title appears twice, in the browser title and as the page heading.
    return "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>" +
           title +
           " – TK 2408</title>\n"
           "<link rel=\"stylesheet\" href=\"/stil.css\">\n"
           "<link rel=\"icon\" href=\"/bilder/logo.svg\" type=\"image/svg+xml\">\n</head>\n<body>\n"
           "<header><img src=\"/bilder/logo.svg\" alt=\"\"><h1>ISDN-Telefonanlage TK 2408</h1>"
           "<span class=\"modell\">Konfiguration über Fernwartung</span></header>\n"
           "<nav>" +
           nav + "</nav>\n<main>\n<h2>" + title + "</h2>\n" + content +
           "</main>\n<footer>TK 2408 · Firmware 2.4.7 · Fernwartung über ISDN</footer>\n"
           "</body>\n</html>\n";
}

CHttpResponse CPbxPages::ErrorPage(int status, const std::string& detail) {
    // The page title combines the status code with its reason phrase, for example "405 Method Not
    // Allowed".
    const std::string title = std::to_string(status) + " " + CHttpResponse::ReasonPhrase(status);
    return CHttpResponse::Html(
        status, "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                    title +
                    "</title>\n<link rel=\"stylesheet\" href=\"/stil.css\">\n</head>\n"
                    "<body>\n<main><div class=\"karte\"><h2>" +
                    title + "</h2><p class=\"hinweis fehler\">" + Escape(detail) +
                    "</p><p><a href=\"/\">Zur Übersicht</a></p></div></main>\n</body>\n</html>\n");
}

CHttpResponse CPbxPages::NotAllowed(const std::string& method, const std::string& allowed) {
    CHttpResponse response =
        ErrorPage(405, "Die Methode " + method + " ist für diese Seite nicht erlaubt.");
    // The Allow header lists the methods the caller names, as required for a 405 answer.
    response.AddHeader("Allow", allowed);
    return response;
}

// The stylesheet and images change only with the firmware.
CHttpResponse CPbxPages::Asset(const std::string& type, const std::string& body) {
    CHttpResponse response(200, type, body);
    // Replaces the default no-store, so browsers may keep these files for an hour.
    response.SetCacheControl("max-age=3600");
    return response;
}

CHttpResponse CPbxPages::Start(const CPbxSettings::Snapshot& settings) {
    const auto up = settings.uptime.count();
    char uptime[64];
    // Uptime seconds are split into hours and minutes: 93784 s prints as "26 Std. 03 Min.".
    std::snprintf(uptime, sizeof uptime, "%lld Std. %02lld Min.", static_cast<long long>(up / 3600),
                  static_cast<long long>(up / 60 % 60));
    size_t forwarded = 0;
    // An extension counts as forwarded whenever its mode is anything other than "aus".
    for (const auto& e : settings.extensions) forwarded += e.forwardMode != "aus" ? 1u : 0u;
    const std::string ok = "<span class=\"status ok\"><img src=\"/bilder/ok.svg\" alt=\"\">";
    std::string content =
        "<div class=\"karte\"><h3>Systemzustand</h3><dl class=\"zustand\">"
        "<dt>Betriebszustand</dt><dd>" +
        ok +
        "Betriebsbereit</span></dd>"
        "<dt>Anlagenzeit</dt><dd>" +
        SystemTimeText(settings.systemTime) +
        "</dd>"
        "<dt>Laufzeit seit Neustart</dt><dd>" +
        uptime +
        "</dd>"
        "<dt>Firmware</dt><dd>2.4.7 (Build 1187)</dd>"
        "<dt>Nebenstellen eingerichtet</dt><dd>" +
        std::to_string(CPbxSettings::kExtensions) +
        "</dd>"
        "<dt>Aktive Rufumleitungen</dt><dd>" +
        std::to_string(forwarded) +
        "</dd>"
        "<dt>Gespeicherte Änderungen</dt><dd>" +
        std::to_string(settings.changes) +
        "</dd>"
        "</dl></div>\n"
        "<div class=\"karte\"><h3>Anschlüsse</h3><table><tr><th>Anschluss</th><th>Art</th>"
        "<th>Zustand</th></tr>"
        "<tr><td>S0 extern 1</td><td>Mehrgeräteanschluss</td><td>" +
        ok +
        "Schicht 1 aktiv</span></td></tr>"
        "<tr><td>S0 extern 2</td><td>Anlagenanschluss</td><td>" +
        ok +
        "Fernwartung verbunden</span></td></tr>"
        "<tr><td>S0 intern</td><td>Systemtelefone</td><td>" +
        ok +
        "Bereit</span></td></tr>"
        "<tr><td>a/b 1–4</td><td>Analoge Endgeräte</td><td class=\"aus\">2 von 4 belegt</td></tr>"
        "</table></div>\n";
    return CHttpResponse::Html(200, Layout("/", "Übersicht", content));
}

CHttpResponse CPbxPages::Extensions(const CPbxSettings::Snapshot& settings,
                                    const std::string& notice) {
    std::string rows;
    // The snapshot must hold at least kExtensions entries; form fields are numbered from 1 (nr1,
    // name1, msn1, ...) so that the POST handler can match them.
    for (size_t i = 0; i < CPbxSettings::kExtensions; ++i) {
        const auto n = std::to_string(i + 1);
        const auto& e = settings.extensions[i];
        rows += "<tr><td><input type=\"text\" name=\"nr" + n + "\" value=\"" + Escape(e.number) +
                "\" maxlength=\"4\"></td><td><input type=\"text\" name=\"name" + n + "\" value=\"" +
                Escape(e.name) + "\" maxlength=\"32\"></td><td><input type=\"text\" name=\"msn" +
                n + "\" value=\"" + Escape(e.msn) + "\" maxlength=\"20\"></td></tr>\n";
    }
    std::string content = NoticeBox(notice);
    content +=
        "<form class=\"karte\" method=\"post\" action=\"/nebenstellen\"><h3>Interne Rufnummern "
        "und zugeordnete MSN</h3><table><tr><th>Nebenstelle</th><th>Bezeichnung</th>"
        "<th>MSN (externe Rufnummer)</th></tr>\n" +
        rows +
        "</table><p class=\"klein\">Nebenstellen haben 2 bis 4 Ziffern; die MSN darf leer "
        "bleiben.</p><div class=\"knoepfe\"><button type=\"submit\">Speichern</button></div>"
        "</form>\n";
    return CHttpResponse::Html(200, Layout("/nebenstellen", "Nebenstellen", content));
}

CHttpResponse CPbxPages::Forwarding(const CPbxSettings::Snapshot& settings,
                                    const std::string& notice) {
    // The option values are what the form posts; ForwardModeText supplies the visible labels.
    static const std::array<const char*, 4> modes{"aus", "sofort", "besetzt", "verzoegert"};
    std::string rows;
    for (size_t i = 0; i < CPbxSettings::kExtensions; ++i) {
        const auto n = std::to_string(i + 1);
        const auto& e = settings.extensions[i];
        std::string options;
        for (const char* mode : modes) {
            // A stored mode that matches none of the four leaves no option selected.
            options += std::string("<option value=\"") + mode + "\"" +
                       (e.forwardMode == mode ? " selected" : "") + ">" + ForwardModeText(mode) +
                       "</option>";
        }
        rows += "<tr><td><img src=\"/bilder/telefon.svg\" alt=\"\"> " + Escape(e.number) + " " +
                Escape(e.name) + "</td><td><select name=\"art" + n + "\">" + options +
                "</select></td><td><input type=\"text\" name=\"ziel" + n + "\" value=\"" +
                Escape(e.forwardTarget) + "\" maxlength=\"20\"></td></tr>\n";
    }
    std::string content = NoticeBox(notice);
    content +=
        "<form class=\"karte\" method=\"post\" action=\"/rufumleitung\"><h3>Rufumleitung je "
        "Nebenstelle</h3><table><tr><th>Nebenstelle</th><th>Umleitung</th><th>Ziel"
        "rufnummer</th></tr>\n" +
        rows +
        "</table><div class=\"knoepfe\"><button type=\"submit\">Speichern</button></div></form>\n";
    return CHttpResponse::Html(200, Layout("/rufumleitung", "Rufumleitung", content));
}

CHttpResponse CPbxPages::DateTime(const CPbxSettings::Snapshot& settings,
                                  const std::string& notice) {
    using namespace std::chrono;
    const auto now = settings.systemTime;
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char dateValue[16];
    char timeValue[40];
    // Date and time are written as YYYY-MM-DD and HH:MM, the value formats of date and time
    // inputs; 10:30 stays "10:30".
    std::snprintf(dateValue, sizeof dateValue, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    std::snprintf(timeValue, sizeof timeValue, "%02ld:%02ld",
                  static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()));
    std::string content = NoticeBox(notice);
    content += "<div class=\"karte\"><h3>Aktuelle Anlagenzeit</h3><p>" + SystemTimeText(now) +
               "</p></div>\n<form class=\"karte\" method=\"post\" action=\"/datum\">"
               "<h3>Datum und Uhrzeit stellen</h3><table><tr><th>Datum</th><th>Uhrzeit</th></tr>"
               "<tr><td><input type=\"date\" name=\"datum\" value=\"" +
               std::string(dateValue) + "\"></td><td><input type=\"time\" name=\"zeit\" value=\"" +
               timeValue +
               "\"></td></tr></table><p class=\"klein\">Die Uhr läuft ab dem Speichern weiter. "
               "Ohne Amtsanschluss übernimmt die Anlage die Zeit nicht aus dem Netz.</p>"
               "<div class=\"knoepfe\"><button type=\"submit\">Speichern</button></div></form>\n";
    return CHttpResponse::Html(200, Layout("/datum", "Datum und Uhrzeit", content));
}

CHttpResponse CPbxPages::CallLog() {
    const std::string content =
        "<div class=\"karte\"><h3>Verbindungen der letzten Monate</h3><table><tr><th>Nr.</th>"
        "<th>Zeitpunkt</th><th>Richtung</th><th>Nebenstelle</th><th>Rufnummer</th>"
        "<th>Dauer</th><th>Einheiten</th></tr>\n" +
        CPbxAssets::CallLogRows() + "</table></div>\n";
    return CHttpResponse::Html(200, Layout("/anrufliste", "Anrufliste", content));
}

CHttpResponse CPbxPages::Quit() {
    const std::string content =
        "<div class=\"karte\"><p>Die Fernwartung wird beendet. Sie können dieses Fenster "
        "schließen.</p></div>\n<script>window.close();</script>\n";
    return CHttpResponse::Html(200, Layout("/beenden", "Fernwartung beenden", content));
}

}  // namespace sim
