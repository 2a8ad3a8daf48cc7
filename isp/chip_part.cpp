// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/chip_part.h"

#include "isp/chip_reader.h"

namespace korvane {
namespace {

const Part* expectedPart = nullptr;
const Part* currentPart = &kAtmega8;

std::string Named(const Part& part) { return "ein " + std::string(part.name); }

}  // namespace

void ExpectPart(const Part* part) { expectedPart = part; }
const Part* ExpectedPart() { return expectedPart; }

ChipPart IdentifyChip() {
  ChipPart chip;
  chip.signature = ReadSignature();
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
    currentPart = chip.part;
  }
  return chip;
}

const Part& CurrentPart() { return *currentPart; }

std::string ChipPartText(const ChipPart& chip, const char* nothing) {
  const std::string signature = "Signatur " + SignatureText(chip.signature) + ": ";
  switch (chip.check) {
    case PartCheck::Known:
      return "";
    case PartCheck::Unknown:
      return signature + "kein bekannter Chip (prüfen: Adapter, Versorgung, Port); " + nothing;
    case PartCheck::NotExpected:
      return signature + Named(*chip.part) + ", verlangt war " + Named(*chip.expected) + "; " +
             nothing;
  }
  return "";
}

}  // namespace korvane
