// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX reading into a flash image (or an image of another memory), and
// the listing the Flash page shows. Each file is parsed into a scratch image
// and made into the result only when every record up to the end record has
// passed its checks.
#include "image/hex.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "i18n/language.h"
#include "image/file_read.h"

namespace korvane {
namespace {

// Past this many lines the Flash page starts its listing afresh, so a long
// file shows its last records rather than an ever-growing text.
constexpr size_t kListingMaxLines = 260;
// Bytes 17 and on of a long record continue on one further line.
constexpr int kBytesPerListingLine = 16;
constexpr const char* kListingIndent = "     ";

enum RecordType : int {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegment = 0x02,
  kStartSegment = 0x03,
  kExtendedLinear = 0x04,
  kStartLinear = 0x05,
};

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Printable ASCII is shown as itself; anything else as its byte value, so a
// stray byte of a multi-byte character cannot break the message text.
std::string NotAHexDigit(int line, char c, size_t column) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F)
    return Format(Tr("Zeile %1: Zeichen '%2' in Spalte %3 ist keine Hexziffer"), line,
                  std::string(1, c), column);
  return Format(Tr("Zeile %1: Zeichen Byte 0x%2 in Spalte %3 ist keine Hexziffer"), line,
                ByteToHex(byte), column);
}

std::string AddressText(uint64_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%04llX", static_cast<unsigned long long>(address));
  return text;
}

// line 0 stands for an error of the file as a whole; `message` names the
// line itself, so that each language orders its words.
HexLoad Failed(int line, std::string message) {
  HexLoad result;
  result.errorLine = line;
  result.error = std::move(message);
  return result;
}

// Where data records land: a type 02 record selects a 64 KB segment whose
// offsets wrap around, a type 04 record a linear base that offsets add to.
struct AddressBase {
  bool segmented = false;
  uint64_t base = 0;

  uint64_t Full(uint32_t offset, uint32_t index) const {
    const uint32_t sum = offset + index;
    return base + (segmented ? (sum & 0xFFFFu) : sum);
  }
};

void AddToListing(std::vector<std::string>& listing, const std::vector<uint8_t>& bytes) {
  if (listing.size() > kListingMaxLines) listing.clear();
  // bytes holds count, address high, address low, type, data..., checksum.
  listing.push_back(ByteToHex(bytes[1]) + ByteToHex(bytes[2]) + " ");
  const int count = bytes[0];
  for (int i = 1; i <= count; ++i) {
    if (i == kBytesPerListingLine + 1) listing.push_back(kListingIndent);
    listing.back() += ' ';
    listing.back() += ByteToHex(bytes[3 + i]);
  }
}

}  // namespace

uint8_t HexPairToByte(std::string_view text) {
  const auto digit = [&](size_t i) {
    if (i >= text.size()) return 0;
    return std::max(HexDigitValue(text[i]), 0);
  };
  return static_cast<uint8_t>(digit(0) * 16 + digit(1));
}

std::string ByteToHex(int value) {
  const auto digit = [](int n) { return static_cast<char>(n <= 9 ? n + 48 : n + 55); };
  const int byte = value & 0xFF;
  return {digit(byte / 16), digit(byte % 16)};
}

