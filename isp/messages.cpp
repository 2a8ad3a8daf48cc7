#include "isp/messages.h"

#include "image/hex.h"

namespace korvane {
namespace {

std::string Hex2(int value) { return ByteToHex(value); }
std::string Hex4(int value) { return Hex2(value >> 8) + Hex2(value); }

std::string WrongChipText(const Signature& signature, const char* nothing) {
  return "Signatur " + SignatureText(signature) + ": kein ATmega8 (1E 93 07), " + nothing;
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
      return WrongChipText(result.signature, "nichts gelöscht oder geschrieben");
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
    case FuseFailure::WrongChip: return WrongChipText(result.signature, "Fuses nicht geschrieben");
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

std::string ReadFailureText(const FlashContents& contents) {
  switch (contents.outcome) {
    case ReadOutcome::Read: return "";
    case ReadOutcome::NoAnswer: return NoAnswerText();
    case ReadOutcome::WrongChip: return WrongChipText(contents.signature, "nichts gelesen");
    case ReadOutcome::Locked:
      return "Chip gesperrt: die Lock-Bits (" + Hex2(contents.lockBits) +
             ") verbieten das Auslesen, nichts gelesen";
  }
  return "";
}

}  // namespace korvane
