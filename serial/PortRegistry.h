#pragma once
#include <string>
#include <vector>

namespace serial {

// A per-user folder where programs that serve a serial port of their own (the
// instrument simulator on a pseudo-terminal) register it, so that port discovery
// lists it like a plugged-in device: one file per port, holding one port-map
// override "n=path[@identifier]". No root, nothing under /dev.
//
// The folder is $XDG_RUNTIME_DIR/power-analyzer/ports, or
// /tmp/power-analyzer-<uid>/ports without a runtime folder. Only a folder and files
// owned by the user and writable by nobody else are read, so another user cannot
// slip a device path into someone's port list.
std::string PortRegistryDirectory();

// Writes (or replaces) the registration called name. False with a message on failure.
bool RegisterPort(const std::string& directory, const std::string& name,
                  const std::string& entry, std::string* error = nullptr);
void UnregisterPort(const std::string& directory, const std::string& name);

// The entries registered in the folder, ordered by file name.
std::vector<std::string> RegisteredPorts(const std::string& directory);

} // namespace serial
