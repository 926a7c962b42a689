#pragma once

namespace settings {
class IniFile;
}

namespace analyzer {

class TForm1;

class TFrame_Options;

// Finds the serial ports, lists them in the settings frame and opens the configured
// one: reads the port, rate and address from SysSet.ini (a port or rate given on the
// command line wins), enumerates the port map, marks the ports whose hardware
// identifier carries the instrument's product code, probes each, selects the
// configured one and opens it with DTR and RTS on, enables measuring and recording,
// and asks the instrument for its settings. On the instrument's USB port it also
// sends a keep-alive read and offers the three sampling rates. When the configured
// port is absent it says so and disables measuring. Raises serial::ECommError when
// the port is present but cannot be opened.
void Search_Communication_Port(TForm1& form, TFrame_Options& frame);

// Applies the port selected in the frame's list (only once discovery has run and an
// item is selected): stores it as CommPort/Port, closes the port, switches to the
// chosen one and opens it, and enables measuring.
void ApplyChosenPort(TForm1& form, TFrame_Options& frame, settings::IniFile& ini);

} // namespace analyzer
