// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/chip_part.h"

#include "i18n/language.h"
#include "isp/chip_reader.h"
#include "isp/isp_job.h"

namespace korvane {

ChipPart IdentifyChip(IspJob& job) {
  const Part* expectedPart = job.expectedPart;
  ChipPart chip;
  chip.signature = ReadSignature(job);
  // A part asked for by name keeps its own row where it shares the
  // signature with another (a PA part reads as its P part).
  if (expectedPart != nullptr && expectedPart->signature == chip.signature) {
    chip.part = expectedPart;
  } else {
    chip.part = FindPartBySignature(chip.signature);
  }
  if (chip.part == nullptr) {
    chip.check = PartCheck::Unknown;
  } else if (expectedPart != nullptr && chip.part != expectedPart) {
    chip.check = PartCheck::NotExpected;
    chip.expected = expectedPart;
  } else {
    chip.check = PartCheck::Known;
    job.currentPart = chip.part;
  }
  return chip;
}

std::string ChipPartText(const ChipPart& chip, const char* nothing) {
  switch (chip.check) {
    case PartCheck::Known:
      return "";
    case PartCheck::Unknown:
      return Format(Tr("Signatur %1: kein bekannter Chip (prüfen: Adapter, Versorgung, Port); %2"),
                    SignatureText(chip.signature), Tr(nothing));
    case PartCheck::NotExpected:
      return Format(Tr("Signatur %1: ein %2, verlangt war ein %3; %4"),
                    SignatureText(chip.signature), chip.part->name, chip.expected->name,
                    Tr(nothing));
  }
  return "";
}

}  // namespace korvane
