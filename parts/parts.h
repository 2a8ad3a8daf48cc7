// SPDX-License-Identifier: GPL-3.0-or-later
// Every fact of a chip that programming it depends on, one typed row per part,
// each value taken from that part's data sheet. Pure data: nothing of ours is
// included, so the programmer and the simulated chip can both read the rows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane {

// Bit names run from bit 7 down to bit 0; "" marks a bit the part lacks.
using BitNames = std::array<std::string_view, 8>;

// The bits a byte has; the others read 1 whatever is written.
constexpr uint8_t BitsPresent(const BitNames& bits) {
  uint8_t mask = 0;
  for (int i = 0; i < 8; ++i)
    if (!bits[i].empty()) mask = static_cast<uint8_t>(mask | (0x80 >> i));
  return mask;
}

struct FuseByte {
  bool present = false;
  uint8_t factory = 0xFF;  // as shipped and as read; unused bits read 1
  BitNames bits{};
};

struct LockByte {
  uint8_t unprogrammed = 0xFF;  // as read after a chip erase
  BitNames bits{};
};

// From "Typical (Minimum) Wait Delay Before Writing the Next Flash or EEPROM
// Location". A wait of 0 means the data sheet gives none: poll RDY/BSY.
struct WriteWaits {
  uint32_t flashUs = 0;   // t_WD_FLASH, after a page write
  uint32_t eepromUs = 0;  // t_WD_EEPROM
  uint32_t eraseUs = 0;   // t_WD_ERASE
  uint32_t fuseUs = 0;    // t_WD_FUSE, fuse and lock writes
};

// A clock setting as the bits it changes; every other bit keeps what was read.
struct ClockPreset {
  uint8_t lowMask = 0;
  uint8_t lowValue = 0;
  uint8_t highMask = 0;
  uint8_t highValue = 0;
};

struct FusePair {
  uint8_t low = 0;
  uint8_t high = 0;
};

constexpr FusePair ApplyClockPreset(const ClockPreset& preset, FusePair read) {
  return {static_cast<uint8_t>((read.low & ~preset.lowMask) | preset.lowValue),
          static_cast<uint8_t>((read.high & ~preset.highMask) | preset.highValue)};
}

// What CKSEL3..0 in the low fuse byte selects, per the data sheet's "Device
// Clocking Options Select" table. Only the internal oscillators need nothing on
// the board; their frequency is given before any CKDIV8 division.
struct ClockSource {
  enum Kind { Internal, ExternalClock, ExternalRc, Crystal, LowFrequencyCrystal, Reserved };
  Kind kind = Reserved;
  uint32_t hz = 0;  // Internal only
};
using ClockSources = std::array<ClockSource, 16>;  // indexed by CKSEL3..0

struct Part {
  std::string_view name;  // as the data sheet writes it
  std::string_view id;    // short name on the command line
  std::array<uint8_t, 3> signature{};
  uint32_t flashBytes = 0;
  uint16_t flashPageWords = 0;
  uint16_t eepromBytes = 0;
  uint8_t eepromPageBytes = 0;  // 0: serial programming writes EEPROM bytewise only
  FuseByte low;
  FuseByte high;
  FuseByte extended;
  LockByte lock;
  uint8_t calibrationBytes = 0;
  WriteWaits waits;
  bool pollRdyBsy = false;
  ClockPreset externalCrystal;
  ClockPreset internal8MHz;
  ClockSources clockSources{};
  uint8_t ckdiv8Mask = 0;  // low fuse bit that divides the clock by 8 when programmed; 0: none
};