namespace {

// Data at or past the limit of a memory: the pattern that says so (line,
// address, the limit as the pattern counts it) and that count.
struct Beyond {
  const char* pattern;
  size_t shown;
};

// "höchstens 32 KB": which part the chip is shows only once it is in
// programming mode, so the image takes what the largest one holds.
constexpr Beyond kBeyondFlash{
    TrNoop("Zeile %1: Adresse %2 liegt außerhalb des Flash (höchstens %3 KB)"),
    kFlashImageSize / 1024};

// One file's bytes from address 0 up to the highest one set. line holds the
// line that first set each byte, 0 for none: which of two records that
// disagree is meant cannot be told, so neither is taken.
struct Parsed {
  std::vector<uint8_t> value;
  std::vector<int> line;
  int highest = -1;
};

// Checks every record up to the end record; data from address `limit` on
// is an error of its line, told by `beyond`. `out` is filled only when the
// whole text passes.
HexLoad Parse(std::string_view text, size_t limit, const Beyond& beyond, Parsed* out) {
  Parsed parsed;
  int dataBytes = 0;
  AddressBase address;
  std::vector<std::string> listing{""};
  std::vector<uint8_t> bytes;

  size_t pos = 0;
  int lineNumber = 0;
  bool ended = false;
  while (!ended && pos < text.size()) {
    // A line ends at CR LF, LF or a lone CR, whichever comes.
    const size_t stop = text.find_first_of("\r\n", pos);
    const size_t lineEnd = stop == std::string_view::npos ? text.size() : stop;
    std::string_view line = text.substr(pos, lineEnd - pos);
    pos = lineEnd;
    if (pos < text.size()) {
      pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    }
    ++lineNumber;

    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (line.empty()) continue;

    if (line.front() != ':')
      return Failed(lineNumber, Format(Tr("Zeile %1: Satz beginnt nicht mit ':'"), lineNumber));
    for (size_t i = 1; i < line.size(); ++i) {
      if (HexDigitValue(line[i]) < 0)
        return Failed(lineNumber, NotAHexDigit(lineNumber, line[i], i + 1));
    }
    const size_t count = line.size() >= 3 ? HexPairToByte(line.substr(1)) : 0;
    const size_t needed = 11 + 2 * count;
    if (line.size() < needed) {
      return Failed(lineNumber, Format(Tr("Zeile %1: Satz zu kurz (%2 Zeichen, nötig %3)"),
                                       lineNumber, line.size(), needed));
    }
    if (line.size() > needed) {
      return Failed(lineNumber, Format(Tr("Zeile %1: Zeichen nach der Prüfsumme (ab Spalte %2)"),
                                       lineNumber, needed + 1));
    }

    bytes.clear();
    uint8_t sum = 0;
    for (size_t i = 1; i < line.size(); i += 2) {
      bytes.push_back(HexPairToByte(line.substr(i)));
      sum = static_cast<uint8_t>(sum + bytes.back());
    }
    if (sum != 0) return Failed(lineNumber, Format(Tr("Zeile %1: Prüfsumme falsch"), lineNumber));

    const int type = bytes[3];
    const uint32_t offset = (uint32_t{bytes[1]} << 8) | bytes[2];
    const uint8_t* data = bytes.data() + 4;
    switch (type) {
      case kData:
        for (size_t i = 0; i < count; ++i) {
          const uint64_t full = address.Full(offset, static_cast<uint32_t>(i));
          if (full >= limit) {
            return Failed(lineNumber,
                          Format(Tr(beyond.pattern), lineNumber, AddressText(full), beyond.shown));
          }
          const auto at = static_cast<size_t>(full);
          if (at >= parsed.value.size()) {
            parsed.value.resize(at + 1, 0xFF);
            parsed.line.resize(at + 1, 0);
          }
          int& firstLine = parsed.line[at];
          if (firstLine != 0 && parsed.value[at] != data[i]) {
            return Failed(lineNumber,
                          Format(Tr("Zeile %1: Adresse %2 hat schon in Zeile %3 den Wert 0x%4, "
                                    "hier 0x%5"),
                                 lineNumber, AddressText(full), firstLine,
                                 ByteToHex(parsed.value[at]), ByteToHex(data[i])));
          }
          if (firstLine == 0) firstLine = lineNumber;
          parsed.value[at] = data[i];
          parsed.highest = std::max(parsed.highest, static_cast<int>(at));
        }
        dataBytes += static_cast<int>(count);
        break;
      case kEndOfFile:
        ended = true;
        break;
      case kExtendedSegment:
      case kExtendedLinear:
        if (count != 2) {
          return Failed(lineNumber,
                        Format(Tr("Zeile %1: Adresssatz (Typ %2) mit %3 statt 2 Datenbytes"),
                               lineNumber, ByteToHex(type), count));
        }
        address.segmented = type == kExtendedSegment;
        address.base = ((uint64_t{data[0]} << 8) | data[1]) << (address.segmented ? 4 : 16);
        break;
      case kStartSegment:
      case kStartLinear:
        // Where a CPU would start running; a flash writer has no use for it.
        break;
      default:
        return Failed(lineNumber,
                      Format(Tr("Zeile %1: unbekannter Satztyp %2"), lineNumber, ByteToHex(type)));
    }
    AddToListing(listing, bytes);
  }
  if (!ended) return Failed(0, Tr("Datei endet ohne Endsatz (Typ 01)"));

  *out = std::move(parsed);
  HexLoad result;
  result.ok = true;
  result.dataBytes = dataBytes;
  result.listing = std::move(listing);
  return result;
}

}  // namespace

HexLoad HexLoadText(std::string_view text) {
  Parsed parsed;
  HexLoad result = Parse(text, kFlashImageSize, kBeyondFlash, &parsed);
  if (!result.ok) return result;
  FlashImage& image = result.image.emplace();
  std::copy(parsed.value.begin(), parsed.value.end(), image.bytes_.begin());
  image.highestAddress_ = static_cast<uint16_t>(std::max(parsed.highest, 0));
  return result;
}

HexLoad HexLoadMemoryText(std::string_view text, size_t limitBytes, std::vector<int>* bytes) {
  Parsed parsed;
  const Beyond beyond{
      TrNoop("Zeile %1: Adresse %2 liegt außerhalb des EEPROM (höchstens %3 Bytes)"), limitBytes};
  HexLoad result = Parse(text, limitBytes, beyond, &parsed);
  if (!result.ok) return result;
  bytes->assign(parsed.value.size(), -1);
  for (size_t at = 0; at < parsed.value.size(); ++at)
    if (parsed.line[at] != 0) (*bytes)[at] = parsed.value[at];
  return result;
}

namespace {

// The file's text for `load`, or why there is none.
template <typename Load>
HexLoad LoadFile(const std::string& path, Load load) {
  const FileRead file = ReadRegularFile(path, kHexFileMaxBytes);
  switch (file.outcome) {
    case FileReadOutcome::Read:
      return load(file.bytes);
    case FileReadOutcome::CannotOpen:
      return Failed(0, Format(Tr("Datei lässt sich nicht öffnen: %1"), path));
    case FileReadOutcome::NotRegular:
      return Failed(
          0, Format(Tr("%1: keine reguläre Datei (ein Gerät, eine FIFO oder ein Ordner)"), path));
    case FileReadOutcome::TooLarge:
      return Failed(0, Format(Tr("%1: zu groß für eine HEX-Datei (mehr als %2 MiB)"), path,
                              kHexFileMaxBytes >> 20));
    case FileReadOutcome::CannotRead:
      break;
  }
  return Failed(0, Format(Tr("Datei lässt sich nicht lesen: %1"), path));
}

}  // namespace

HexLoad HexLoadFile(const std::string& path) {
  return LoadFile(path, [](std::string_view text) { return HexLoadText(text); });
}

HexLoad HexLoadMemoryFile(const std::string& path, size_t limitBytes, std::vector<int>* bytes) {
  return LoadFile(
      path, [&](std::string_view text) { return HexLoadMemoryText(text, limitBytes, bytes); });
}

}  // namespace korvane
