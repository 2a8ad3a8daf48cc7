// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/messages.h"

#include "i18n/language.h"
#include "image/hex.h"
#include "isp/chip_eraser.h"
#include "isp/eeprom.h"
#include "isp/flash_verifier.h"
#include "isp/lock_writer.h"
#include "serial/com_port.h"
#include "serial/serial.h"

namespace korvane {
namespace {

std::string Hex2(int value) { return ByteToHex(value); }
std::string Hex4(int value) { return Hex2(value >> 8) + Hex2(value); }

std::string Named(const ChipPart& chip) {
  return chip.part != nullptr ? std::string(chip.part->name) : Tr("Chip");
}

// The same sentence ends a fuse job and a custom fuse job.
std::string FusesBusyText() {
  return Tr("Der Chip meldet sich nach dem Schreiben der Fuses nicht bereit (Poll RDY/BSY)");
}

}  // namespace

std::string PagesText(int pages) {
  return pages == 1 ? Format(Tr("%1 Seite"), pages) : Format(Tr("%1 Seiten"), pages);
}

std::string NoAnswerText() {
  return Tr("Der Chip antwortet nicht (kein Echo auf Programming Enable): Adapter, "
            "Stromversorgung des Zielsystems und Port prüfen");
}

std::string FlashFailureText(const FlashResult& result) {
  const std::string bad = Hex4(result.badAddress);
  const std::string actual = Hex2(result.actual);
  const std::string expected = Hex2(result.expected);
  switch (result.outcome) {
    case FlashOutcome::Written: return "";
    case FlashOutcome::NoAnswer: return NoAnswerText();
    case FlashOutcome::WrongChip:
      return ChipPartText(result.chip, TrNoop("nichts gelöscht oder geschrieben"));
    case FlashOutcome::TooLarge:
      return Format(Tr("Das Abbild reicht bis Adresse 0x%1, der %2 hat %3 Bytes Flash; nichts "
                       "gelöscht oder geschrieben"),
                    Hex4(result.highestAddress), Named(result.chip), result.chip.part->flashBytes);
    case FlashOutcome::Busy:
      if (result.pages == 0)
        return Tr("Der Chip meldet sich nach dem Löschen nicht bereit (Poll RDY/BSY): er ist "
                  "gelöscht, aber nicht beschrieben");
      return Format(Tr("Der Chip meldet sich nach Seite %1 von %2 nicht bereit (Poll RDY/BSY): er "
                       "ist gelöscht und nur zum Teil beschrieben"),
                    result.pagesDone + 1, result.pages);
    case FlashOutcome::EraseFailed:
      return Format(Tr("Löschen hat nicht gewirkt: Adresse 0x%1 enthält 0x%2 statt 0x%3 (alter "
                       "Inhalt)"),
                    bad, actual, expected);
    case FlashOutcome::VerifyFailed:
      return Format(Tr("Prüfung fehlgeschlagen: Adresse 0x%1 enthält 0x%2 statt 0x%3"), bad, actual,
                    expected);
    case FlashOutcome::LostContact:
      return Format(Tr("Der Chip antwortet nicht mehr (Signatur jetzt %1): die Verbindung ging "
                       "während des Schreibens verloren; Adresse 0x%2 enthält 0x%3 statt 0x%4"),
                    SignatureText(result.signature), bad, actual, expected);
    case FlashOutcome::Stopped:
      if (result.stoppedAt == FlashResult::StopPoint::BeforeErase)
        return Tr("Abgebrochen vor dem Löschen: der Chip ist unverändert");
      if (result.stoppedAt == FlashResult::StopPoint::Checking)
        return Format(Tr("Abgebrochen beim Prüfen: alle %1 geschrieben, aber nur %2 geprüft"),
                      PagesText(result.pages), result.pagesDone);
      return Format(Tr("Abgebrochen nach %1 von %2: der Chip ist gelöscht und nur zum Teil "
                       "beschrieben"),
                    result.pagesDone, PagesText(result.pages));
  }
  return "";
}

std::string FuseFailureText(const FuseWriteResult& result, int high, int low) {
  switch (result.failure) {
    case FuseFailure::None: return "";
    case FuseFailure::NoAnswer: return NoAnswerText();
    case FuseFailure::WrongChip:
      return ChipPartText(result.chip, TrNoop("Fuses nicht geschrieben"));
    case FuseFailure::Busy: return FusesBusyText();
    case FuseFailure::NotTaken: break;
  }
  return Format(Tr("Fuses nicht übernommen: gelesen high %1, low %2, erwartet high %3, low %4"),
                Hex2(result.readHigh), Hex2(result.readLow), Hex2(high), Hex2(low));
}

std::string LockedFusesText(uint8_t lockBits) {
  if (!LockForbidsFuseWrites(lockBits)) return "";
  return Format(
      Tr(" (Lock-Bits %1 sperren die Fuses; erst das Löschen beim Flashen gibt sie frei)"),
      Hex2(lockBits));
}

namespace {

// The port itself failed mid-job; its PortLastError says how, in
// parentheses after our sentence, or nothing.
std::string LostDetail(const IspJob& job) {
  const platform::Status error = job.port->PortLastError();
  if (error.ok) return "";
  std::string text = " (";
  text += error.op;
  if (error.osError != 0) text.append(": ").append(OsErrorText(error.osError));
  return text + ")";
}

}  // namespace

std::string ReadFailureText(const IspJob& job, const FlashContents& contents) {
  switch (contents.outcome) {
    case ReadOutcome::Read: return "";
    case ReadOutcome::NoAnswer: return NoAnswerText();
    case ReadOutcome::WrongChip: return ChipPartText(contents.chip, TrNoop("nichts gelesen"));
    case ReadOutcome::Locked:
      return Format(Tr("Chip gesperrt: die Lock-Bits (%1) verbieten das Auslesen, nichts gelesen"),
                    Hex2(contents.lockBits));
    case ReadOutcome::Lost:
      // %1: the system's reason in parentheses with a space before, or nothing.
      return Format(Tr("Die Verbindung zum Adapter ging beim Lesen verloren%1; nichts gespeichert"),
                    LostDetail(job));
  }
  return "";
}

std::string CustomFuseFailureText(const CustomFuseResult& result) {
  std::string text;
  switch (result.outcome) {
    case CustomFuseOutcome::Written:
    case CustomFuseOutcome::Checked: return "";
    case CustomFuseOutcome::NoAnswer: return NoAnswerText();
    case CustomFuseOutcome::WrongChip:
      return ChipPartText(result.chip, TrNoop("Fuses nicht geschrieben"));
    case CustomFuseOutcome::NoSuchByte:
      return Format(Tr("Der %1 hat kein Extended-Fuse-Byte; Fuses nicht geschrieben"),
                    Named(result.chip));
    case CustomFuseOutcome::Hazard:
      text = Tr("Fuses nicht geschrieben, sie würden den Chip für diesen Adapter unerreichbar "
                "machen:");
      for (const std::string& hazard : result.hazards) text += " " + hazard + ".";
      return text;
    case CustomFuseOutcome::Busy: return FusesBusyText();
    case CustomFuseOutcome::NotTaken: break;
  }
  if (result.chip.part != nullptr && result.chip.part->extended.present) {
    text = Format(Tr("Fuses nicht übernommen: gelesen low %1, high %2, extended %3, erwartet low "
                     "%4, high %5, extended %6"),
                  Hex2(result.readLow), Hex2(result.readHigh), Hex2(result.readExtended),
                  Hex2(result.newLow), Hex2(result.newHigh), Hex2(result.newExtended));
  } else {
    text = Format(Tr("Fuses nicht übernommen: gelesen low %1, high %2, erwartet low %3, high %4"),
                  Hex2(result.readLow), Hex2(result.readHigh), Hex2(result.newLow),
                  Hex2(result.newHigh));
  }
  return text + LockedFusesText(result.lockBits);
}

std::string LockFailureText(const LockWriteResult& result) {
  switch (result.outcome) {
    case LockOutcome::Written: return "";
    case LockOutcome::NoAnswer: return NoAnswerText();
    case LockOutcome::WrongChip:
      return ChipPartText(result.chip, TrNoop("Lock-Bits nicht geschrieben"));
    case LockOutcome::WouldUnprogram: {
      // The bits that are programmed now and would have to go back to 1.
      const BitNames& bits = result.chip.part->lock.bits;
      std::string names;
      for (int i = 0; i < 8; ++i) {
        const int mask = 0x80 >> i;
        if (bits[i].empty() || (result.before & mask) != 0 || (result.wanted & mask) == 0) continue;
        names += (names.empty() ? "" : ", ") + std::string(bits[i]);
      }
      return Format(Tr("Lock-Bits %1 würden %2 zurücksetzen, das jetzt programmiert ist (gelesen "
                       "%3); das kann nur das Löschen beim Flashen. Lock-Bits nicht geschrieben"),
                    Hex2(result.wanted), names, Hex2(result.before));
    }
    case LockOutcome::NotTaken:
      return Format(Tr("Lock-Bits nicht übernommen: gelesen %1, erwartet %2"), Hex2(result.read),
                    Hex2(result.wanted));
    case LockOutcome::Busy:
      return Tr("Der Chip meldet sich nach dem Schreiben der Lock-Bits nicht bereit (Poll "
                "RDY/BSY)");
  }
  return "";
}

std::string EepromFailureText(const IspJob& job, const EepromResult& result) {
  switch (result.outcome) {
    case EepromOutcome::Done: return "";
    case EepromOutcome::NoAnswer: return NoAnswerText();
    case EepromOutcome::WrongChip:
      return ChipPartText(result.chip, TrNoop("EEPROM nicht gelesen oder geschrieben"));
    case EepromOutcome::TooLarge:
      return Format(Tr("Die Datei reicht bis EEPROM-Adresse 0x%1, der %2 hat %3 Bytes EEPROM; "
                       "nichts geschrieben"),
                    Hex4(result.highestAddress), Named(result.chip), result.chip.part->eepromBytes);
    case EepromOutcome::Locked:
      if (LockForbidsReading(result.lockBits))
        return Format(Tr("Chip gesperrt: die Lock-Bits (%1) verbieten Lesen und Schreiben des "
                         "EEPROM; erst das Löschen beim Flashen gibt es frei"),
                      Hex2(result.lockBits));
      return Format(Tr("Chip gesperrt: die Lock-Bits (%1) verbieten das Schreiben des EEPROM; erst "
                       "das Löschen beim Flashen gibt es frei"),
                    Hex2(result.lockBits));
    case EepromOutcome::VerifyFailed:
      return Format(Tr("Prüfung fehlgeschlagen: EEPROM-Adresse 0x%1 enthält 0x%2 statt 0x%3"),
                    Hex4(result.badAddress), Hex2(result.actual), Hex2(result.expected));
    case EepromOutcome::Busy:
      return Tr("Der Chip meldet sich nach dem Schreiben ins EEPROM nicht bereit (Poll RDY/BSY)");
    case EepromOutcome::Lost:
      // %1 as for ReadFailureText's Lost.
      return Format(Tr("Die Verbindung zum Adapter ging beim Lesen verloren%1; EEPROM nicht "
                       "vollständig gelesen oder geschrieben"),
                    LostDetail(job));
  }
  return "";
}

namespace {

// The flash writer's own words for a byte that reads back wrong.
std::string DifferenceText(FlashOutcome outcome, const FlashDifference& difference) {
  FlashResult written;
  written.outcome = outcome;
  written.badAddress = difference.address;
  written.expected = difference.expected;
  written.actual = difference.actual;
  return FlashFailureText(written);
}

}  // namespace

std::string VerifyFailureText(const IspJob& job, const VerifyResult& result) {
  switch (result.outcome) {
    case VerifyOutcome::Same: return "";
    case VerifyOutcome::NoAnswer: return NoAnswerText();
    case VerifyOutcome::WrongChip: return ChipPartText(result.chip, TrNoop("nichts gelesen"));
    case VerifyOutcome::TooLarge: {
      FlashResult refused;
      refused.outcome = FlashOutcome::TooLarge;
      refused.chip = result.chip;
      refused.highestAddress = result.highestAddress;
      return FlashFailureText(refused);
    }
    case VerifyOutcome::Locked: {
      FlashContents locked;
      locked.outcome = ReadOutcome::Locked;
      locked.lockBits = result.lockBits;
      return ReadFailureText(job, locked);
    }
    case VerifyOutcome::Differs:
      return DifferenceText(FlashOutcome::VerifyFailed, result.difference);
    case VerifyOutcome::Lost:
      // %2: the system's reason in parentheses with a space before, or nothing.
      return Format(Tr("Der Chip antwortet nicht mehr (Signatur jetzt %1): die Verbindung ging "
                       "beim Prüfen verloren%2, kein Ergebnis"),
                    SignatureText(result.signature), LostDetail(job));
    case VerifyOutcome::Stopped:
      return Format(Tr("Abgebrochen beim Prüfen: %1 von %2 verglichen, bis dahin gleich"),
                    result.pagesDone, PagesText(result.pages));
  }
  return "";
}

std::string EraseFailureText(const EraseResult& result) {
  switch (result.outcome) {
    case EraseOutcome::Erased: return "";
    case EraseOutcome::NoAnswer: return NoAnswerText();
    case EraseOutcome::WrongChip:
      return ChipPartText(result.chip, TrNoop("nichts gelöscht oder geschrieben"));
    case EraseOutcome::Busy:
      return Tr("Der Chip meldet sich nach dem Löschen nicht bereit (Poll RDY/BSY)");
    case EraseOutcome::FlashKept:
      return DifferenceText(FlashOutcome::EraseFailed, result.difference);
    case EraseOutcome::LockBitsKept:
      return Format(Tr("Löschen hat nicht gewirkt: Lock-Bits gelesen %1, erwartet %2"),
                    Hex2(result.lockBits), Hex2(result.lockErased));
    case EraseOutcome::LostContact:
      return Format(Tr("Der Chip antwortet nicht mehr (Signatur jetzt %1): die Verbindung ging "
                       "beim Löschen verloren"),
                    SignatureText(result.signature));
  }
  return "";
}

}  // namespace korvane