namespace parts_detail {

inline constexpr BitNames kNoBits{"", "", "", "", "", "", "", ""};
inline constexpr BitNames kLockSix{"", "", "BLB12", "BLB11", "BLB02", "BLB01", "LB2", "LB1"};
// No boot section on the 4 KB parts: only the two memory lock bits exist.
inline constexpr BitNames kLockTwo{"", "", "", "", "", "", "LB2", "LB1"};

// The x8 family (ATmega48/88/168/328 and their A, P and PA versions).
inline constexpr BitNames kX8Low{"CKDIV8", "CKOUT",  "SUT1",   "SUT0",
                                 "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"};
inline constexpr uint8_t kX8LowFactory = 0x62;  // internal 8 MHz RC, divided by 8
// Up to 16K: BODLEVEL in the high byte, boot bits (if any) in the extended one.
inline constexpr BitNames kX8HighBod{"RSTDISBL", "DWEN",      "SPIEN",     "WDTON",
                                     "EESAVE",   "BODLEVEL2", "BODLEVEL1", "BODLEVEL0"};
inline constexpr BitNames kX8ExtendedSelfProgram{"", "", "", "", "", "", "", "SELFPRGEN"};
inline constexpr BitNames kX8ExtendedBoot{"", "", "", "", "", "BOOTSZ1", "BOOTSZ0", "BOOTRST"};
// 32K: the boot bits move to the high byte and BODLEVEL to the extended one.
inline constexpr BitNames kX8HighBoot{"RSTDISBL", "DWEN",    "SPIEN",   "WDTON",
                                      "EESAVE",   "BOOTSZ1", "BOOTSZ0", "BOOTRST"};
inline constexpr BitNames kX8ExtendedBod{"", "", "", "", "", "BODLEVEL2", "BODLEVEL1", "BODLEVEL0"};

inline constexpr FuseByte kX8LowFuse{true, kX8LowFactory, kX8Low};
inline constexpr FuseByte kX8HighFuseBod{true, 0xDF, kX8HighBod};
inline constexpr FuseByte kX8HighFuseBoot{true, 0xD9, kX8HighBoot};
inline constexpr FuseByte kX8ExtendedFuseSelfProgram{true, 0xFF, kX8ExtendedSelfProgram};
inline constexpr FuseByte kX8ExtendedFuseBoot{true, 0xF9, kX8ExtendedBoot};
inline constexpr FuseByte kX8ExtendedFuseBod{true, 0xFF, kX8ExtendedBod};

// CKDIV8, SUT1..0, CKSEL3..0; CKOUT is left as read.
inline constexpr uint8_t kX8ClockMask = 0xBF;
// Low-power crystal 8-16 MHz (CKSEL 1111), slowly rising power (SUT 11), undivided.
inline constexpr ClockPreset kX8Crystal{kX8ClockMask, 0xBF, 0x00, 0x00};
// Calibrated internal RC (CKSEL 0010), factory start-up (SUT 10), undivided.
inline constexpr ClockPreset kX8Internal8MHz{kX8ClockMask, 0xA2, 0x00, 0x00};

// Device Clocking Options Select: 1111-1000 low power crystal, 0111-0110 full
// swing crystal, 0101-0100 low frequency crystal, 0011 internal 128 kHz RC,
// 0010 calibrated internal RC 8 MHz, 0001 reserved, 0000 external clock.
inline constexpr ClockSources kX8Clocks{{
    {ClockSource::ExternalClock}, {ClockSource::Reserved}, {ClockSource::Internal, 8'000'000},
    {ClockSource::Internal, 128'000}, {ClockSource::LowFrequencyCrystal},
    {ClockSource::LowFrequencyCrystal}, {ClockSource::Crystal}, {ClockSource::Crystal},
    {ClockSource::Crystal}, {ClockSource::Crystal}, {ClockSource::Crystal}, {ClockSource::Crystal},
    {ClockSource::Crystal}, {ClockSource::Crystal}, {ClockSource::Crystal}, {ClockSource::Crystal}}};
inline constexpr uint8_t kX8Ckdiv8 = 0x80;

// ATmega8, ATmega16 and ATmega32: 0000 external clock, 0001-0100 calibrated
// internal RC at 1, 2, 4, 8 MHz, 0101-1000 external RC, 1001 external low
// frequency crystal, 1010-1111 crystal or ceramic resonator.
inline constexpr ClockSources kMega8Clocks{{
    {ClockSource::ExternalClock}, {ClockSource::Internal, 1'000'000},
    {ClockSource::Internal, 2'000'000}, {ClockSource::Internal, 4'000'000},
    {ClockSource::Internal, 8'000'000}, {ClockSource::ExternalRc}, {ClockSource::ExternalRc},
    {ClockSource::ExternalRc}, {ClockSource::ExternalRc}, {ClockSource::LowFrequencyCrystal},
    {ClockSource::Crystal}, {ClockSource::Crystal}, {ClockSource::Crystal}, {ClockSource::Crystal},
    {ClockSource::Crystal}, {ClockSource::Crystal}}};

// ATmega16 and ATmega32 share fuse layout, factory values and presets.
inline constexpr FuseByte kMega16LowFuse{
    true, 0xE1, {"BODLEVEL", "BODEN", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"}};
inline constexpr FuseByte kMega16HighFuse{
    true, 0x99, {"OCDEN", "JTAGEN", "SPIEN", "CKOPT", "EESAVE", "BOOTSZ1", "BOOTSZ0", "BOOTRST"}};
// Crystal: CKSEL 1111, SUT 11. Internal RC 8 MHz: CKSEL 0100, SUT 10.
inline constexpr ClockPreset kMega16Crystal{0x3F, 0x3F, 0x00, 0x00};
inline constexpr ClockPreset kMega16Internal8MHz{0x3F, 0x24, 0x00, 0x00};

inline constexpr uint8_t kX8Calibration = 1;  // one OSCCAL byte
// The combined data sheet 8271 gives t_WD_FUSE; the older single ones do not.
inline constexpr WriteWaits kX8Waits{4'500, 3'600, 9'000, 4'500};
inline constexpr WriteWaits kX8WaitsNoFuse{4'500, 3'600, 9'000, 0};

}  // namespace parts_detail

// ATmega8(L) data sheet 2486AA: Memory Programming — Fuse Bits (Fuse High
// Byte, Fuse Low Byte), Signature Bytes, Calibration Byte, Page Size; Serial
// Programming Instruction Set (no Poll RDY/BSY, EEPROM written bytewise);
// Table 97 Minimum Wait Delay Before Writing the Next Flash or EEPROM Location.
// Both presets are whole bytes, as this program has always written them.
inline constexpr Part kAtmega8{
    .name = "ATmega8",
    .id = "m8",
    .signature = {0x1E, 0x93, 0x07},
    .flashBytes = 8 * 1024,
    .flashPageWords = 32,
    .eepromBytes = 512,
    .eepromPageBytes = 0,
    .low = {true,
            0xE1,
            {"BODLEVEL", "BODEN", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"}},
    .high = {true,
             0xD9,
             {"RSTDISBL", "WDTON", "SPIEN", "CKOPT", "EESAVE", "BOOTSZ1", "BOOTSZ0", "BOOTRST"}},
    .extended = {false, 0xFF, parts_detail::kNoBits},
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = 4,  // 1, 2, 4 and 8 MHz
    .waits = {4'500, 9'000, 9'000, 4'500},
    .pollRdyBsy = false,
    .externalCrystal = {0xFF, 0xBF, 0xFF, 0xDF},
    .internal8MHz = {0xFF, 0xA4, 0xFF, 0xDF},
    .clockSources = parts_detail::kMega8Clocks,
};

// ATmega48/88/168 data sheet 2545T: 28.2 Fuse Bits (extended fuse tables for
// ATmega48 and ATmega88/168), 28.1 Lock Bit Byte (BLB bits only on 88/168),
// 28.3 Signature Bytes, 28.4 Calibration Byte, 28.5 Page Size Tables 28-9 and
// 28-10, Serial Programming Instruction Set (Poll RDY/BSY, EEPROM page
// access); its wait table has no t_WD_FUSE.
inline constexpr Part kAtmega48{
    .name = "ATmega48",
    .id = "m48",
    .signature = {0x1E, 0x92, 0x05},
    .flashBytes = 4 * 1024,
    .flashPageWords = 32,
    .eepromBytes = 256,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBod,
    .extended = parts_detail::kX8ExtendedFuseSelfProgram,
    .lock = {0xFF, parts_detail::kLockTwo},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8WaitsNoFuse,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

inline constexpr Part kAtmega88{
    .name = "ATmega88",
    .id = "m88",
    .signature = {0x1E, 0x93, 0x0A},
    .flashBytes = 8 * 1024,
    .flashPageWords = 32,
    .eepromBytes = 512,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBod,
    .extended = parts_detail::kX8ExtendedFuseBoot,
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8WaitsNoFuse,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

inline constexpr Part kAtmega168{
    .name = "ATmega168",
    .id = "m168",
    .signature = {0x1E, 0x94, 0x06},
    .flashBytes = 16 * 1024,
    .flashPageWords = 64,
    .eepromBytes = 512,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBod,
    .extended = parts_detail::kX8ExtendedFuseBoot,
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8WaitsNoFuse,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

// ATmega48P/88P/168P/328P data sheet 8025: 25.1 Lock Bit Byte (BLB bits not
// on 48P), 25.2 Fuse Bits, 25.3 Signature Bytes (the PA versions read the
// same), 25.5 Page Size, Serial Programming Instruction Set; its wait table
// has no t_WD_FUSE.
inline constexpr Part kAtmega48P{
    .name = "ATmega48P",
    .id = "m48p",
    .signature = {0x1E, 0x92, 0x0A},
    .flashBytes = 4 * 1024,
    .flashPageWords = 32,
    .eepromBytes = 256,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBod,
    .extended = parts_detail::kX8ExtendedFuseSelfProgram,
    .lock = {0xFF, parts_detail::kLockTwo},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8WaitsNoFuse,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

inline constexpr Part kAtmega88P{
    .name = "ATmega88P",
    .id = "m88p",
    .signature = {0x1E, 0x93, 0x0F},
    .flashBytes = 8 * 1024,
    .flashPageWords = 32,
    .eepromBytes = 512,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBod,
    .extended = parts_detail::kX8ExtendedFuseBoot,
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8WaitsNoFuse,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

inline constexpr Part kAtmega168P{
    .name = "ATmega168P",
    .id = "m168p",
    .signature = {0x1E, 0x94, 0x0B},
    .flashBytes = 16 * 1024,
    .flashPageWords = 64,
    .eepromBytes = 512,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBod,
    .extended = parts_detail::kX8ExtendedFuseBoot,
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8WaitsNoFuse,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

// ATmega48A/PA/88A/PA/168A/PA/328/P data sheet 8271H (DS40002061): 28.1 Lock
// Bit Byte Table 28-1, 28.2 Fuse Bits Tables 28-4..28-9, 28.3 Signature Bytes
// Table 28-10, 28.4 Calibration Byte, 28.5 Page Size Tables 28-11 and 28-12,
// Table 28-18 Typical Wait Delay, Table 28-19 Serial Programming Instruction
// Set. A PA part answers with the signature of its P part.
inline constexpr Part kAtmega48PA{
    .name = "ATmega48PA",
    .id = "m48pa",
    .signature = {0x1E, 0x92, 0x0A},
    .flashBytes = 4 * 1024,
    .flashPageWords = 32,
    .eepromBytes = 256,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBod,
    .extended = parts_detail::kX8ExtendedFuseSelfProgram,
    .lock = {0xFF, parts_detail::kLockTwo},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8Waits,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

inline constexpr Part kAtmega88PA{
    .name = "ATmega88PA",
    .id = "m88pa",
    .signature = {0x1E, 0x93, 0x0F},
    .flashBytes = 8 * 1024,
    .flashPageWords = 32,
    .eepromBytes = 512,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBod,
    .extended = parts_detail::kX8ExtendedFuseBoot,
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8Waits,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

inline constexpr Part kAtmega168PA{
    .name = "ATmega168PA",
    .id = "m168pa",
    .signature = {0x1E, 0x94, 0x0B},
    .flashBytes = 16 * 1024,
    .flashPageWords = 64,
    .eepromBytes = 512,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBod,
    .extended = parts_detail::kX8ExtendedFuseBoot,
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8Waits,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

inline constexpr Part kAtmega328{
    .name = "ATmega328",
    .id = "m328",
    .signature = {0x1E, 0x95, 0x14},
    .flashBytes = 32 * 1024,
    .flashPageWords = 64,
    .eepromBytes = 1024,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBoot,
    .extended = parts_detail::kX8ExtendedFuseBod,
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8Waits,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

inline constexpr Part kAtmega328P{
    .name = "ATmega328P",
    .id = "m328p",
    .signature = {0x1E, 0x95, 0x0F},
    .flashBytes = 32 * 1024,
    .flashPageWords = 64,
    .eepromBytes = 1024,
    .eepromPageBytes = 4,
    .low = parts_detail::kX8LowFuse,
    .high = parts_detail::kX8HighFuseBoot,
    .extended = parts_detail::kX8ExtendedFuseBod,
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = parts_detail::kX8Calibration,
    .waits = parts_detail::kX8Waits,
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kX8Crystal,
    .internal8MHz = parts_detail::kX8Internal8MHz,
    .clockSources = parts_detail::kX8Clocks,
    .ckdiv8Mask = parts_detail::kX8Ckdiv8,
};

// ATmega16(L) data sheet 2466T: Memory Programming — Program And Data Memory
// Lock Bits, Fuse Bits (Fuse High Byte, Fuse Low Byte), Signature Bytes,
// Calibration Byte, Page Size; Table 115 Minimum Wait Delay before Writing
// the Next Flash or EEPROM Location; Table 116 Serial Programming Instruction
// Set (Poll RDY/BSY; EEPROM written bytewise). The clock system is the
// ATmega8's: the presets set CKSEL and SUT and keep CKOPT and BOD as read.
inline constexpr Part kAtmega16{
    .name = "ATmega16",
    .id = "m16",
    .signature = {0x1E, 0x94, 0x03},
    .flashBytes = 16 * 1024,
    .flashPageWords = 64,
    .eepromBytes = 512,
    .eepromPageBytes = 0,
    .low = parts_detail::kMega16LowFuse,
    .high = parts_detail::kMega16HighFuse,
    .extended = {false, 0xFF, parts_detail::kNoBits},
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = 4,  // 1, 2, 4 and 8 MHz
    .waits = {4'500, 9'000, 9'000, 4'500},
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kMega16Crystal,
    .internal8MHz = parts_detail::kMega16Internal8MHz,
    .clockSources = parts_detail::kMega8Clocks,
};

// ATmega32(L) data sheet 2503Q: Memory Programming — Program And Data Memory
// Lock Bits, Fuse Bits, Signature Bytes (1E 95 02), Calibration Byte, Page
// Size (Table 107: 64 words, 256 pages); Table 111 Minimum Wait Delay;
// Table 112 Serial Programming Instruction Set (Poll RDY/BSY; EEPROM written
// bytewise). Fuses, clock system and presets as on the ATmega16.
inline constexpr Part kAtmega32{
    .name = "ATmega32",
    .id = "m32",
    .signature = {0x1E, 0x95, 0x02},
    .flashBytes = 32 * 1024,
    .flashPageWords = 64,
    .eepromBytes = 1024,
    .eepromPageBytes = 0,
    .low = parts_detail::kMega16LowFuse,
    .high = parts_detail::kMega16HighFuse,
    .extended = {false, 0xFF, parts_detail::kNoBits},
    .lock = {0xFF, parts_detail::kLockSix},
    .calibrationBytes = 4,  // 1, 2, 4 and 8 MHz
    .waits = {4'500, 9'000, 9'000, 4'500},
    .pollRdyBsy = true,
    .externalCrystal = parts_detail::kMega16Crystal,
    .internal8MHz = parts_detail::kMega16Internal8MHz,
    .clockSources = parts_detail::kMega8Clocks,
};

// Every known part. Where two share a signature (a P part and its PA
// successor), the P part comes first and is the one a signature finds.
inline constexpr std::array<const Part*, 14> kAllParts{
    &kAtmega8,    &kAtmega48,   &kAtmega88,   &kAtmega168,   &kAtmega48P, &kAtmega88P,
    &kAtmega168P, &kAtmega48PA, &kAtmega88PA, &kAtmega168PA, &kAtmega328, &kAtmega328P,
    &kAtmega16,   &kAtmega32,
};
std::span<const Part* const> AllParts();

namespace parts_detail {
template <typename Field>
constexpr uint32_t Largest(Field Part::*field) {
  uint32_t most = 0;
  for (const Part* part : kAllParts) {
    const auto value = static_cast<uint32_t>(part->*field);
    most = value > most ? value : most;
  }
  return most;
}
}  // namespace parts_detail

// What the biggest part holds: the room an image, a page buffer or a
// simulated chip needs.
inline constexpr uint32_t kLargestFlashBytes = parts_detail::Largest(&Part::flashBytes);
inline constexpr uint32_t kLargestEepromBytes = parts_detail::Largest(&Part::eepromBytes);
inline constexpr uint32_t kLargestFlashPageWords = parts_detail::Largest(&Part::flashPageWords);
inline constexpr uint32_t kLargestEepromPageBytes = parts_detail::Largest(&Part::eepromPageBytes);

// The clock a low fuse byte selects on this part.
constexpr ClockSource SelectedClock(const Part& part, uint8_t low) {
  ClockSource source = part.clockSources[low & 0x0F];
  if (source.kind == ClockSource::Internal && part.ckdiv8Mask != 0 && (low & part.ckdiv8Mask) == 0)
    source.hz /= 8;
  return source;
}

// nullptr when no part has this signature.
const Part* FindPartBySignature(const std::array<uint8_t, 3>& signature);
// nullptr when no part has this id; the id is matched exactly.
const Part* FindPartById(std::string_view id);
// The part a user names: its id ("m328p") or its name ("ATmega328P"), in any
// case; nullptr for anything else.
const Part* FindPartByIdOrName(std::string_view text);

}  // namespace korvane
