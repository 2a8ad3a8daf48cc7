<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>FileLock</name>
    <message>
        <source>%1: keine reguläre Datei</source>
        <translation>%1: not a regular file</translation>
    </message>
    <message>
        <source>%1: lässt sich nicht öffnen (%2)</source>
        <translation>%1: cannot be opened (%2)</translation>
    </message>
    <message>
        <source>%1: lässt sich nicht sperren (%2)</source>
        <translation>%1: cannot be locked (%2)</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>%1
Der simulierte Chip läuft ohne diese Einstellung.</source>
        <translation>%1
The simulated chip runs without this setting.</translation>
    </message>
    <message>
        <source>%1
Das FT232R-Modell läuft ohne diese Einstellung.</source>
        <translation>%1
The FT232R model runs without this setting.</translation>
    </message>
    <message>
        <source>%1
FTDI-Ports öffnen echte Kabel.</source>
        <translation>%1
FTDI ports open real cables.</translation>
    </message>
</context>
<context>
    <name>Runner</name>
    <message>
        <source>kein AVR-Kern für den %1</source>
        <translation>no AVR core for the %1</translation>
    </message>
    <message>
        <source>Programm passt nicht in den Flash des %1 (%2 statt höchstens %3 Bytes)</source>
        <translation>program does not fit in the flash of the %1 (%2 instead of at most %3 bytes)</translation>
    </message>
    <message>
        <source>dieser Build hat keinen AVR-Kern</source>
        <translation>this build has no AVR core</translation>
    </message>
</context>
<context>
    <name>SharedChip</name>
    <message>
        <source>&quot;%1&quot; nennt keinen simulierten Chip (sim:NAME)</source>
        <translation>&quot;%1&quot; names no simulated chip (sim:NAME)</translation>
    </message>
    <message>
        <source>%1: schreibgeschützt</source>
        <translation>%1: read-only</translation>
    </message>
    <message>
        <source>%1: hält einen %2, simuliert wird ein %3 (KORVANE_SIM_PART=%4 wählt den %2)</source>
        <translation>%1: holds an %2, but an %3 is simulated (KORVANE_SIM_PART=%4 selects the %2)</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Fuses</source>
        <translation>Fuses</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>Terminal</source>
        <translation>Terminal</translation>
    </message>
    <message>
        <source>Fuses: Externer Quarz</source>
        <translation>Fuses: external crystal</translation>
    </message>
    <message>
        <source>Fuses: Interner Oszillator 8 MHz</source>
        <translation>Fuses: internal oscillator 8 MHz</translation>
    </message>
    <message>
        <source>HEX  &gt;  Flash</source>
        <translation>HEX  &gt;  Flash</translation>
    </message>
    <message>
        <source>Bytes senden</source>
        <translation>Send bytes</translation>
    </message>
    <message>
        <source>Bytes empfangen</source>
        <translation>Received bytes</translation>
    </message>
    <message>
        <source>Text senden</source>
        <translation>Send text</translation>
    </message>
    <message>
        <source>Text empfangen</source>
        <translation>Received text</translation>
    </message>
    <message>
        <source>Baud</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Datei</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>über...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>Im Fenster gesperrt: falsche Fuses können den Chip unerreichbar machen.
Setzen mit: korvane-cli fuses crystal</source>
        <translation>Locked in the window: wrong fuses can make the chip unreachable.
Set them with: korvane-cli fuses crystal</translation>
    </message>
    <message>
        <source>Im Fenster gesperrt: falsche Fuses können den Chip unerreichbar machen.
Setzen mit: korvane-cli fuses internal8</source>
        <translation>Locked in the window: wrong fuses can make the chip unreachable.
Set them with: korvane-cli fuses internal8</translation>
    </message>
    <message>
        <source>Der Chip wird gerade beschrieben.
Jetzt abbrechen? Dann bleibt er gelöscht und nur zum Teil beschrieben.
Sonst schließt das Fenster, sobald das Schreiben fertig ist.</source>
        <translation>The chip is being written.
Stop now? Then it stays erased and only partly written.
Otherwise the window closes as soon as writing is done.</translation>
    </message>
    <message>
        <source>Schreiben abbrechen</source>
        <translation>Stop writing</translation>
    </message>
    <message>
        <source>Fertig schreiben</source>
        <translation>Finish writing</translation>
    </message>
    <message>
        <source>Das Fenster schließt, sobald das Schreiben fertig ist.</source>
        <translation>The window closes as soon as writing is done.</translation>
    </message>
    <message>
        <source>Das Fenster schließt, sobald die Fuses geschrieben sind.</source>
        <translation>The window closes as soon as the fuses are written.</translation>
    </message>
    <message>
        <source>%1 lässt sich nicht öffnen: %2</source>
        <translation>%1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>%1 nimmt die Einstellungen nicht an: %2</source>
        <translation>%1 does not accept the settings: %2</translation>
    </message>
    <message>
        <source>%1 nimmt %2 Baud nicht an: %3</source>
        <translation>%1 does not accept %2 baud: %3</translation>
    </message>
    <message>
        <source>Der simulierte Chip ist nicht verfügbar:
%1</source>
        <translation>The simulated chip is not available:
%1</translation>
    </message>
    <message>
        <source>Zustand des simulierten Chips nicht gespeichert:
%1</source>
        <translation>State of the simulated chip not saved:
%1</translation>
    </message>
    <message>
        <source>Die HEX-Datei wird nicht geschrieben, der Chip bleibt unverändert.
%1</source>
        <translation>The HEX file is not written; the chip stays unchanged.
%1</translation>
    </message>
    <message>
        <source>%1  (nicht gefunden)</source>
        <translation>%1  (not found)</translation>
    </message>
    <message>
        <source>keine weiteren Ports gefunden</source>
        <translation>no other ports found</translation>
    </message>
    <message>
        <source>Kein Port gewählt: im Menü COM einen Port wählen</source>
        <translation>No port chosen: choose one in the COM menu</translation>
    </message>
    <message>
        <source>%1, TTL-Pegel</source>
        <translation>%1, TTL levels</translation>
    </message>
    <message>
        <source>Korvane %1
Schreibt HEX-Dateien über einen passiven RS-232-Adapter in einen ATmega8
oder einen dieser Chips (welcher es ist, sagt seine Signatur):
%2.

Anleitung: %3
Lizenz: GPL-3.0-or-later (GNU General Public License, Version 3 oder später), Text in %4</source>
        <translation>Korvane %1
Writes HEX files through a passive RS-232 adapter into an ATmega8
or one of these chips (its signature tells which):
%2.

