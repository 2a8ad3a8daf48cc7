// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the port a job runs on, the same way for every front end that
// runs jobs (the CLI, the bench), so that what the bench measures is what
// the CLI does.
#pragma once

#include <string>

namespace korvane {

class ComPort;

// Opens the port named as the user wrote it (see OpenSerialPort) on `port`
// with `modeText` ("9600,N,8,1"), then 300 ms time-outs, the target
// released from reset (RTS on) and the time base started. Returns
// PortOpenNamed's result; on 0 nothing after the open is done.
int OpenTargetPort(ComPort& port, const std::string& name, const std::string& modeText);

}  // namespace korvane
