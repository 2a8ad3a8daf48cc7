<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>TForm1</name>
    <message>
        <source>Korvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fuses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Terminal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fuses: Externer Quarz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fuses: Interner Oszillator 8 MHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HEX  &gt;  Flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bytes senden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bytes empfangen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text senden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text empfangen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>300</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>600</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1200</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2400</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4800</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9600</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>19200</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>38400</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>115200</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM2:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM3:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM4:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM5:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM6:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM7:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM8:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM9:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>über...</source>
        <translation type="unfinished"></translation>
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
</context>
</TS>