Manual: %3
Licence: GPL-3.0-or-later (GNU General Public License, version 3 or later), text in %4</translation>
    </message>
    <message>
        <source>Alle Dateien (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>korvane</name>
    <message>
        <source>Die englischen Texte des Fensters fehlen: korvane_en.qm ist in keinem dieser Ordner:
%1</source>
        <translation>The window&apos;s English texts are missing: korvane_en.qm is in none of these folders:
%1</translation>
    </message>
    <message>
        <source>Zeile %1: Adresse %2 liegt außerhalb des Flash (höchstens %3 KB)</source>
        <translation>Line %1: address %2 is outside the flash (at most %3 KB)</translation>
    </message>
    <message>
        <source>Zeile %1: Satz beginnt nicht mit &apos;:&apos;</source>
        <translation>Line %1: record does not start with &apos;:&apos;</translation>
    </message>
    <message>
        <source>Zeile %1: Satz zu kurz (%2 Zeichen, nötig %3)</source>
        <translation>Line %1: record too short (%2 characters, %3 needed)</translation>
    </message>
    <message>
        <source>Zeile %1: Zeichen nach der Prüfsumme (ab Spalte %2)</source>
        <translation>Line %1: characters after the checksum (from column %2)</translation>
    </message>
    <message>
        <source>Zeile %1: Prüfsumme falsch</source>
        <translation>Line %1: wrong checksum</translation>
    </message>
    <message>
        <source>Zeile %1: Adresse %2 hat schon in Zeile %3 den Wert 0x%4, hier 0x%5</source>
        <translation>Line %1: address %2 already has the value 0x%4 from line %3, here 0x%5</translation>
    </message>
    <message>
        <source>Zeile %1: Adresssatz (Typ %2) mit %3 statt 2 Datenbytes</source>
        <translation>Line %1: address record (type %2) needs 2 data bytes, has %3</translation>
    </message>
    <message>
        <source>Zeile %1: unbekannter Satztyp %2</source>
        <translation>Line %1: unknown record type %2</translation>
    </message>
    <message>
        <source>Datei endet ohne Endsatz (Typ 01)</source>
        <translation>File ends without an end record (type 01)</translation>
    </message>
    <message>
        <source>Zeile %1: Adresse %2 liegt außerhalb des EEPROM (höchstens %3 Bytes)</source>
        <translation>Line %1: address %2 is outside the EEPROM (at most %3 bytes)</translation>
    </message>
    <message>
        <source>Datei lässt sich nicht öffnen: %1</source>
        <translation>Cannot open file: %1</translation>
    </message>
    <message>
        <source>%1: keine reguläre Datei (ein Gerät, eine FIFO oder ein Ordner)</source>
        <translation>%1: not a regular file (a device, a FIFO or a folder)</translation>
    </message>
    <message>
        <source>%1: zu groß für eine HEX-Datei (mehr als %2 MiB)</source>
        <translation>%1: too large for a HEX file (more than %2 MiB)</translation>
    </message>
    <message>
        <source>Datei lässt sich nicht lesen: %1</source>
        <translation>Cannot read file: %1</translation>
    </message>
    <message>
        <source>%1: ein EEPROM-Abbild (.eep), kein Programm für den Flash; schreiben mit korvane-cli eeprom write</source>
        <translation>%1: an EEPROM image (.eep), not a program for the flash; write it with korvane-cli eeprom write</translation>
    </message>
    <message>
        <source>Datei enthält keine Daten (nur Adress- oder Endsätze): nichts zu schreiben</source>
        <translation>File holds no data (only address or end records): nothing to write</translation>
    </message>
    <message>
        <source>   ok</source>
        <translation>   ok</translation>
    </message>
    <message>
        <source>  Fehler</source>
        <translation>  Error</translation>
    </message>
    <message>
        <source>SPIEN = 1 (unprogrammiert) schaltet die serielle Programmierung ab: dieser Adapter erreicht den Chip danach nicht mehr</source>
        <translation>SPIEN = 1 (unprogrammed) turns serial programming off: this adapter can no longer reach the chip afterwards</translation>
    </message>
    <message>
        <source>RSTDISBL = 0 (programmiert) macht RESET zu einem gewöhnlichen Pin: dieser Adapter bringt den Chip danach nie mehr in den Programmiermodus</source>
        <translation>RSTDISBL = 0 (programmed) makes RESET an ordinary pin: this adapter can never again put the chip into programming mode</translation>
    </message>
    <message>
        <source>DWEN = 0 (programmiert) schaltet debugWIRE ein, das den RESET-Pin belegt: dieser Adapter bringt den Chip danach nicht mehr in den Programmiermodus</source>
        <translation>DWEN = 0 (programmed) turns on debugWIRE, which takes over the RESET pin: this adapter can no longer put the chip into programming mode</translation>
    </message>
    <message>
        <source> ok </source>
        <translation> ok </translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>kein COM-Name</source>
        <translation>not a COM name</translation>
    </message>
    <message>
        <source>nach COM fehlt die Nummer</source>
        <translation>the number after COM is missing</translation>
    </message>
    <message>
        <source>&quot;%1&quot; ist keine Nummer</source>
        <translation>&quot;%1&quot; is not a number</translation>
    </message>
    <message>
        <source>Nummer %1 liegt nicht zwischen 1 und %2</source>
        <translation>number %1 is not between 1 and %2</translation>
    </message>
    <message>
        <source>Nummer ohne führende Null schreiben: COM%1</source>
        <translation>write the number without a leading zero: COM%1</translation>
    </message>
    <message>
        <source>belegt, ein anderes Programm nutzt es</source>
        <translation>busy, another program is using it</translation>
    </message>
    <message>
        <source>keine Berechtigung</source>
        <translation>no permission</translation>
    </message>
    <message>
        <source>nicht vorhanden</source>
        <translation>not present</translation>
    </message>
    <message>
        <source>Fehler des Systems</source>
        <translation>system error</translation>
    </message>
    <message>
        <source>%1 nicht lesbar: %2</source>
        <translation>%1 cannot be read: %2</translation>
    </message>
    <message>
        <source>USB-Gerät %1:%2</source>
        <translation>USB device %1:%2</translation>
    </message>
    <message>
        <source>serielle Schnittstelle</source>
        <translation>serial port</translation>
    </message>
    <message>
        <source>unbekannte Option %1 (--help zeigt alle)</source>
        <translation>unknown option %1 (--help lists them all)</translation>
    </message>
    <message>
        <source>%1 braucht einen Wert</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>leerer Dateiname</source>
        <translation>empty file name</translation>
    </message>
    <message>
        <source>mehr als eine Datei: %1, %2</source>
        <translation>more than one file: %1, %2</translation>
    </message>
    <message>
        <source>  KORVANE_COM&lt;n&gt;     das Gerät hinter COM&lt;n&gt; im Menü COM: ein Gerätepfad wie
                     /dev/ttyUSB0, ftdi für ein FT232R-Kabel oder sim für den
                     eingebauten simulierten Chip; ohne sie ist COM&lt;n&gt;
                     /dev/ttyS&lt;n-1&gt;
</source>
        <translation>  KORVANE_COM&lt;n&gt;     the device behind COM&lt;n&gt; in the COM menu: a device path
                     such as /dev/ttyUSB0, ftdi for an FT232R cable or sim for
                     the built-in simulated chip; unset, COM&lt;n&gt; is
                     /dev/ttyS&lt;n-1&gt;
</translation>
    </message>
    <message>
        <source>  KORVANE_SIM_STATE  Zustandsdatei des simulierten Chips (Vorgabe:
                     ~/.local/state/korvane/sim-atmega8.bin; jeder andere
                     Chip hat seine eigene, etwa sim-atmega328p.bin)
</source>
        <translation>  KORVANE_SIM_STATE  the simulated chip&apos;s state file (default:
                     ~/.local/state/korvane/sim-atmega8.bin; every other chip
                     has its own, such as sim-atmega328p.bin)
</translation>
    </message>
    <message>
        <source>  KORVANE_COM&lt;n&gt;     das Gerät hinter COM&lt;n&gt; im Menü COM: ein anderer COM-Port
                     wie COM12, ftdi für ein FT232R-Kabel oder sim für den
                     eingebauten simulierten Chip; ohne sie ist COM&lt;n&gt; die
                     COM-Schnittstelle \\.\COM&lt;n&gt; des Systems
</source>
        <translation>  KORVANE_COM&lt;n&gt;     the device behind COM&lt;n&gt; in the COM menu: another COM port
                     such as COM12, ftdi for an FT232R cable or sim for the
                     built-in simulated chip; unset, COM&lt;n&gt; is the system&apos;s
                     serial port \\.\COM&lt;n&gt;
</translation>
    </message>
    <message>
        <source>  KORVANE_SIM_STATE  Zustandsdatei des simulierten Chips (Vorgabe:
                     %LOCALAPPDATA%\Korvane\sim-atmega8.bin; jeder andere
                     Chip hat seine eigene, etwa sim-atmega328p.bin)
</source>
        <translation>  KORVANE_SIM_STATE  the simulated chip&apos;s state file (default:
                     %LOCALAPPDATA%\Korvane\sim-atmega8.bin; every other
                     chip has its own, such as sim-atmega328p.bin)
</translation>
    </message>
</context>
<context>
    <name>korvane::cli</name>
    <message>
        <source>flash DATEI.hex</source>
        <translation>flash FILE.hex</translation>
    </message>
    <message>
        <source>read AUS.hex</source>
        <translation>read OUT.hex</translation>
    </message>
    <message>
        <source>eeprom write DATEI</source>
        <translation>eeprom write FILE</translation>
    </message>
    <message>
        <source>eeprom read AUS.hex</source>
        <translation>eeprom read OUT.hex</translation>
    </message>
    <message>
        <source>terminal [--baud N] [--for SEKUNDEN]</source>
        <translation>terminal [--baud N] [--for SECONDS]</translation>
    </message>
    <message>
        <source>unbekannter Befehl %1 (--help zeigt alle)</source>
        <translation>unknown command %1 (--help lists them all)</translation>
    </message>
    <message>
        <source>%1 braucht ein Argument</source>
        <translation>%1 needs an argument</translation>
    </message>
    <message>
        <source>%1 nimmt nur ein Argument</source>
        <translation>%1 takes only one argument</translation>
    </message>
    <message>
        <source>%1 nimmt kein Argument</source>
        <translation>%1 takes no argument</translation>
    </message>
    <message>
        <source>fuses %1: erwartet crystal, internal8 oder write</source>
        <translation>fuses %1: expected crystal, internal8 or write</translation>
    </message>
    <message>
        <source>%1: erwartet %2</source>
        <translation>%1: expected %2</translation>
    </message>
    <message>
        <source>%1 braucht einen Wert</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>%1 %2: erwartet Sekunden von 0 bis 3600</source>
        <translation>%1 %2: expected seconds from 0 to 3600</translation>
    </message>
    <message>
        <source>--baud %1: erwartet eine ganze Zahl von %2 bis %3</source>
        <translation>--baud %1: expected a whole number from %2 to %3</translation>
    </message>
    <message>
        <source>--part %1: kein bekannter Chip; erwartet %2</source>
        <translation>--part %1: not a known chip; expected %2</translation>
    </message>
    <message>
        <source>%1 %2: erwartet genau zwei Hexziffern, etwa E1</source>
        <translation>%1 %2: expected exactly two hex digits, such as E1</translation>
    </message>
    <message>
        <source>unbekannte Option %1 (--help zeigt alle)</source>
        <translation>unknown option %1 (--help lists them all)</translation>
    </message>
    <message>
        <source>kein Befehl (--help zeigt alle)</source>
        <translation>no command (--help lists them all)</translation>
    </message>
    <message>
        <source>%1 gilt nur für %2</source>
        <translation>%1 is only for %2</translation>
    </message>
    <message>
        <source>fuses write braucht mindestens einen Wert: --low XX, --high XX oder --ext XX</source>
        <translation>fuses write needs at least one value: --low XX, --high XX or --ext XX</translation>
    </message>
    <message>
        <source>lock write %1: erwartet genau zwei Hexziffern, etwa FC</source>
        <translation>lock write %1: expected exactly two hex digits, such as FC</translation>
    </message>
    <message>
        <source>--port %1: %2 (erwartet COM1 ... COM256, \\.\COM&lt;n&gt;, einen Gerätepfad, ftdi, ftdi:SERIENNUMMER, ftdi:BUS:GERÄT, jeweils wahlweise mit ,ttl, oder sim)</source>
        <translation>--port %1: %2 (expected COM1 ... COM256, \\.\COM&lt;n&gt;, a device path, ftdi, ftdi:SERIALNUMBER, ftdi:BUS:DEVICE, each optionally with ,ttl, or sim)</translation>
    </message>
    <message>
        <source>%1 (Chip nicht berührt)</source>
        <translation>%1 (chip not touched)</translation>
    </message>
    <message>
        <source>Datei enthält keine Daten für das EEPROM: %1</source>
        <translation>File holds no data for the EEPROM: %1</translation>
    </message>
    <message>
        <source>%1 lässt sich nicht schreiben: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>Schreiben</source>
        <translation>Writing</translation>
    </message>
    <message>
        <source>Prüfen</source>
        <translation>Verifying</translation>
    </message>
    <message>
        <source>Geschrieben und geprüft: %1 (%2 Bytes), %3 nur gelöscht in %4 s</source>
        <translation>Written and verified: %1 (%2 bytes), %3 only erased, in %4 s</translation>
    </message>
    <message>
        <source>Geschrieben und geprüft: %1 (%2 Bytes) in %3 s</source>
        <translation>Written and verified: %1 (%2 bytes) in %3 s</translation>
    </message>
    <message>
        <source>Fuses geschrieben und geprüft: high %1, low %2</source>
        <translation>Fuses written and verified: high %1, low %2</translation>
    </message>
    <message>
        <source>%1 jetzt: %2</source>
        <translation>%1 now: %2</translation>
    </message>
    <message>
        <source>%1 neu:   %2 (unverändert)</source>
        <translation>%1 new: %2 (unchanged)</translation>
    </message>
    <message>
        <source>%1 neu:   %2</source>
        <translation>%1 new: %2</translation>
    </message>
    <message>
        <source>--force schreibt trotzdem; danach erreicht dieser Adapter den Chip womöglich nie wieder (SPIEN, RSTDISBL, DWEN: nur ein 12-V-Programmiergerät holt ihn zurück; ein Takt: erst wenn er auf der Platine anliegt)</source>
        <translation>--force writes them anyway; afterwards this adapter may never reach the chip again (SPIEN, RSTDISBL, DWEN: only a 12 V programmer brings it back; a clock: only once the board supplies it)</translation>
    </message>
    <message>
        <source>Probelauf für %1 (0 = programmiert), nichts geschrieben:</source>
        <translation>Dry run for %1 (0 = programmed), nothing written:</translation>
    </message>
    <message>
        <source>Gefahr: %1</source>
        <translation>Hazard: %1</translation>
    </message>
    <message>
        <source>Ohne --force würde das abgelehnt.</source>
        <translation>Without --force this would be refused.</translation>
    </message>
    <message>
        <source>Warnung: mit --force geschrieben: %1</source>
        <translation>Warning: written with --force: %1</translation>
    </message>
    <message>
        <source>Fuses geschrieben und geprüft: %1, %2, %3</source>
        <translation>Fuses written and verified: %1, %2, %3</translation>
    </message>
    <message>
        <source>Fuses geschrieben und geprüft: %1, %2</source>
        <translation>Fuses written and verified: %1, %2</translation>
    </message>
    <message>
        <source>Lesen</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>Gelesen: %1 Bytes (von %2 im Flash des %3) nach %4</source>
        <translation>Read: %1 bytes (of %2 in the %3&apos;s flash) to %4</translation>
    </message>
    <message>
        <source>Byte</source>
        <translation>byte</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>EEPROM geschrieben und geprüft: %1 Bytes geschrieben, %2 waren schon richtig</source>
        <translation>EEPROM written and verified: %1 bytes written, %2 were right already</translation>
    </message>
    <message>
        <source>Gelesen: %1 Bytes EEPROM des %2 nach %3</source>
        <translation>Read: %1 bytes of the %2&apos;s EEPROM to %3</translation>
    </message>
    <message>
        <source>(0 = programmiert)</source>
        <translation>(0 = programmed)</translation>
    </message>
    <message>
        <source>Lock-Bits geschrieben und geprüft: %1 (vorher %2); %3</source>
        <translation>Lock bits written and verified: %1 (was %2); %3</translation>
    </message>
    <message>
        <source>Signatur:     %1 (%2)</source>
        <translation>Signature:    %1 (%2)</translation>
    </message>
    <message>
        <source>unbekannter Chip</source>
        <translation>unknown chip</translation>
    </message>
    <message>
        <source>Lock-Bits:    %1</source>
        <translation>Lock bits:    %1</translation>
    </message>
    <message>
        <source>Kalibrierung:%1</source>
        <translation>Calibration: %1</translation>
    </message>
    <message>
        <source>(Fuse- und Lock-Bits: 0 = programmiert)</source>
        <translation>(fuse and lock bits: 0 = programmed)</translation>
    </message>
    <message>
        <source>Hinweis: von der Eingabe wird nur das erste MiB gesendet
</source>
        <translation>Note: only the first MiB of the input is sent
</translation>
    </message>
    <message>
        <source>Hinweis: dieses Programm kann das Flash des simulierten Chips nicht ausführen; er sendet nur zurück, was er empfängt
</source>
        <translation>Note: this program cannot run the simulated chip&apos;s flash; the chip only sends back what it receives
</translation>
    </message>
    <message>
        <source>Warnung: das Programm im Flash des simulierten Chips läuft nicht: %1</source>
        <translation>Warning: the program in the simulated chip&apos;s flash does not run: %1</translation>
    </message>
    <message>
        <source>Zustand des simulierten Chips nicht gespeichert: %1; der nächste Befehl sieht nicht, was dieser getan hat (%2)</source>
        <translation>the simulated chip&apos;s state was not saved: %1; the next command will not see what this one did (%2)</translation>
    </message>
    <message>
        <source>Zustand des simulierten Chips nicht gespeichert: %1</source>
        <translation>the simulated chip&apos;s state was not saved: %1</translation>
    </message>
    <message>
        <source>COM&lt;n&gt; ist /dev/ttyS&lt;n-1&gt;, außer $KORVANE_COM&lt;n&gt; nennt ein anderes Gerät
(oder sim, oder ftdi...).

Ein FT232R-Kabel (ftdi) treibt die Leitungen im Bit-Bang-Modus, viel schneller
als über /dev/ttyUSB0. Solange korvane-cli es hält, ist der Kerneltreiber
ftdi_sio abgekoppelt; danach ist /dev/ttyUSB0 wieder da. Den seriellen Port
und das USB-Gerät öffnen Mitglieder der Gruppe dialout, wenn die udev-Regel
60-korvane.rules da ist: das Paket bringt sie mit, sonst aus resources/ des
Quellbaums nach /etc/udev/rules.d/ kopieren.
</source>
        <translation>COM&lt;n&gt; is /dev/ttyS&lt;n-1&gt;, unless $KORVANE_COM&lt;n&gt; names another device
(or sim, or ftdi...).

An FT232R cable (ftdi) drives the lines in bit-bang mode, much faster than
through /dev/ttyUSB0. While korvane-cli holds it, the kernel driver ftdi_sio
is detached; afterwards /dev/ttyUSB0 is back. Members of the dialout group
can open the serial port and the USB device once the udev rule
60-korvane.rules is in place: the package brings it, otherwise copy it from
resources/ of the source tree to /etc/udev/rules.d/.
</translation>
    </message>
    <message>
        <source>COM&lt;n&gt; ist die COM-Schnittstelle \\.\COM&lt;n&gt; des Systems, außer
%KORVANE_COM&lt;n&gt;% nennt ein anderes Gerät (oder sim, oder ftdi...).

Ein FT232R-Kabel (ftdi) treibt die Leitungen im Bit-Bang-Modus, viel schneller
als über seinen COM-Port, durch FTDIs Treiber ftd2xx.dll, den Windows mit dem
COM-Port-Treiber des Kabels installiert. Solange korvane-cli das Kabel hält,
kann kein anderes Programm seinen COM-Port öffnen, und umgekehrt.
</source>
        <translation>COM&lt;n&gt; is the system&apos;s COM port \\.\COM&lt;n&gt;, unless %KORVANE_COM&lt;n&gt;%
names another device (or sim, or ftdi...).

An FT232R cable (ftdi) drives the lines in bit-bang mode, much faster than
through its COM port, by FTDI&apos;s driver ftd2xx.dll, which Windows installs
with the cable&apos;s COM port driver. While korvane-cli holds the cable, no other
program can open its COM port, and the other way round.
</translation>
    </message>
    <message>
        <source>Hinweis: %1
</source>
        <translation>Note: %1
</translation>
    </message>
    <message>
        <source>fester Name: %1</source>
        <translation>stable name: %1</translation>
    </message>
    <message>
        <source>%1 doppelt angegeben</source>
        <translation>%1 given twice</translation>
    </message>
    <message>
        <source>%1 reicht bis EEPROM-Adresse 0x%2, der %3 hat %4 Bytes EEPROM</source>
        <translation>%1 reaches EEPROM address 0x%2, the %3 has %4 bytes of EEPROM</translation>
    </message>
    <message>
        <source>Standardausgabe nicht schreibbar: %1</source>
        <translation>standard output not writable: %1</translation>
    </message>
    <message>
        <source>Standardausgabe geschlossen: %1 hat nichts, wohin es ausgeben kann (Chip nicht berührt)</source>
        <translation>standard output closed: %1 has nowhere to write to (chip not touched)</translation>
    </message>
    <message>
        <source>höchstens %1 Ports auf einmal</source>
        <translation>at most %1 ports at once</translation>
    </message>
    <message>
        <source>%1 nimmt nur einen --port</source>
        <translation>%1 takes only one --port</translation>
    </message>
    <message>
        <source>--port %1 und --port %2 erreichen denselben Chip</source>
        <translation>--port %1 and --port %2 reach the same chip</translation>
    </message>
    <message>
        <source>  --port PORT        COM1 ... COM256 (auch \\.\COM&lt;n&gt;), ein Gerätepfad wie
                     /dev/ttyUSB0, ftdi für das eine angesteckte FT232R-USB-
                     Kabel (bei mehreren ftdi:SERIENNUMMER oder
                     ftdi:BUS:GERÄT; ,ttl dahinter für ein Kabel ohne
                     RS-232-Pegel, etwa ftdi,ttl), oder sim für den
                     eingebauten simulierten Chip (Vorgabe): den, den
                     $KORVANE_SIM_PART nennt (TEIL wie bei --part), sonst
                     einen ATmega8; sim:NAME ist ein weiterer simulierter
                     Chip (NAME aus Buchstaben, Ziffern, - und _). Bis zu
                     8 Mal --port: flash, verify, erase, signature, fuses,
                     eeprom write und lock auf allen zugleich, je Port seine
                     Zeilen mit dem Namen davor, Exit-Status der höchste
  --sim-state DATEI  Zustandsdatei des simulierten Chips (Vorgabe:
                     $KORVANE_SIM_STATE, sonst
                     ~/.local/state/korvane/sim-atmega8.bin; jeder andere
                     Chip hat seine eigene, etwa sim-atmega328p.bin;
                     sim:NAME die daneben mit -NAME im Namen)
</source>
        <translation>  --port PORT        COM1 ... COM256 (also \\.\COM&lt;n&gt;), a device path such
                     as /dev/ttyUSB0, ftdi for the one FT232R USB cable
                     plugged in (with several, ftdi:SERIALNUMBER or
                     ftdi:BUS:DEVICE; ,ttl after it for a cable without
                     RS-232 levels, such as ftdi,ttl), or sim for the
                     built-in simulated chip (default): the one
                     $KORVANE_SIM_PART names (PART as for --part), else
                     an ATmega8; sim:NAME is another simulated chip
                     (NAME of letters, digits, - and _). Up to 8 times
                     --port: flash, verify, erase, signature, fuses,
                     eeprom write and lock on all of them at once, each
                     port&apos;s lines with its name in front, exit status the
                     highest
  --sim-state FILE   the simulated chip&apos;s state file (default:
                     $KORVANE_SIM_STATE, else
                     ~/.local/state/korvane/sim-atmega8.bin; every other
                     chip has its own, such as sim-atmega328p.bin;
                     sim:NAME the one beside it with -NAME in its name)
</translation>
    </message>
    <message>
        <source>  --port PORT        COM1 ... COM256 (auch \\.\COM&lt;n&gt;), ftdi für das eine
                     angesteckte FT232R-USB-Kabel (bei mehreren
                     ftdi:SERIENNUMMER; ,ttl dahinter für ein Kabel ohne
                     RS-232-Pegel, etwa ftdi,ttl), oder sim für den
                     eingebauten simulierten Chip (Vorgabe): den, den
                     %KORVANE_SIM_PART% nennt (TEIL wie bei --part), sonst
                     einen ATmega8; sim:NAME ist ein weiterer simulierter
                     Chip (NAME aus Buchstaben, Ziffern, - und _). Bis zu
                     8 Mal --port: flash, verify, erase, signature, fuses,
                     eeprom write und lock auf allen zugleich, je Port seine
                     Zeilen mit dem Namen davor, Exit-Status der höchste
  --sim-state DATEI  Zustandsdatei des simulierten Chips (Vorgabe:
                     %KORVANE_SIM_STATE%, sonst
                     %LOCALAPPDATA%\Korvane\sim-atmega8.bin; jeder andere
                     Chip hat seine eigene, etwa sim-atmega328p.bin;
                     sim:NAME die daneben mit -NAME im Namen)
</source>
        <translation>  --port PORT        COM1 ... COM256 (also \\.\COM&lt;n&gt;), ftdi for the one
                     FT232R USB cable plugged in (with several,
                     ftdi:SERIALNUMBER; ,ttl after it for a cable without
                     RS-232 levels, such as ftdi,ttl), or sim for the
                     built-in simulated chip (default): the one
                     %KORVANE_SIM_PART% names (PART as for --part), else
                     an ATmega8; sim:NAME is another simulated chip
                     (NAME of letters, digits, - and _). Up to 8 times
                     --port: flash, verify, erase, signature, fuses,
                     eeprom write and lock on all of them at once, each
                     port&apos;s lines with its name in front, exit status the
                     highest
  --sim-state FILE   the simulated chip&apos;s state file (default:
                     %KORVANE_SIM_STATE%, else
                     %LOCALAPPDATA%\Korvane\sim-atmega8.bin; every other
                     chip has its own, such as sim-atmega328p.bin;
                     sim:NAME the one beside it with -NAME in its name)
</translation>
    </message>
    <message>
        <source>verify DATEI.hex</source>
        <translation>verify FILE.hex</translation>
    </message>
    <message>
        <source>Geprüft: Flash stimmt mit %1 überein (%2, %3 Bytes)</source>
        <translation>Verified: the flash matches %1 (%2, %3 bytes)</translation>
    </message>
    <message>
        <source>Gelöscht und geprüft: Flash leer, Lock-Bits frei, EEPROM behalten (EESAVE programmiert)</source>
        <translation>Erased and verified: flash empty, lock bits clear, EEPROM kept (EESAVE programmed)</translation>
    </message>
    <message>
        <source>Gelöscht und geprüft: Flash leer, Lock-Bits frei, EEPROM mitgelöscht (EESAVE nicht programmiert)</source>
        <translation>Erased and verified: flash empty, lock bits clear, EEPROM erased too (EESAVE not programmed)</translation>
    </message>
</context>
<context>
    <name>korvane::cli::BoardRun</name>
    <message>
        <source>Seite</source>
        <translation>page</translation>
    </message>
    <message>
        <source>Seiten</source>
        <translation>pages</translation>
    </message>
    <message>
        <source>Port %1 lässt sich nicht öffnen: %2</source>
        <translation>cannot open port %1: %2</translation>
    </message>
    <message>
        <source>Warnung: der simulierte Chip hat %1 Befehle wegen verletzter Zeiten ignoriert, zuerst: %2</source>
        <translation>Warning: the simulated chip ignored %1 instructions because of violated timing, the first: %2</translation>
    </message>
    <message>
        <source>Zustandsdatei des simulierten Chips nicht nutzbar: %1</source>
        <translation>the simulated chip&apos;s state file cannot be used: %1</translation>
    </message>
    <message>
        <source>Hinweis: simulierter %1 (kein Gerät), Zustand in %2
</source>
        <translation>Note: simulated %1 (no device), state in %2
</translation>
    </message>
    <message>
        <source>Hinweis: simulierter %1 hinter dem FT232R-Modell (kein Gerät), Zustand in %2
</source>
        <translation>Note: simulated %1 behind the FT232R model (no device), state in %2
</translation>
    </message>
</context>
<context>
    <name>korvane::cli::Progress</name>
    <message>
        <source>Seite</source>
        <translation>page</translation>
    </message>
    <message>
        <source>Seiten</source>
        <translation>pages</translation>
    </message>
</context>
<context>
    <name>korvane::cli::TerminalSession</name>
    <message>
        <source>Port %1 ausgefallen: %2</source>
        <translation>port %1 failed: %2</translation>
    </message>
    <message>
        <source>Standardausgabe nicht schreibbar: empfangene Bytes verloren</source>
        <translation>standard output not writable: received bytes lost</translation>
    </message>
    <message>
        <source>Hinweis: der Rechner kommt mit dem simulierten Chip nicht mit, sein Programm läuft langsamer als in Echtzeit
</source>
        <translation>Note: this computer cannot keep up with the simulated chip, its program runs slower than real time
</translation>
    </message>
</context>
<context>
    <name>korvane::ftdi</name>
    <message>
        <source>„%1“ ist kein FTDI-Portname</source>
        <translation>“%1” is not an FTDI port name</translation>
    </message>
    <message>
        <source>Portname „%1“: unbekannte Angabe „%2“ (nur „ttl“)</source>
        <translation>Port name “%1”: unknown option “%2” (only “ttl”)</translation>
    </message>
    <message>
        <source>Portname „%1“: nach „ftdi:“ fehlt die Seriennummer oder BUS:GERÄT</source>
        <translation>Port name “%1”: the serial number or BUS:DEVICE is missing after “ftdi:”</translation>
    </message>
    <message>
        <source>KORVANE_FTDI_MODEL=%1: erwartet 1 oder 0</source>
        <translation>KORVANE_FTDI_MODEL=%1: expected 1 or 0</translation>
    </message>
    <message>
        <source>KORVANE_FTDI_MODEL_CABLE=%1: erwartet rs232 oder ttl, danach wahlweise ,pulled:N (N Abtastungen)</source>
        <translation>KORVANE_FTDI_MODEL_CABLE=%1: expected rs232 or ttl, optionally followed by ,pulled:N (N samples)</translation>
    </message>
    <message>
        <source>FT232R-Kabel nicht gesucht: %1</source>
        <translation>FT232R cables not looked for: %1</translation>
    </message>
    <message>
        <source>Bus %1, Gerät %2</source>
        <translation>bus %1, device %2</translation>
    </message>
    <message>
        <source>FT232R %1, schnell (Bit-Bang), aber keine Berechtigung dafür</source>
        <translation>FT232R %1, fast (bit-bang), but no permission for it</translation>
    </message>
    <message>
        <source>FT232R %1, schnell (Bit-Bang), aber belegt: ein anderes Programm hält es</source>
        <translation>FT232R %1, fast (bit-bang), but busy: another program holds it</translation>
    </message>
    <message>
        <source>FT232R %1, schnell (Bit-Bang)</source>
        <translation>FT232R %1, fast (bit-bang)</translation>
    </message>
    <message>
        <source>KORVANE_FTDI_MODEL_DEVICES=%1: erwartet one, none, two, not-r, no-permission oder busy</source>
        <translation>KORVANE_FTDI_MODEL_DEVICES=%1: expected one, none, two, not-r, no-permission or busy</translation>
    </message>
    <message>
        <source>Portname „%1“: „ttl“ darf nur einmal stehen</source>
        <translation>Port name “%1”: “ttl” may be given only once</translation>
    </message>
    <message>
        <source>Portname „%1“: BUS ist eine Zahl von 1 bis %2</source>
        <translation>Port name “%1”: BUS is a number from 1 to %2</translation>
    </message>
    <message>
        <source>Portname „%1“: GERÄT ist eine USB-Adresse von 1 bis %2</source>
        <translation>Port name “%1”: DEVICE is a USB address from 1 to %2</translation>
    </message>
</context>
<context>
    <name>korvane::ftdi::FtdiPort</name>
    <message>
        <source>Fehler %1</source>
        <translation>error %1</translation>
    </message>
    <message>
        <source>FTDI-Kabel: USB-Geräte nicht lesbar (%1)</source>
        <translation>FTDI cable: cannot read the USB devices (%1)</translation>
    </message>
    <message>
        <source>kein FTDI-Kabel (FT232R, 0403:6001) angeschlossen</source>
        <translation>no FTDI cable (FT232R, 0403:6001) connected</translation>
    </message>
    <message>
        <source>mehrere FTDI-Kabel angeschlossen: %1; eines mit ftdi:SERIENNUMMER oder ftdi:BUS:GERÄT wählen</source>
        <translation>several FTDI cables connected: %1; choose one with ftdi:SERIAL or ftdi:BUS:DEVICE</translation>
    </message>
    <message>
        <source>FTDI-Kabel %1 nicht angeschlossen</source>
        <translation>FTDI cable %1 not connected</translation>
    </message>
    <message>
        <source>FTDI-Kabel %1 nicht angeschlossen (angeschlossen: %2)</source>
        <translation>FTDI cable %1 not connected (connected: %2)</translation>
    </message>
    <message>
        <source>kein FTDI-Kabel an Bus %1, Gerät %2</source>
        <translation>no FTDI cable at bus %1, device %2</translation>
    </message>
    <message>
        <source>kein FTDI-Kabel an Bus %1, Gerät %2 (angeschlossen: %3)</source>
        <translation>no FTDI cable at bus %1, device %2 (connected: %3)</translation>
    </message>
    <message>
        <source>FTDI-Kabel %1 ist belegt, ein anderes Programm nutzt es (%2)</source>
        <translation>FTDI cable %1 is busy, another program is using it (%2)</translation>
    </message>
    <message>
        <source>FTDI-Kabel %1 lässt sich nicht öffnen (%2)</source>
        <translation>FTDI cable %1 cannot be opened (%2)</translation>
    </message>
    <message>
        <source>FTDI-Kabel %1 hat einen %2, kein FT232R: nur dieser kann die Leitungen im Takt schalten</source>
        <translation>FTDI cable %1 has an %2, not an FT232R: only that one can switch the lines in step</translation>
    </message>
    <message>
        <source>FTDI-Kabel %1: Bit-Bang-Betrieb abgelehnt (%2)</source>
        <translation>FTDI cable %1: bit-bang mode refused (%2)</translation>
    </message>
    <message>
        <source>FTDI-Kabel %1: %2</source>
        <translation>FTDI cable %1: %2</translation>
    </message>
    <message>
        <source>Abtastrate nicht messbar (%1)</source>
        <translation>cannot measure the sample rate (%1)</translation>
    </message>
    <message>
        <source>Abtastrate nicht messbar (beide Messungen gleich lang)</source>
        <translation>cannot measure the sample rate (both measurements took the same time)</translation>
    </message>
    <message>
        <source>der Bit-Bang-Takt lässt sich nicht sicher auf 400 kHz stellen (gemessen: %1 Abtastungen/s bei Baud %2)</source>
        <translation>the bit-bang clock cannot be set safely to 400 kHz (measured: %1 samples/s at baud %2)</translation>
    </message>
    <message>
        <source>Bit-Bang-Takt abgelehnt (%1)</source>
        <translation>bit-bang clock refused (%1)</translation>
    </message>
    <message>
        <source>FTDI-Kabel %1 nicht gefunden: ein FTDI-Kabel (Bus %2, Gerät %3) ist belegt, ein anderes Programm nutzt es, und seine Seriennummer ist so nicht lesbar</source>
        <translation>FTDI cable %1 not found: an FTDI cable (bus %2, device %3) is busy, another program is using it, and its serial number cannot be read while it is</translation>
    </message>
</context>
<context>
    <name>korvane::ftdi::NoUsb</name>
    <message>
        <source>dieses Korvane ist ohne FTDI-Unterstützung gebaut</source>
        <translation>this Korvane was built without FTDI support</translation>
    </message>
</context>
<context>
    <name>korvane::sim</name>
    <message>
        <source>kein Dateiname angegeben</source>
        <translation>no file name given</translation>
    </message>
    <message>
        <source>%1: zu viele Verweise hintereinander</source>
        <translation>%1: too many symbolic links in a row</translation>
    </message>
    <message>
        <source>%1: Verweis nicht lesbar (%2)</source>
        <translation>%1: symbolic link cannot be read (%2)</translation>
    </message>
    <message>
        <source>%1: Ordner lässt sich nicht anlegen (%2)</source>
        <translation>%1: folder cannot be created (%2)</translation>
    </message>
    <message>
        <source>%1: keine Zustandsdatei des simulierten Chips (mehr als %2 Bytes)</source>
        <translation>%1: not a state file of the simulated chip (more than %2 bytes)</translation>
    </message>
    <message>
        <source>%1: schreibgeschützt</source>
        <translation>%1: read-only</translation>
    </message>
    <message>
        <source>keine Zustandsdatei des simulierten Chips (%1 statt %2 Bytes)</source>
        <translation>not a state file of the simulated chip (%1 instead of %2 bytes)</translation>
    </message>
    <message>
        <source>keine Zustandsdatei des simulierten Chips (Kennung fehlt)</source>
        <translation>not a state file of the simulated chip (tag missing)</translation>
    </message>
    <message>
        <source>KORVANE_SIM_CLOCK=%1: erwartet virtual oder real</source>
        <translation>KORVANE_SIM_CLOCK=%1: expected virtual or real</translation>
    </message>
    <message>
        <source>KORVANE_SIM_FAULT=%1: erwartet %2 oder %3</source>
        <translation>KORVANE_SIM_FAULT=%1: expected %2 or %3</translation>
    </message>
    <message>
        <source>KORVANE_SIM_PART=%1: erwartet %2 oder %3</source>
        <translation>KORVANE_SIM_PART=%1: expected %2 or %3</translation>
    </message>
    <message>
        <source>KORVANE_SIM_TARGET=%1: erwartet firmware oder echo</source>
        <translation>KORVANE_SIM_TARGET=%1: expected firmware or echo</translation>
    </message>
    <message>
        <source>KORVANE_SIM_CRYSTAL_HZ=%1: erwartet eine Frequenz in Hz von 1 bis %2</source>
        <translation>KORVANE_SIM_CRYSTAL_HZ=%1: expected a frequency in Hz from 1 to %2</translation>
    </message>
    <message>
        <source>%1: nicht vorhanden</source>
        <translation>%1: does not exist</translation>
    </message>
    <message>
        <source>%1: keine reguläre Datei</source>
        <translation>%1: not a regular file</translation>
    </message>
    <message>
        <source>%1: nicht erreichbar</source>
        <translation>%1: cannot be accessed</translation>
    </message>
    <message>
        <source>%1: nicht lesbar</source>
        <translation>%1: cannot be read</translation>
    </message>
    <message>
        <source>%1: lässt sich nicht anlegen</source>
        <translation>%1: cannot be created</translation>
    </message>
    <message>
        <source>%1: Schreiben fehlgeschlagen</source>
        <translation>%1: writing failed</translation>
    </message>
    <message>
        <source>%1: lässt sich nicht ersetzen</source>
        <translation>%1: cannot be replaced</translation>
    </message>
</context>
<context>
    <name>std</name>
    <message>
        <source>--lang: die Sprache fehlt (de oder en)</source>
        <translation>--lang: the language is missing (de or en)</translation>
    </message>
    <message>
        <source>--lang: unbekannte Sprache &quot;%1&quot; (de oder en)</source>
        <translation>--lang: unknown language &quot;%1&quot; (de or en)</translation>
    </message>
    <message>
        <source>Aufruf: korvane-cli BEFEHL [ARGUMENTE] [--part TEIL] [--port PORT]
                   [--sim-state DATEI] [--lang de|en]
</source>
        <translation>Usage: korvane-cli COMMAND [ARGUMENTS] [--part PART] [--port PORT]
                   [--sim-state FILE] [--lang de|en]
</translation>
    </message>
    <message>
        <source>Befehle:
</source>
        <translation>Commands:
</translation>
    </message>
    <message>
        <source>  flash DATEI.hex          Flash löschen, Datei schreiben und zurücklesen
                           (keine .eep-Datei: die ist für eeprom write)
</source>
        <translation>  flash FILE.hex           erase the flash, write the file and read it back
                           (not an .eep file: that one is for eeprom write)
</translation>
    </message>
    <message>
        <source>  read AUS.hex             ganzen Flash auslesen (ohne gelöschte Bytes am Ende)
</source>
        <translation>  read OUT.hex             read the whole flash (no erased bytes at the end)
</translation>
    </message>
    <message>
        <source>  eeprom write DATEI       EEPROM-Bild (Intel HEX ab Adresse 0, etwa .eep)
                           schreiben, nur geänderte Bytes, dann prüfen
</source>
        <translation>  eeprom write FILE        write an EEPROM image (Intel HEX from address 0,
                           such as .eep), only changed bytes, then verify
</translation>
    </message>
    <message>
        <source>  eeprom read AUS.hex      ganzes EEPROM auslesen, jedes Byte
</source>
        <translation>  eeprom read OUT.hex      read the whole EEPROM, every byte
</translation>
    </message>
    <message>
        <source>  fuses crystal|internal8  Fuses setzen: externer Quarz oder interner
                           Oszillator 8 MHz (ATmega8: %1 bzw. %2; andere
                           Chips: nur die Taktbits), dann prüfen
</source>
        <translation>  fuses crystal|internal8  set the fuses: external crystal or internal
                           oscillator 8 MHz (ATmega8: %1 and %2; other
                           chips: only the clock bits), then verify
</translation>
    </message>
    <message>
        <source>  fuses write --low XX [--high XX] [--ext XX] [--force] [--dry-run]
                           eigene Fuse-Werte, je zwei Hexziffern, mindestens
                           einer; was fehlt, bleibt wie gelesen; dann prüfen
</source>
        <translation>  fuses write --low XX [--high XX] [--ext XX] [--force] [--dry-run]
                           your own fuse values, two hex digits each, at least
                           one; what is left out stays as read; then verify
</translation>
    </message>
    <message>
        <source>  lock read                Lock-Bits Bit für Bit zeigen
</source>
        <translation>  lock read                show the lock bits bit by bit
</translation>
    </message>
    <message>
        <source>  signature                Chip, Signatur, Fuses und Lock-Bits Bit für Bit,
                           Kalibrierbytes
</source>
        <translation>  signature                chip, signature, fuses and lock bits bit by bit,
                           calibration bytes
</translation>
    </message>
    <message>
        <source>  terminal [--baud N] [--for SEKUNDEN]
                           Terminal am Port, 8N1: RESET frei, das Programm
                           des Chips läuft (der simulierte führt sein Flash
                           aus); ab 0,1 s danach Standardeingabe hin,
                           Empfangenes roh auf die Standardausgabe; Ende mit
                           Strg+C, sonst am Ende der Eingabe (0,2 s danach)
</source>
        <translation>  terminal [--baud N] [--for SECONDS]
                           terminal on the port, 8N1: RESET released, the
                           chip&apos;s program runs (the simulated chip runs its
                           flash); from 0.1 s after that, standard input goes
                           out, what arrives goes raw to standard output; ends
                           with Ctrl+C, else at the end of the input (0.2 s
                           after it)
</translation>
    </message>
    <message>
        <source>Optionen:
</source>
        <translation>Options:
</translation>
    </message>
    <message>
        <source>  --part TEIL        der erwartete Chip; ein anderer wird abgelehnt. Vorgabe
                     auto: der Chip, den die Signatur nennt. Sonst einer von
%1                     oder sein Name, gleich in welcher Schreibung (ATmega328P)
</source>
        <translation>  --part PART        the chip expected; any other is refused. Default auto:
                     the chip the signature names. Otherwise one of
%1                     or its name, in upper or lower case (ATmega328P)
</translation>
    </message>
    <message>
        <source>  --fast             nur bei flash: die Wartezeiten des Chips (mit Reserve)
                     statt der des Fensters; gelöschte Seiten nicht schreiben
</source>
        <translation>  --fast             flash only: the chip&apos;s own waits (with a margin) instead
                     of the window&apos;s; erased pages are not written
</translation>
    </message>
    <message>
        <source>  --low, --high, --ext XX
                     nur bei fuses write: das Fuse-Byte, zwei Hexziffern
</source>
        <translation>  --low, --high, --ext XX
                     fuses write only: the fuse byte, two hex digits
</translation>
    </message>
    <message>
        <source>  --force            nur bei fuses write: auch Werte schreiben, nach denen
                     dieser Adapter den Chip womöglich nie wieder erreicht
                     (SPIEN aus, RSTDISBL oder DWEN an: zurück nur mit einem
                     12-V-Programmiergerät; ein Takt, den die Platine liefern
                     muss, oder ein zu langsamer interner Takt)
</source>
        <translation>  --force            fuses write only: write even values after which this
                     adapter may never reach the chip again (SPIEN off,
                     RSTDISBL or DWEN on: only a 12 V programmer brings it
                     back; a clock the board has to supply, or an internal
                     clock that is too slow)
</translation>
    </message>
    <message>
        <source>  --dry-run          nur bei fuses write: alte und neue Bytes Bit für Bit und
                     die Gefahren zeigen, nichts schreiben
</source>
        <translation>  --dry-run          fuses write only: show the old and new bytes bit by bit
                     and the hazards, write nothing
</translation>
    </message>
    <message>
        <source>  --baud N           nur bei terminal: die Baudrate, 50 bis 4000000
                     (Vorgabe 9600)
</source>
        <translation>  --baud N           terminal only: the baud rate, 50 to 4000000
                     (default 9600)
</translation>
    </message>
    <message>
        <source>  --for SEKUNDEN     nur bei terminal: endet nach so vielen Sekunden (0 bis
                     3600; mit KORVANE_SIM_CLOCK=virtual simulierte, die
                     Eingabe dann nach 0,1 s auf einmal gesendet)
</source>
        <translation>  --for SECONDS      terminal only: ends after this many seconds (0 to
                     3600; simulated ones with KORVANE_SIM_CLOCK=virtual,
                     the input then sent all at once after 0.1 s)
</translation>
    </message>
    <message>
        <source>  --wait SEKUNDEN    so lange auf den simulierten Chip warten, wenn ein
                     anderer Prozess ihn gerade nutzt (Vorgabe 5)
</source>
        <translation>  --wait SECONDS     how long to wait for the simulated chip while another
                     process is using it (default 5)
</translation>
    </message>
    <message>
        <source>  --lang de|en       Sprache der Texte: de Deutsch, en Englisch (auch
                     --lang=en). Ohne --lang entscheiden LANGUAGE, LC_ALL,
                     LC_MESSAGES und LANG: Englisch, wenn sie Englisch
                     nennen, sonst Deutsch
</source>
        <translation>  --lang de|en       language of the texts: de German, en English (also
                     --lang=en). Without --lang, LANGUAGE, LC_ALL,
                     LC_MESSAGES and LANG decide: English when they name
                     English, else German
</translation>
    </message>
    <message>
        <source>Exit-Status:
</source>
        <translation>Exit status:
</translation>
    </message>
    <message>
        <source>  2  Aufruf falsch, auch ein abgelehnter Wert: Fuses mit Gefahr ohne --force,
     ein Fuse-Byte, das der Chip nicht hat, oder Lock-Bits, die schon
     programmiert sind und wieder frei werden sollen (Chip unverändert)
</source>
        <translation>  2  wrong call, also a refused value: fuses with a hazard without --force,
     a fuse byte the chip does not have, or lock bits that are already
     programmed and were to be cleared again (chip unchanged)
</translation>
    </message>
    <message>
        <source>  3  Datei fehlt, ist fehlerhaft, enthält keine Daten oder ist zu groß für
     den Chip (Chip unberührt)
</source>
        <translation>  3  file missing, faulty, without data or too large for the chip (chip
     untouched)
</translation>
    </message>
    <message>
        <source>  5  Chip antwortet nicht (oder nicht mehr, mitten im Schreiben, etwa weil
     das Kabel herausgezogen wurde, oder wird nicht fertig)
</source>
        <translation>  5  chip does not answer (or stops answering in the middle of writing,
     say because the cable was pulled out, or does not finish)
</translation>
    </message>
    <message>
        <source>  7  Ausgabe- oder Zustandsdatei nicht schreibbar (bei terminal: die
     Standardausgabe)
</source>
        <translation>  7  output or state file not writable (with terminal: standard
     output)
</translation>
    </message>
    <message>
        <source>  8  Signatur nennt keinen bekannten Chip oder nicht den mit --part
     verlangten, nichts geändert
</source>
        <translation>  8  the signature names no known chip, or not the one --part asks
     for; nothing changed
</translation>
    </message>
    <message>
        <source>  9  Chip gesperrt: die Lock-Bits verbieten das Auslesen oder Schreiben
</source>
        <translation>  9  chip locked: the lock bits forbid reading or writing
</translation>
    </message>
    <message>
        <source>%1 oder %2</source>
        <translation>%1 or %2</translation>
    </message>
    <message>
        <source>nichts gelesen</source>
        <translation>nothing read</translation>
    </message>
    <message>
        <source>%1 %2 (unverändert)</source>
        <translation>%1 %2 (unchanged)</translation>
    </message>
    <message>
        <source>%1 %2 (vorher %3)</source>
        <translation>%1 %2 (was %3)</translation>
    </message>
    <message>
        <source>nichts gesperrt</source>
        <translation>nothing locked</translation>
    </message>
    <message>
        <source>Auslesen und Schreiben gesperrt (nur das Löschen beim Flashen gibt sie frei)</source>
        <translation>reading and writing locked (only the erase before flashing clears them)</translation>
    </message>
    <message>
        <source>Auslesen gesperrt (nur das Löschen beim Flashen gibt sie frei)</source>
        <translation>reading locked (only the erase before flashing clears them)</translation>
    </message>
    <message>
        <source>Schreiben gesperrt (nur das Löschen beim Flashen gibt sie frei)</source>
        <translation>writing locked (only the erase before flashing clears them)</translation>
    </message>
    <message>
        <source>Lock-Bits:    %1; %2</source>
        <translation>Lock bits:    %1; %2</translation>
    </message>
    <message>
        <source>%1 (Bus %2, Gerät %3)</source>
        <translation>%1 (bus %2, device %3)</translation>
    </message>
    <message>
        <source>ohne Seriennummer</source>
        <translation>no serial number</translation>
    </message>
    <message>
        <source>FTDI-Kabel an Bus %1, Gerät %2: keine Berechtigung für %3. Abhilfe: das Korvane-Paket installiert die udev-Regel dafür; ohne Paket resources/60-korvane.rules nach %4 kopieren oder dort die Zeile %5 eintragen, dann das Kabel neu einstecken</source>
        <translation>FTDI cable at bus %1, device %2: no permission for %3. Fix: the Korvane package installs the udev rule for this; without the package, copy resources/60-korvane.rules to %4 or put the line %5 there, then plug the cable in again</translation>
    </message>
    <message>
        <source>unbekannter Chip</source>
        <translation>unknown chip</translation>
    </message>
    <message>
        <source>Zeile %1: Zeichen &apos;%2&apos; in Spalte %3 ist keine Hexziffer</source>
        <translation>Line %1: character &apos;%2&apos; in column %3 is not a hex digit</translation>
    </message>
    <message>
        <source>Zeile %1: Zeichen Byte 0x%2 in Spalte %3 ist keine Hexziffer</source>
        <translation>Line %1: byte 0x%2 in column %3 is not a hex digit</translation>
    </message>
    <message>
        <source>Signatur %1: kein bekannter Chip (prüfen: Adapter, Versorgung, Port); %2</source>
        <translation>Signature %1: no known chip (check the adapter, power supply, port); %2</translation>
    </message>
    <message>
        <source>Signatur %1: ein %2, verlangt war ein %3; %4</source>
        <translation>Signature %1: an %2, but an %3 was asked for; %4</translation>
    </message>
    <message>
        <source>%1 mit %2 = 0 wählt den internen Takt mit %3: zu langsam für den SCK dieses Adapters, der mindestens %4 braucht</source>
        <translation>%1 with %2 = 0 selects the internal clock at %3: too slow for this adapter&apos;s SCK, which needs at least %4</translation>
    </message>
    <message>
        <source>%1 wählt den internen Takt mit %2: zu langsam für den SCK dieses Adapters, der mindestens %3 braucht</source>
        <translation>%1 selects the internal clock at %2: too slow for this adapter&apos;s SCK, which needs at least %3</translation>
    </message>
    <message>
        <source>%1 wählt einen externen Takt an XTAL1: ohne ihn auf der Platine steht der Chip und antwortet nicht mehr</source>
        <translation>%1 selects an external clock on XTAL1: without one on the board the chip stops and no longer answers</translation>
    </message>
    <message>
        <source>%1 wählt einen externen RC-Oszillator an XTAL1: ohne ihn auf der Platine steht der Chip und antwortet nicht mehr</source>
        <translation>%1 selects an external RC oscillator on XTAL1: without one on the board the chip stops and no longer answers</translation>
    </message>
    <message>
        <source>%1 wählt einen Quarz oder Resonator an XTAL1/XTAL2: ohne ihn auf der Platine steht der Chip und antwortet nicht mehr (einen Quarz wählt korvane-cli fuses crystal)</source>
        <translation>%1 selects a crystal or resonator on XTAL1/XTAL2: without one on the board the chip stops and no longer answers (korvane-cli fuses crystal selects a crystal)</translation>
    </message>
    <message>
        <source>%1 wählt einen Uhrenquarz an XTAL1/XTAL2: ohne ihn auf der Platine steht der Chip und antwortet nicht mehr, und mit ihm ist er für den SCK dieses Adapters zu langsam</source>
        <translation>%1 selects a watch crystal on XTAL1/XTAL2: without one on the board the chip stops and no longer answers, and with one it is too slow for this adapter&apos;s SCK</translation>
    </message>
    <message>
        <source>%1 ist ein reservierter Wert: welchen Takt der Chip dann nimmt, ist nicht festgelegt, womöglich keinen</source>
        <translation>%1 is a reserved value: which clock the chip then runs on is not defined, possibly none</translation>
    </message>
    <message>
        <source>Chip</source>
        <translation>chip</translation>
    </message>
    <message>
        <source>Der Chip meldet sich nach dem Schreiben der Fuses nicht bereit (Poll RDY/BSY)</source>
        <translation>The chip does not report ready after writing the fuses (RDY/BSY poll)</translation>
    </message>
    <message>
        <source>%1 Seite</source>
        <translation>%1 page</translation>
    </message>
    <message>
        <source>%1 Seiten</source>
        <translation>%1 pages</translation>
    </message>
    <message>
        <source>Der Chip antwortet nicht (kein Echo auf Programming Enable): Adapter, Stromversorgung des Zielsystems und Port prüfen</source>
        <translation>The chip does not answer (no echo to Programming Enable): check the adapter, the target&apos;s power supply and the port</translation>
    </message>
    <message>
        <source>nichts gelöscht oder geschrieben</source>
        <translation>nothing erased or written</translation>
    </message>
    <message>
        <source>Das Abbild reicht bis Adresse 0x%1, der %2 hat %3 Bytes Flash; nichts gelöscht oder geschrieben</source>
        <translation>The image reaches up to address 0x%1, the %2 has %3 bytes of flash; nothing erased or written</translation>
    </message>
    <message>
        <source>Der Chip meldet sich nach dem Löschen nicht bereit (Poll RDY/BSY): er ist gelöscht, aber nicht beschrieben</source>
        <translation>The chip does not report ready after the erase (RDY/BSY poll): it is erased but not written</translation>
    </message>
    <message>
        <source>Der Chip meldet sich nach Seite %1 von %2 nicht bereit (Poll RDY/BSY): er ist gelöscht und nur zum Teil beschrieben</source>
        <translation>The chip does not report ready after page %1 of %2 (RDY/BSY poll): it is erased and only partly written</translation>
    </message>
    <message>
        <source>Löschen hat nicht gewirkt: Adresse 0x%1 enthält 0x%2 statt 0x%3 (alter Inhalt)</source>
        <translation>The erase did not work: address 0x%1 holds 0x%2 instead of 0x%3 (old contents)</translation>
    </message>
    <message>
        <source>Prüfung fehlgeschlagen: Adresse 0x%1 enthält 0x%2 statt 0x%3</source>
        <translation>Verify failed: address 0x%1 holds 0x%2 instead of 0x%3</translation>
    </message>
    <message>
        <source>Der Chip antwortet nicht mehr (Signatur jetzt %1): die Verbindung ging während des Schreibens verloren; Adresse 0x%2 enthält 0x%3 statt 0x%4</source>
        <translation>The chip no longer answers (signature now %1): the connection was lost while writing; address 0x%2 holds 0x%3 instead of 0x%4</translation>
    </message>
    <message>
        <source>Abgebrochen vor dem Löschen: der Chip ist unverändert</source>
        <translation>Stopped before the erase: the chip is unchanged</translation>
    </message>
    <message>
        <source>Abgebrochen beim Prüfen: alle %1 geschrieben, aber nur %2 geprüft</source>
        <translation>Stopped while verifying: all %1 written, but only %2 verified</translation>
    </message>
    <message>
        <source>Abgebrochen nach %1 von %2: der Chip ist gelöscht und nur zum Teil beschrieben</source>
        <translation>Stopped after %1 of %2: the chip is erased and only partly written</translation>
    </message>
    <message>
        <source>Fuses nicht geschrieben</source>
        <translation>fuses not written</translation>
    </message>
    <message>
        <source>Fuses nicht übernommen: gelesen high %1, low %2, erwartet high %3, low %4</source>
        <translation>Fuses not taken: read high %1, low %2, expected high %3, low %4</translation>
    </message>
    <message>
        <source> (Lock-Bits %1 sperren die Fuses; erst das Löschen beim Flashen gibt sie frei)</source>
        <translation> (lock bits %1 lock the fuses; only the chip erase of a flash write frees them)</translation>
    </message>
    <message>
        <source>Chip gesperrt: die Lock-Bits (%1) verbieten das Auslesen, nichts gelesen</source>
        <translation>Chip locked: the lock bits (%1) forbid reading it out, nothing read</translation>
    </message>
    <message>
        <source>Die Verbindung zum Adapter ging beim Lesen verloren%1; nichts gespeichert</source>
        <translation>The connection to the adapter was lost while reading%1; nothing saved</translation>
    </message>
    <message>
        <source>Der %1 hat kein Extended-Fuse-Byte; Fuses nicht geschrieben</source>
        <translation>The %1 has no extended fuse byte; fuses not written</translation>
    </message>
    <message>
        <source>Fuses nicht geschrieben, sie würden den Chip für diesen Adapter unerreichbar machen:</source>
        <translation>Fuses not written, they would make the chip unreachable for this adapter:</translation>
    </message>
    <message>
        <source>Fuses nicht übernommen: gelesen low %1, high %2, extended %3, erwartet low %4, high %5, extended %6</source>
        <translation>Fuses not taken: read low %1, high %2, extended %3, expected low %4, high %5, extended %6</translation>
    </message>
    <message>
        <source>Fuses nicht übernommen: gelesen low %1, high %2, erwartet low %3, high %4</source>
        <translation>Fuses not taken: read low %1, high %2, expected low %3, high %4</translation>
    </message>
    <message>
        <source>Lock-Bits nicht geschrieben</source>
        <translation>lock bits not written</translation>
    </message>
    <message>
        <source>Lock-Bits %1 würden %2 zurücksetzen, das jetzt programmiert ist (gelesen %3); das kann nur das Löschen beim Flashen. Lock-Bits nicht geschrieben</source>
        <translation>Lock bits %1 would unprogram %2, programmed now (read %3); only the chip erase of a flash write can do that. Lock bits not written</translation>
    </message>
    <message>
        <source>Lock-Bits nicht übernommen: gelesen %1, erwartet %2</source>
        <translation>Lock bits not taken: read %1, expected %2</translation>
    </message>
    <message>
        <source>Der Chip meldet sich nach dem Schreiben der Lock-Bits nicht bereit (Poll RDY/BSY)</source>
        <translation>The chip does not report ready after writing the lock bits (RDY/BSY poll)</translation>
    </message>
    <message>
        <source>EEPROM nicht gelesen oder geschrieben</source>
        <translation>EEPROM not read or written</translation>
    </message>
    <message>
        <source>Die Datei reicht bis EEPROM-Adresse 0x%1, der %2 hat %3 Bytes EEPROM; nichts geschrieben</source>
        <translation>The file reaches up to EEPROM address 0x%1, the %2 has %3 bytes of EEPROM; nothing written</translation>
    </message>
    <message>
        <source>Chip gesperrt: die Lock-Bits (%1) verbieten Lesen und Schreiben des EEPROM; erst das Löschen beim Flashen gibt es frei</source>
        <translation>Chip locked: the lock bits (%1) forbid reading and writing the EEPROM; only the chip erase of a flash write frees it</translation>
    </message>
    <message>
        <source>Chip gesperrt: die Lock-Bits (%1) verbieten das Schreiben des EEPROM; erst das Löschen beim Flashen gibt es frei</source>
        <translation>Chip locked: the lock bits (%1) forbid writing the EEPROM; only the chip erase of a flash write frees it</translation>
    </message>
    <message>
        <source>Prüfung fehlgeschlagen: EEPROM-Adresse 0x%1 enthält 0x%2 statt 0x%3</source>
        <translation>Verify failed: EEPROM address 0x%1 holds 0x%2 instead of 0x%3</translation>
    </message>
    <message>
        <source>Der Chip meldet sich nach dem Schreiben ins EEPROM nicht bereit (Poll RDY/BSY)</source>
        <translation>The chip does not report ready after writing to the EEPROM (RDY/BSY poll)</translation>
    </message>
    <message>
        <source>Die Verbindung zum Adapter ging beim Lesen verloren%1; EEPROM nicht vollständig gelesen oder geschrieben</source>
        <translation>The connection to the adapter was lost while reading%1; EEPROM not completely read or written</translation>
    </message>
    <message>
        <source>Fehler %1</source>
        <translation>error %1</translation>
    </message>
    <message>
        <source>keine serielle Schnittstelle</source>
        <translation>not a serial port</translation>
    </message>
    <message>
        <source>kein gültiger Portname</source>
        <translation>not a valid port name</translation>
    </message>
    <message>
        <source>Einstellungen abgelehnt</source>
        <translation>settings refused</translation>
    </message>
    <message>
        <source>Grund unbekannt</source>
        <translation>reason unknown</translation>
    </message>
    <message>
        <source>ist ein Ordner</source>
        <translation>is a folder</translation>
    </message>
    <message>
        <source>kein Platz mehr</source>
        <translation>no space left</translation>
    </message>
    <message>
        <source>%1: von Prozess %2 belegt, nach %3 s aufgegeben</source>
        <translation>%1: in use by process %2, gave up after %3 s</translation>
    </message>
    <message>
        <source>%1: von Prozess %2 belegt</source>
        <translation>%1: in use by process %2</translation>
    </message>
    <message>
        <source>%1: von einem anderen Prozess belegt, nach %2 s aufgegeben</source>
        <translation>%1: in use by another process, gave up after %2 s</translation>
    </message>
    <message>
        <source>%1: von einem anderen Prozess belegt</source>
        <translation>%1: in use by another process</translation>
    </message>
    <message>
        <source>Der simulierte Chip wird von Prozess %1 benutzt; warte bis zu %2 s …</source>
        <translation>The simulated chip is in use by process %1; waiting up to %2 s …</translation>
    </message>
    <message>
        <source>Der simulierte Chip wird von einem anderen Prozess benutzt; warte bis zu %1 s …</source>
        <translation>The simulated chip is in use by another process; waiting up to %1 s …</translation>
    </message>
    <message>
        <source>kein Ordner für die Zustandsdatei: HOME ist nicht gesetzt (KORVANE_SIM_STATE kann eine Datei nennen)</source>
        <translation>no folder for the state file: HOME is not set (KORVANE_SIM_STATE can name a file)</translation>
    </message>
    <message>
        <source>kein Ordner für die Zustandsdatei: HOME=%1 ist kein absoluter Pfad (KORVANE_SIM_STATE kann eine Datei nennen)</source>
        <translation>no folder for the state file: HOME=%1 is not an absolute path (KORVANE_SIM_STATE can name a file)</translation>
    </message>
    <message>
        <source>kein Ordner für die Zustandsdatei: LOCALAPPDATA ist nicht gesetzt (KORVANE_SIM_STATE kann eine Datei nennen)</source>
        <translation>no folder for the state file: LOCALAPPDATA is not set (KORVANE_SIM_STATE can name a file)</translation>
    </message>
    <message>
        <source>kein Ordner für die Zustandsdatei: LOCALAPPDATA=%1 ist kein absoluter Pfad (KORVANE_SIM_STATE kann eine Datei nennen)</source>
        <translation>no folder for the state file: LOCALAPPDATA=%1 is not an absolute path (KORVANE_SIM_STATE can name a file)</translation>
    </message>
    <message>
        <source>%1 Rahmen</source>
        <translation>%1 framing</translation>
    </message>
    <message>
        <source>%1 Parität</source>
        <translation>%1 parity</translation>
    </message>
    <message>
        <source>%1 Überlauf</source>
        <translation>%1 overrun</translation>
    </message>
    <message>
        <source>Empfangsfehler: %1 (%2)</source>
        <translation>Receive errors: %1 (%2)</translation>
    </message>
    <message>
        <source>  ports                    die Ports dieses Rechners, einer je Zeile: der Name
                           für --port, das Gerät dahinter, ob sein Treiber
                           einen echten Break macht, der feste Name; jedes
                           FT232R-Kabel auch als ftdi:SERIENNUMMER (schnell)
</source>
        <translation>  ports                    this machine&apos;s ports, one a line: the name for
                           --port, the device behind it, whether its driver
                           makes a real break, the stable name; every FT232R
                           cable also as ftdi:SERIALNUMBER (fast)
</translation>
    </message>
    <message>
        <source>  4  Port lässt sich nicht öffnen (bei ftdi auch: kein Kabel, mehrere ohne
     Namen, keins mit FT232R, keine Berechtigung, belegt, unter Windows kein
     FTDI-Treiber) oder fällt bei terminal aus
</source>
        <translation>  4  the port does not open (for ftdi also: no cable, several and none
     named, none with an FT232R, no permission, busy, on Windows no FTDI
     driver) or fails during terminal
</translation>
    </message>
    <message>
        <source>Break: ja</source>
        <translation>break: yes</translation>
    </message>
    <message>
        <source>Break: nein (nur nachgeahmt, SCK bleibt stehen)</source>
        <translation>break: no (only imitated, SCK stays still)</translation>
    </message>
    <message>
        <source>Break: unbekannt</source>
        <translation>break: unknown</translation>
    </message>
    <message>
        <source>FTDI-Treiber nicht gefunden (ftd2xx.dll fehlt): den Windows-Treiber für FTDI-Kabel installieren</source>
        <translation>FTDI driver not found (ftd2xx.dll is missing): install the Windows driver for FTDI cables</translation>
    </message>
    <message>
        <source>FTDI-Treiber unvollständig: %1 fehlt in %2; den Windows-Treiber für FTDI-Kabel neu installieren</source>
        <translation>FTDI driver incomplete: %1 is missing from %2; reinstall the Windows driver for FTDI cables</translation>
    </message>
    <message>
        <source>Abhilfe: sudo usermod -aG dialout $USER, dann ab- und wieder anmelden; die udev-Regel 60-korvane.rules (im Korvane-Paket, sonst resources/60-korvane.rules nach /etc/udev/rules.d/ kopieren) gibt der Gruppe auch USB-Adapter</source>
        <translation>remedy: sudo usermod -aG dialout $USER, then log out and in again; the udev rule 60-korvane.rules (in the Korvane package, else copy resources/60-korvane.rules to /etc/udev/rules.d/) gives the group USB adapters too</translation>
    </message>
    <message>
        <source>Kein Port gefunden. Ist das Kabel angesteckt? Gleich nach dem Anstecken zeigt
„sudo dmesg | tail“, ob der Kernel es erkannt hat, welchen Chip es hat und
welcher Treiber es nimmt (ftdi_sio, pl2303, cp210x, ch341, cdc_acm). Öffnen
dürfen die Ports die Mitglieder der Gruppe dialout:
  sudo usermod -aG dialout $USER   (dann ab- und wieder anmelden)</source>
        <translation>No port found. Is the cable plugged in? Right after plugging it in,
&quot;sudo dmesg | tail&quot; shows whether the kernel has seen it, which chip it has and
which driver takes it (ftdi_sio, pl2303, cp210x, ch341, cdc_acm). Members of
the dialout group may open the ports:
  sudo usermod -aG dialout $USER   (then log out and in again)</translation>
    </message>
    <message>
        <source>Kein Port gefunden. Ist das Kabel angesteckt? Der Geräte-Manager zeigt unter
„Anschlüsse (COM &amp; LPT)“ jeden COM-Port mit seinem Namen; ein Kabel mit einem
gelben Warnzeichen unter „Andere Geräte“ hat noch keinen Treiber.</source>
        <translation>No port found. Is the cable plugged in? The Device Manager shows every COM port
with its name under &quot;Ports (COM &amp; LPT)&quot;; a cable with a yellow warning sign
under &quot;Other devices&quot; has no driver yet.</translation>
    </message>
    <message>
        <source>  read -, eeprom read -    das HEX auf die Standardausgabe statt in eine Datei
</source>
        <translation>  read -, eeprom read -    the HEX to standard output instead of a file
</translation>
    </message>
    <message>
        <source>&quot;%1&quot; nennt keinen simulierten Chip (sim:NAME)</source>
        <translation>&quot;%1&quot; names no simulated chip (sim:NAME)</translation>
    </message>
    <message>
        <source>Aufruf: korvane [DATEI.hex] [--lang de|en]
  oder: korvane --help|--version
</source>
        <translation>Usage: korvane [FILE.hex] [--lang de|en]
   or: korvane --help|--version
</translation>
    </message>
    <message>
        <source>Das Fenster von Korvane: schreibt eine Intel-HEX-Datei über einen passiven
Adapter am seriellen Port oder über ein FT232R-USB-Kabel in einen ATmega,
zeigt die Schaltung des Adapters und ist ein Terminal für das Programm auf
dem Chip. Ohne Hardware ist ein Port der eingebaute simulierte Chip
(KORVANE_COM1=sim). Fuses, EEPROM und Lock-Bits: korvane-cli --help.
</source>
        <translation>Korvane&apos;s window: writes an Intel HEX file into an ATmega through a passive
adapter on a serial port or through an FT232R USB cable, shows the adapter&apos;s
circuit and is a terminal for the program on the chip. Without hardware a
port is the built-in simulated chip (KORVANE_COM1=sim). Fuses, EEPROM and
lock bits: korvane-cli --help.
</translation>
    </message>
    <message>
        <source>  DATEI.hex          diese Datei (Intel HEX, auch .ihx) nach dem Start
                     schreiben, als wäre sie unter &quot;HEX  &gt;  Flash&quot; gewählt
</source>
        <translation>  FILE.hex           write this file (Intel HEX, also .ihx) once started, as
                     if chosen under &quot;HEX  &gt;  Flash&quot;
</translation>
    </message>
    <message>
        <source>  --lang de|en       Sprache des Fensters: de Deutsch, en Englisch (auch
                     --lang=en). Ohne --lang entscheiden LANGUAGE, LC_ALL,
                     LC_MESSAGES und LANG: Englisch, wenn sie Englisch
                     nennen, sonst Deutsch
</source>
        <translation>  --lang de|en       the window&apos;s language: de German, en English (also
                     --lang=en). Without --lang, LANGUAGE, LC_ALL,
                     LC_MESSAGES and LANG decide: English when they name
                     English, German otherwise
</translation>
    </message>
    <message>
        <source>  --help             diesen Text zeigen
</source>
        <translation>  --help             show this text
</translation>
    </message>
    <message>
        <source>  --version          die Version zeigen
</source>
        <translation>  --version          show the version
</translation>
    </message>
    <message>
        <source>Umgebung:
</source>
        <translation>Environment:
</translation>
    </message>
    <message>
        <source>  KORVANE_SIM_PART   welcher Chip simuliert wird: TEIL wie bei korvane-cli
                     --part (m8, m328p ...); Vorgabe ATmega8
</source>
        <translation>  KORVANE_SIM_PART   which chip is simulated: PART as for korvane-cli --part
                     (m8, m328p ...); default ATmega8
</translation>
    </message>
    <message>
        <source>  KORVANE_SIM_CLOCK  virtual: die Wartezeiten des simulierten Chips kosten
                     keine Zeit; real (Vorgabe): Echtzeit
</source>
        <translation>  KORVANE_SIM_CLOCK  virtual: the simulated chip&apos;s waits take no time; real
                     (the default): real time
</translation>
    </message>
    <message>
        <source>  KORVANE_SIM_FAULT  ein Fehler, den der simulierte Chip spielt (unplugged,
                     nosupply ...; alle in der README)
</source>
        <translation>  KORVANE_SIM_FAULT  a fault for the simulated chip to play (unplugged,
                     nosupply ...; all of them in the README)
</translation>
    </message>
    <message>
        <source>  KORVANE_SIM_TARGET
                     was der simulierte Chip tut, solange RESET frei ist:
                     firmware (Vorgabe) führt sein Flash aus, echo sendet
                     zurück, was er empfängt
</source>
        <translation>  KORVANE_SIM_TARGET
                     what the simulated chip does while RESET is released:
                     firmware (the default) runs its flash, echo sends back
                     what it receives
</translation>
    </message>
    <message>
        <source>  KORVANE_SIM_CRYSTAL_HZ
                     Takt des Quarzes am simulierten Chip, wenn seine Fuses
                     einen wählen, 1 bis 20000000 (Vorgabe 8000000)
</source>
        <translation>  KORVANE_SIM_CRYSTAL_HZ
                     the clock of the simulated chip&apos;s crystal when its fuses
                     select one, 1 to 20000000 (default 8000000)
</translation>
    </message>
    <message>
        <source>  QT_QPA_PLATFORM    Qts eigene: mit offscreen läuft das Fenster ohne
                     Bildschirm
</source>
        <translation>  QT_QPA_PLATFORM    Qt&apos;s own: with offscreen the window runs without a
                     display
</translation>
    </message>
    <message>
        <source>Dateien:
</source>
        <translation>Files:
</translation>
    </message>
    <message>
        <source>  Korvane.ini        im Arbeitsordner: der gewählte Port, beim Start gelesen
                     und beim Schließen geschrieben
</source>
        <translation>  Korvane.ini        in the working folder: the chosen port, read at start and
                     written on closing
</translation>
    </message>
    <message>
        <source>  verify DATEI.hex         Flash mit der Datei vergleichen, nichts schreiben;
                           liest die Seiten, in denen die Datei Daten hat
</source>
        <translation>  verify FILE.hex          compare the flash with the file, write nothing;
                           reads the pages in which the file has data
</translation>
    </message>
    <message>
        <source>  erase                    ganzen Chip löschen (Flash, Lock-Bits, EEPROM außer
                           mit EESAVE), dann prüfen
</source>
        <translation>  erase                    erase the whole chip (flash, lock bits, EEPROM
                           unless EESAVE), then check
</translation>
    </message>
    <message>
        <source>  lock write XX            Lock-Bits programmieren, dann prüfen; frei werden
                           sie nur durch das Löschen (flash oder erase)
</source>
        <translation>  lock write XX            program lock bits, then check them; only an erase
                           (flash or erase) clears them
</translation>
    </message>
    <message>
        <source>Beispiele:
</source>
        <translation>Examples:
</translation>
    </message>
    <message>
        <source>  Schreiben und prüfen, später nur vergleichen:
    korvane-cli flash blink.hex --port %1
    korvane-cli verify blink.hex --port %1
  Neue Fuse-Werte erst ansehen, nichts schreiben:
    korvane-cli fuses write --low E4 --dry-run --port %1
  Zwei Platinen zugleich, hier zwei simulierte:
    korvane-cli flash blink.hex --port sim:a --port sim:b
  Zehn Sekunden lang zeigen, was das Programm im Chip sendet:
    korvane-cli terminal --port %1 --for 10
</source>
        <translation>  Write and check, later only compare:
    korvane-cli flash blink.hex --port %1
    korvane-cli verify blink.hex --port %1
  Look at new fuse values first, write nothing:
    korvane-cli fuses write --low E4 --dry-run --port %1
  Two boards at once, here two simulated ones:
    korvane-cli flash blink.hex --port sim:a --port sim:b
  Show for ten seconds what the program in the chip sends:
    korvane-cli terminal --port %1 --for 10
</translation>
    </message>
    <message>
        <source>  0  erfolgreich (geschrieben oder gelöscht und geprüft, bei verify gleich,
     gelesen, --dry-run gezeigt, terminal zu Ende, oder ports gezeigt, auch
     ohne einen Port)
</source>
        <translation>  0  success (written or erased and checked, equal for verify, read,
     --dry-run shown, terminal ended, or ports shown, also without any
     port)
</translation>
    </message>
    <message>
        <source>  6  Prüfung fehlgeschlagen (Chip enthält nicht, was geschrieben wurde, bei
     verify nicht, was die Datei enthält, oder das Löschen hat nicht gewirkt)
</source>
        <translation>  6  check failed (the chip does not hold what was written, for verify not
     what the file holds, or the erase did not take)
</translation>
    </message>
    <message>
        <source> auf dem simulierten %1</source>
        <translation> on the simulated %1</translation>
    </message>
    <message>
        <source> auf dem simulierten %1 hinter dem FT232R-Modell</source>
        <translation> on the simulated %1 behind the FT232R model</translation>
    </message>
    <message>
        <source>noch %1 s</source>
        <translation>%1 s left</translation>
    </message>
    <message>
        <source>noch %1 min</source>
        <translation>%1 min left</translation>
    </message>
    <message>
        <source>Der Chip antwortet nicht mehr (Signatur jetzt %1): die Verbindung ging beim Prüfen verloren%2, kein Ergebnis</source>
        <translation>The chip no longer answers (signature now %1): the connection was lost while checking%2, no result</translation>
    </message>
    <message>
        <source>Abgebrochen beim Prüfen: %1 von %2 verglichen, bis dahin gleich</source>
        <translation>Stopped while checking: %1 of %2 compared, equal up to there</translation>
    </message>
    <message>
        <source>Der Chip meldet sich nach dem Löschen nicht bereit (Poll RDY/BSY)</source>
        <translation>The chip does not report ready after the erase (RDY/BSY poll)</translation>
    </message>
    <message>
        <source>Löschen hat nicht gewirkt: Lock-Bits gelesen %1, erwartet %2</source>
        <translation>The erase did not take: lock bits read %1, expected %2</translation>
    </message>
    <message>
        <source>Der Chip antwortet nicht mehr (Signatur jetzt %1): die Verbindung ging beim Löschen verloren</source>
        <translation>The chip no longer answers (signature now %1): the connection was lost while erasing</translation>
    </message>
</context>
</TS>
