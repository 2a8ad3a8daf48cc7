// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/messages.h"

#include "image/hex.h"
#include "isp/eeprom.h"
#include "isp/lock_writer.h"
#include "serial/serial.h"

namespace korvane {
namespace {

std::string Hex2(int value) { return ByteToHex(value); }
std::string Hex4(int value) { return Hex2(value >> 8) + Hex2(value); }

std::string Named(const ChipPart& chip) {
  return chip.part != nullptr ? std::string(chip.part->name) : "Chip";
}

// "nach dem Schreiben der Fuses", and so on.
std::string BusyText(const std::string& after) {
  return "Der Chip meldet sich " + after + " nicht bereit (Poll RDY/BSY)";
}

std::string ReadBackText(const FlashResult& write) {
  return "Adresse 0x" + Hex4(write.badAddress) + " enthält 0x" + Hex2(write.actual) +
         " statt 0x" + Hex2(write.expected);
}

}  // namespace

std::string PagesText(int pages) {
  return std::to_string(pages) + (pages == 1 ? " Seite" : " Seiten");
}

std::string NoAnswerText() {
  return "Der Chip antwortet nicht (kein Echo auf Programming Enable): Adapter, "
         "Stromversorgung des Zielsystems und Port prüfen";
}

std::string FlashFailureText(const FlashResult& result) {
  switch (result.outcome) {
    case FlashOutcome::Written: return "";
    case FlashOutcome::NoAnswer: return NoAnswerText();
    case FlashOutcome::WrongChip:
      return ChipPartText(result.chip, "nichts gelöscht oder geschrieben");
    case FlashOutcome::TooLarge:
      return "Das Abbild reicht bis Adresse 0x" + Hex4(result.highestAddress) + ", der " +
             Named(result.chip) + " hat " + std::to_string(result.chip.part->flashBytes) +
             " Bytes Flash; nichts gelöscht oder geschrieben";
    case FlashOutcome::Busy:
      if (result.pages == 0)
        return BusyText("nach dem Löschen") + ": er ist gelöscht, aber nicht beschrieben";
      return BusyText("nach Seite " + std::to_string(result.pagesDone + 1) + " von " +
                      std::to_string(result.pages)) +
             ": er ist gelöscht und nur zum Teil beschrieben";
    case FlashOutcome::EraseFailed:
      return "Löschen hat nicht gewirkt: " + ReadBackText(result) + " (alter Inhalt)";
    case FlashOutcome::VerifyFailed: return "Prüfung fehlgeschlagen: " + ReadBackText(result);
    case FlashOutcome::LostContact:
      return "Der Chip antwortet nicht mehr (Signatur jetzt " + SignatureText(result.signature) +
             "): die Verbindung ging während des Schreibens verloren; " + ReadBackText(result);
    case FlashOutcome::Stopped:
      if (result.stoppedAt == FlashResult::StopPoint::BeforeErase)
        return "Abgebrochen vor dem Löschen: der Chip ist unverändert";
      if (result.stoppedAt == FlashResult::StopPoint::Checking)
        return "Abgebrochen beim Prüfen: alle " + PagesText(result.pages) +
               " geschrieben, aber nur " + std::to_string(result.pagesDone) + " geprüft";
      return "Abgebrochen nach " + std::to_string(result.pagesDone) + " von " +
             PagesText(result.pages) + ": der Chip ist gelöscht und nur zum Teil beschrieben";
  }
  return "";
}

std::string FuseFailureText(const FuseWriteResult& result, int high, int low) {
  switch (result.failure) {
    case FuseFailure::None: return "";
    case FuseFailure::NoAnswer: return NoAnswerText();
    case FuseFailure::WrongChip: return ChipPartText(result.chip, "Fuses nicht geschrieben");
    case FuseFailure::Busy: return BusyText("nach dem Schreiben der Fuses");
    case FuseFailure::NotTaken: break;
  }
  return "Fuses nicht übernommen: gelesen high " + Hex2(result.readHigh) + ", low " +
         Hex2(result.readLow) + ", erwartet high " + Hex2(high) + ", low " + Hex2(low);
}

std::string LockedFusesText(uint8_t lockBits) {
  if (!LockForbidsFuseWrites(lockBits)) return "";
  return " (Lock-Bits " + Hex2(lockBits) +
         " sperren die Fuses; erst das Löschen beim Flashen gibt sie frei)";
}

namespace {

// The port itself failed mid-job; PortLastError says how.
std::string LostText(const char* consequence) {
  const platform::Status error = PortLastError();
  std::string text = "Die Verbindung zum Adapter ging beim Lesen verloren";
  if (!error.ok) {
    text += " (";
    text += error.op;
    if (error.osError != 0) text.append(": ").append(OsErrorText(error.osError));
    text += ")";
  }
  return text + "; " + consequence;
}

}  // namespace

std::string ReadFailureText(const FlashContents& contents) {
  switch (contents.outcome) {
    case ReadOutcome::Read: return "";
    case ReadOutcome::NoAnswer: return NoAnswerText();
    case ReadOutcome::WrongChip: return ChipPartText(contents.chip, "nichts gelesen");
    case ReadOutcome::Locked:
      return "Chip gesperrt: die Lock-Bits (" + Hex2(contents.lockBits) +
             ") verbieten das Auslesen, nichts gelesen";
    case ReadOutcome::Lost: return LostText("nichts gespeichert");
  }
  return "";
}

std::string CustomFuseFailureText(const CustomFuseResult& result) {
  std::string text;
  switch (result.outcome) {
    case CustomFuseOutcome::Written:
    case CustomFuseOutcome::Checked: return "";
    case CustomFuseOutcome::NoAnswer: return NoAnswerText();
    case CustomFuseOutcome::WrongChip: return ChipPartText(result.chip, "Fuses nicht geschrieben");
    case CustomFuseOutcome::NoSuchByte:
      return "Der " + Named(result.chip) +
             " hat kein Extended-Fuse-Byte; Fuses nicht geschrieben";
    case CustomFuseOutcome::Hazard:
      text = "Fuses nicht geschrieben, sie würden den Chip für diesen Adapter unerreichbar machen:";
      for (const std::string& hazard : result.hazards) text += " " + hazard + ".";
      return text;
    case CustomFuseOutcome::Busy: return BusyText("nach dem Schreiben der Fuses");
    case CustomFuseOutcome::NotTaken: break;
  }
  const bool extended = result.chip.part != nullptr && result.chip.part->extended.present;
  text = "Fuses nicht übernommen: gelesen low " + Hex2(result.readLow) + ", high " +
         Hex2(result.readHigh);
  if (extended) text += ", extended " + Hex2(result.readExtended);
  text += ", erwartet low " + Hex2(result.newLow) + ", high " + Hex2(result.newHigh);
  if (extended) text += ", extended " + Hex2(result.newExtended);
  return text + LockedFusesText(result.lockBits);
}

std::string LockFailureText(const LockWriteResult& result) {
  switch (result.outcome) {
    case LockOutcome::Written: return "";
    case LockOutcome::NoAnswer: return NoAnswerText();
    case LockOutcome::WrongChip: return ChipPartText(result.chip, "Lock-Bits nicht geschrieben");
    case LockOutcome::WouldUnprogram: {
      // The bits that are programmed now and would have to go back to 1.
      const BitNames& bits = result.chip.part->lock.bits;
      std::string names;
      for (int i = 0; i < 8; ++i) {
        const int mask = 0x80 >> i;
        if (bits[i].empty() || (result.before & mask) != 0 || (result.wanted & mask) == 0) continue;
        names += (names.empty() ? "" : ", ") + std::string(bits[i]);
      }
      return "Lock-Bits " + Hex2(result.wanted) + " würden " + names +
             " zurücksetzen, das jetzt programmiert ist (gelesen " + Hex2(result.before) +
             "); das kann nur das Löschen beim Flashen. Lock-Bits nicht geschrieben";
    }
    case LockOutcome::NotTaken:
      return "Lock-Bits nicht übernommen: gelesen " + Hex2(result.read) + ", erwartet " +
             Hex2(result.wanted);
    case LockOutcome::Busy: return BusyText("nach dem Schreiben der Lock-Bits");
  }
  return "";
}

std::string EepromFailureText(const EepromResult& result) {
  switch (result.outcome) {
    case EepromOutcome::Done: return "";
    case EepromOutcome::NoAnswer: return NoAnswerText();
    case EepromOutcome::WrongChip:
      return ChipPartText(result.chip, "EEPROM nicht gelesen oder geschrieben");
    case EepromOutcome::TooLarge:
      return "Die Datei reicht bis EEPROM-Adresse 0x" + Hex4(result.highestAddress) + ", der " +
             Named(result.chip) + " hat " + std::to_string(result.chip.part->eepromBytes) +
             " Bytes EEPROM; nichts geschrieben";
    case EepromOutcome::Locked:
      return "Chip gesperrt: die Lock-Bits (" + Hex2(result.lockBits) + ") verbieten " +
             (LockForbidsReading(result.lockBits) ? "Lesen und Schreiben" : "das Schreiben") +
             " des EEPROM; erst das Löschen beim Flashen gibt es frei";
    case EepromOutcome::VerifyFailed:
      return "Prüfung fehlgeschlagen: EEPROM-Adresse 0x" + Hex4(result.badAddress) + " enthält 0x" +
             Hex2(result.actual) + " statt 0x" + Hex2(result.expected);
    case EepromOutcome::Busy: return BusyText("nach dem Schreiben ins EEPROM");
    case EepromOutcome::Lost: return LostText("EEPROM nicht vollständig gelesen oder geschrieben");
  }
  return "";
}

}  // namespace korvane
