// Where a COM name lands on Windows when nothing overrides it: the system
// resolves COM names itself, so the name goes to CreateFileA as written.
#include <string>

#include "serial/device_name.h"

namespace korvane {

std::string SystemComDevice(const std::string& name, int /*n*/) { return name; }

}  // namespace korvane
